// The lockstep wait on small robots: waiting told from working, timers, CPU
// budgets.
#include "sparring/host/lockstep.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "sparring/common/wait_status.h"
#include "sparring/test_support.h"

namespace sparring {
namespace {

using testing::ScriptFolder;

/// Starts `body` as a shell script and gives it a moment to get where it
/// is going.
RobotLink start(ScriptFolder* folder, const std::string& name, const std::string& body) {
  RobotLink link;
  std::string error;
  EXPECT_TRUE(startRobot(folder->script(name, body), &link, &error)) << error;
  usleep(300000);
  drainRobot(&link);
  return link;
}

/// Whether the robot is seen waiting at some look before it has used 5 s of
/// CPU time (however slowly a loaded machine runs it; a minute of the clock
/// at most), or, for `expected` false, at none of the looks over half a
/// second.
bool seenWaiting(RobotLink* link, bool expected) {
  for (int look = 0; look < (expected ? 6000 : 50); ++look) {
    drainRobot(link);
    if (waitsForInput(link)) return true;
    sampleCpu(link);
    if (link->watch.cpuNs > 5000000000LL) return false;
    usleep(10000);
  }
  return false;
}

TEST(Lockstep, TellsWaitingFromWorking) {
  ScriptFolder folder;
  const struct {
    const char* name;
    std::string body;
    bool waits;
  } cases[] = {
      {"read", "read line\n", true},
      {"select",
       "exec /usr/bin/python3 -c 'import select, sys; select.select([sys.stdin], [], [])'\n", true},
      {"epoll",
       "exec /usr/bin/python3 -c 'import select, sys; e = select.epoll(); "
       "e.register(sys.stdin, select.EPOLLIN); e.poll()'\n",
       true},
      {"thread and queue",
       "exec /usr/bin/python3 -c 'import queue, sys, threading\n"
       "q = queue.Queue()\n"
       "threading.Thread(target=lambda: q.put(sys.stdin.readline())).start()\n"
       "q.get()'\n",
       true},
      {"busy", "while :; do :; done\n", false},
      // The processes it starts are the robot's too, as in a script that
      // runs the real robot without exec.
      {"behind a script", "/bin/sh -c 'read line'\n", true},
      {"busy child", "(while :; do :; done) &\nread line\n", false},
      {"busy thread",
       "exec /usr/bin/python3 -c 'import sys, threading\n"
       "def spin():\n"
       "    while True: pass\n"
       "threading.Thread(target=spin, daemon=True).start()\n"
       "sys.stdin.readline()'\n",
       false},
      // A timer due within a millisecond is part of an answer: a runtime's
      // back-off, a robot's short pause.
      {"short timers",
       "echo hello\nexec /usr/bin/python3 -c 'import time\n"
       "while True: time.sleep(0.0005)'\n",
       false},
      {"long timer, after its first line", "echo hello\nexec sleep 30\n", true},
      // Before its first line a timer is its start-up: a wrapper's sleep,
      // in a process of the wrapper's, or its own pause.
      {"wrapper's sleep", "sleep 30\nread line\n", false},
      {"pause before it speaks", "exec /usr/bin/python3 -c 'import time; time.sleep(30)'\n", false},
      // ... unless it already waits for its input, as a virtual machine's
      // reader thread does while its other threads keep their timers.
      {"reader beside a timer",
       "exec /usr/bin/python3 -c 'import sys, threading, time\n"
       "threading.Thread(target=sys.stdin.readline, daemon=True).start()\n"
       "time.sleep(30)'\n",
       true},
      {"poll with a timeout",
       "echo hello\nexec /usr/bin/python3 -c 'import select, sys\n"
       "while True: select.select([sys.stdin], [], [], 0.0002)'\n",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RobotLink link = start(&folder, c.name, c.body);
    EXPECT_EQ(seenWaiting(&link, c.waits), c.waits);
    killRobot(&link);
  }
}

/// A robot that answered is settled: looked at no more while another
/// thinks on, so its think time stays its own (a look at it again would
/// take its think time anew, from the moment it was last seen waiting).
TEST(Lockstep, ARobotThatAnsweredIsLeftAloneWhileAnotherThinks) {
  ScriptFolder folder;
  auto thinker = [](double seconds) {
    return "echo hello\nexec /usr/bin/python3 -c 'import sys, time\nsys.stdin.readline()\n"
           "start = time.process_time()\nwhile time.process_time() - start < " +
           std::to_string(seconds) + ": pass\nprint(\"done\", flush=True)\nsys.stdin.readline()'\n";
  };
  RobotLink quick = start(&folder, "quick", thinker(0.05));
  RobotLink slow = start(&folder, "slow", thinker(0.4));
  ASSERT_TRUE(seenWaiting(&quick, true));
  ASSERT_TRUE(seenWaiting(&slow, true));
  sendToRobot(&quick, "Radar 1 2 3\n");
  sendToRobot(&slow, "Radar 1 2 3\n");
  std::vector<WaitOutcome> outcomes = awaitRobots({&quick, &slow}, {5000, 60000}, nullptr, true);
  EXPECT_EQ(outcomes[0], WaitOutcome::Waiting);
  EXPECT_EQ(outcomes[1], WaitOutcome::Waiting);
  EXPECT_GE(quick.watch.thinkNs, 40000000LL) << "its own 50 ms, taken when it answered";
  EXPECT_GE(slow.watch.thinkNs, 350000000LL);
  killRobot(&quick);
  killRobot(&slow);
}

/// A robot that starts and ends processes without end, beside many that
/// sleep, makes us list all its processes anew each time we look: that costs
/// it, not us, as CPU time of its own.
TEST(Lockstep, ChurnIsChargedToTheRobotThatMakesIt) {
  ScriptFolder folder;
  RobotLink link = start(&folder, "churner",
                         "echo hello\nread line\nexec /usr/bin/python3 -c 'import os, time\n"
                         "for _ in range(60):\n  if os.fork() == 0: time.sleep(60)\n"
                         "while True:\n  pid = os.fork()\n  if pid == 0: os._exit(0)\n"
                         "  os.waitpid(pid, 0)'\n");
  ASSERT_TRUE(seenWaiting(&link, true));
  sendToRobot(&link, "Radar 1 2 3\n");
  std::vector<WaitOutcome> outcomes = awaitRobots({&link}, {300, 60000}, nullptr, false);
  EXPECT_EQ(outcomes[0], WaitOutcome::OverBudget);
  // What listing it anew cost us was charged to it, within its CPU time.
  // (How large a share of our own time that is depends on how a loaded
  // machine hands out its CPUs, so it is the bench's to tell, not a test's.)
  EXPECT_GT(link.watch.watchingNs, 0);
  EXPECT_LE(link.watch.watchingNs, link.watch.cpuNs);
  killRobot(&link);
}

/// A robot asleep with its input unread neither runs nor waits. Asleep on a
/// timer of its own, it stalls, and is charged the time as CPU time; on
/// anything else only the backstop's clock ends the wait on it.
TEST(Lockstep, InputNotYetReadIsNotWaiting) {
  ScriptFolder folder;
  const struct {
    const char* name;
    const char* body;
    WaitOutcome outcome;
  } cases[] = {
      {"on a timer", "echo hello\nexec sleep 30\n", WaitOutcome::OverBudget},
      {"on a pipe of its own",
       "echo hello\nexec /usr/bin/python3 -c 'import os\nr, w = os.pipe()\nos.read(r, 1)'\n",
       WaitOutcome::Backstop},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RobotLink link = start(&folder, c.name, c.body);
    EXPECT_TRUE(seenWaiting(&link, true)) << "asleep, and nothing was sent";
    sendToRobot(&link, "Radar 1 2 3\n");
    EXPECT_FALSE(waitsForInput(&link));
    std::vector<WaitOutcome> outcomes = awaitRobots({&link}, {300, 600}, nullptr, true);
    EXPECT_EQ(outcomes[0], c.outcome);
    killRobot(&link);
  }
}

/// The budget of a wait is the robot's CPU time, whatever the clock says:
/// one that spins is out once it has used it, and one that sleeps on long
/// timers between short bursts is not.
TEST(Lockstep, TheBudgetIsCpuTime) {
  ScriptFolder folder;
  RobotLink spinner = start(&folder, "spinner", "read line\nwhile :; do :; done\n");
  ASSERT_EQ(awaitRobots({&spinner}, {200, 60000}, nullptr, false)[0], WaitOutcome::Waiting);
  startRound(&spinner);
  sendToRobot(&spinner, "go\n");
  EXPECT_EQ(awaitRobots({&spinner}, {200, 60000}, nullptr, false)[0], WaitOutcome::OverBudget);
  EXPECT_GT(spinner.watch.cpuNs - spinner.watch.cpuAtWait, 200000000LL);
  // A robot that thinks 0.4 s of the clock but little CPU, on a CPU
  // budget far smaller than that. Its interpreter's start, which on a
  // crowded machine may take more CPU than the budget, is over first.
  RobotLink dozer = start(&folder, "dozer",
                          "exec /usr/bin/python3 -c 'import sys, time\n"
                          "print(\"ready\", flush=True)\n"
                          "for line in sys.stdin:\n"
                          "    for _ in range(400): time.sleep(0.001)\n"
                          "    print(\"done\", flush=True)'\n");
  ASSERT_EQ(awaitRobots({&dozer}, {5000, 60000}, nullptr, false)[0], WaitOutcome::Waiting);
  startRound(&dozer);
  sendToRobot(&dozer, "go\n");
  EXPECT_EQ(awaitRobots({&dozer}, {150, 60000}, nullptr, false)[0], WaitOutcome::Waiting);
  EXPECT_EQ(dozer.received, (std::vector<std::string>{"done"}));
  killRobot(&spinner);
  killRobot(&dozer);
}

/// A robot's start, until it first waits for input, has a budget of its
/// own: a start dearer than a round's budget is no hang, one dearer than
/// its own is.
TEST(Lockstep, TheStartHasABudgetOfItsOwn) {
  ScriptFolder folder;
  const char* const kSlowStart =
      "exec /usr/bin/python3 -c 'import sys, time\n"
      "while time.process_time() < 0.5: pass\n"
      "print(\"ready\", flush=True)\n"
      "for line in sys.stdin: print(\"done\", flush=True)'\n";
  RobotLink slow = start(&folder, "slow", kSlowStart);
  ASSERT_EQ(awaitRobots({&slow}, {.cpuMs = 100, .startMs = 20000}, nullptr, false)[0],
            WaitOutcome::Waiting);
  EXPECT_GT(slow.watch.thinkNs, 400000000LL) << "its start is counted all the same";
  startRound(&slow);
  sendToRobot(&slow, "go\n");
  EXPECT_EQ(awaitRobots({&slow}, {.cpuMs = 100, .startMs = 20000}, nullptr, false)[0],
            WaitOutcome::Waiting);
  // Had a look come only once it was done, its answer after more CPU time
  // than it had is out all the same.
  startRound(&slow);
  sendToRobot(&slow, "go\n");
  pollfd answer = {slow.output, POLLIN, 0};
  ASSERT_EQ(poll(&answer, 1, 60000), 1);
  EXPECT_EQ(awaitRobots({&slow}, {.cpuMs = 0, .startMs = 20000}, nullptr, false)[0],
            WaitOutcome::OverBudget);
  RobotLink slower = start(&folder, "slower", kSlowStart);
  EXPECT_EQ(awaitRobots({&slower}, {.cpuMs = 20000, .startMs = 200}, nullptr, false)[0],
            WaitOutcome::OverBudget);
  killRobot(&slow);
  killRobot(&slower);
}

/// The answer comes after real work, on the main thread, from a line that
/// another thread read: the wait must not end before it.
TEST(Lockstep, WaitsForAnAnswerWorkedOutOnAnotherThread) {
  ScriptFolder folder;
  RobotLink link = start(&folder, "thinker",
                         "exec /usr/bin/python3 -c 'import queue, sys, threading\n"
                         "q = queue.Queue()\n"
                         "def read():\n"
                         "    for line in sys.stdin: q.put(line)\n"
                         "threading.Thread(target=read, daemon=True).start()\n"
                         "while True:\n"
                         "    line = q.get()\n"
                         "    total = sum(range(2000000))\n"
                         "    print(\"Answer\", line.strip(), total, flush=True)'\n");
  for (int round = 0; round < 5; ++round) {
    link.received.clear();
    sendToRobot(&link, "Question " + std::to_string(round) + "\n");
    std::vector<WaitOutcome> outcomes = awaitRobots({&link}, {}, nullptr, true);
    EXPECT_EQ(outcomes[0], WaitOutcome::Waiting);
    EXPECT_EQ(link.received, (std::vector<std::string>{"Answer Question " + std::to_string(round) +
                                                       " 1999999000000"}));
  }
  killRobot(&link);
}

TEST(Lockstep, EachRobotSettlesInItsOwnWay) {
  ScriptFolder folder;
  RobotLink quiet = start(&folder, "quiet", "while read line; do echo ok; done\n");
  RobotLink leaving = start(&folder, "leaving", "read line\nexit 4\n");
  RobotLink flooding = start(&folder, "flooding", "read line\nexec yes\n");
  for (RobotLink* link : {&quiet, &leaving, &flooding}) sendToRobot(link, "go\n");
  std::vector<WaitOutcome> outcomes =
      awaitRobots({&quiet, &leaving, &flooding}, {}, nullptr, false);
  EXPECT_EQ(outcomes[0], WaitOutcome::Waiting);
  EXPECT_EQ(quiet.received, (std::vector<std::string>{"ok"}));
  EXPECT_EQ(outcomes[1], WaitOutcome::Exited);
  EXPECT_EQ(describeStatus(leaving.status), "exited with status 4");
  EXPECT_EQ(outcomes[2], WaitOutcome::Flooded);
  RobotLink busy = start(&folder, "busy", "while :; do :; done\n");
  volatile sig_atomic_t stop = 2;
  EXPECT_EQ(awaitRobots({&busy}, {}, &stop, false)[0], WaitOutcome::Interrupted);
  for (RobotLink* link : {&quiet, &leaving, &flooding, &busy}) killRobot(link);
}

/// A process the robot's list holds that has ended and been reaped, its
/// pid taken since by another: the other's CPU time is not the robot's.
/// (Here the list's stat file is an ended process's and its pid a busy
/// one's, as they are once a pid has come round again.)
TEST(Lockstep, APidTakenAgainIsNotTheRobots) {
  pid_t gone = fork();
  if (gone == 0) _exit(0);
  int goneStat = openProc("/proc/%d/stat", gone);
  ASSERT_GE(goneStat, 0);
  waitpid(gone, nullptr, 0);
  pid_t busy = fork();
  if (busy == 0) {
    for (;;) {
    }
  }
  // Its CPU time, not the clock's: on a crowded machine 200 ms of the
  // clock may give it far less.
  for (int i = 0; i < 6000 && processCpuNs(busy) < 20000000LL; ++i) usleep(10000);
  for (bool reused : {true, false}) {
    SCOPED_TRACE(reused ? "the pid taken again" : "the process itself");
    RobotLink link;
    link.pid = busy;
    ProcessWatch process;
    process.pid = busy;
    process.statFd = reused ? goneStat : openProc("/proc/%d/stat", busy);
    link.watch.processes.push_back(process);
    sampleCpu(&link);
    if (reused) {
      EXPECT_EQ(link.watch.cpuNs, 0);
    } else {
      EXPECT_GT(link.watch.cpuNs, 10000000LL) << "the busy one's own time is counted";
      close(process.statFd);
    }
  }
  close(goneStat);
  kill(busy, SIGKILL);
  waitpid(busy, nullptr, 0);
}

}  // namespace
}  // namespace sparring
