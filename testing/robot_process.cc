#include "testing/robot_process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "driver/message_loop.h"
#include "server_link/command_writer.h"
#include "tactics/sighting_memory.h"

namespace vormak::testing {

namespace {

long long nowMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000LL + t.tv_nsec / 1000000;
}

/// Reads what is there on `fd` within `ms`; false at its end or on timeout.
bool readSome(int fd, std::string* into, int ms, bool* ended) {
  pollfd p{fd, POLLIN, 0};
  int ready = poll(&p, 1, ms < 0 ? 0 : ms);
  if (ready <= 0) return false;
  char chunk[65536];
  ssize_t got = read(fd, chunk, sizeof chunk);
  if (got <= 0) {
    *ended = true;
    return false;
  }
  into->append(chunk, got);
  return true;
}

/// One round of reading both of the robot's output streams, waiting up to
/// `ms` for standard output; true if standard output brought bytes.
bool readOutputs(RobotProcess* robot, std::string* out, std::string* err, bool* outEnded,
                 bool* errEnded, int ms) {
  bool got = false;
  if (!*outEnded) got = readSome(robot->output, out, ms, outEnded);
  if (!*errEnded) readSome(robot->errors, err, *outEnded ? ms : 0, errEnded);
  return got;
}

void closeFd(int* fd) {
  if (*fd >= 0) close(*fd);
  *fd = -1;
}

/// Whether the robot has read all it was sent and sleeps in a read of its
/// input pipe: where a thread sleeps is told only once it is off its CPU's
/// queue and not being woken, so it will write nothing more until it is
/// sent something. False when we may not know (a robot that forbids
/// tracing, looked at by an ordinary user).
bool waitsForInput(const RobotProcess& robot) {
  int unread = 0;
  if (robot.pid <= 0 || robot.input < 0 || ioctl(robot.input, FIONREAD, &unread) != 0 ||
      unread != 0) {
    return false;
  }
  char path[64], where[64];
  snprintf(path, sizeof path, "/proc/%d/wchan", robot.pid);
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ssize_t got = read(fd, where, sizeof where - 1);
  close(fd);
  if (got <= 0) return false;
  where[got] = '\0';
  return strstr(where, "pipe_read") != nullptr || strcmp(where, "pipe_wait") == 0;
}

/// Waits for more output, up to `backstopMs` of the clock; false once the
/// robot is seen waiting for input with nothing more written, at its end,
/// or at the backstop.
bool awaitOutput(RobotProcess* robot, long long backstopMs) {
  long long backstop = nowMs() + backstopMs;
  bool ended = false;
  while (nowMs() < backstop) {
    if (readSome(robot->output, &robot->pending, 10, &ended)) return true;
    if (ended) return false;
    // Asleep in its read: what it wrote before is all it will write.
    if (waitsForInput(*robot)) return readSome(robot->output, &robot->pending, 0, &ended);
  }
  return false;
}

}  // namespace

bool startRobot(RobotProcess* robot, const char* program, StdoutMode mode,
                Handover handover) {
  signal(SIGPIPE, SIG_IGN);  // the test must survive a robot that is gone
  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) return false;
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    signal(SIGPIPE, SIG_DFL);
    dup2(in[0], 0);
    if (mode == StdoutMode::Closed) {
      close(1);
    } else {
      dup2(out[1], 1);
    }
    if (mode == StdoutMode::ReaderGone) close(out[0]);
    dup2(err[1], 2);
    // The flag belongs to the open pipe, so only the child's ends get it.
    if (handover == Handover::NonBlockingInput) fcntl(0, F_SETFL, fcntl(0, F_GETFL) | O_NONBLOCK);
    if (handover == Handover::NonBlockingOutput) fcntl(1, F_SETFL, fcntl(1, F_GETFL) | O_NONBLOCK);
    if (handover == Handover::InputClosed) close(0);
    execl(program, program, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  robot->pid = pid;
  robot->input = in[1];
  if (handover == Handover::InputClosed) closeFd(&robot->input);
  robot->errors = err[0];
  if (mode == StdoutMode::Pipe) {
    robot->output = out[0];
  } else {
    close(out[0]);  // for ReaderGone, the child's copy went with its exec
  }
  return true;
}

bool sendBytes(RobotProcess* robot, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t done = write(robot->input, bytes.data(), bytes.size());
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    bytes.remove_prefix(done);
  }
  return true;
}

bool readLines(RobotProcess* robot, size_t count, std::vector<std::string>* lines, int backstopMs) {
  for (;;) {
    while (lines->size() < count) {
      size_t end = robot->pending.find('\n');
      if (end == std::string::npos) break;
      lines->push_back(robot->pending.substr(0, end));
      robot->pending.erase(0, end + 1);
    }
    if (lines->size() >= count) return true;
    if (!awaitOutput(robot, backstopMs)) return false;
  }
}

