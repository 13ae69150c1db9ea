/*
 * Runs one robot program as a child process and talks to it through a RobotLink, which holds its
 * pid, our pipe ends, its unfinished output and how it ended. startRobot fills the link; after
 * that a round is sendToRobot followed by collectUntilBlocked, and finishRobot or killRobot ends
 * it. Output is read through drain, which keeps a partial line in the link for the next call.
 * Whether the robot waits for input is judged from its pipes and from /proc, so a pause alone is
 * not taken for an answer.
 */
#include "sparring/robot_link.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace sparring {

namespace {

// Monotonic, so setting the system clock cannot move a deadline. 5 s and 250999999 ns give 5250.
long long nowMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000LL + t.tv_nsec / 1000000;
}

// Bytes still in the pipe, asked from either end. The -1 of a failed ioctl differs from 0, so a
// failure does not pass for an empty pipe.
int unread(int fd) {
  int bytes = 0;
  return ioctl(fd, FIONREAD, &bytes) == 0 ? bytes : -1;
}

std::string readProcFile(pid_t pid, const char* name) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/" + name);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

/// True if the process sleeps in read(2) on its standard input. The system
/// call it is in tells best; where that cannot be read, the kernel function
/// it waits in, and last the process state alone.
bool sleepsReadingInput(pid_t pid) {
  std::string stat = readProcFile(pid, "stat");
  // The command name stands in parentheses and may itself hold blanks or ")", so the state letter
  // is found from the last one: in "42 (a) b) S 1" it is the S.
  size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] != 'S') {
    return false;
  }
  std::string syscall = readProcFile(pid, "syscall");
  if (!syscall.empty() && syscall != "running\n") {
    return syscall.rfind("0 0x0 ", 0) == 0;  // read(0, ...)
  }
  std::string wchan = readProcFile(pid, "wchan");
  if (!wchan.empty() && wchan != "0") return wchan.find("pipe") != std::string::npos;
  return true;
}

/// Reads what the robot has written, within `waitMs`; splits off whole lines.
void drain(RobotLink* link, std::vector<std::string>* lines, int waitMs) {
  pollfd fds[2] = {{link->output, POLLIN, 0}, {link->errors, POLLIN, 0}};
  // Standard error leaves the poll once closed, and an ended output gets fd -1, which poll skips.
  // With both gone the call is simply a sleep of `waitMs`, which paces the loops that call it.
  int count = link->errors >= 0 ? 2 : 1;
  if (link->outputEnded) fds[0].fd = -1;
  if (poll(fds, count, waitMs) <= 0) return;
  char chunk[65536];
  if (fds[0].revents & (POLLIN | POLLHUP)) {
    ssize_t got = read(link->output, chunk, sizeof chunk);
    if (got <= 0) {
      link->outputEnded = true;
    } else {
      link->partial.append(chunk, got);
      size_t start = 0, end;
      while ((end = link->partial.find('\n', start)) != std::string::npos) {
        lines->push_back(link->partial.substr(start, end - start));
        start = end + 1;
      }
      link->partial.erase(0, start);
      // With 65000 characters kept and 1000 more without a line feed, the first 65536 become a
      // line and the other 464 are dropped; what comes later starts a new line.
      if (link->partial.size() > kLongestLine) {
        lines->push_back(link->partial.substr(0, kLongestLine));
        link->partial.clear();
      }
    }
  }
  if (count == 2 && (fds[1].revents & (POLLIN | POLLHUP))) {
    ssize_t got = read(link->errors, chunk, sizeof chunk);
    if (got <= 0) {
      ::close(link->errors);
      link->errors = -1;
    } else {
      link->errorOutput.append(chunk, got);
    }
  }
}

void closeFd(int* fd) {
  if (*fd >= 0) ::close(*fd);
  *fd = -1;
}

}  // namespace

