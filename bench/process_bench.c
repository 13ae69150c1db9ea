/* Whole-process measurements for the benchmark script.
 *
 *   process_bench run PROGRAM [ARGS...]    run PROGRAM on this process's stdin
 *                                          and stdout; report its wall time and
 *                                          peak resident memory (on stderr)
 *   process_bench startup PROGRAM RUNS     time from exec to the two option
 *                                          lines, and peak memory
 *   process_bench roundtrip PROGRAM RUNS MESSAGE LINES
 *                                          send MESSAGE (a line feed is added),
 *                                          wait for LINES lines, RUNS times
 *
 * Children are started with vfork, so that the measured peak memory is the
 * child's own and not a copy of this process's. Figures go out as
 * "name value" lines: on standard output, or on standard error for "run",
 * whose standard output belongs to PROGRAM.
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "start_child.h"

static double nowUs(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

static int compare(const void* a, const void* b) {
  double x = *(const double*)a, y = *(const double*)b;
  return x < y ? -1 : x > y;
}

static double percentile(double* values, int count, double p) {
  qsort(values, count, sizeof *values, compare);
  int at = (int)(p * (count - 1) + 0.5);
  return values[at];
}

/* Starts PROGRAM with its stdin and stdout on new pipes. */
static pid_t spawn(const char* program, int* toChild, int* fromChild) {
  pid_t pid = startChild(program, toChild, fromChild);
  if (pid < 0) exit(2);
  return pid;
}

/* Reads from fd until `lines` more line feeds have arrived. */
static int readLines(int fd, int lines) {
  char block[4096];
  while (lines > 0) {
    ssize_t got = read(fd, block, sizeof block);
    if (got <= 0) return -1;
    for (ssize_t i = 0; i < got; ++i) lines -= block[i] == '\n';
  }
  return 0;
}

static long finish(pid_t pid, int toChild, int fromChild) {
  close(toChild);
  char block[4096];
  while (read(fromChild, block, sizeof block) > 0) {
  }
  close(fromChild);
  struct rusage usage;
  int status;
  wait4(pid, &status, 0, &usage);
  return usage.ru_maxrss;
}

int main(int argc, char** argv) {
  if (argc >= 3 && strcmp(argv[1], "run") == 0) {
    double start = nowUs();
    pid_t pid = vfork();
    if (pid == 0) {
      execv(argv[2], argv + 2);
      _exit(127);
    }
    struct rusage usage;
    int status;
    wait4(pid, &status, 0, &usage);
    fprintf(stderr, "elapsed_us %.0f\npeak_kib %ld\n", nowUs() - start, usage.ru_maxrss);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
  }
  if (argc >= 4 && strcmp(argv[1], "startup") == 0) {
    int runs = atoi(argv[3]);
    double* times = malloc(sizeof(double) * runs);
    long peak = 0;
    for (int i = 0; i < runs; ++i) {
      int toChild, fromChild;
      double start = nowUs();
      pid_t pid = spawn(argv[2], &toChild, &fromChild);
      if (readLines(fromChild, 2) != 0) return 1;
      times[i] = nowUs() - start;
      long kib = finish(pid, toChild, fromChild);
      if (kib > peak) peak = kib;
    }
    printf("startup_median_us %.1f\n", percentile(times, runs, 0.5));
    printf("startup_peak_kib %ld\n", peak);
    return 0;
  }
  if (argc >= 6 && strcmp(argv[1], "roundtrip") == 0) {
    int runs = atoi(argv[3]), lines = atoi(argv[5]);
    char message[256];
    snprintf(message, sizeof message, "%s\n", argv[4]);
    size_t size = strlen(message);
    double* times = malloc(sizeof(double) * runs);
    int toChild, fromChild;
    pid_t pid = spawn(argv[2], &toChild, &fromChild);
    if (readLines(fromChild, 2) != 0) return 1;
    for (int i = 0; i < runs; ++i) {
      double start = nowUs();
      if (write(toChild, message, size) != (ssize_t)size) return 1;
      if (readLines(fromChild, lines) != 0) return 1;
      times[i] = nowUs() - start;
    }
    finish(pid, toChild, fromChild);
    printf("roundtrip_median_us %.2f\n", percentile(times, runs, 0.5));
    printf("roundtrip_p99_us %.2f\n", percentile(times, runs, 0.99));
    return 0;
  }
  fprintf(stderr, "usage: see the top of process_bench.c\n");
  return 2;
}
