// Box seats: which seat a box takes, its next box made ahead, and what is
// left of them at the end.
#include "sparring/box/seats.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "sparring/box/plan.h"
#include "sparring/host/robot_link.h"
#include "sparring/process/containment.h"

namespace sparring {
namespace {

RobotCommand boxed(const std::string& program, const std::vector<std::string>& args) {
  RobotCommand robot(program);
  robot.args = args;
  robot.boxed = true;
  return robot;
}

bool start(const RobotCommand& robot, RobotLink* link, BoxSeats* seats) {
  std::string error;
  bool started = startRobot(robot, link, &error, seats);
  EXPECT_TRUE(started) << error;
  return started;
}

/// Whether the tasks in `groups` come to `count` within two seconds.
bool tasksComeTo(const BoxGroups& groups, int count) {
  for (int i = 0; i < 2000 && tasksIn(groups) != count; ++i) usleep(1000);
  return tasksIn(groups) == count;
}

/// A box takes a free seat of its robot's, and a seat of its own where
/// there is none: the same robot twice at once takes two, and the battle
/// after takes two more, so that each seat has a battle's time to make its
/// next box, which it makes once its battle is over and never beside it;
/// another robot has seats of its own. A seat whose resident was killed is
/// given up, and the box is made all the same. At the end no resident, no
/// box and no group is left.
TEST(BoxSeats, ABoxTakesAFreeSeatOfItsRobotsOrANewOne) {
  BoxSeats seats;
  RobotCommand cat = boxed("/bin/cat", {}), sleeper = boxed("/bin/sleep", {"100"});
  RobotLink first, second;
  ASSERT_TRUE(start(cat, &first, &seats));
  if (seats.unavailable) GTEST_SKIP() << "no control groups of ours to keep here";
  ASSERT_EQ(seats.seats.size(), 1u);
  EXPECT_EQ(first.groups.memory, seats.seats[0].groups.memory);
  ASSERT_TRUE(start(cat, &second, &seats));
  ASSERT_EQ(seats.seats.size(), 2u);
  usleep(100000);
  EXPECT_EQ(tasksIn(first.groups), 3) << "its resident, its init and the robot: no spare beside";
  killRobot(&first);
  killRobot(&second);
  freeSeats(&seats);
  EXPECT_TRUE(tasksComeTo(seats.seats[0].groups, 2)) << "its resident and its next box's init";

  RobotLink third;
  ASSERT_TRUE(start(cat, &third, &seats));
  EXPECT_EQ(seats.seats.size(), 3u) << "the seats of the battle before are still making boxes";
  killRobot(&third);
  freeSeats(&seats);
  RobotLink fourth;
  ASSERT_TRUE(start(cat, &fourth, &seats));
  EXPECT_EQ(seats.seats.size(), 3u);
  EXPECT_EQ(fourth.groups.tasks, seats.seats[0].groups.tasks) << "the seat longest free";
  RobotLink other;
  ASSERT_TRUE(start(sleeper, &other, &seats));
  ASSERT_EQ(seats.seats.size(), 4u);
  EXPECT_EQ(other.groups.tasks, seats.seats[3].groups.tasks);
  killRobot(&fourth);
  killRobot(&other);
  freeSeats(&seats);
  freeSeats(&seats);

  pid_t resident = seats.seats[3].resident;
  std::string killedGroup = seats.seats[3].groups.tasks;
  kill(resident, SIGKILL);
  waitpid(resident, nullptr, 0);
  RobotLink afterKill;
  ASSERT_TRUE(start(sleeper, &afterKill, &seats));
  killRobot(&afterKill);
  EXPECT_EQ(seats.seats.size(), 3u);
  EXPECT_NE(access(killedGroup.c_str(), F_OK), 0) << "the killed resident's group stayed";

  std::vector<std::string> folders;
  for (const BoxSeat& seat : seats.seats) {
    folders.insert(folders.end(), {seat.groups.memory, seat.groups.tasks});
  }
  endSeats(&seats);
  EXPECT_TRUE(seats.seats.empty());
  for (const std::string& folder : folders) {
    if (!folder.empty()) {
      EXPECT_NE(access(folder.c_str(), F_OK), 0) << folder;
    }
  }
  EXPECT_TRUE(childrenOf(getpid()).empty()) << "a resident or a box made ahead is left";
}

/// The value of `name` in `environment` (NAME=VALUE), "" if it has none.
std::string valueOf(const std::vector<std::string>& environment, const std::string& name) {
  std::string value;
  for (const std::string& pair : environment) {
    if (pair.rfind(name + "=", 0) == 0) value = pair.substr(name.size() + 1);
  }
  return value;
}

/// A worker plans each robot's box once, but every battle's box gets that
/// battle's seed, unless the robot's own env= words give one: a plan kept
/// with its first battle's seed would hand it to them all.
TEST(BoxSeats, ARobotsBoxIsPlannedOnceWithEachBattlesSeed) {
  struct Case {
    uint64_t seed;                         ///< the battle's, for it
    std::vector<std::string> environment;  ///< its env= words
    std::string seen;                      ///< what its box is to get
  };
  const Case cases[] = {
      {11, {}, "11"},
      {22, {}, "22"},
      {33, {"COLOUR=red"}, "33"},
      {44, {"COLOUR=red"}, "44"},
      {55, {"SPARRING_SEED=6"}, "6"},
  };
  BoxSeats seats;
  for (const Case& each : cases) {
    RobotCommand robot = boxed("/bin/cat", {});
    robot.environment = each.environment;
    robot.seed = each.seed;
    BoxPlan plan, alone;
    std::string error;
    ASSERT_TRUE(planOnce(&seats, robot, "/", &plan, &error)) << error;
    ASSERT_TRUE(planBox(robot, "/", currentEnvironment(), &alone, &error)) << error;
    EXPECT_EQ(valueOf(plan.environment, "SPARRING_SEED"), each.seen);
    EXPECT_EQ(plan.environment, alone.environment);
    EXPECT_EQ(plan.binds, alone.binds);
  }
  EXPECT_EQ(seats.plans.size(), 3u) << "planned once bare, once with COLOUR, once with a seed";
  RobotCommand other = boxed("/bin/sleep", {"1"});
  BoxPlan plan;
  std::string error;
  ASSERT_TRUE(planOnce(&seats, other, "/", &plan, &error)) << error;
  EXPECT_EQ(plan.program, "/bin/sleep");
  EXPECT_EQ(seats.plans.size(), 4u);
}

}  // namespace
}  // namespace sparring
