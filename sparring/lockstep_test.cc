#include "sparring/lockstep.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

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

/// Whether the robot is seen waiting at some look within 5 s (however slow
/// a loaded machine starts it), or, for `expected` false, at none of the
/// looks over half a second.
bool seenWaiting(RobotLink* link, bool expected) {
  for (int look = 0; look < (expected ? 500 : 50); ++look) {
    drainRobot(link);
    if (waitsForInput(link)) return true;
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
      {"select", "exec /usr/bin/python3 -c 'import select, sys; select.select([sys.stdin], [], [])'\n",
       true},
      {"epoll", "exec /usr/bin/python3 -c 'import select, sys; e = select.epoll(); "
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RobotLink link = start(&folder, c.name, c.body);
    EXPECT_EQ(seenWaiting(&link, c.waits), c.waits);
    killRobot(&link);
  }
}

TEST(Lockstep, InputNotYetReadIsNotWaiting) {
  ScriptFolder folder;
  RobotLink link = start(&folder, "deaf", "exec sleep 30\n");
  EXPECT_TRUE(seenWaiting(&link, true)) << "asleep, and nothing was sent";
  sendToRobot(&link, "Radar 1 2 3\n");
  EXPECT_FALSE(waitsForInput(&link));
  std::vector<WaitOutcome> outcomes = awaitRobots({&link}, 200, nullptr, true);
  EXPECT_EQ(outcomes[0], WaitOutcome::TimedOut);
  killRobot(&link);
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
    std::vector<WaitOutcome> outcomes = awaitRobots({&link}, 5000, nullptr, true);
    EXPECT_EQ(outcomes[0], WaitOutcome::Waiting);
    EXPECT_EQ(link.received,
              (std::vector<std::string>{"Answer Question " + std::to_string(round) +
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
  std::vector<WaitOutcome> outcomes = awaitRobots({&quiet, &leaving, &flooding}, 5000, nullptr, false);
  EXPECT_EQ(outcomes[0], WaitOutcome::Waiting);
  EXPECT_EQ(quiet.received, (std::vector<std::string>{"ok"}));
  EXPECT_EQ(outcomes[1], WaitOutcome::Exited);
  EXPECT_EQ(describeStatus(leaving.status), "exited with status 4");
  EXPECT_EQ(outcomes[2], WaitOutcome::Flooded);
  RobotLink busy = start(&folder, "busy", "while :; do :; done\n");
  volatile sig_atomic_t stop = 2;
  EXPECT_EQ(awaitRobots({&busy}, 5000, &stop, false)[0], WaitOutcome::Interrupted);
  for (RobotLink* link : {&quiet, &leaving, &flooding, &busy}) killRobot(link);
}

}  // namespace
}  // namespace sparring
