// A robot's start: what it leaves behind when it cannot be made.
#include "sparring/host/robot_link.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace sparring {
namespace {

/// The descriptors this process has open.
int openDescriptors() {
  DIR* folder = opendir("/proc/self/fd");
  if (folder == nullptr) return -1;
  int count = 0;
  while (readdir(folder) != nullptr) ++count;
  closedir(folder);
  return count;
}

/// A start that runs out of descriptors after its first pipe, boxed or not,
/// fails, says so, and leaves open what was open before it: in a league's
/// worker every battle after it would have fewer.
TEST(RobotLink, AStartOutOfDescriptorsLeavesNoneOpen) {
  for (bool boxed : {false, true}) {
    SCOPED_TRACE(boxed ? "boxed" : "unboxed");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Room below the limit for three descriptors: the first pipe and one
      // more, so that the second pipe cannot be made.
      int before = openDescriptors();
      int limit = 0;
      for (int free = 0; free < 4; ++limit) {
        if (fcntl(limit, F_GETFD) < 0) ++free;
      }
      rlimit files = {};
      getrlimit(RLIMIT_NOFILE, &files);
      files.rlim_cur = static_cast<rlim_t>(limit - 1);
      if (setrlimit(RLIMIT_NOFILE, &files) != 0) _exit(10);
      RobotCommand robot("/bin/true");
      robot.boxed = boxed;
      RobotLink link;
      std::string error;
      bool started = startRobot(robot, &link, &error);
      if (started) _exit(11);
      if (error.rfind("cannot make pipes: ", 0) != 0) _exit(12);
      if (!link.outOfDescriptors) _exit(14);
      _exit(openDescriptors() == before ? 0 : 13);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "10: no limit set, 11: it started, 12: another error, 13: descriptors left open, "
           "14: not told as ours";
  }
}

}  // namespace
}  // namespace sparring
