// Leagues played by the sparring program: the same results whatever the jobs,
// resumed, merged, under load.
#include "sparring/league/league.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "sparring/common/files.h"
#include "sparring/common/text_safety.h"
#include "sparring/league/league_table.h"
#include "sparring/league/league_text.h"
#include "sparring/process/robot_command.h"
#include "sparring/records/signature.h"
#include "sparring/test_support.h"

namespace sparring {
namespace {

using testing::kTestRobots;
using testing::readFile;
using testing::runSparring;
using testing::ScriptFolder;
using testing::withoutThinkTimes;

/// Wilson's interval against textbook values.
TEST(League, WilsonIntervals) {
  const struct {
    double wins, trials, low, high;
  } cases[] = {
      {0, 10, 0.0, 0.2775}, {5, 10, 0.2366, 0.7634},   {10, 10, 0.7225, 1.0},
      {1, 1, 0.2065, 1.0},  {82, 100, 0.7333, 0.8830}, {18, 20, 0.6990, 0.9721},
  };
  for (const auto& c : cases) {
    Interval interval = wilson(c.wins, c.trials);
    EXPECT_NEAR(interval.low, c.low, 5e-5) << c.wins << " of " << c.trials;
    EXPECT_NEAR(interval.high, c.high, 5e-5) << c.wins << " of " << c.trials;
  }
  EXPECT_EQ(wilson(0, 0).low, 0);
  EXPECT_EQ(wilson(0, 0).high, 1) << "no games tell nothing";
}

TEST(League, PlanShardsAndPairs) {
  LeagueOptions options;
  options.firstSeed = 3;
  options.lastSeed = 5;
  options.pairs = true;
  options.robots = {"a", "b", "c"};
  std::vector<PlannedBattle> all = planLeague(shapeOf(options));
  ASSERT_EQ(all.size(), 9u) << "three pairs on each of three seeds";
  EXPECT_EQ(all[0].key, "seed-0000000003-01-02");
  EXPECT_EQ(all[2].entrants, (std::vector<int>{2, 3}));
  EXPECT_EQ(all[8].seed, 5u);
  std::vector<std::string> keys;
  for (int shard = 1; shard <= 4; ++shard) {
    options.shard = shard;
    options.shards = 4;
    for (const PlannedBattle& battle : planLeague(shapeOf(options))) keys.push_back(battle.key);
  }
  std::sort(keys.begin(), keys.end());
  ASSERT_EQ(keys.size(), all.size()) << "the shares make the whole, once";
  for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(keys[i], all[i].key);
}

/// A league whose outcome is known: vormak against a robot that crashes
/// before it fights, so vormak wins every game.
TEST(League, TheTableOfALeagueWhoseOutcomeIsKnown) {
  ScriptFolder folder;
  std::string crasher = folder.script("crasher", "printf 'RobotOption 3 0\\n'\nkill -SEGV $$\n");
  std::string out = folder.path() + "/league";
  ASSERT_EQ(runSparring(folder.path(), {"league", "--seeds", "1-4", "--games", "2", "--out", out,
                                        VORMAK_BINARY, crasher}),
            0)
      << readFile(folder.path() + "/stderr");
  EXPECT_EQ(readFile(folder.path() + "/stderr"), "") << "no progress when it is no terminal";
  std::string table = readFile(out + "/league.txt");
  EXPECT_NE(table.find("league: 4 battles\n"), std::string::npos) << table;
  EXPECT_NE(table.find("  1  VORMAK             4      8     8 100.0% [67.6, 100.0]    2.00     "
                       "0.0     0.0  none\n"),
            std::string::npos)
      << table;
  EXPECT_NE(table.find("  2  (no name)          4      8     0 0.0% [0.0, 32.4]        0.00     "
                       "0.0     0.0  4 crashes\n"),
            std::string::npos)
      << table;
  EXPECT_NE(table.find("points of 1 less those of 2, a battle: +2.000 [+2.000, +2.000]"),
            std::string::npos)
      << table;
  EXPECT_NE(table.find("games against each other, by their points (won, drawn, lost by the "
                       "first):\n  1 vs 2  8 won, 0 drawn, 0 lost\n"),
            std::string::npos)
      << table;
  EXPECT_EQ(readFile(folder.path() + "/stdout").find(table), 0u) << "printed as written";
  EXPECT_EQ(readFile(out + "/league.svg").rfind("<svg", 0), 0u);
  // Transcripts and replays are kept where a robot misbehaved: here, in
  // every battle, and the index links each replay.
  struct stat info;
  EXPECT_EQ(stat((out + "/battles/seed-0000000001/transcript.txt").c_str(), &info), 0);
  std::string index = readFile(out + "/index.html");
  for (int seed = 1; seed <= 4; ++seed) {
    std::string folder = "battles/seed-000000000" + std::to_string(seed);
    EXPECT_NE(index.find("<a href=\"" + folder + "/replay.html\">replay</a>"), std::string::npos)
        << index;
    EXPECT_EQ(stat((out + "/" + folder + "/replay.html").c_str(), &info), 0);
  }
  EXPECT_NE(index.find("robot 1 won; robot 1 won"), std::string::npos) << index;
  EXPECT_EQ(runSparring(folder.path(), {"league", "--seeds", "1-4", "--out", out, VORMAK_BINARY}),
            1)
      << "a folder with results is not played over";
}

/// Two robots, one of which won every game: the winner is rated above the
/// rest and the loser below, in the table and in ratings.json, and a robot
/// with a label and no name is shown once with each.
TEST(League, ARobotThatWonEveryGameIsRatedAboveTheRest) {
  ScriptFolder folder;
  std::string out = folder.path() + "/league";
  ASSERT_EQ(runSparring(folder.path(), {"league", "--seeds", "1-3", "--out", out, "--robot",
                                        "cmd=/bin/true", "label=quitter", VORMAK_BINARY}),
            0)
      << readFile(folder.path() + "/stderr");
  std::string table = readFile(out + "/league.txt");
  EXPECT_NE(table.find("  2  VORMAK               +inf  [+inf, +inf]                 3\n"),
            std::string::npos)
      << table;
  EXPECT_NE(table.find("  1  quitter (no name)    -inf  [-inf, -inf]                 3\n"),
            std::string::npos)
      << table;
  std::string ratings = readFile(out + "/ratings.json");
  EXPECT_NE(ratings.find("{\"number\": 1, \"name\": \"quitter (no name)\", \"elo\": null, "
                         "\"low\": null, \"high\": null, \"comparisons\": 3, \"held\": false}"),
            std::string::npos)
      << ratings;
  EXPECT_NE(ratings.find("{\"number\": 2, \"name\": \"VORMAK\", \"elo\": null,"), std::string::npos)
      << ratings;
}

/// A results file in which the entrants of a battle come in any order, as
/// a sequential test and shards write them: the table counts each robot by
/// its league number, and the difference of points is still 1's less 2's.
TEST(League, TheTableFromResultsInAnyEntrantOrder) {
  ScriptFolder folder;
  auto robot = [](int number, const char* name, int points, int wins, const char* problem) {
    return "{\"number\": " + std::to_string(number) + ", \"program\": \"./" + name +
           "\", \"name\": \"" + name + "\", \"points\": " + std::to_string(points) +
           ", \"wins\": " + std::to_string(wins) +
           ", \"damage_dealt\": 10, \"damage_taken\": 4, \"problem\": " + problem + "}";
  };
  auto battle = [](const char* key, const char* entrants, const std::string& first,
                   const std::string& second) {
    return "{\"battle\": \"" + std::string(key) + "\", \"entrants\": " + entrants +
           ", \"robots\": [" + first + ", " + second +
           "], \"game_results\": [{\"game\": 1}, {\"game\": 2}]}\n";
  };
  std::string results =
      battle("seed-1", "[1, 2]", robot(1, "ALPHA", 3, 2, "null"), robot(2, "BETA", 1, 0, "null")) +
      battle("seed-2", "[2, 1]", robot(1, "BETA", 0, 0, "\"it wrote too much: it floods\""),
             robot(2, "ALPHA", 2, 1, "null")) +
      battle("seed-3", "[2, 1]", robot(1, "BETA", 4, 2, "null"), robot(2, "ALPHA", 0, 0, "null"));
  std::string dir = folder.path() + "/results";
  mkdir(dir.c_str(), 0755);
  std::ofstream(dir + "/results.jsonl") << results;
  std::string table = formatLeagueTable(makeLeagueTable({readFolderResults(dir)}));
  EXPECT_NE(table.find("league: 3 battles\n"), std::string::npos) << table;
  // ALPHA: 3 battles, 6 games, 3 wins, 5 points; BETA: 2 wins, 5 points, one flood.
  EXPECT_NE(table.find("  1  ALPHA              3      6     3 50.0% "), std::string::npos)
      << table;
  EXPECT_NE(table.find("  2  BETA               3      6     2 33.3% "), std::string::npos)
      << table;
  EXPECT_NE(table.find("1.67    10.0     4.0  none\n"), std::string::npos) << table;
  EXPECT_NE(table.find("1.67    10.0     4.0  1 flood\n"), std::string::npos) << table;
  // Differences of 1 less 2: +2, +2, -4; mean 0, s = sqrt(12), 1.96 s / sqrt(3) = 3.920.
  EXPECT_NE(table.find("points of 1 less those of 2, a battle: +0.000 [-3.920, +3.920]"),
            std::string::npos)
      << table;
}

/// The table counts a problem by its kind, whatever its sentence says; a
/// results file written before robots' problems had kinds is counted by
/// its sentences.
TEST(League, TheTableCountsProblemsByTheirKind) {
  ScriptFolder folder;
  const struct {
    const char* problem;
    const char* kind;  ///< as result.json gives it: a JSON value, or nullptr for none
    const char* counted;
  } cases[] = {
      {"\"a sentence with hangs, floods and ended early in it\"", "\"crash\"", "1 crash"},
      {"\"it thought for too long\"", "\"hang\"", "1 hang"},
      {"\"whatever it did\"", "\"flood\"", "1 flood"},
      {"\"it gave no name on Initialize 1\"", "\"protocol\"", "1 protocol"},
      {"\"it wrote no option lines\"", "\"options\"", "1 options"},
      {"\"it ran into its box's bound of 256 processes and threads\"", "\"bound\"", "1 bound"},
      {"\"cannot run ./a: No such file or directory\"", nullptr, "1 start"},
      {"\"it did not answer in tick 1 of game 1 within 5000 ms: it hangs\"", nullptr, "1 hang"},
      {"\"it ended early, in tick 3 of game 1: it exited with status 1\"", nullptr, "1 crash"},
      {"\"it wrote more than 100000 lines before the battle: it floods\"", nullptr, "1 flood"},
      {"\"it did not exit after ExitRobot and was killed\"", nullptr, "1 exit"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.problem);
    std::string robot = std::string("{\"number\": 1, \"program\": \"./a\", \"name\": \"A\", ") +
                        "\"points\": 0, \"wins\": 0, \"damage_dealt\": 0, \"damage_taken\": 0, " +
                        "\"problem\": " + c.problem +
                        (c.kind != nullptr ? std::string(", \"problem_kind\": ") + c.kind : "") +
                        "}";
    std::string dir = folder.path() + "/kinds";
    mkdir(dir.c_str(), 0755);
    std::ofstream(dir + "/results.jsonl")
        << "{\"battle\": \"seed-1\", \"entrants\": [1], \"robots\": [" << robot
        << "], \"game_results\": [{\"game\": 1}]}\n";
    std::string table = formatLeagueTable(makeLeagueTable({readFolderResults(dir)}));
    EXPECT_NE(table.find(std::string("  ") + c.counted + "\n"), std::string::npos) << table;
  }
}

/// The same league gives the same results, line for line, however many
/// battles run at once; and only battles where a robot misbehaved keep
/// their transcripts.
TEST(League, ItsBattlesKeepNoMoreThanItsCap) {
  // A robot that writes all a battle keeps of it: past the league's cap, the
  // next battles keep no files, and their results are written all the same.
  ScriptFolder folder;
  std::string out = folder.path() + "/league";
  ASSERT_EQ(runSparring(folder.path(),
                        {"league", "--seeds", "1-4", "--jobs", "1", "--ticks", "20", "--keep",
                         "transcripts", "--keep-mb", "1", "--out", out, "@still", "--robot",
                         "cmd=" + std::string(kTestRobots) + "/hostile.py", "args=control-bytes"}),
            0)
      << readFile(folder.path() + "/stderr");
  std::string results = readFile(out + "/results.jsonl");
  EXPECT_EQ(std::count(results.begin(), results.end(), '\n'), 4) << results;
  int kept = 0;
  for (int seed = 1; seed <= 4; ++seed) {
    char battle[32];
    snprintf(battle, sizeof battle, "seed-%010d", seed);
    kept += access((out + "/battles/" + battle + "/transcript.txt").c_str(), F_OK) == 0;
  }
  EXPECT_EQ(kept, 1) << "the first battle alone, which takes more than the cap";
}

TEST(League, TheSameResultsWhateverTheJobs) {
  ScriptFolder folder;
  std::vector<std::string> robots = {VORMAK_BINARY, std::string(kTestRobots) + "/plain.py"};
  // Whatever is kept of its battles, too: a league that keeps nothing
  // holds no tick's lines, and gives the same results.
  const struct {
    int jobs;
    const char* keep;
  } ways[] = {{1, "failures"}, {2, "failures"}, {2, "none"}, {1, "transcripts"}};
  std::string first;
  for (const auto& way : ways) {
    SCOPED_TRACE(std::to_string(way.jobs) + " jobs, keep " + way.keep);
    std::string out = folder.path() + "/jobs" + std::to_string(way.jobs) + way.keep;
    std::vector<std::string> args = {
        "league",  "--seeds", "1-6",   "--jobs", std::to_string(way.jobs), "--keep", way.keep,
        "--ticks", "300",     "--out", out};
    args.insert(args.end(), robots.begin(), robots.end());
    ASSERT_EQ(runSparring(folder.path(), args), 0) << readFile(folder.path() + "/stderr");
    std::string results = readFile(out + "/results.jsonl");
    bool kept = std::string(way.keep) == "transcripts";
    struct stat info;
    EXPECT_EQ(stat((out + "/battles/seed-0000000001/transcript.txt").c_str(), &info) == 0, kept);
    EXPECT_EQ(stat((out + "/battles/seed-0000000001/replay.html").c_str(), &info) == 0, kept);
    EXPECT_EQ(stat((out + "/battles/seed-0000000001/result.json").c_str(), &info), 0);
    std::string index = readFile(out + "/index.html");
    EXPECT_NE(index.find("seed-0000000006"), std::string::npos);
    EXPECT_EQ(index.find("replay.html") != std::string::npos, kept);
    if (first.empty()) {
      first = results;
      EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 6);
    }
    EXPECT_TRUE(withoutThinkTimes(first) == withoutThinkTimes(results)) << first << "\n---\n"
                                                                        << results;
  }
}

/// A league given some of the machine's CPUs (as a batch system's task or
/// taskset gives them) plays its battles on those only, as many at a time
/// as there are, and with fewer battles than CPUs still each on one CPU.
/// Regression: it pinned battles to CPUs 0, 1, ... of the
/// whole machine, crowding CPUs another task had, or failing every battle
/// where a cpuset forbade them.
TEST(League, PlaysOnlyOnTheCpusItWasGiven) {
  cpu_set_t before, last;
  ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
  int cpu = CPU_SETSIZE - 1;
  while (cpu > 0 && !CPU_ISSET(cpu, &before)) --cpu;
  CPU_ZERO(&last);
  CPU_SET(cpu, &last);
  ASSERT_EQ(sched_setaffinity(0, sizeof last, &last), 0);
  ScriptFolder folder;
  std::string out = folder.path() + "/league";
  int status = runSparring(folder.path(), {"league", "--seeds", "1-6", "--ticks", "50", "--out",
                                           out, std::string(kTestRobots) + "/cpus.py"});
  sched_setaffinity(0, sizeof before, &before);
  ASSERT_EQ(status, 0) << readFile(folder.path() + "/stderr");
  std::string results = readFile(out + "/results.jsonl");
  std::string name = "\"CPUS-" + std::to_string(cpu) + "\"";
  size_t named = 0;
  for (size_t at = results.find(name); at != std::string::npos; at = results.find(name, at + 1))
    ++named;
  EXPECT_EQ(named, 6u) << "every battle on CPU " << cpu << " alone:\n" << results;

  // Fewer battles at a time than CPUs: each battle still keeps its robots
  // (two here, which a battle alone would not keep together) on one CPU.
  out = folder.path() + "/fewer";
  ASSERT_EQ(runSparring(folder.path(), {"league", "--seeds", "1-6", "--ticks", "50", "--jobs", "1",
                                        "--out", out, std::string(kTestRobots) + "/cpus.py",
                                        std::string(kTestRobots) + "/cpus.py"}),
            0)
      << readFile(folder.path() + "/stderr");
  results = readFile(out + "/results.jsonl");
  size_t robots = 0, onOne = 0;
  for (size_t at = results.find("\"CPUS-"); at != std::string::npos;
       at = results.find("\"CPUS-", at + 1)) {
    ++robots;
    size_t end = results.find('"', at + 1);
    onOne += results.substr(at + 6, end - at - 6).find('-') == std::string::npos;
  }
  EXPECT_EQ(robots, 12u) << results;
  EXPECT_EQ(onOne, 12u) << "every battle on one CPU:\n" << results;
}

/// One way of playing a league: boxed or not, beside so many sets of busy
/// loops (each a loop on every core and one more).
struct Way {
  bool unboxed;
  int hogs;
};

/// Plays the league `args` (a "league" command) each way in `ways`: every
/// way gives the first way's results.jsonl, of `battles` lines and no
/// problem, think times and boxes aside.
void playTheSameEveryWay(const ScriptFolder& folder, const std::vector<std::string>& args,
                         long battles, const std::vector<Way>& ways) {
  std::vector<std::string> results;
  for (size_t run = 0; run < ways.size(); ++run) {
    std::vector<std::string> all = args;
    all.insert(all.begin() + 1, {"--out", folder.path() + "/run" + std::to_string(run)});
    if (ways[run].unboxed) all.insert(all.begin() + 1, "--no-box");
    std::vector<std::unique_ptr<testing::CpuHogs>> hogs;
    for (int i = 0; i < ways[run].hogs; ++i) hogs.push_back(std::make_unique<testing::CpuHogs>());
    ASSERT_EQ(runSparring(folder.path(), all), 0) << readFile(folder.path() + "/stderr");
    results.push_back(readFile(folder.path() + "/run" + std::to_string(run) + "/results.jsonl"));
  }
  EXPECT_EQ(std::count(results[0].begin(), results[0].end(), '\n'), battles);
  EXPECT_EQ(results[0].find("\"problem\": \""), std::string::npos) << results[0];
  for (size_t run = 1; run < ways.size(); ++run) {
    EXPECT_TRUE(testing::withoutBoxes(results[0]) == testing::withoutBoxes(results[run]))
        << "played " << (ways[run].unboxed ? "unboxed" : "boxed") << " beside " << ways[run].hogs
        << " sets of busy loops, the league differs:\n"
        << results[0] << "\n---\n"
        << results[run];
  }
}

/// Robots that hand work between threads and processes, written the way
/// their authors write them (started through /usr/bin/env, through a chain
/// of short-lived shells, on runtimes with threads and timers of their
/// own), play the same league twice, the second time beside a busy loop on
/// every core: the same results, line for line, and none of them taken
/// out; and the same again unboxed. Regression: a thread that another woke,
/// or one preempted on its way to sleep, was taken for asleep, and its
/// answer counted a round late.
TEST(League, HandOffRobotsPlayTheSameLeagueEveryTime) {
  ScriptFolder folder;
  std::string robots = kTestRobots;
  std::vector<std::string> args = {
      "league", "--seeds", "1-8", "--games", "2", "--ticks", "300", "--jobs", "3", "--keep", "none",
      VORMAK_BINARY, robots + "/threaded.py", robots + "/worker.py", robots + "/coprocess.sh",
      robots + "/worker_threads.js", testing::kGoRobot,
      // It runs threaded.py, another robot's
      // program, which its box shows it only
      // when it is given.
      "--robot", "cmd=" + robots + "/chain.sh", "ro=" + robots + "/threaded.py"};
  playTheSameEveryWay(folder, args, 8, {{false, 0}, {false, 1}, {true, 0}});
}

/// Robots on every runtime the suite has, those that keep threads and
/// timers of their own among them, play the same league in their boxes as
/// unboxed, quiet and beside four busy loops a core.
TEST(League, EveryRuntimePlaysTheSameLeagueBoxedAndUnboxed) {
  ScriptFolder folder;
  std::string robots = kTestRobots;
  std::vector<std::string> args = {"league",
                                   "--seeds",
                                   "1-3",
                                   "--ticks",
                                   "200",
                                   "--jobs",
                                   "2",
                                   "--keep",
                                   "none",
                                   VORMAK_BINARY,
                                   robots + "/plain.py",
                                   robots + "/robot.js",
                                   testing::kGoRobot,
                                   testing::kJavaRobot,
                                   testing::kJavaParallelRobot,
                                   robots + "/multiprocess.py",
                                   robots + "/asyncio_robot.py"};
  playTheSameEveryWay(folder, args, 3, {{false, 0}, {false, 3}, {true, 0}, {true, 3}});
}

/// A Java robot whose main thread throws at its 65th radar message, while
/// its reader thread sleeps in read(2), ends in the tick it threw in, quiet
/// and beside four busy loops a core: the virtual machine's way out, which
/// waits for the reader in steps of 10 ms, is not taken for waiting, so it
/// is never sent the next round, whose line would wake the reader and let it
/// end there instead.
TEST(League, AJavaRobotThatThrowsEndsInTheTickItThrewIn) {
  ScriptFolder folder;
  std::string first;
  for (int sets : {0, 4}) {
    std::string out = folder.path() + "/hogs" + std::to_string(sets);
    std::vector<std::unique_ptr<testing::CpuHogs>> hogs;
    for (int i = 0; i < sets; ++i) hogs.push_back(std::make_unique<testing::CpuHogs>());
    ASSERT_EQ(runSparring(folder.path(), {"league", "--out", out, "--seeds", "1-6", "--games", "2",
                                          "--ticks", "300", "--jobs", "3", "--keep", "none",
                                          VORMAK_BINARY, testing::kJavaThrowingRobot}),
              0)
        << readFile(folder.path() + "/stderr");
    std::string results = testing::withoutBoxes(readFile(out + "/results.jsonl"));
    EXPECT_NE(results.find("\"problem\": \"it ended early, in tick 65 of game 1: it exited with "
                           "status 1\""),
              std::string::npos)
        << "beside " << sets << " sets of busy loops:\n"
        << results;
    if (first.empty()) first = results;
    EXPECT_TRUE(results == first) << "beside " << sets
                                  << " sets of busy loops, the league differs:\n"
                                  << first << "\n---\n"
                                  << results;
  }
}

/// A league stopped by SIGINT and resumed gives what one played straight
/// through gives; and the stopped one never holds half a line.
TEST(League, StoppedAndResumedIsPlayedStraightThrough) {
  ScriptFolder folder;
  std::vector<std::string> shape = {"--seeds", "1-8", "--games", "3", "--jobs", "2"};
  // A robot that a look at /proc tells from those of other tests.
  std::vector<std::string> robots = {
      VORMAK_BINARY, folder.wrapper("bash", std::string(kTestRobots) + "/robot.sh")};
  auto args = [&](const std::string& out, bool resume) {
    std::vector<std::string> all = {"league"};
    all.insert(all.end(), shape.begin(), shape.end());
    all.insert(all.end(), {"--out", out});
    if (resume) all.push_back("--resume");
    all.insert(all.end(), robots.begin(), robots.end());
    return all;
  };
  std::string straight = folder.path() + "/straight", stopped = folder.path() + "/stopped";
  ASSERT_EQ(runSparring(folder.path(), args(straight, false)), 0);

  pid_t league = testing::startSparring(folder.path(), args(stopped, false));
  for (int i = 0; i < 24000 && readFile(stopped + "/results.jsonl").empty(); ++i) usleep(5000);
  kill(league, SIGINT);
  int status = -1;
  waitpid(league, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 130);
  std::string partial = readFile(stopped + "/results.jsonl");
  ASSERT_FALSE(partial.empty());
  EXPECT_EQ(partial.back(), '\n') << "half a line";
  long played = std::count(partial.begin(), partial.end(), '\n');
  EXPECT_LT(played, 8) << "it should have stopped early";
  EXPECT_NE(readFile(folder.path() + "/stderr")
                .find("sparring: the league was stopped after " + std::to_string(played) +
                      " of 8 battles; --resume plays the rest\n"),
            std::string::npos)
      << readFile(folder.path() + "/stderr");
  EXPECT_FALSE(testing::stillRunning(folder.path() + "/bash")) << "a robot was left running";

  ASSERT_EQ(runSparring(folder.path(), args(stopped, true)), 0);
  EXPECT_TRUE(withoutThinkTimes(readFile(stopped + "/results.jsonl")) ==
              withoutThinkTimes(readFile(straight + "/results.jsonl")));
  EXPECT_EQ(withoutThinkTimes(readFile(stopped + "/league.txt")),
            withoutThinkTimes(readFile(straight + "/league.txt")));
}

/// A sequential test plays each seed both ways round and stops at the pair
/// that decides: vormak against a robot that always crashes accepts H1
/// long before the seeds run out; vormak against itself never accepts H1;
/// the verdict and results.jsonl are the same for one job and for two; and
/// one stopped and resumed gives what one played straight through gives.
TEST(League, SequentialTestDecidesAsSoonAsItCan) {
  ScriptFolder folder;
  std::string crasher = folder.script("crasher", "printf 'RobotOption 3 0\\n'\nkill -SEGV $$\n");
  auto test = [&](const std::string& name, const std::vector<std::string>& more) {
    std::string out = folder.path() + "/" + name;
    std::vector<std::string> args = {"league", "--out", out};
    args.insert(args.end(), more.begin(), more.end());
    EXPECT_EQ(runSparring(folder.path(), args), 0) << readFile(folder.path() + "/stderr");
    return out;
  };
  std::string decided =
      test("decided", {"--sprt", "0,20", "--seeds", "1-200", VORMAK_BINARY, crasher});
  std::string results = readFile(decided + "/results.jsonl");
  EXPECT_EQ(std::count(results.begin(), results.end(), '\n'), 14) << "7 pairs, each of two battles";
  EXPECT_NE(results.find("\"battle\": \"seed-0000000001-ba\", \"entrants\": [2, 1]"),
            std::string::npos);
  EXPECT_NE(readFile(decided + "/sprt.json").find("\"pairs\": 7, \"llr\": 3.1275"),
            std::string::npos)
      << readFile(decided + "/sprt.json");
  EXPECT_NE(readFile(folder.path() + "/stdout")
                .find("SPRT: LLR 3.127 [-2.944, 2.944] after 7 pairs: H1 accepted\n"),
            std::string::npos);
  EXPECT_NE(readFile(decided + "/league.txt").find("H1 accepted"), std::string::npos);

  std::vector<std::string> even = {"--sprt",  "0,20", "--seeds",     "1-25",
                                   "--ticks", "300",  VORMAK_BINARY, VORMAK_BINARY};
  std::vector<std::string> one = even, two = even;
  one.insert(one.begin(), {"--jobs", "1"});
  two.insert(two.begin(), {"--jobs", "2"});
  std::string alone = test("one", one), together = test("two", two);
  std::string verdict = readFile(alone + "/sprt.json");
  EXPECT_EQ(verdict.find("\"verdict\": \"H1\""), std::string::npos) << verdict;
  EXPECT_EQ(readFile(together + "/sprt.json"), verdict);
  EXPECT_TRUE(withoutThinkTimes(readFile(alone + "/results.jsonl")) ==
              withoutThinkTimes(readFile(together + "/results.jsonl")));

  std::vector<std::string> stopped = {"league", "--out", folder.path() + "/stopped"};
  stopped.insert(stopped.end(), one.begin(), one.end());
  pid_t league = testing::startSparring(folder.path(), stopped);
  for (int i = 0; i < 60000 && readFile(folder.path() + "/stopped/results.jsonl").empty(); ++i) {
    usleep(2000);
  }
  kill(league, SIGINT);
  waitpid(league, nullptr, 0);
  stopped.push_back("--resume");
  EXPECT_EQ(runSparring(folder.path(), stopped), 0);
  EXPECT_EQ(readFile(folder.path() + "/stopped/sprt.json"), verdict);
  EXPECT_TRUE(withoutThinkTimes(readFile(folder.path() + "/stopped/results.jsonl")) ==
              withoutThinkTimes(readFile(alone + "/results.jsonl")));

  EXPECT_EQ(
      runSparring(folder.path(), {"league", "--sprt", "0,20", "--seeds", "1-2", VORMAK_BINARY}), 2)
      << "a test needs two robots";
}

/// The index names a robot at fault by its number in the league, as the
/// table does, whatever its place in the battle.
TEST(League, TheIndexNamesARobotByItsLeagueNumber) {
  ScriptFolder folder;
  std::string quitter = folder.script("quitter", "printf 'RobotOption 3 0\\n'\nexit 3\n");
  std::string out = folder.path() + "/league";
  ASSERT_EQ(runSparring(folder.path(), {"league", "--seeds", "1-1", "--pairs", "--ticks", "20",
                                        "--out", out, VORMAK_BINARY, VORMAK_BINARY, quitter}),
            0)
      << readFile(folder.path() + "/stderr");
  std::string index = readFile(out + "/index.html");
  size_t row = index.find("<tr><td>seed-0000000001-02-03</td>");
  ASSERT_NE(row, std::string::npos) << index;
  std::string line = index.substr(row, index.find("</tr>", row) - row);
  EXPECT_NE(line.find("<td>3: it ended early, before the battle: it exited with status 3"),
            std::string::npos)
      << line;
}

/// Every battle of a league can be played again by itself: its summary and
/// the index give the command, and it gives the same result.json.
TEST(League, EveryBattleCanBePlayedAgainAlone) {
  ScriptFolder folder;
  std::string out = folder.path() + "/league";
  ASSERT_EQ(runSparring(folder.path(),
                        {"league", "--seeds", "2-3", "--pairs", "--ticks", "120", "--games", "2",
                         "--out", out, "--robot", "cmd=" + std::string(VORMAK_BINARY),
                         "label=first one", VORMAK_BINARY, std::string(kTestRobots) + "/plain.py"}),
            0)
      << readFile(folder.path() + "/stderr");
  std::string battle = out + "/battles/seed-0000000003-01-03";
  std::string summary = readFile(battle + "/summary.txt");
  size_t at = summary.find("\nplayed alone: sparring ");
  ASSERT_NE(at, std::string::npos) << summary;
  std::string line = summary.substr(at + 15, summary.find('\n', at + 1) - at - 15);
  EXPECT_NE(readFile(out + "/index.html").find("<code>" + escapeMarkup(line) + "</code>"),
            std::string::npos);
  std::vector<std::string> words;
  std::string error;
  ASSERT_TRUE(splitWords(line, &words, &error)) << error;
  ASSERT_EQ(words[0], "sparring");
  words.erase(words.begin());
  std::string again = folder.path() + "/again";
  words.insert(words.begin(), {"--out", again});
  ASSERT_EQ(runSparring(folder.path(), words), 0) << line << "\n"
                                                  << readFile(folder.path() + "/stderr");
  EXPECT_EQ(withoutThinkTimes(readFile(again + "/result.json")),
            withoutThinkTimes(readFile(battle + "/result.json")))
      << line;
  // The league's picture draws each robot in the colour its battles' do:
  // its own, or for the second of two the first of the palette nobody has.
  std::string picture = readFile(out + "/league.svg");
  for (const char* colour : {"#abeebb", "#d62728", "#3366cc"}) {
    EXPECT_NE(picture.find(std::string("fill=\"") + colour + "\""), std::string::npos) << colour;
  }
  EXPECT_NE(readFile(battle + "/battle.svg").find("#3366cc"), std::string::npos);
  EXPECT_NE(picture.find("text-anchor=\"middle\">0</text>"), std::string::npos)
      << "the ratings have a scale";
}

/// A league that is done grows by more seeds: folders of other seeds of it
/// merge into the table of all of them at once, and --resume with a wider
/// range plays only the new seeds. A range that leaves some played seeds
/// out is refused, and another league is named as what it is.
TEST(League, ALeagueGrowsByMoreSeeds) {
  ScriptFolder folder;
  auto league = [&](const std::string& out, const std::string& seeds,
                    std::vector<std::string> more = {}) {
    std::vector<std::string> all = {"league", "--out", out, "--seeds", seeds, "--ticks", "150"};
    all.insert(all.end(), more.begin(), more.end());
    all.insert(all.end(), {VORMAK_BINARY, std::string(kTestRobots) + "/plain.py"});
    return runSparring(folder.path(), all);
  };
  std::string whole = folder.path() + "/whole", low = folder.path() + "/low",
              high = folder.path() + "/high", grown = folder.path() + "/grown",
              merged = folder.path() + "/merged";
  ASSERT_EQ(league(whole, "1-6"), 0) << readFile(folder.path() + "/stderr");
  ASSERT_EQ(league(low, "1-3"), 0);
  ASSERT_EQ(league(high, "4-6"), 0);
  std::string expected = withoutThinkTimes(readFile(whole + "/league.txt"));
  ASSERT_EQ(runSparring(folder.path(), {"league-table", "--out", merged, low, high}), 0)
      << readFile(folder.path() + "/stderr");
  EXPECT_EQ(withoutThinkTimes(readFile(merged + "/league.txt")), expected);
  EXPECT_EQ(readFile(merged + "/ratings.json"), readFile(whole + "/ratings.json"));
  EXPECT_EQ(readFile(folder.path() + "/stderr"), "");

  ASSERT_EQ(league(grown, "1-3"), 0);
  std::string played = readFile(grown + "/results.jsonl");
  ASSERT_EQ(league(grown, "1-6", {"--resume"}), 0) << readFile(folder.path() + "/stderr");
  std::string results = readFile(grown + "/results.jsonl");
  EXPECT_EQ(results.rfind(played, 0), 0u) << "the seeds played are kept as they were";
  EXPECT_EQ(std::count(results.begin(), results.end(), '\n'), 6);
  EXPECT_EQ(withoutThinkTimes(readFile(grown + "/league.txt")), expected);

  EXPECT_EQ(league(grown, "2-9", {"--resume"}), 1);
  EXPECT_NE(readFile(folder.path() + "/stderr")
                .find("sparring: --resume: " + grown +
                      " holds the battles of seeds 1-6, and --seeds 2-9 leaves some of them out"),
            std::string::npos)
      << readFile(folder.path() + "/stderr");
  EXPECT_EQ(readFile(grown + "/results.jsonl"), results) << "nothing was changed";

  std::string other = folder.path() + "/other";
  ASSERT_EQ(league(other, "7-8", {"--games", "2"}), 0);
  EXPECT_EQ(runSparring(folder.path(), {"league-table", "--out", merged, low, other}), 1);
  EXPECT_NE(
      readFile(folder.path() + "/stderr")
          .find("mixed: " + other + " holds another league: it was played with `--games 2` where " +
                low + " has nothing"),
      std::string::npos)
      << readFile(folder.path() + "/stderr");
}

/// Shares of a league played apart and merged give the table of the whole;
/// also when a share was played twice, as a batch system retries a task:
/// again into its own folder (with --resume, which plays nothing twice) or
/// into another folder (whose battles count once). A table that lacks a
/// share, or mixes leagues, says so.
TEST(League, SharesMergedGiveTheWhole) {
  ScriptFolder folder;
  std::vector<std::string> common = {
      "--seeds", "1-5",         "--pairs",     "--ticks",
      "200",     VORMAK_BINARY, VORMAK_BINARY, std::string(kTestRobots) + "/robot.js"};
  auto league = [&](const std::string& out, std::vector<std::string> more) {
    std::vector<std::string> all = {"league", "--out", out};
    all.insert(all.end(), more.begin(), more.end());
    all.insert(all.end(), common.begin(), common.end());
    EXPECT_EQ(runSparring(folder.path(), all), 0) << readFile(folder.path() + "/stderr");
  };
  std::string whole = folder.path() + "/whole", first = folder.path() + "/first",
              second = folder.path() + "/second", again = folder.path() + "/second-again",
              merged = folder.path() + "/merged";
  league(whole, {});
  league(first, {"--shard", "1/2"});
  league(second, {"--shard", "2/2"});
  std::string secondResults = readFile(second + "/results.jsonl");
  league(second, {"--shard", "2/2", "--resume"});
  EXPECT_EQ(readFile(second + "/results.jsonl"), secondResults) << "nothing played twice";
  league(again, {"--shard", "2/2"});
  std::string firstTable = readFile(first + "/league.txt");
  EXPECT_NE(firstTable.find("league: 8 battles\nincomplete: share 2 of 2 is missing\n\n"),
            std::string::npos)
      << firstTable;
  std::string expected = withoutThinkTimes(readFile(whole + "/league.txt"));
  ASSERT_EQ(runSparring(folder.path(), {"league-table", first, second}), 0);
  EXPECT_EQ(withoutThinkTimes(readFile(folder.path() + "/stdout")), expected);
  EXPECT_EQ(withoutThinkTimes(readFile(first + "/league.txt")), expected)
      << "written into the first";
  ASSERT_EQ(runSparring(folder.path(), {"league-table", "--out", merged, first, second, again}), 0);
  std::string table = readFile(folder.path() + "/stdout");
  EXPECT_EQ(withoutThinkTimes(table), expected) << "a share met twice counts once";
  EXPECT_NE(table.find("league: 15 battles"), std::string::npos) << table;
  EXPECT_EQ(readFile(merged + "/league.txt"), table);
  EXPECT_NE(readFile(merged + "/league.svg").find("<svg"), std::string::npos);
  EXPECT_EQ(readFile(merged + "/ratings.json"), readFile(whole + "/ratings.json"))
      << "the merged shares' ratings are the whole league's";
  EXPECT_EQ(table.find("incomplete"), std::string::npos) << table;
  ASSERT_EQ(runSparring(folder.path(), {"league-table", "--out", merged, again}), 0);
  EXPECT_NE(readFile(folder.path() + "/stderr")
                .find("sparring: the table is not of one whole league: incomplete: share 1 of 2 is "
                      "missing\n"),
            std::string::npos)
      << readFile(folder.path() + "/stderr");
  // Folders of different leagues are named, and the table says so, exit 1.
  ASSERT_EQ(runSparring(folder.path(), {"league-table", "--out", merged, whole, first}), 1);
  EXPECT_NE(readFile(folder.path() + "/stdout")
                .find("\nmixed: " + first + " holds share 1 of 2 of the league that " + whole +
                      " holds whole\n"),
            std::string::npos)
      << readFile(folder.path() + "/stdout");
  EXPECT_EQ(runSparring(folder.path(), {"league-table", folder.path() + "/none"}), 1);
  EXPECT_EQ(runSparring(folder.path(), {"league-table", "--out", merged}), 2);
}

/// A gauntlet plays the first robot against each of the others, and never
/// the others against each other; its robots keep their numbers; and its
/// ratings are the same, byte for byte, for any --jobs, after --resume and
/// from merged shares.
TEST(League, AGauntletAndItsRatingsWhateverTheWayItIsPlayed) {
  ScriptFolder folder;
  std::vector<std::string> common = {"--seeds",
                                     "1-6",
                                     "--gauntlet",
                                     "--ticks",
                                     "200",
                                     VORMAK_BINARY,
                                     std::string(kTestRobots) + "/plain.py",
                                     std::string(kTestRobots) + "/robot.js"};
  auto league = [&](const std::string& out, std::vector<std::string> more) {
    std::vector<std::string> all = {"league", "--out", out};
    all.insert(all.end(), more.begin(), more.end());
    all.insert(all.end(), common.begin(), common.end());
    EXPECT_EQ(runSparring(folder.path(), all), 0) << readFile(folder.path() + "/stderr");
  };
  std::string one = folder.path() + "/one", two = folder.path() + "/two",
              resumed = folder.path() + "/resumed", first = folder.path() + "/first",
              second = folder.path() + "/second", merged = folder.path() + "/merged";
  league(one, {"--jobs", "1"});
  std::string results = readFile(one + "/results.jsonl");
  EXPECT_EQ(std::count(results.begin(), results.end(), '\n'), 12) << "two opponents a seed";
  EXPECT_NE(results.find("\"battle\": \"seed-0000000001-01-03\", \"entrants\": [1, 3]"),
            std::string::npos);
  EXPECT_EQ(results.find("-02-03\""), std::string::npos) << "the others met each other";
  std::string ratings = readFile(one + "/ratings.json");
  ASSERT_NE(ratings.find("{\"number\": 3, \"name\": \"NODE-JS\", \"elo\": "), std::string::npos)
      << ratings;
  EXPECT_NE(readFile(one + "/league.txt").find("\nratings, Elo by maximum likelihood"),
            std::string::npos);
  EXPECT_NE(readFile(one + "/league.svg").find("ratings (Elo) with their 95% intervals"),
            std::string::npos);

  league(two, {"--jobs", "2"});
  EXPECT_EQ(readFile(two + "/ratings.json"), ratings) << "--jobs 2";
  league(resumed, {});
  std::string kept = results.substr(0, results.find("seed-0000000004") - 12);
  ASSERT_TRUE(writeWhole(resumed + "/results.jsonl", kept));
  league(resumed, {"--resume"});
  EXPECT_EQ(readFile(resumed + "/ratings.json"), ratings) << "after --resume";
  league(first, {"--shard", "1/2"});
  league(second, {"--shard", "2/2"});
  ASSERT_EQ(runSparring(folder.path(), {"league-table", "--out", merged, first, second}), 0);
  EXPECT_EQ(readFile(merged + "/ratings.json"), ratings) << "from merged shares";
  std::vector<std::string> both = {"league",  "--seeds",     "1-2",        "--gauntlet",
                                   "--pairs", VORMAK_BINARY, VORMAK_BINARY};
  EXPECT_EQ(runSparring(folder.path(), both), 2);
}

/// vormak's behaviour, and the arena's rules, as one hash: a change to
/// either shows here, on purpose or not.
TEST(League, VormakBehaviourSignature) {
  std::string expected = readFile(SPARRING_SOURCE_DIR "/vormak.signature");
  std::string actual = formatSignature(behaviourSignature(VORMAK_BINARY));
  if (actual == expected) return;
  std::istringstream was(expected), now(actual);
  std::string wasLine, nowLine, changed;
  std::getline(was, wasLine);
  std::getline(now, nowLine);
  while (std::getline(was, wasLine) && std::getline(now, nowLine)) {
    if (wasLine == nowLine) continue;
    changed += ' ';
    changed += nowLine.substr(5, nowLine.find(' ', 5) - 5);
  }
  ADD_FAILURE() << "vormak's behaviour signature changed: the battles with the seeds" << changed
                << " went differently.\nIf the robot's behaviour or the arena's rules were meant "
                   "to change, write the new signature with\n  ./build/sparring/sparring league "
                   "--signature ./build/vormak > sparring/vormak.signature\nNow:\n"
                << actual << "Written down:\n"
                << expected;
}

}  // namespace
}  // namespace sparring
