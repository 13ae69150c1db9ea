// The command line: what each command takes, what its mistakes say, help
// and version as a user asks for them, and a league's identity.
#include "sparring/command_line.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <tuple>
#include <vector>

#include "sparring/common/files.h"
#include "sparring/host/cpus.h"
#include "sparring/test_support.h"

namespace sparring {
namespace {

using testing::runSparring;
using testing::ScriptFolder;

// Feeds word lists straight to readCommandLine and compares the Command it fills, or the error
// text it gives, with what is expected; only the help and version test runs the whole program,
// through runSparring, and reads what it printed. The parsing tests pass an empty
// ShardEnvironment, so no expected result rests on a shard setting. Robots are mostly compared by
// program name alone, which programsOf takes out in the order given. Error texts are matched word
// for word, so rewording a message in the parser means changing it here too.
std::vector<std::string> programsOf(const std::vector<RobotCommand>& robots) {
  std::vector<std::string> programs;
  for (const RobotCommand& robot : robots) programs.push_back(robot.program);
  return programs;
}

TEST(CommandLine, ALeagueAsItIsGiven) {
  Command command;
  std::string error;
  // The range 3-5 is split into firstSeed 3 and lastSeed 5, and the words left over after the
  // options become the robots, in order.
  ASSERT_TRUE(readCommandLine({"league", "--seeds", "3-5", "--pairs", "--jobs", "2", "--keep",
                               "none", "--ticks", "50", "--deadline-ms", "300", "a", "b", "c"},
                              {}, &command, &error))
      << error;
  EXPECT_EQ(command.kind, Command::Kind::League);
  const LeagueOptions& league = command.league;
  EXPECT_EQ(league.firstSeed, 3u);
  EXPECT_EQ(league.lastSeed, 5u);
  EXPECT_TRUE(league.pairs);
  EXPECT_EQ(league.jobs, 2);
  EXPECT_EQ(league.keep, Keep::None);
  EXPECT_EQ(league.battle.config.ticks, 50);
  EXPECT_EQ(league.battle.config.deadlineMs, 300);
  EXPECT_EQ(programsOf(league.robots), (std::vector<std::string>{"a", "b", "c"}));

  // No command word leads here, which makes it a battle. The same Command still holds the league
  // read above, so this also checks that kind is set anew and not left at League. The robot x
  // given twice stays two robots: duplicates are not merged.
  ASSERT_TRUE(readCommandLine(
      {"--seed", "7", "--no-target", "--cpu", "any", "--out", "there", "--strict", "x", "x"}, {},
      &command, &error))
      << error;
  EXPECT_EQ(command.kind, Command::Kind::Battle);
  EXPECT_EQ(command.battle.config.seed, 7u);
  EXPECT_FALSE(command.battle.config.target);
  EXPECT_EQ(command.battle.config.cpu, kCpuAny);
  EXPECT_EQ(command.battle.outDir, "there");
  EXPECT_TRUE(command.battle.strict);
  EXPECT_EQ(programsOf(command.battle.config.robots), (std::vector<std::string>{"x", "x"}));
}

/// The words that play a battle by itself read back as the same battle:
/// each option, each robot as it was given, its box and its bounds.
TEST(CommandLine, ABattlesOwnWordsReadBackAsTheSameBattle) {
  // Each row leans on a different group of options: defaults, the seed and counts, the time
  // limits, the box left off for all, its bounds, then robots given word by word. The long --robot
  // row has spaces, both kinds of quote and a bare $HOME, so its words must be quoted again to
  // split the same way. It also gives env= twice, which is allowed where a second cmd= is refused.
  const std::vector<std::vector<std::string>> cases = {
      {"a"},
      {"--seed", "9", "--ticks", "50", "--games", "3", "--target", "a", "b"},
      {"--deadline-ms", "300", "--start-ms", "900", "--backstop-ms", "4000", "--think-limit-ms",
       "20", "a", "./b"},
      {"--no-box", "a", "b"},
      {"--memory-mb", "0", "--tasks", "64", "--files", "99", "--tmp-mb", "8", "a"},
      {"--robot", "cmd=python3", "args=bots/a.py 'two words' \"it's\" $HOME", "dir=/tmp/x y",
       "label=mine, v2", "ro=/srv/data", "env=A=1", "env=B=two words", "b"},
      {"--robot", "cmd=a", "box=no", "b"},
  };
  for (const std::vector<std::string>& given : cases) {
    SCOPED_TRACE(given.front());
    Command first, again;
    std::string error;
    ASSERT_TRUE(readCommandLine(given, {}, &first, &error)) << error;
    // The words need not match those given; only what they parse to is compared. They go back
    // through readCommandLine as they stand, with no command word, so they must read as a battle.
    std::vector<std::string> words = battleArguments(first.battle);
    ASSERT_TRUE(readCommandLine(words, {}, &again, &error)) << shellLine(words) << ": " << error;
    // The fields are listed by hand, so a new battle setting is covered only once it is added to
    // both ties in the same order. The output folder and strict are not compared.
    const BattleConfig &a = first.battle.config, &b = again.battle.config;
    EXPECT_EQ(std::tie(a.seed, a.ticks, a.games, a.target, a.deadlineMs, a.startMs, a.backstopMs,
                       a.thinkLimitMs),
              std::tie(b.seed, b.ticks, b.games, b.target, b.deadlineMs, b.startMs, b.backstopMs,
                       b.thinkLimitMs))
        << shellLine(words);
    // Stops the test on a different count, since the loop indexes both lists by the size of the
    // first.
    ASSERT_EQ(a.robots.size(), b.robots.size());
    for (size_t i = 0; i < a.robots.size(); ++i) {
      const RobotCommand &x = a.robots[i], &y = b.robots[i];
      EXPECT_EQ(std::tie(x.program, x.args, x.dir, x.label, x.boxed, x.readOnly, x.environment),
                std::tie(y.program, y.args, y.dir, y.label, y.boxed, y.readOnly, y.environment))
          << shellLine(words);
      EXPECT_EQ(std::tie(x.bounds.memoryMb, x.bounds.tasks, x.bounds.files, x.bounds.tmpMb),
                std::tie(y.bounds.memoryMb, y.bounds.tasks, y.bounds.files, y.bounds.tmpMb));
    }
  }
}

/// Robots given as commands stand among plain paths in the order given;
/// their words are split as a shell splits them, and nothing is expanded.
TEST(CommandLine, RobotsGivenAsCommands) {
  Command command;
  std::string error;
  // Once the C++ escapes are gone, the args= value holds six words. The quoted pieces 'it' and 's'
  // touch and so join into its, while a backslash before $ leaves a plain $, both bare and inside
  // double quotes. The key=value words after --robot belong to that robot; b has no key, so it
  // ends the description and is a robot of its own.
  ASSERT_TRUE(readCommandLine({"--ticks", "5", "a", "--robot", "cmd=python3",
                               "args=bot.py --level \"two words\" 'it''s' \\$HOME \"\\$x\"",
                               "dir=/tmp", "label=v2", "b", "--robot", "cmd=./c"},
                              {}, &command, &error))
      << error;
  const std::vector<RobotCommand>& robots = command.battle.config.robots;
  // An assertion and not an expectation, because the lines below index up to robots[3].
  ASSERT_EQ(programsOf(robots), (std::vector<std::string>{"a", "python3", "b", "./c"}));
  EXPECT_FALSE(robots[0].described);
  EXPECT_TRUE(robots[1].described);
  EXPECT_EQ(robots[1].args,
            (std::vector<std::string>{"bot.py", "--level", "two words", "its", "$HOME", "$x"}));
  EXPECT_EQ(robots[1].dir, "/tmp");
  EXPECT_EQ(robots[1].label, "v2");
  EXPECT_TRUE(robots[3].args.empty());
  EXPECT_EQ(command.battle.config.ticks, 5);

  // An unclosed quote is reported with the whole args= value after it. The last row shows that a
  // league's robots get the same message as a battle's.
  const struct {
    std::vector<std::string> args;
    std::string error;
  } mistakes[] = {
      {{"--robot", "args=x"}, "--robot needs cmd=PROGRAM"},
      {{"--robot", "cmd=a", "cmd=b"}, "--robot: cmd= is given twice"},
      {{"--robot", "cmd=a", "args='open"}, "--robot args=: a ' is left open in: 'open"},
      {{"league", "--seeds", "1-2", "--robot", "cmd=a", "args=\"x"},
       "--robot args=: a \" is left open in: \"x"},
  };
  for (const auto& c : mistakes) {
    EXPECT_FALSE(readCommandLine(c.args, {}, &command, &error)) << c.error;
    EXPECT_EQ(error, c.error);
  }
}

/// Every mistake names the option and its value, and says what is right.
TEST(CommandLine, MistakesSayWhatIsWrongAndWhatIsRight) {
  // A negative number after an option is taken as its value, not as another option, so -5 gets the
  // range message. With --tiks=3 only the name before the equals sign is looked up and quoted
  // back. A suggestion comes only when a known name is close: --colour gets none.
  const struct {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--ticks", "-5", "a"}, "--ticks -5: a whole number from 1 to 1000000000"},
      {{"--seed", "abc", "a"}, "--seed abc: a whole number from 0 to 1000000000"},
      {{"--games", "0", "a"}, "--games 0: a whole number from 1 to 1000000000"},
      {{"--cpu", "first", "a"}, "--cpu first: a whole number from 0 to 1023, or any"},
      {{"a", "b", "c", "d", "e", "f", "g", "h", "i"}, "a battle takes 1 to 8 robots, not 9"},
      {{}, "a battle takes 1 to 8 robots, not 0"},
      {{"league", "--seeds", "5-1", "a"}, "--seeds 5-1: the first seed comes after the last"},
      {{"league", "--seeds", "abc", "a"},
       "--seeds abc: A-B (or one seed), whole numbers from 0 to 1000000000"},
      {{"league", "--seeds", "1-2", "--jobs", "0", "a"}, "--jobs 0: a whole number from 1 to 256"},
      {{"league", "--seeds", "1-2", "--keep", "all", "a"},
       "--keep all: transcripts, failures or none"},
      {{"league", "--seeds", "1-2", "--shard", "3/2", "a"},
       "--shard 3/2: K/N with 1 <= K <= N, auto or auto/N"},
      {{"league", "--seeds", "1-2", "--sprt", "20,10", "a", "b"},
       "--sprt 20,10: ELO0,ELO1[,ALPHA,BETA] with ELO0 < ELO1 and 0 < ALPHA, BETA < 0.5"},
      {{"league", "--seeds", "1-2", "--seed", "4", "a"},
       "--seed is not for a league (its seeds are --seeds A-B)"},
      {{"league", "a"}, "a league needs --seeds A-B"},
      {{"league", "--seeds", "1-2"}, "a league takes 1 to 8 robots, not 0"},
      {{"league", "--seeds", "1-2", "--pairs", "a"}, "--pairs takes 2 to 64 robots, not 1"},
      {{"league-table"}, "league-table takes one or more league folders"},
      // A slip of a letter or two is answered with what was meant.
      {{"--tick", "5", "a"}, "--tick is no option of sparring; did you mean --ticks?"},
      {{"--seeds", "5", "a"}, "--seeds is no option of sparring; did you mean --seed?"},
      {{"league", "--seeds", "1-2", "--job", "2", "a"},
       "--job is no option of sparring league; did you mean --jobs?"},
      {{"check", "--tiks=3", "a"}, "--tiks is no option of sparring check; did you mean --ticks?"},
      {{"--colour", "a"}, "--colour is no option of sparring"},
      {{"chek", "a"},
       "chek is no command, nor a robot that is there; did you mean sparring check?"},
      {{"leage", "--seeds", "1-2", "a"},
       "leage is no command, nor a robot that is there; did you mean sparring league?"},
      {{"--cpu", "4096", "a"}, "--cpu 4096: a whole number from 0 to 1023, or any"},
  };
  // A fresh Command for each row keeps one failed parse from colouring the next.
  for (const auto& c : cases) {
    Command command;
    std::string error;
    EXPECT_FALSE(readCommandLine(c.args, {}, &command, &error)) << c.error;
    EXPECT_EQ(error, c.error);
  }
  // A CPU sparring may not run on is refused before anything is played.
  std::vector<int> cpus = usableCpus();
  Command command;
  std::string error;
  // Takes the number just past the last usable CPU: if the list ends at 7, it asks for 8. The list
  // differs between machines, so only the text before the first colon and the ending are checked.
  // The ending " here, or any" tells this refusal from the fixed one for numbers above 1023, which
  // has no "here".
  EXPECT_FALSE(
      readCommandLine({"--cpu", std::to_string(cpus.back() + 1), "a"}, {}, &command, &error));
  EXPECT_EQ(error.substr(0, error.find(':')), "--cpu " + std::to_string(cpus.back() + 1));
  EXPECT_NE(error.find(" here, or any"), std::string::npos) << error;
  EXPECT_TRUE(readCommandLine({"--cpu", std::to_string(cpus.front()), "a"}, {}, &command, &error))
      << error;
}

/// The parts of a league's command line that every share has the same:
/// all but where and how it is run, as the table of options says.
TEST(CommandLine, WhatMakesTheSameLeague) {
  // The word league itself is not passed in. --seeds, --shard, --jobs, --out and --keep go
  // together with their values, while --resume goes alone: were it thought to take a value, it
  // would swallow --jobs and leave a stray 4. --ticks 50 stays, because it changes the battles
  // themselves.
  EXPECT_EQ(leagueIdentity({"--seeds", "1-9", "--shard", "auto", "--resume", "--jobs", "4", "--out",
                            "x", "--keep", "none", "--ticks", "50", "a", "b"}),
            (std::vector<std::string>{"--ticks", "50", "a", "b"}));
}

/// Help and version as a user asks for them: on standard output, with
/// status 0, and no battle played or folder written.
TEST(CommandLine, HelpAndVersionForEveryCommand) {
  // The output of each run is read back from the files stdout and stderr in this folder. They are
  // compared after every run, so each run has to start them afresh.
  ScriptFolder folder;
  // Only a telling fragment of each text is looked for, so help can be reworded freely as long as
  // these options and phrases remain.
  const struct {
    std::vector<std::string> args;
    std::string shows;
  } cases[] = {
      {{"--help"}, "--deadline-ms"},
      {{"-h"}, "--backstop-ms"},
      {{"help"}, "--think-limit-ms"},
      {{"league", "--help"}, "--sprt"},
      {{"league", "-h"}, "--shard"},
      {{"help", "league"}, "--signature"},
      {{"league-table", "--help"}, "--out"},
      {{"check", "--help"}, "--robot cmd=PROGRAM"},
      {{"help", "check"}, "Exit 0 only for a robot that passes"},
      {{"league", "--help"}, "--gauntlet"},
      {{"--version"}, "sparring 1.0"},
      {{"league", "--version"}, "sparring 1.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    EXPECT_EQ(runSparring(folder.path(), c.args), 0);
    std::string out = readWhole(folder.path() + "/stdout");
    EXPECT_NE(out.find(c.shows), std::string::npos) << out;
    EXPECT_EQ(readWhole(folder.path() + "/stderr"), "");
  }
  // Here -h stands after another option and before a robot, and must still win over both. The
  // folder named by --out is the witness: stat has to fail on it afterwards.
  EXPECT_EQ(runSparring(folder.path(), {"--out", folder.path() + "/played", "-h", "a"}), 0);
  struct stat info;
  EXPECT_NE(stat((folder.path() + "/played").c_str(), &info), 0) << "no battle was played";
  // Status 2 is kExitUsage. The program puts "sparring: " before the parser's message and adds a
  // line pointing to the help of the command that was used.
  EXPECT_EQ(runSparring(folder.path(), {"check", "a", "b"}), 2);
  EXPECT_EQ(readWhole(folder.path() + "/stderr"),
            "sparring: check takes one robot, not 2\n(sparring check --help tells the options)\n");
  EXPECT_EQ(runSparring(folder.path(), {"league", "--seeds", "5-1", "a"}), 2);
  EXPECT_EQ(readWhole(folder.path() + "/stderr"),
            "sparring: --seeds 5-1: the first seed comes after the last\n"
            "(sparring league --help tells the options)\n");
}

}  // namespace
}  // namespace sparring
