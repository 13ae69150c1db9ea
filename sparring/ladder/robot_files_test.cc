// A robot's files as a ladder keeps them: named by the hash of their
// bytes and its command, so that an edit is another robot and the same
// bytes the same one; kept whole, runnable from the ladder; and refused
// with why where they cannot all be kept.
#include "sparring/ladder/robot_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "sparring/common/files.h"
#include "sparring/test_support.h"

namespace sparring {
namespace {

/// The hash of `robot`'s files, "" where they cannot be gathered.
std::string hashOf(const RobotCommand& robot, long long most = 1 << 20) {
  RobotFiles files;
  std::string error;
  return gatherRobot(robot, most, &files, &error) ? files.hash : "";
}

TEST(RobotFiles, TheSameBytesAndCommandAreTheSameRobot) {
  testing::ScriptFolder folder;
  std::string bot = folder.script("bot", "echo one\n");
  std::string first = hashOf(bot);
  ASSERT_EQ(first.size(), 64u);
  EXPECT_EQ(hashOf(bot), first) << "gathered again";
  RobotCommand withArgs(bot);
  withArgs.args = {"--fast"};
  EXPECT_NE(hashOf(withArgs), first) << "another command";
  RobotCommand labelled(bot);
  labelled.label = "other";
  EXPECT_EQ(hashOf(labelled), first) << "a label is no part of the robot";
  ASSERT_TRUE(writeWhole(bot, readWhole(bot) + "echo two\n"));
  chmod(bot.c_str(), 0755);
  std::string edited = hashOf(bot);
  EXPECT_NE(edited, first) << "an edit is another robot";
  chmod(bot.c_str(), 0644);
  EXPECT_NE(hashOf(bot), edited) << "not runnable is another robot";
}

/// With dir=, its whole folder is kept, and the robot runs from the copy:
/// its program there, its folder the copy, its words as they were.
TEST(RobotFiles, AFolderIsKeptWholeAndRunFromTheLadder) {
  testing::ScriptFolder folder;
  std::string dir = folder.path() + "/bot";
  ASSERT_TRUE(makeFolders(dir + "/lib"));
  ASSERT_TRUE(writeWhole(dir + "/lib/helper.py", "X = 1\n"));
  ASSERT_TRUE(writeWhole(dir + "/main.py", "import lib.helper\n"));
  chmod((dir + "/main.py").c_str(), 0755);
  RobotCommand robot(dir + "/main.py");
  robot.dir = dir;
  robot.args = {"a b"};
  RobotFiles files;
  std::string error;
  ASSERT_TRUE(gatherRobot(robot, 1 << 20, &files, &error)) << error;
  EXPECT_EQ(files.paths, (std::vector<std::string>{"lib/helper.py", "main.py"}));
  std::string ladder = folder.path() + "/ladder";
  ASSERT_TRUE(keepRobot(files, ladder, &error)) << error;
  ASSERT_TRUE(keepRobot(files, ladder, &error)) << "kept twice: " << error;
  std::string kept = keptRobotFolder(ladder, files.hash);
  EXPECT_EQ(readWhole(kept + "/lib/helper.py"), "X = 1\n");
  EXPECT_EQ(access((kept + "/main.py").c_str(), X_OK), 0);
  struct stat info;
  ASSERT_EQ(stat((kept + "/lib").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u) << "open to nobody, who a box's robot of root's is";
  RobotCommand run;
  ASSERT_TRUE(keptRobotCommand(files.command, kept, &run));
  EXPECT_EQ(run.program, "./main.py") << "from its folder, as dir= names it";
  EXPECT_EQ(run.dir, kept);
  EXPECT_EQ(run.args, robot.args);
  // Run by a program on PATH, its files are its folder's, its program the same.
  RobotCommand interpreted("python3");
  interpreted.described = true;
  interpreted.dir = dir;
  interpreted.args = {"main.py"};
  RobotFiles byPath;
  ASSERT_TRUE(gatherRobot(interpreted, 1 << 20, &byPath, &error)) << error;
  ASSERT_TRUE(keptRobotCommand(byPath.command, kept, &run));
  EXPECT_EQ(run.program, "python3");
  EXPECT_EQ(run.dir, kept);
  EXPECT_EQ(run.args, interpreted.args);
  // Edited in its working copy, the kept robot is untouched.
  ASSERT_TRUE(writeWhole(dir + "/lib/helper.py", "X = 2\n"));
  EXPECT_EQ(readWhole(kept + "/lib/helper.py"), "X = 1\n");
  EXPECT_NE(hashOf(robot), files.hash);
}

TEST(RobotFiles, WhatCannotBeKeptIsRefusedWithWhy) {
  testing::ScriptFolder folder;
  std::string big = folder.path() + "/big";
  ASSERT_TRUE(writeWhole(big, std::string(3 << 20, 'x')));
  std::string fifoFolder = folder.path() + "/odd";
  ASSERT_TRUE(makeFolders(fifoFolder));
  ASSERT_EQ(mkfifo((fifoFolder + "/pipe").c_str(), 0644), 0);
  RobotCommand onPath("python3");
  onPath.described = true;
  RobotCommand odd(fifoFolder + "/pipe");
  odd.dir = fifoFolder;
  const struct {
    RobotCommand robot;
    const char* said;
  } cases[] = {
      {big, "the robot's files come to more than the 2 MiB a ladder keeps of a robot"},
      {onPath, "python3 is a program on PATH, not a file of the robot's own: give the folder"},
      {odd, "/odd/pipe is neither a file nor a folder, and cannot be kept"},
      {folder.path() + "/none", "cannot read "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    RobotFiles files;
    std::string error;
    EXPECT_FALSE(gatherRobot(c.robot, 2 << 20, &files, &error));
    EXPECT_NE(error.find(c.said), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace sparring
