// A ladder played at sparring's process boundary: the same ladder played
// twice from its start gives the same schedule and the same results, and a
// play killed outright at any moment leaves a store that opens whole and
// counts every battle once.
#include "sparring/ladder/play.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "sparring/common/files.h"
#include "sparring/common/json.h"
#include "sparring/ladder/ladder.h"
#include "sparring/ladder/sqlite_store.h"
#include "sparring/process/containment.h"
#include "sparring/records/battle_result.h"
#include "sparring/test_support.h"

namespace sparring {
namespace {

using testing::runSparring;

/// Whether `pid` runs: neither gone nor a zombie, which holds nothing.
bool running(pid_t pid) {
  std::string stat = testing::readFile("/proc/" + std::to_string(pid) + "/stat");
  size_t end = stat.rfind(')');
  return !stat.empty() && end != std::string::npos && stat.compare(end, 3, ") Z") != 0;
}

/// Kills the play started as `guard` outright, its player first, and waits
/// until both are gone, and the player's workers too, which end by
/// themselves once their player is gone (however loaded the machine is,
/// within a minute); false, naming one, where one runs on.
bool killPlay(pid_t guard, std::string* left = nullptr) {
  std::vector<pid_t> players = childrenOf(guard), workers;
  for (pid_t player : players) {
    for (pid_t worker : childrenOf(player)) workers.push_back(worker);
  }
  for (pid_t player : players) ::kill(player, SIGKILL);
  ::kill(guard, SIGKILL);
  waitpid(guard, nullptr, 0);
  std::vector<pid_t> all = players;
  all.insert(all.end(), workers.begin(), workers.end());
  for (pid_t pid : all) {
    for (int i = 0; i < 6000 && running(pid); ++i) usleep(10000);
    if (running(pid)) {
      if (left != nullptr) *left = testing::readFile("/proc/" + std::to_string(pid) + "/cmdline");
      return false;
    }
  }
  return true;
}

/// Waits until the play started as `guard` holds the ladder in `dir`: its
/// player's pid is in the ladder's lock.
void awaitPlaying(pid_t guard, const std::string& dir) {
  for (int i = 0; i < 3000; ++i) {
    std::vector<pid_t> players = childrenOf(guard);
    if (!players.empty() && testing::readFile(dir + "/play.lock") == std::to_string(players[0])) {
      return;
    }
    usleep(10000);
  }
}

/// Makes a ladder of the partners and vormak in `dir`, its seed `seed`,
/// with `more` robots beside them.
void makeLadder(const std::string& folder, const std::string& dir, const std::string& seed,
                const std::vector<std::string>& more = {}) {
  ASSERT_EQ(runSparring(folder, {"ladder", "new", dir}), 0);
  std::vector<std::string> add = {"ladder", "add", dir, "@still", "@patrol", "@hunter",
                                  VORMAK_BINARY};
  add.insert(add.end(), more.begin(), more.end());
  ASSERT_EQ(runSparring(folder, add), 0) << testing::readFile(folder + "/stderr");
  LadderStore store;
  std::string error;
  ASSERT_TRUE(openSqliteStore(ladderStoreFile(dir), false, &store, &error)) << error;
  ASSERT_TRUE(store.writeSetting("seed", seed, &error)) << error;
}

/// The battles of the ladder in `dir`: each one's entrants and its result
/// but for think times, a line each.
std::string playedOf(const std::string& dir) {
  LadderStore store;
  std::string error;
  std::vector<std::string> lines;
  if (!openSqliteStore(ladderStoreFile(dir), false, &store, &error) ||
      !store.results(&lines, &error)) {
    return "unreadable: " + error;
  }
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return testing::withoutThinkTimes(all);
}

/// The same ladder played twice from its start: once in one play a battle
/// at a time, once in three plays of three jobs each. Its five entries let
/// two battles play at once.
TEST(LadderPlay, TheSameLadderPlayedAgainIsTheSame) {
  testing::ScriptFolder folder;
  std::vector<std::string> played;
  const std::vector<std::string> twin = {"--robot", std::string("cmd=") + VORMAK_BINARY,
                                         "label=twin"};
  for (const char* name : {"/one", "/two"}) {
    std::string dir = folder.path() + name;
    makeLadder(folder.path(), dir, "42", twin);
    std::vector<std::vector<std::string>> plays =
        name == std::string("/one")
            ? std::vector<std::vector<std::string>>{{"--battles", "30"}}
            : std::vector<std::vector<std::string>>(3, {"--battles", "10", "--jobs", "3"});
    for (std::vector<std::string> words : plays) {
      words.insert(words.begin(), {"ladder", "play", dir, "--ticks", "200"});
      ASSERT_EQ(runSparring(folder.path(), words), 0)
          << testing::readFile(folder.path() + "/stderr");
    }
    played.push_back(playedOf(dir));
  }
  EXPECT_EQ(std::count(played[0].begin(), played[0].end(), '\n'), 30);
  // Paths aside: each ladder keeps its robots in its own folder.
  auto withoutFolders = [&](std::string text, const std::string& name) {
    for (size_t at; (at = text.find(folder.path() + name)) != std::string::npos;) {
      text.replace(at, folder.path().size() + name.size(), "LADDER");
    }
    return text;
  };
  EXPECT_EQ(withoutFolders(played[0], "/one"), withoutFolders(played[1], "/two"));
  // Each entry played its first battles; no two partners, held at their
  // values, met, as their battles teach nothing. The partners are entries
  // 1 to 3.
  ResultLine line;
  std::map<int, int> battles;
  std::string text = played[0];
  for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    ASSERT_TRUE(readResultLine(text.substr(at, end - at), &line));
    for (int entrant : line.entrants) ++battles[entrant];
    EXPECT_FALSE(line.entrants[0] <= 3 && line.entrants[1] <= 3) << line.key;
  }
  for (int entry = 1; entry <= 5; ++entry) EXPECT_GE(battles[entry], kNewBattles) << entry;
}

/// A robot that fails counts against itself: it loses its games, and its
/// problems are its own in the table.
TEST(LadderPlay, ARobotThatFailsCountsAgainstItself) {
  testing::ScriptFolder folder;
  std::string broken = folder.script("broken.sh", "exit 3\n");
  std::string dir = folder.path() + "/ladder";
  ASSERT_EQ(runSparring(folder.path(), {"ladder", "new", dir}), 0);
  ASSERT_EQ(runSparring(folder.path(), {"ladder", "add", dir, "@still", broken}), 0)
      << testing::readFile(folder.path() + "/stderr");
  ASSERT_EQ(runSparring(folder.path(), {"ladder", "play", dir, "--battles", "4", "--ticks", "50"}),
            0)
      << testing::readFile(folder.path() + "/stderr");
  ASSERT_EQ(runSparring(folder.path(), {"ladder", "table", dir, "--json"}), 0);
  Json table;
  ASSERT_TRUE(parseJson(testing::readFile(folder.path() + "/stdout"), &table));
  EXPECT_EQ(unsignedOf(table["battles"]), 4u);
  bool seen = false;
  for (const Json& entry : table["entries"].items) {
    if (entry["label"].text != "broken.sh") continue;
    seen = true;
    EXPECT_EQ(unsignedOf(entry["lost"]), 4u) << "every game its own loss";
    EXPECT_EQ(unsignedOf(entry["won"]), 0u);
    EXPECT_EQ(unsignedOf(entry["problems"]["crash"]), 4u) << jsonText(entry);
    EXPECT_EQ(entry["unbounded"].number, -1) << "below the rest, with no finite rating";
  }
  EXPECT_TRUE(seen);
}

/// A robot kept with its folder plays from the copy, whether the ladder is
/// named by a path from here or from the root.
TEST(LadderPlay, ARobotKeptWithItsFolderPlaysFromIt) {
  testing::ScriptFolder folder;
  std::string robots = std::string(SPARRING_SOURCE_DIR) + "/test_robots";
  // sparring run in the test's folder, where "ladder" is a path from here.
  std::string here = folder.script(
      "here.sh", "cd '" + folder.path() + "' && exec '" + testing::kSparring + "' \"$@\"\n");
  for (const std::string& dir : {std::string("ladder"), folder.path() + "/whole"}) {
    SCOPED_TRACE(dir);
    auto sparring = [&](std::vector<std::string> words) {
      words.insert(words.begin(), here);
      return testing::runCommand(folder.path(), words);
    };
    ASSERT_EQ(sparring({"ladder", "new", dir}), 0);
    ASSERT_EQ(sparring({"ladder", "add", dir, "@still", "--robot", "cmd=" + robots + "/plain.py",
                        "dir=" + robots, "label=plain"}),
              0)
        << testing::readFile(folder.path() + "/stderr");
    ASSERT_EQ(sparring({"ladder", "play", dir, "--battles", "2", "--ticks", "50"}), 0)
        << testing::readFile(folder.path() + "/stderr");
    ASSERT_EQ(sparring({"ladder", "table", dir, "--json"}), 0);
    Json table;
    ASSERT_TRUE(parseJson(testing::readFile(folder.path() + "/stdout"), &table));
    EXPECT_EQ(unsignedOf(table["battles"]), 2u);
    for (const Json& entry : table["entries"].items) {
      EXPECT_EQ(entry["problems"].fields.size(), 0u) << jsonText(entry);
    }
  }
}

/// Killed outright at random moments, play leaves a store that passes
/// SQLite's integrity check, holds each battle's result once, and plays
/// on from where it was: the battle it held is played again.
TEST(LadderPlay, KilledAtAnyMomentItCountsEveryBattleOnce) {
  testing::ScriptFolder folder;
  std::string dir = folder.path() + "/ladder";
  makeLadder(folder.path(), dir, "7", {"--robot", std::string("cmd=") + VORMAK_BINARY, "label=twin"});
  std::mt19937 draw(12345);
  for (int kill = 0; kill < 20; ++kill) {
    pid_t guard = testing::startSparring(
        folder.path(), {"ladder", "play", dir, "--ticks", "200", "--jobs", "2"});
    usleep(std::uniform_int_distribution<int>(5000, 300000)(draw));
    std::string left;
    // The player itself, below its guard, where it is; its workers end.
    EXPECT_TRUE(killPlay(guard, &left)) << "after kill " << kill << ", left running: " << left;
    std::string error;
    ASSERT_TRUE(sqliteIntact(ladderStoreFile(dir), &error))
        << "after kill " << kill << ": " << error;
  }
  ASSERT_EQ(runSparring(folder.path(), {"ladder", "play", dir, "--battles", "3", "--ticks", "200"}),
            0)
      << testing::readFile(folder.path() + "/stderr");
  LadderStore store;
  std::string error;
  ASSERT_TRUE(openSqliteStore(ladderStoreFile(dir), false, &store, &error)) << error;
  std::vector<LadderBattle> battles;
  std::vector<std::string> lines;
  std::vector<PairCount> pairs;
  long long held = 0, counted = 0;
  ASSERT_TRUE(store.battles(&battles, &error)) << error;
  ASSERT_TRUE(store.results(&lines, &error)) << error;
  ASSERT_TRUE(store.pairCounts(&pairs, &error)) << error;
  ASSERT_TRUE(store.battleCounts(&held, &counted, &error)) << error;
  int done = 0;
  for (const LadderBattle& battle : battles) done += battle.state == LadderBattle::State::Done;
  EXPECT_EQ(static_cast<size_t>(done), lines.size()) << "a result for each battle done, once";
  EXPECT_EQ(counted, done);
  long long inPairs = 0;
  for (const PairCount& pair : pairs) inPairs += pair.battles;
  EXPECT_EQ(inPairs, done) << "each battle in its pair's counts once";
  EXPECT_GE(done, 3);
  for (const LadderBattle& battle : battles) {
    EXPECT_NE(battle.state, LadderBattle::State::Playing) << "battle " << battle.id << " held";
  }
  // Stopped by SIGTERM, it gives back the battles it held and says so.
  pid_t play = testing::startSparring(folder.path(),
                                      {"ladder", "play", dir, "--ticks", "200", "--jobs", "2"});
  awaitPlaying(play, dir);  // a stop before it catches stops is the shell's
  ::kill(play, SIGTERM);
  int status = 0;
  waitpid(play, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;
  ASSERT_TRUE(store.battles(&battles, &error)) << error;
  for (const LadderBattle& battle : battles) {
    EXPECT_NE(battle.state, LadderBattle::State::Playing) << "battle " << battle.id << " held";
  }
  EXPECT_TRUE(testing::goneWithin(folder.path(), 10)) << "a process was left running";
}

/// A disk that fills while play runs (a small tmpfs, mounted in a user and
/// mount namespace of the test's own) ends the play, saying why, and
/// leaves a ladder that opens, passes SQLite's integrity check and counts
/// each battle once; the battle it held is played again once there is room.
TEST(LadderPlay, AFullDiskLeavesTheLadderWhole) {
  testing::ScriptFolder folder;
  std::string disk = folder.path() + "/disk", out = folder.path() + "/out";
  ASSERT_TRUE(makeFolders(disk) && makeFolders(out));
  std::string sparring = testing::kSparring;
  std::string ladder = disk + "/ladder";
  // Room for the partners' files (far larger in a build with the
  // sanitizers) and some 512 KiB more, which the store (its tables and its
  // log of writes) fills.
  long long robots = 0;
  std::string beside = sparring.substr(0, sparring.rfind('/'));
  for (const char* partner : {"still", "patrol", "hunter"}) {
    struct stat info;
    if (stat((beside + "/sparring-" + partner).c_str(), &info) == 0) robots += info.st_size;
  }
  std::string size = std::to_string((robots >> 10) + 512) + "k";
  // Played unboxed: the box's own namespaces are not what is under test.
  std::string script = "mount -t tmpfs -o size=" + size + " none '" + disk + "' || exit 77\n'" +
                       sparring + "' ladder new '" + ladder + "' >/dev/null\n'" + sparring +
                       "' ladder add '" + ladder + "' @still @patrol @hunter >/dev/null\n'" +
                       sparring + "' ladder play '" + ladder +
                       "' --no-box --ticks 50 >/dev/null 2>'" + out + "/said'\necho $? > '" +
                       out + "/status'\ncp -r '" + ladder + "' '" + out + "/ladder'\n";
  std::string run = folder.script("full.sh", script);
  int status = system(("unshare --user --map-root-user --mount sh '" + run + "'").c_str());
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 77 ||
      testing::readFile(out + "/status").empty()) {
    GTEST_SKIP() << "no tmpfs of our own can be mounted here";
  }
  EXPECT_EQ(testing::readFile(out + "/status"), "1\n") << "a full disk fails the play";
  std::string said = testing::readFile(out + "/said");
  EXPECT_TRUE(said.find("disk is full") != std::string::npos ||
              said.find("No space left on device") != std::string::npos)
      << said;
  std::string error;
  std::string file = out + "/ladder/ladder.db";
  ASSERT_TRUE(sqliteIntact(file, &error)) << error;
  LadderStore store;
  ASSERT_TRUE(openSqliteStore(file, false, &store, &error)) << error;
  std::vector<LadderBattle> battles;
  std::vector<std::string> lines;
  std::vector<PairCount> pairs;
  long long held = 0, counted = 0;
  ASSERT_TRUE(store.battles(&battles, &error) && store.results(&lines, &error) &&
              store.pairCounts(&pairs, &error) && store.battleCounts(&held, &counted, &error))
      << error;
  int done = 0;
  for (const LadderBattle& battle : battles) done += battle.state == LadderBattle::State::Done;
  long long inPairs = 0;
  for (const PairCount& pair : pairs) inPairs += pair.battles;
  EXPECT_GT(done, 0) << "it played until the disk was full";
  EXPECT_EQ(static_cast<size_t>(done), lines.size());
  EXPECT_EQ(counted, done);
  EXPECT_EQ(inPairs, done);
  // With room again, it plays on: what it held is played again first.
  ASSERT_EQ(runSparring(folder.path(), {"ladder", "play", out + "/ladder", "--no-box", "--ticks",
                                        "50", "--battles", "2"}),
            0)
      << testing::readFile(folder.path() + "/stderr");
  ASSERT_TRUE(store.battles(&battles, &error)) << error;
  for (const LadderBattle& battle : battles) {
    EXPECT_EQ(battle.state, LadderBattle::State::Done) << "battle " << battle.id;
  }
  EXPECT_GE(battles.size(), static_cast<size_t>(done) + 1);
}

/// A ladder is played by one play at a time: a second is refused, saying
/// who plays it, and plays once the first has ended, however it ended.
TEST(LadderPlay, OnePlayAtATime) {
  testing::ScriptFolder folder;
  std::string dir = folder.path() + "/ladder";
  makeLadder(folder.path(), dir, "3");
  pid_t first = testing::startSparring(folder.path(), {"ladder", "play", dir, "--ticks", "200"});
  awaitPlaying(first, dir);
  std::string second = folder.path() + "/second";
  ASSERT_TRUE(makeFolders(second));
  EXPECT_EQ(runSparring(second, {"ladder", "play", dir, "--battles", "1"}), 1);
  std::string said = testing::readFile(second + "/stderr");
  EXPECT_NE(said.find("plays " + dir + " now: a ladder is played by one play at a time"),
            std::string::npos)
      << said;
  killPlay(first);
  EXPECT_EQ(runSparring(second, {"ladder", "play", dir, "--battles", "1", "--ticks", "200"}), 0)
      << testing::readFile(second + "/stderr");
}

}  // namespace
}  // namespace sparring
