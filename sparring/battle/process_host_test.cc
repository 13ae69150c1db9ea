// The process host's robots in a league worker's box seats.
#include "sparring/battle/process_host.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "sparring/host/box_seats.h"
#include "sparring/host/containment.h"

namespace sparring {
namespace {

/// A robot that ends alone in its box, as told, leaves its init ending
/// off the battle's CPU: the host hands that init to its seat, which reaps
/// it before the seat is taken again, so that the worker never waits on
/// it between two battles (nor takes it for a stray to kill).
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
  pid_t init = seats.seats[0].ending;
  EXPECT_GT(init, 0) << "the seat was not told of its box's ending init";
  if (init > 0) {
    bool ourChild = false;
    for (int i = 0; i < 2000 && !ourChild; ++i) {
      ourChild = waitpid(init, nullptr, WNOHANG) == init;
      if (!ourChild) usleep(1000);
    }
    EXPECT_TRUE(ourChild) << "its init did not end, or was not ours to reap";
    seats.seats[0].ending = 0;
  }
  endSeats(&seats);
  EXPECT_TRUE(childrenOf(getpid()).empty()) << "a resident or a box is left";
}

}  // namespace
}  // namespace sparring