bool startRobot(const std::string& program, RobotLink* link, std::string* error) {
  signal(SIGPIPE, SIG_IGN);  // a robot that is gone must not take us with it
  int in[2], out[2], err[2];
  // Close-on-exec keeps our pipe ends out of the robot. If it held a copy of in[1], closing ours
  // in finishRobot would not give it end of input.
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) {
    *error = std::string("cannot make pipes: ") + strerror(errno);
    return false;
  }
  int ready[2];  // closed by exec; a byte on it means exec failed
  if (pipe2(ready, O_CLOEXEC)) {
    *error = std::string("cannot make pipes: ") + strerror(errno);
    return false;
  }
  pid_t pid = fork();
  if (pid < 0) {
    *error = std::string("cannot start the robot: ") + strerror(errno);
    return false;
  }
  if (pid == 0) {
    // An ignored signal stays ignored across exec, so the robot gets the default back.
    signal(SIGPIPE, SIG_DFL);
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    int code = errno;
    // _exit, so that the child neither runs our exit handlers nor flushes its copy of our stdio
    // buffers.
    if (write(ready[1], &code, sizeof code) < 0) _exit(127);
    _exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  ::close(ready[1]);
  int code = 0;
  // Blocks until exec closes the child's end (0 bytes) or errno arrives. Our own copy of ready[1]
  // must be closed by now, or a successful exec would never end this read.
  ssize_t got = read(ready[0], &code, sizeof code);
  ::close(ready[0]);
  link->pid = pid;
  link->input = in[1];
  link->output = out[0];
  link->errors = err[0];
  // A full pipe then makes write fail with EAGAIN instead of blocking, which lets sendToRobot keep
  // its deadline.
  fcntl(link->input, F_SETFL, O_NONBLOCK);
  if (got == sizeof code) {
    *error = "cannot run " + program + ": " + strerror(code);
    killRobot(link);
    return false;
  }
  return true;
}

bool sendToRobot(RobotLink* link, const std::string& text, int deadlineMs) {
  long long deadline = nowMs() + deadlineMs;
  size_t sent = 0;
  std::vector<std::string> ignored;
  while (sent < text.size()) {
    ssize_t done = write(link->input, text.data() + sent, text.size() - sent);
    if (done > 0) {
      sent += done;
      continue;
    }
    // A full pipe or an interrupted call is tried again; another error, such as EPIPE from a robot
    // that has gone, is final.
    if (done < 0 && errno != EAGAIN && errno != EINTR) return false;
    if (nowMs() > deadline) return false;
    pollfd p{link->input, POLLOUT, 0};
    poll(&p, 1, 10);
  }
  return true;
}

WaitOutcome collectUntilBlocked(RobotLink* link, std::vector<std::string>* lines, int deadlineMs) {
  long long deadline = nowMs() + deadlineMs;
  for (;;) {
    drain(link, lines, 0);
    // An ended output does not prove an ended process: one that only closed its output is waited
    // for until the deadline. For a live one, output is checked after the sleep, since a robot
    // still awake could write just after the check.
    if (link->outputEnded) {
      if (waitpid(link->pid, &link->status, WNOHANG) == link->pid) {
        link->reaped = true;
        return WaitOutcome::Exited;
      }
    } else if (unread(link->input) == 0 && sleepsReadingInput(link->pid) &&
               unread(link->output) == 0) {
      // Asleep in read(2) with nothing left to read, and everything it wrote
      // before falling asleep is in: it can write no more until we send.
      return WaitOutcome::Blocked;
    }
    if (lines->size() > kMostLines) return WaitOutcome::Flooded;
    if (nowMs() > deadline) return WaitOutcome::TimedOut;
    drain(link, lines, 1);
  }
}

int finishRobot(RobotLink* link, std::vector<std::string>* lines, int deadlineMs) {
  closeFd(&link->input);
  long long deadline = nowMs() + deadlineMs;
  while (!link->outputEnded && nowMs() < deadline) drain(link, lines, 10);
  while (!link->reaped && nowMs() < deadline) {
    if (waitpid(link->pid, &link->status, WNOHANG) == link->pid) {
      link->reaped = true;
      break;
    }
    drain(link, lines, 5);
  }
  if (!link->reaped) {
    killRobot(link);
    return -1;
  }
  closeFd(&link->output);
  closeFd(&link->errors);
  link->pid = -1;
  return link->status;
}

void killRobot(RobotLink* link) {
  // A reaped pid may already belong to another process, and kill with -1 would signal every
  // process we may reach.
  if (link->pid > 0 && !link->reaped) {
    kill(link->pid, SIGKILL);
    waitpid(link->pid, nullptr, 0);
  }
  link->pid = -1;
  closeFd(&link->input);
  closeFd(&link->output);
  closeFd(&link->errors);
}

std::string describeStatus(int status) {
  // finishRobot's own value for a robot it killed, so it is tested before the wait macros. A wait
  // status of 768 is exit status 3.
  if (status == -1) return "did not end and was killed";
  if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    return "was killed by signal " + std::to_string(WTERMSIG(status)) + " (" +
           strsignal(WTERMSIG(status)) + ")";
  }
  return "ended with wait status " + std::to_string(status);
}

}  // namespace sparring