bool staysSilent(RobotProcess* robot) {
  if (!robot->pending.empty()) return false;
  return !awaitOutput(robot, 120000) && robot->pending.empty();
}

int finishRobot(RobotProcess* robot, std::string* restOfOutput, std::string* errorText,
                int backstopMs) {
  closeFd(&robot->input);
  long long deadline = nowMs() + backstopMs;
  std::string out = robot->pending, err;
  robot->pending.clear();
  bool outEnded = robot->output < 0, errEnded = false;
  while ((!outEnded || !errEnded) && nowMs() < deadline) {
    readOutputs(robot, &out, &err, &outEnded, &errEnded, 10);
  }
  int status = -1;
  if (robot->pid < 0) deadline = 0;  // already waited for
  while (nowMs() < deadline) {
    pid_t done = waitpid(robot->pid, &status, WNOHANG);
    if (done == robot->pid) break;
    usleep(1000);
  }
  if (robot->pid >= 0 && nowMs() >= deadline) {
    kill(robot->pid, SIGKILL);
    waitpid(robot->pid, nullptr, 0);
    status = -1;
  }
  closeFd(&robot->output);
  closeFd(&robot->errors);
  if (restOfOutput) *restOfOutput = out;
  if (errorText) *errorText = err;
  return status;
}

namespace {

/// The peak resident memory of the running process `pid`, from /proc.
long peakMemoryKb(pid_t pid) {
  std::string path = "/proc/" + std::to_string(pid) + "/status";
  FILE* status = fopen(path.c_str(), "r");
  if (status == nullptr) return -1;
  long kb = -1;
  char line[256];
  while (fgets(line, sizeof line, status)) {
    if (sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
  }
  fclose(status);
  return kb;
}

/// Bytes written to a pipe that its reader has not taken yet.
int unreadInPipe(int writeEnd) {
  int pending = 0;
  return ioctl(writeEnd, FIONREAD, &pending) == 0 ? pending : -1;
}

}  // namespace

namespace {

RunResult run(const char* program, const std::string& input, StdoutMode mode, bool measurePeak,
              Handover handover, Pacing pacing) {
  RunResult result;
  RobotProcess robot;
  if (!startRobot(&robot, program, mode, handover)) return result;
  std::atomic<bool> sent{false};
  std::thread writer([&] {
    size_t burst = pacing.burstBytes > 0 ? pacing.burstBytes : input.size();
    for (size_t at = 0; at < input.size(); at += burst) {
      if (!sendBytes(&robot, std::string_view(input).substr(at, burst))) break;
      if (pacing.pauseUs > 0) usleep(pacing.pauseUs);
    }
    sent = true;
    if (!measurePeak) closeFd(&robot.input);
  });
  std::string out, err;
  bool outEnded = robot.output < 0, errEnded = false;
  long long deadline = nowMs() + 120000;
  while ((!outEnded || !errEnded) && nowMs() < deadline) {
    bool got = readOutputs(&robot, &out, &err, &outEnded, &errEnded, 50);
    if (got && pacing.pauseUs > 0) usleep(pacing.pauseUs);
    if (measurePeak && robot.input >= 0 && sent && !got && unreadInPipe(robot.input) == 0) {
      // All sent, all read, and a quiet moment: the robot waits for more.
      result.peakMemoryKb = peakMemoryKb(robot.pid);
      closeFd(&robot.input);
    }
  }
  writer.join();
  result.status = finishRobot(&robot, nullptr, nullptr, 10000);
  result.output = out;
  result.errors = err;
  return result;
}

}  // namespace

RunResult runRobot(const char* program, const std::string& input, StdoutMode mode,
                   bool measurePeak) {
  return run(program, input, mode, measurePeak, Handover::Plain, {});
}

RunResult runRobotPaced(const char* program, const std::string& input, Handover handover,
                        Pacing pacing) {
  return run(program, input, StdoutMode::Pipe, false, handover, pacing);
}

std::string playInProcess(std::string_view input) {
  std::string out;
  ServerReader reader(input);
  CommandWriter writer(&out);
  SightingMemory memory;
  LoopState state;
  writeStartupLines(&writer);
  MessageLoop(&reader, &writer, &memory, &state);
  return out;
}

std::string readFile(const char* path) {
  std::string bytes;
  FILE* file = fopen(path, "rb");
  if (file == nullptr) return bytes;
  char chunk[4096];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, got);
  fclose(file);
  return bytes;
}

bool exitedWith(int status, int code) {
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == code;
}

}  // namespace vormak::testing
