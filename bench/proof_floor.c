/* The floor of the arena's tick: a host of a few lines of C that plays the
 * silent robot one line a tick and makes the least of the arena's proof that
 * it waits, with none of the arena's own work around it. Each tick it writes
 * the line, yields while the robot has not run, and then, as the arena's
 * quick look does for a robot of one thread blocked reading its input:
 *
 *   call   its input pipe empty (FIONREAD), the call it sleeps in read from
 *          its kept-open syscall file (a read of its input), and its output
 *          pipe empty (poll);
 *   clock  the same between two reads of its CPU clock, the second its think
 *          time;
 *   alone  and, between them, that it is still alone: one thread (the
 *          links of its task folder) and no child.
 *
 * It prints the microseconds of a tick for each, the difference between
 * 2,000 and 22,000 ticks (the median of five), on the CPU it is started on.
 *
 *   proof_floor SILENT_ROBOT
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "start_child.h"

enum Proof { kCall, kClock, kAlone };

struct Robot {
  pid_t pid;
  int input, output;
  int syscallFd, taskFd, childrenFd;
  clockid_t clock;
};

static long long nowNs(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000000000LL + t.tv_nsec;
}

static long long cpuNs(const struct Robot* robot) {
  struct timespec t;
  if (clock_gettime(robot->clock, &t) != 0) return -1;
  return t.tv_sec * 1000000000LL + t.tv_nsec;
}

static int openAt(const char* format, pid_t pid, int flags) {
  char path[96];
  snprintf(path, sizeof path, format, pid, pid);
  return open(path, flags | O_CLOEXEC);
}

static int start(const char* program, struct Robot* robot) {
  robot->pid = startChild(program, &robot->input, &robot->output);
  if (robot->pid < 0) return 0;
  robot->syscallFd = openAt("/proc/%d/task/%d/syscall", robot->pid, O_RDONLY);
  robot->taskFd = openAt("/proc/%d/task", robot->pid, O_RDONLY | O_DIRECTORY);
  robot->childrenFd = openAt("/proc/%d/task/%d/children", robot->pid, O_RDONLY);
  robot->clock = ((~(clockid_t)robot->pid) << 3) | 2; /* its process's CPU clock */
  return robot->syscallFd >= 0 && robot->taskFd >= 0 && robot->childrenFd >= 0;
}

/* Whether the robot sleeps reading its standard input. */
static int readsInput(const struct Robot* robot) {
  char call[256];
  ssize_t got = pread(robot->syscallFd, call, sizeof call - 1, 0);
  if (got <= 0) return 0;
  call[got] = '\0';
  return strncmp(call, "0 0x0 ", 6) == 0;
}

static int alone(const struct Robot* robot) {
  struct stat task;
  char children[16];
  return fstat(robot->taskFd, &task) == 0 && task.st_nlink == 3 &&
         pread(robot->childrenFd, children, sizeof children, 0) == 0;
}

static int waits(const struct Robot* robot, enum Proof proof) {
  long long before = proof == kCall ? 0 : cpuNs(robot);
  if (proof == kAlone && !alone(robot)) return 0;
  int unread = 0;
  if (ioctl(robot->input, FIONREAD, &unread) != 0 || unread != 0 || !readsInput(robot)) return 0;
  if (proof != kCall && cpuNs(robot) != before) return 0;
  struct pollfd output = {robot->output, POLLIN, 0};
  return poll(&output, 1, 0) == 0;
}

static int compareNs(const void* a, const void* b) {
  long long x = *(const long long*)a, y = *(const long long*)b;
  return (x > y) - (x < y);
}

/* Plays `ticks` ticks and returns the nanoseconds they took. */
static long long play(const struct Robot* robot, int ticks, enum Proof proof) {
  static const char line[] = "Radar 7.7955 3 0.1310\nInfo 34.70 0.0000 0.0000\n";
  long long began = nowNs();
  for (int tick = 0; tick < ticks; ++tick) {
    if (write(robot->input, line, sizeof line - 1) != (ssize_t)sizeof line - 1) return -1;
    do sched_yield();
    while (!waits(robot, proof));
  }
  return nowNs() - began;
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  struct Robot robot;
  if (!start(argv[1], &robot)) {
    perror("proof_floor: cannot start the robot");
    return 1;
  }
  static const char hello[] = "Initialize 1\n";
  char name[256];
  if (write(robot.input, hello, sizeof hello - 1) < 0) return 1;
  for (size_t got = 0; memmem(name, got, "Name", 4) == NULL && got < sizeof name;) {
    ssize_t more = read(robot.output, name + got, sizeof name - got);
    if (more <= 0) return 1;
    got += (size_t)more;
  }
  static const char* names[] = {"call", "clock", "alone"};
  for (int proof = kCall; proof <= kAlone; ++proof) {
    long long runs[5];
    for (int run = 0; run < 5; ++run) { /* the median of five, as the arena's tick is taken */
      long long few = play(&robot, 2000, proof), many = play(&robot, 22000, proof);
      if (few < 0 || many < 0) return 1;
      runs[run] = many - few;
    }
    qsort(runs, 5, sizeof *runs, compareNs);
    printf("proof_floor_%s_us %.2f\n", names[proof], runs[2] / 20000.0 / 1000.0);
  }
  close(robot.input);
  int status;
  waitpid(robot.pid, &status, 0);
  return 0;
}
