/* Starting a program with its standard input and output on new pipes, for
 * the small C programs of the benchmark. */
#ifndef BENCH_START_CHILD_H
#define BENCH_START_CHILD_H

#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

/* Starts PROGRAM with its stdin and stdout on new pipes: its pid, with the
 * ends it reads and writes from here; -1 if it cannot be. */
static pid_t startChild(const char* program, int* toChild, int* fromChild) {
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return -1;
  pid_t pid = vfork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    execl(program, program, (char*)NULL);
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  *toChild = in[1];
  *fromChild = out[0];
  return pid;
}

#endif
