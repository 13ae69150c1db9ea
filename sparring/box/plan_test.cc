// What a robot's box shows, planned without making one: a table of robots
// and environments, and the folders, folder and environment each gets.
#include "sparring/box/plan.h"

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "sparring/common/files.h"
#include "sparring/test_support.h"

namespace sparring {
namespace {

// Lays out throwaway folders and files, has planBox plan a box for robots started in different
// ways, and compares the binds, masks, working folder and variables of the resulting plan with
// what is expected. No box is made and no robot run: the plan is plain data, read back with the
// small list helpers. The environment is passed in as a map, so the variables sparring itself runs
// with do not sway the results. The last test first has hideFromEachOther fill in the hidden
// paths, which planBox then turns into masks.
bool has(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// Compares text only, so a prefix such as "SECRET_TOKEN=" finds that variable whatever its value.
bool anyUnder(const std::vector<std::string>& list, const std::string& folder) {
  return std::any_of(list.begin(), list.end(),
                     [&](const std::string& each) { return each.rfind(folder, 0) == 0; });
}

TEST(BoxPlan, ShowsItsOwnFolderItsRuntimeAndNothingElseOfTheUser) {
  testing::ScriptFolder folder;
  const std::string home = folder.path() + "/home", cwd = folder.path() + "/work";
  // mkdir makes one level at a time, so each parent must stand before its children in this list.
  for (const std::string& made :
       {home, home + "/.pyenv", home + "/.pyenv/shims", home + "/bin", home + "/.ssh", cwd,
        cwd + "/bots", cwd + "/out", folder.path() + "/extra", folder.path() + "/robot"}) {
    ASSERT_EQ(mkdir(made.c_str(), 0755), 0) << made;
  }
  std::string robot = folder.path() + "/robot/robot.py";
  // Empty files are enough, as planning looks paths up and never reads or runs them.
  writeWhole(robot, "");
  writeWhole(cwd + "/bots/mine.py", "");
  // Each PATH entry takes a different way through planBox: the home is dropped, the shims folder
  // binds its parent and sets PYENV_ROOT, bin is bound itself, the relative entry is dropped, and
  // the system's two stay on PATH without a bind of their own.
  const std::map<std::string, std::string> host = {
      {"HOME", home},
      {"PATH", home + ":" + home + "/.pyenv/shims:" + home + "/bin:relative:/usr/bin:/bin"},
      {"LANG", "de_DE.UTF-8"},
      {"SECRET_TOKEN", "x"},
      {"JAVA_HOME", "/nonexistent/jdk"}};

  struct Case {
    const char* name;
    RobotCommand robot;
    std::vector<std::string> bound;    ///< among the binds
    std::vector<std::string> unbound;  ///< seen through none of them
    std::string workDir;
    std::vector<std::string> environment;  ///< among the variables
  };
  RobotCommand interpreter;
  interpreter.described = true;
  interpreter.program = "python3";
  // Only the first word names something that exists below cwd, so its folder is bound; "--level"
  // is skipped for its dash and "2" because no such file is found.
  interpreter.args = {"bots/mine.py", "--level", "2"};
  RobotCommand given = interpreter;
  given.readOnly = {folder.path() + "/extra"};
  // LANG is also set in the host's map, so this value has to replace that one.
  given.environment = {"LANG=C", "LEVEL=2"};
  const std::vector<Case> cases = {
      {"a plain path",
       RobotCommand(robot),
       {folder.path() + "/robot", home + "/.pyenv", home + "/bin"},
       {home + "/.ssh", cwd},
       folder.path() + "/robot",
       {"HOME=/tmp", "TMPDIR=/tmp", "LANG=de_DE.UTF-8", "PYENV_ROOT=" + home + "/.pyenv",
        "PATH=" + home + "/.pyenv/shims:" + home + "/bin:/usr/bin:/bin"}},
      {"an interpreter and its script",
       interpreter,
       {cwd + "/bots"},
       {cwd + "/out", home + "/.ssh"},
       cwd,
       {"PWD=" + cwd}},
      {"more folders and variables",
       given,
       {folder.path() + "/extra", cwd + "/bots"},
       {},
       cwd,
       {"LANG=C", "LEVEL=2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoxPlan plan;
    std::string error;
    ASSERT_TRUE(planBox(c.robot, cwd, host, &plan, &error)) << error;
    for (const std::string& folderBound : c.bound)
      EXPECT_TRUE(has(plan.binds, folderBound)) << folderBound;
    for (const std::string& hidden : c.unbound) {
      // No bind may be a leading part of the hidden path, since a bind shows all that lies below
      // it.
      for (const std::string& bound : plan.binds) {
        EXPECT_NE(hidden.rfind(bound, 0), 0u) << hidden << " is seen through " << bound;
      }
    }
    EXPECT_FALSE(has(plan.binds, home)) << "the home itself is never shown";
    EXPECT_TRUE(has(plan.binds, "/usr"));
    EXPECT_EQ(plan.workDir, c.workDir);
    for (const std::string& pair : c.environment) EXPECT_TRUE(has(plan.environment, pair)) << pair;
    EXPECT_FALSE(anyUnder(plan.environment, "SECRET_TOKEN="));
    EXPECT_FALSE(anyUnder(plan.environment, "JAVA_HOME=")) << "a root that is not there";
    // Catches an override that is appended beside the host's LANG instead of replacing it.
    EXPECT_EQ(std::count_if(plan.environment.begin(), plan.environment.end(),
                            [](const std::string& e) { return e.rfind("LANG=", 0) == 0; }),
              1);
  }
}

TEST(BoxPlan, AProgramOrFolderThatIsNotThereIsNamed) {
  testing::ScriptFolder folder;
  RobotCommand absent(folder.path() + "/absent");
  // Its program exists, so planning gets past that check and fails only at the read-only folder.
  RobotCommand extra(folder.script("robot", ""));
  extra.readOnly = {folder.path() + "/nowhere"};
  BoxPlan plan;
  std::string error;
  EXPECT_FALSE(planBox(absent, "/", {}, &plan, &error));
  EXPECT_EQ(error, folder.path() + "/absent does not exist");
  EXPECT_FALSE(planBox(extra, "/", {}, &plan, &error));
  EXPECT_EQ(error, "ro=" + folder.path() + "/nowhere does not exist");
}

TEST(BoxPlan, PathsAreMadeAbsoluteAndTidy) {
  // In the third case the first ".." removes "w" and the second finds nothing left to remove,
  // which gives the root.
  const std::vector<std::vector<std::string>> cases = {{"a/./b/../c", "/w", "/w/a/c"},
                                                       {"/x//y/", "/w", "/x/y"},
                                                       {"../..", "/w", "/"},
                                                       {"robot", "/", "/robot"}};
  for (const auto& c : cases) EXPECT_EQ(absolutePath(c[0], c[1]), c[2]) << c[0];
}

}  // namespace
}  // namespace sparring

namespace sparring {
namespace {

TEST(BoxPlan, CoversWhatOtherRobotsAndTheResultsLeaveInItsFolders) {
  testing::ScriptFolder folder;
  const std::string bots = folder.path() + "/bots", cwd = folder.path();
  ASSERT_TRUE(makeFolders(bots + "/out"));
  for (const char* name : {"/a.py", "/b.py"}) writeWhole(bots + name, "");
  // The first and third robots share a program, so the first is told to hide the very file it
  // runs.
  std::vector<RobotCommand> robots = {bots + "/a.py", bots + "/b.py", bots + "/a.py"};
  hideFromEachOther(&robots, bots + "/out", cwd);
  BoxPlan plan;
  std::string error;
  ASSERT_TRUE(planBox(robots[0], cwd, {{"PATH", "/usr/bin:/bin"}}, &plan, &error)) << error;
  // Another robot's program and the results beside its own; never its own
  // program, though another plays it too.
  EXPECT_EQ(plan.masked, (std::vector<std::string>{bots + "/out", bots + "/b.py"}));

  // Results in its own folder itself, or above it, cannot be covered
  // without covering what it needs: they are left, as the README says.
  std::vector<RobotCommand> alone = {bots + "/a.py"};
  // The hidden path is now the bound folder itself, which also holds the program, so planBox
  // leaves it uncovered. The plan used above can be passed again because planBox clears it first.
  hideFromEachOther(&alone, bots, cwd);
  ASSERT_TRUE(planBox(alone[0], cwd, {{"PATH", "/usr/bin:/bin"}}, &plan, &error)) << error;
  EXPECT_TRUE(plan.masked.empty());
}

}  // namespace
}  // namespace sparring
