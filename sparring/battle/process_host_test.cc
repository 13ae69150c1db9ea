// The process host's robots in a league worker's box seats.
#include "sparring/battle/process_host.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "sparring/box/seats.h"
#include "sparring/process/containment.h"

namespace sparring {
namespace {

/// A robot that ends alone in its box, as told, leaves its init ending
/// off the battle's CPU: the host hands that init to its seat, which reaps
/// it before the seat is taken again, so that the worker never waits on
/// it between two battles (nor takes it for a stray to kill). Where the
/// init has ended by the time the host looks, the host reaps it.
TEST(ProcessHost, ARobotThatEndsAloneInASeatLeavesItsInitToTheSeat) {
  BoxSeats seats;
  RobotCommand cat("/bin/cat");
  {
    RobotProcesses processes{.commands = {cat}, .limits = {}, .seats = &seats};
    BattleHost host = processHost(&processes);
    std::string error;
    BoxEnforcement enforced;
    bool ours = false;
    ASSERT_TRUE(host.start(0, &error, &enforced, &ours)) << error;
    if (seats.unavailable) GTEST_SKIP() << "no control groups of ours to keep here";
    EXPECT_EQ(host.waitExit(0), ExitOutcome::Exited);
    host.end(0);
  }
  ASSERT_EQ(seats.seats.size(), 1u);
  // Its init is the seat's to reap, unless the host found it ended already
  // and reaped it itself; no other child of ours but the seat's resident.
  pid_t init = seats.seats[0].ending;
  if (init > 0) {
    std::vector<pid_t> children = childrenOf(getpid());
    EXPECT_NE(std::find(children.begin(), children.end(), init), children.end())
        << "the seat's ending init is no child of ours to reap";
  }
  for (pid_t child : childrenOf(getpid())) {
    if (child != seats.seats[0].resident) {
      EXPECT_EQ(child, init) << "an init the seat was not told of";
    }
  }
  if (init > 0) {
    bool reaped = false;
    for (int i = 0; i < 2000 && !reaped; ++i) {
      reaped = waitpid(init, nullptr, WNOHANG) == init;
      if (!reaped) usleep(1000);
    }
    EXPECT_TRUE(reaped) << "its init did not end";
    seats.seats[0].ending = 0;
  }
  endSeats(&seats);
  EXPECT_TRUE(childrenOf(getpid()).empty()) << "a resident or a box is left";
}

}  // namespace
}  // namespace sparring
