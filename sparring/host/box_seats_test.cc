// Box seats: which seat a box takes, and what is left of them at the end.
#include "sparring/host/box_seats.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "sparring/host/robot_link.h"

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

/// A box takes a free seat of its robot's, and a seat of its own where
/// there is none: the same robot twice at once takes two, another robot
/// one of its own. A seat whose resident was killed is given up, and the
/// box is made all the same. At the end no resident and no group is left.
TEST(BoxSeats, ABoxTakesAFreeSeatOfItsRobotsOrANewOne) {
  BoxSeats seats;
  RobotCommand cat = boxed("/bin/cat", {}), sleeper = boxed("/bin/sleep", {"100"});
  RobotLink first, second;
  ASSERT_TRUE(start(cat, &first, &seats));
  if (seats.unavailable) GTEST_SKIP() << "no control groups of ours to keep here";
  ASSERT_EQ(seats.seats.size(), 1u);
  EXPECT_EQ(first.groups.memory, seats.seats[0].groups.memory);
  EXPECT_EQ(tasksIn(first.groups), 3) << "its resident, its init and the robot";
  ASSERT_TRUE(start(cat, &second, &seats));
  EXPECT_EQ(seats.seats.size(), 2u);
  killRobot(&first);
  killRobot(&second);
  EXPECT_EQ(tasksIn(seats.seats[0].groups), 1) << "its box ended, its resident stays";

  RobotLink again, other;
  ASSERT_TRUE(start(cat, &again, &seats));
  EXPECT_EQ(seats.seats.size(), 2u);
  EXPECT_EQ(again.groups.tasks, seats.seats[0].groups.tasks);
  ASSERT_TRUE(start(sleeper, &other, &seats));
  ASSERT_EQ(seats.seats.size(), 3u);
  EXPECT_EQ(other.groups.tasks, seats.seats[2].groups.tasks);
  killRobot(&again);
  killRobot(&other);

  std::vector<std::string> folders;
  for (const BoxSeat& seat : seats.seats)
    folders.insert(folders.end(), {seat.groups.memory, seat.groups.tasks});
  kill(seats.seats[0].resident, SIGKILL);
  waitpid(seats.seats[0].resident, nullptr, 0);
  RobotLink afterKill;
  ASSERT_TRUE(start(cat, &afterKill, &seats));
  killRobot(&afterKill);
  EXPECT_NE(access(folders[0].c_str(), F_OK), 0) << "the killed resident's group stayed";

  for (const BoxSeat& seat : seats.seats)
    folders.insert(folders.end(), {seat.groups.memory, seat.groups.tasks});
  std::vector<pid_t> residents = residentsOf(seats);
  endSeats(&seats);
  EXPECT_TRUE(seats.seats.empty());
  for (const std::string& folder : folders) {
    if (!folder.empty()) {
      EXPECT_NE(access(folder.c_str(), F_OK), 0) << folder;
    }
  }
  for (pid_t resident : residents) {
    EXPECT_TRUE(kill(resident, 0) != 0 && errno == ESRCH) << "resident " << resident << " is left";
  }
}

}  // namespace
}  // namespace sparring
