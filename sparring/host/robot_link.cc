// A robot program as a child process over pipes: starting it, feeding it,
// reading it, killing it.
#include "sparring/host/robot_link.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "sparring/box/box.h"
#include "sparring/box/seats.h"
#include "sparring/common/interrupted.h"
#include "sparring/common/text_safety.h"
#include "sparring/common/wait_status.h"
#include "sparring/process/containment.h"
#include "sparring/process/spawn.h"

namespace sparring {

namespace {

void closeFd(int* fd) {
  if (*fd >= 0) ::close(*fd);
  *fd = -1;
}

/// Moves the whole lines of `partial` into `lines`.
void splitLines(std::string* partial, std::vector<std::string>* lines) {
  size_t start = 0, end;
  while ((end = partial->find('\n', start)) != std::string::npos) {
    lines->push_back(partial->substr(start, end - start));
    start = end + 1;
  }
  partial->erase(0, start);
}

/// Takes `n` bytes the robot wrote into `received` as whole lines. A line
/// longer than kLongestLine is dropped whole, noted in `longLines`, as soon
/// as it is known to be one: none of its bytes is ever taken for a command,
/// whether they came in one read or in many.
void takeOutput(RobotLink* link, const char* bytes, size_t n) {
  link->roundBytes += n;
  const char* end = bytes + n;
  while (bytes < end) {
    const char* feed = static_cast<const char*>(memchr(bytes, '\n', end - bytes));
    size_t piece = (feed != nullptr ? feed : end) - bytes;
    if (link->skipping > 0) {
      link->skipping += piece;
    } else if (link->partial.size() + piece > kLongestLine) {
      link->skipping = link->partial.size() + piece;
      link->partial.clear();
    } else {
      link->partial.append(bytes, piece);
    }
    if (feed == nullptr) break;
    if (link->skipping > 0) {
      link->longLines.push_back(link->skipping);
      link->skipping = 0;
    } else {
      link->received.push_back(std::move(link->partial));
      link->partial.clear();
    }
    bytes = feed + 1;
  }
}

/// The interpreter a script's "#!" line names; "" if it has none.
std::string interpreterOf(const std::string& program) {
  int fd = open(program.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  char line[256];
  ssize_t got = read(fd, line, sizeof line - 1);
  close(fd);
  if (got < 3 || line[0] != '#' || line[1] != '!') return "";
  line[got] = '\0';
  std::string interpreter(line + 2, strcspn(line + 2, "\n"));
  size_t start = interpreter.find_first_not_of(" \t");
  if (start == std::string::npos) return "";
  return interpreter.substr(start, interpreter.find_first_of(" \t", start) - start);
}

/// For a script that exists but whose exec failed with ENOENT: which
/// interpreter its "#!" line names, which is what is missing (in a box, an
/// interpreter that is there outside is missing from the box); else "".
std::string missingInterpreter(const std::string& program, int code, bool boxed) {
  std::string interpreter = code == ENOENT ? interpreterOf(program) : "";
  if (interpreter.empty()) return "";
  if (boxed && access(interpreter.c_str(), X_OK) == 0) {
    return " (its interpreter " + interpreter +
           ", named on its #! line, is not in its box: give it its folder with ro=FOLDER)";
  }
  return " (its interpreter " + interpreter + ", named on its #! line, is missing)";
}

void takeFds(RobotLink* link, int in[2], int out[2], int err[2]) {
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  link->input = in[1];
  link->output = out[0];
  link->errors = err[0];
  struct stat pipeStat;
  if (fstat(link->input, &pipeStat) == 0) link->inputPipe = pipeStat.st_ino;
  for (int fd : {link->input, link->output, link->errors}) fcntl(fd, F_SETFL, O_NONBLOCK);
}

/// Closes both ends of each of `count` pipes.
void closePipes(int (*pipes)[2], int count) {
  for (int i = 0; i < count; ++i) {
    ::close(pipes[i][0]);
    ::close(pipes[i][1]);
  }
}

/// Whether `code`, an errno, says that we are out of descriptors.
bool outOfDescriptors(int code) { return code == EMFILE || code == ENFILE; }

/// Makes `count` pipes into `pipes`, closed on exec; false, saying why in
/// `error` and noting on `link` whether we are out of descriptors, if one
/// cannot be made, those made before it closed again.
bool makePipes(int (*pipes)[2], int count, RobotLink* link, std::string* error) {
  for (int i = 0; i < count; ++i) {
    if (pipe2(pipes[i], O_CLOEXEC) == 0) continue;
    link->outOfDescriptors = outOfDescriptors(errno);
    *error = std::string("cannot make pipes: ") + strerror(errno);
    closePipes(pipes, i);
    return false;
  }
  return true;
}

/// Starts the robot in a box of its own, in one of `seats` where it can be
/// (with none, made alone); its init's first report says whether it runs.
bool startBoxed(const RobotCommand& robot, RobotLink* link, BoxSeats* seats, std::string* error) {
  BoxPlan plan;
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) == nullptr ||
      !(seats != nullptr ? planOnce(seats, robot, cwd, &plan, error)
                         : planBox(robot, cwd, currentEnvironment(), &plan, error))) {
    if (error->empty()) *error = std::string("cannot tell its folder: ") + strerror(errno);
    *error = "cannot run " + describeRobot(robot) + ": " + *error;
    return false;
  }
  link->ownNetwork = plan.ownNetwork;
  std::vector<std::string> argv = {plan.program};
  argv.insert(argv.end(), robot.args.begin(), robot.args.end());
  int pipes[3][2];
  if (!makePipes(pipes, 3, link, error)) return false;
  int *in = pipes[0], *out = pipes[1], *err = pipes[2];
  int streams[3] = {in[0], out[1], err[1]};
  Fd reports;  // where its init reports
  pid_t pid = 0;
  Seated seated = seats == nullptr ? Seated::NoSeat
                                   : startBoxInSeat(seats, plan, argv, robot.bounds, streams, &pid,
                                                    &reports, &link->groups, error);
  if (seated == Seated::NoSeat) {
    pid = startBox(plan, argv, robot.bounds, streams, &reports, &link->groups, error);
    if (pid < 0) link->outOfDescriptors = outOfDescriptors(errno);
  } else if (seated == Seated::Failed) {
    pid = -1;
  }
  takeFds(link, in, out, err);
  link->boxed = true;
  link->reports = reports.release();
  if (pid < 0) {
    killRobot(link);
    return false;
  }
  link->pid = pid;
  BoxReport report;
  ssize_t got = retryInterrupted([&] { return read(link->reports, &report, sizeof report); });
  fcntl(link->reports, F_SETFL, O_NONBLOCK);
  if (got == sizeof report && report.kind == BoxReportKind::Started) return true;
  if (got != sizeof report) {
    *error = "cannot box " + describeRobot(robot) + ": its box ended as it was made";
  } else if (report.kind == BoxReportKind::NoFolder) {
    *error = "cannot run " + plan.program + " in " + plan.workDir + ": " + strerror(report.code);
    if (report.code == EACCES) {
      *error += std::string(" (in its box it is the user ") + (geteuid() == 0 ? "nobody" : "you") +
                ", who may not enter it: make it readable, chmod o+rx, or run it with box=no)";
    }
  } else if (report.kind == BoxReportKind::NoExec) {
    *error = "cannot run " + describeRobot(robot) + ": " + strerror(report.code) +
             missingInterpreter(plan.program, report.code, true);
  } else {
    *error =
        "cannot box " + describeRobot(robot) + ": " + report.step + ": " + strerror(report.code);
  }
  killRobot(link);
  return false;
}

/// Starts the robot unboxed, in a process group of its own.
bool startUnboxed(const RobotCommand& robot, RobotLink* link, std::string* error) {
  const std::string& program = robot.program;
  std::vector<std::string> words = {program};
  words.insert(words.end(), robot.args.begin(), robot.args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  bool onPath = robot.described && program.find('/') == std::string::npos;
  std::vector<std::string> environment;
  for (const auto& [name, value] : currentEnvironment()) environment.push_back(name + "=" + value);
  overrideEnvironment(robotVariables(robot), &environment);
  std::vector<char*> env;
  for (std::string& pair : environment) env.push_back(pair.data());
  env.push_back(nullptr);
  // `ready` is closed by exec; a byte on it means exec failed.
  int pipes[4][2];
  if (!makePipes(pipes, 4, link, error)) return false;
  int *in = pipes[0], *out = pipes[1], *err = pipes[2], *ready = pipes[3];
  pid_t parent = getpid();
  // The child makes only system calls, on its own stack, up to its exec.
  pid_t pid = spawnChild([&] {
    setpgid(0, 0);
    // Should sparring itself be killed, the robot goes with it.
    if (!followParent(parent, SIGKILL)) _exit(127);
    for (int each : {SIGPIPE, SIGINT, SIGTERM, SIGTTOU}) signal(each, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);  // nothing of sparring's but its pipes goes with it
    // What failed goes back on `ready`: where it was (0 exec, 1 the folder)
    // and its errno.
    int failed[2] = {1, 0};
    if (robot.dir.empty() || chdir(robot.dir.c_str()) == 0) {
      failed[0] = 0;
      if (onPath) {
        execvpe(argv[0], argv.data(), env.data());
      } else {
        execve(argv[0], argv.data(), env.data());
      }
    }
    failed[1] = errno;
    if (write(ready[1], failed, sizeof failed) < 0) _exit(127);
    _exit(127);
  });
  if (pid < 0) {
    *error = std::string("cannot start the robot: ") + strerror(errno);
    closePipes(pipes, 4);
    return false;
  }
  setpgid(pid, pid);  // also here, so that it holds before either side goes on
  ::close(ready[1]);
  int failed[2] = {0, 0};
  ssize_t got = retryInterrupted([&] { return read(ready[0], failed, sizeof failed); });
  ::close(ready[0]);
  link->pid = pid;
  takeFds(link, in, out, err);
  if (got == sizeof failed) {
    int code = failed[1];
    *error = failed[0] == 1 ? "cannot run " + program + " in " + robot.dir + ": " + strerror(code)
                            : "cannot run " + describeRobot(robot) + ": " + strerror(code) +
                                  missingInterpreter(program, code, false);
    killRobot(link);
    return false;
  }
  return true;
}

}  // namespace

int unreadBytes(int fd) {
  int bytes = 0;
  return ioctl(fd, FIONREAD, &bytes) == 0 ? bytes : -1;
}

bool startRobot(const RobotCommand& robot, RobotLink* link, std::string* error, BoxSeats* seats) {
  signal(SIGPIPE, SIG_IGN);  // a robot that is gone must not take us with it
  link->outOfDescriptors = false;
  return robot.boxed ? startBoxed(robot, link, seats, error) : startUnboxed(robot, link, error);
}

namespace {

/// Writes as much of `text` as the pipe takes now; how much that was.
size_t writeToPipe(RobotLink* link, const char* text, size_t size) {
  size_t sent = 0;
  while (sent < size && link->input >= 0) {
    ssize_t done = retryInterrupted([&] { return write(link->input, text + sent, size - sent); });
    if (done > 0) {
      sent += done;
    } else {
      if (done < 0 && errno != EAGAIN) link->inputBroken = true;
      break;
    }
  }
  return sent;
}

}  // namespace

void sendToRobot(RobotLink* link, const std::string& text) {
  if (!link->toSend.empty()) {
    link->toSend += text;
    pumpInput(link);
    return;
  }
  // Nothing waits before it: straight from the text, only what the pipe
  // does not take now kept to be sent.
  size_t sent = writeToPipe(link, text.data(), text.size());
  if (!link->inputBroken) link->toSend.append(text, sent, std::string::npos);
}

void pumpInput(RobotLink* link) {
  size_t sent = writeToPipe(link, link->toSend.data(), link->toSend.size());
  link->toSend.erase(0, sent);
  if (link->inputBroken) link->toSend.clear();
}

void startRound(RobotLink* link) {
  link->received.clear();
  link->longLines.clear();
  link->roundBytes = 0;
}

void closeInput(RobotLink* link) {
  link->toSend.clear();
  if (link->input >= 0) ::close(link->input);
  link->input = -1;
}

std::vector<size_t> takeLongLines(RobotLink* link) { return std::exchange(link->longLines, {}); }

bool floods(const RobotLink& link) {
  return link.received.size() > kMostLines || link.roundBytes > kMostRoundBytes;
}

bool drainOutput(RobotLink* link) {
  bool got = false;
  char chunk[65536];
  while (!link->outputEnded) {
    ssize_t n = retryInterrupted([&] { return read(link->output, chunk, sizeof chunk); });
    if (n < 0 && errno == EAGAIN) break;
    if (n <= 0) {
      link->outputEnded = true;
      break;
    }
    got = link->spoke = true;
    takeOutput(link, chunk, n);
    // A short read took all there was; a flood is the caller's to tell.
    if (static_cast<size_t>(n) < sizeof chunk || floods(*link)) break;
  }
  return got;
}

void drainErrors(RobotLink* link) {
  char chunk[65536];
  while (link->errors >= 0) {
    ssize_t n = retryInterrupted([&] { return read(link->errors, chunk, sizeof chunk); });
    if (n < 0 && errno == EAGAIN) break;
    if (n <= 0) {
      closeFd(&link->errors);
      break;
    }
    // Kept up to its cap as it is written out escaped, byte by byte.
    size_t kept = 0;
    while (kept < static_cast<size_t>(n)) {
      size_t cost = keptCost(std::string_view(chunk + kept, 1));
      if (link->errorCost + cost > kMostErrorBytes) {
        link->errorCost = kMostErrorBytes;  // full: nothing after a hole is kept
        break;
      }
      link->errorCost += cost;
      ++kept;
    }
    link->errorBytes += n;
    link->errorOutput.append(chunk, kept);
    link->errorPartial.append(chunk, kept);
    splitLines(&link->errorPartial, &link->logged);
  }
}

std::vector<std::string> takeLogLines(RobotLink* link, bool all) {
  std::vector<std::string> lines = std::move(link->logged);
  link->logged.clear();
  if (all && !link->errorPartial.empty()) {
    lines.push_back(std::move(link->errorPartial));
    link->errorPartial.clear();
  }
  return lines;
}

void drainRobot(RobotLink* link) {
  drainOutput(link);
  drainErrors(link);
}

namespace {

/// Reads its init's report of how the robot ended, if it has come.
void readEndReport(RobotLink* link) {
  BoxReport report;
  if (!link->endTold && read(link->reports, &report, sizeof report) == sizeof report &&
      report.kind == BoxReportKind::Ended) {
    link->endTold = true;
    link->status = report.code;
    link->leftInBox = report.left;
  }
}

}  // namespace

bool checkExited(RobotLink* link) {
  if (link->reaped || link->pid <= 0) return link->reaped;
  int status = 0;
  if (waitpid(link->pid, &status, WNOHANG) == link->pid) {
    link->reaped = true;
    if (!link->endTold) link->status = status;
    if (link->boxed) readEndReport(link);
  } else if (link->boxed && link->groups.kept) {
    readEndReport(link);
    if (link->endTold && link->leftInBox == 0) {
      link->reaped = true;
      link->initLeft = link->pid;
    }
  }
  return link->reaped;
}

BoxBound boundReached(const RobotLink& link) { return boundReached(link.groups); }

void killRobot(RobotLink* link) {
  if (link->boxed) {
    // All in the box ends with its init.
    if (link->pid > 0 && !link->reaped) {
      kill(link->pid, SIGKILL);
      reap(link->pid, nullptr);
      link->reaped = true;
      if (!link->endTold) link->status = -1;
      readEndReport(link);  // it may have ended of itself just before
    }
    closeFd(&link->watch.boxTasksFd);  // a file of its pids group
    removeGroups(&link->groups);
    closeFd(&link->reports);
  } else if (link->pid > 0) {
    if (!link->reaped) endTree(link->pid);
    kill(-link->pid, SIGKILL);
    // What it started and left when its parent ended has come to us; it is
    // known by the robot's process group, or from an earlier look.
    for (pid_t stray : childrenOf(getpid())) {
      bool ours = getpgid(stray) == link->pid ||
                  std::find(link->watch.family.begin(), link->watch.family.end(), stray) !=
                      link->watch.family.end();
      if (ours && stray != link->pid) endTree(stray);
    }
    if (!link->reaped) {
      kill(link->pid, SIGKILL);
      reap(link->pid, &link->status);
      link->reaped = true;
      link->status = -1;
    }
  }
  link->pid = -1;
  forgetProcesses(&link->watch.processes);
  closeFd(&link->input);
  closeFd(&link->output);
  closeFd(&link->errors);
}

}  // namespace sparring
