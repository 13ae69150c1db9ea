// A ladder in a real PostgreSQL server, played by real workers: through a
// worker killed in mid-battle, one stopped past its lease and a restart of
// the server, every battle counts once and the table is the one the same
// ladder plays on SQLite; a worker that lies is quarantined with nothing
// of its counted; a robot that reads the clock is told apart from a liar;
// and the account workers use reaches only what they need.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "sparring/common/files.h"
#include "sparring/common/sha256.h"
#include "sparring/ladder/checks.h"
#include "sparring/ladder/ladder.h"
#include "sparring/ladder/postgres_store.h"
#include "sparring/ladder/sqlite_store.h"
#include "sparring/ladder/standings.h"
#include "sparring/ladder/tally.h"
#include "sparring/ladder/test_postgres.h"
#include "sparring/ladder/worker_link.h"
#include "sparring/process/containment.h"
#include "sparring/records/battle_result.h"
#include "sparring/test_support.h"

namespace sparring {
namespace {

using testing::runSparring;

/// The key of every test ladder's robots' seeds, so that two ladders play alike.
constexpr const char* kBattleSecret = "0123456789abcdef0123456789abcdef\n";

/// The robots of the test ladders: the partners, and vormak under five
/// labels, nine entries in all, so that four battles play at once.
std::vector<std::string> ladderRobots() {
  std::vector<std::string> robots = {"@still", "@patrol", "@hunter"};
  for (int k = 1; k <= 6; ++k) {
    robots.insert(robots.end(),
                  {"--robot", std::string("cmd=") + VORMAK_BINARY, "label=v" + std::to_string(k)});
  }
  return robots;
}

/// The words of a ladder command on `where`: a folder, or --db URL.
std::vector<std::string> on(const std::string& action, const std::string& where,
                            std::vector<std::string> more = {}) {
  std::vector<std::string> words = {"ladder", action};
  if (where.rfind("postgresql://", 0) == 0) {
    words.insert(words.end(), {"--db", where});
  } else {
    words.push_back(where);
  }
  words.insert(words.end(), more.begin(), more.end());
  return words;
}

/// Makes the test ladder on `where`, its seed and battle secret fixed.
void makeLadder(const std::string& folder, const std::string& where,
                const std::vector<std::string>& robots, const std::string& cache = "") {
  std::vector<std::string> cached;
  if (!cache.empty()) cached = {"--cache", cache};
  ASSERT_EQ(runSparring(folder, on("new", where, cached)), 0)
      << testing::readFile(folder + "/stderr");
  std::vector<std::string> add = cached;
  add.insert(add.end(), robots.begin(), robots.end());
  ASSERT_EQ(runSparring(folder, on("add", where, add)), 0) << testing::readFile(folder + "/stderr");
  LadderStore store;
  std::string error;
  bool opened = where.rfind("postgresql://", 0) == 0
                    ? openPostgresStore(where, false, &store, &error)
                    : openSqliteStore(ladderStoreFile(where), false, &store, &error);
  ASSERT_TRUE(opened) << error;
  ASSERT_TRUE(store.writeSetting("seed", "7", &error)) << error;
  ASSERT_TRUE(store.writeSetting("battle_secret", kBattleSecret, &error)) << error;
}

/// Adds worker `name` to the ladder at `url`; its token.
std::string addWorker(const std::string& folder, const std::string& url, const std::string& name) {
  if (runSparring(folder, on("worker-add", url, {name})) != 0) return "";
  std::vector<std::string> lines = testing::linesOf(testing::readFile(folder + "/stdout"));
  return lines.empty() ? "" : lines.back().substr(0, lines.back().find('\n'));
}

/// A sparring started for a test, in a folder of its own: ended with all
/// below it, wherever the test ends.
struct Started {
  std::string folder;
  pid_t pid = -1;
  Started() = default;
  Started(const Started&) = delete;
  Started& operator=(const Started&) = delete;
  Started(Started&& other) noexcept : folder(std::move(other.folder)), pid(other.pid) {
    other.pid = -1;
  }
  ~Started() {
    if (pid <= 0) return;
    endTree(pid);
    waitpid(pid, nullptr, 0);
  }
};
using StartedWorker = Started;

/// The ladder's play on `url`, in `folder`/planner, for `battles` battles.
void startPlanner(Started* planner, const std::string& folder, const std::string& url, int battles,
                  int ticks = 200) {
  planner->folder = folder + "/planner";
  makeFolders(planner->folder);
  planner->pid = testing::startSparring(
      planner->folder, {"ladder", "play", "--db", url, "--cache", folder + "/cache", "--battles",
                        std::to_string(battles), "--ticks", std::to_string(ticks)});
}

/// Waits up to `seconds` for the planner to end: its exit status, -1 if it
/// runs on.
int plannerStatus(Started* planner, double seconds);

/// A worker of the ladder at `url`, started in a folder of its own below
/// `folder`, playing two battles at a time under leases of `lease` seconds.

StartedWorker startWorker(const std::string& folder, const std::string& url,
                          const std::string& name, const std::string& token, int lease = 3) {
  StartedWorker worker;
  worker.folder = folder + "/" + name;
  makeFolders(worker.folder);
  std::string tokenFile = worker.folder + "/token";
  writeWhole(tokenFile, token + "\n");
  worker.pid = testing::startSparring(
      worker.folder,
      {"ladder", "worker", "--db", url, "--name", name, "--token-file", tokenFile, "--cache",
       worker.folder + "/cache", "--jobs", "2", "--lease", std::to_string(lease)});
  return worker;
}

/// The worker's own process, below the guard that was started.
pid_t playerOf(const StartedWorker& worker) {
  for (int i = 0; i < 600; ++i) {
    std::vector<pid_t> players = childrenOf(worker.pid);
    if (!players.empty()) return players[0];
    usleep(10000);
  }
  return -1;
}

/// Stops `worker` (a stop signal, as a user gives it) and waits for it:
/// its exit status.
int stopWorker(StartedWorker* worker) {
  if (worker->pid <= 0) return -1;
  ::kill(worker->pid, SIGCONT);
  ::kill(worker->pid, SIGTERM);
  int status = 0;
  waitpid(worker->pid, &status, 0);
  worker->pid = -1;
  return status;
}

/// Waits up to `seconds` for `ready`, asking again and again.
bool within(double seconds, const std::function<bool()>& ready) {
  timespec start;
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    if (ready()) return true;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (now.tv_sec - start.tv_sec > seconds) return false;
    usleep(2000);
  }
}

int plannerStatus(Started* planner, double seconds) {
  int status = -1;
  if (!within(seconds, [&] { return waitpid(planner->pid, &status, WNOHANG) == planner->pid; })) {
    return -1;
  }
  planner->pid = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

/// A number the owner's account reads from the server.
long long numberFrom(const testing::PostgresServer& server, const std::string& sql) {
  std::string out;
  return server.sql(sql, &out) ? atoll(out.c_str()) : -1;
}

/// The results of a ladder, a line each, but for think times, and its table.
std::string resultsOf(const LadderStore& store) {
  std::vector<std::string> lines;
  std::string error;
  if (!store.results(&lines, &error)) return "unreadable: " + error;
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  LadderStandings standings;
  if (!readStandings(store, &standings, &error)) return "unreadable: " + error;
  return testing::withoutThinkTimes(all) + standingsText(standings);
}

/// Every battle is done, its result counted once, in its pair's counts once.
void expectEachCountedOnce(const LadderStore& store, long long battles) {
  std::vector<LadderBattle> all;
  std::vector<std::string> lines;
  std::vector<PairCount> pairs;
  long long held = 0, counted = 0;
  std::string error;
  ASSERT_TRUE(store.battles(&all, &error)) << error;
  ASSERT_TRUE(store.results(&lines, &error)) << error;
  ASSERT_TRUE(store.pairCounts(&pairs, &error)) << error;
  ASSERT_TRUE(store.battleCounts(&held, &counted, &error)) << error;
  long long done = 0, inPairs = 0;
  for (const LadderBattle& battle : all) done += battle.state == LadderBattle::State::Done;
  for (const PairCount& pair : pairs) inPairs += pair.battles;
  EXPECT_GE(done, battles);
  EXPECT_EQ(static_cast<long long>(lines.size()), done) << "a result for each battle done, once";
  EXPECT_EQ(counted, done);
  EXPECT_EQ(inPairs, done) << "each battle in its pair's counts once";
}

/// The account `role`, made and given what workers do.
void makeWorkerAccount(const std::string& folder, const testing::PostgresServer& server,
                       const std::string& role) {
  ASSERT_TRUE(server.sql("CREATE ROLE " + role + " LOGIN"));
  ASSERT_EQ(runSparring(folder, on("worker-grant", server.url(), {role})), 0)
      << testing::readFile(folder + "/stderr");
}

TEST(LadderWorkers, ThroughAKillAStopAndARestartEachBattleCountsOnceAsOnSqlite) {
  testing::ScriptFolder folder;
  testing::PostgresServer server;
  ASSERT_TRUE(server.running()) << server.error();
  const std::string url = server.url();
  makeLadder(folder.path(), url, ladderRobots(), folder.path() + "/cache");
  makeWorkerAccount(folder.path(), server, "runner");
  std::vector<StartedWorker> workers;
  for (const std::string name : {"w1", "w2", "w3"}) {
    std::string token = addWorker(folder.path(), url, name);
    ASSERT_EQ(token.size(), 64u) << testing::readFile(folder.path() + "/stderr");
    // Through the account of workers alone.
    workers.push_back(startWorker(folder.path(), server.url("runner"), name, token));
  }
  constexpr int kBattles = 40;
  Started planner;
  startPlanner(&planner, folder.path(), url, kBattles);
  auto done = [&] { return numberFrom(server, "SELECT COUNT(*) FROM results WHERE counted = 1"); };
  // Whether `name` holds a battle or a check under a lease that runs: one
  // it has not handed in yet.
  auto holds = [&](const std::string& name) {
    std::string held = " WHERE state = 'playing' AND taken_by LIKE '" + name +
                       "@%' AND lease_until < 4611686018427387904";
    return numberFrom(server, "SELECT (SELECT COUNT(*) FROM battles" + held +
                                  ") + (SELECT COUNT(*) FROM checks" + held + ")") > 0;
  };
  // w1 is killed outright, while it holds a battle where it is seen to (a
  // worker that plays fast may hold none at the moments it is looked at).
  ASSERT_TRUE(within(120, [&] { return done() >= 6; }))
      << testing::readFile(planner.folder + "/stderr");
  within(30, [&] { return holds("w1"); });
  ::kill(playerOf(workers[0]), SIGKILL);
  ::kill(workers[0].pid, SIGKILL);
  waitpid(workers[0].pid, nullptr, 0);
  workers[0].pid = -1;
  // w2 is stopped, holding one, until its lease has run out twice over:
  // stopped first and then looked at, as it hands in nothing while stopped.
  pid_t stopped = playerOf(workers[1]);
  ASSERT_GT(stopped, 0);
  // A stop signal is sent at once, and taken some time after: it is looked
  // at once /proc says the process is stopped.
  auto isStopped = [&] {
    std::string stat = testing::readFile("/proc/" + std::to_string(stopped) + "/stat");
    size_t end = stat.rfind(')');
    return end != std::string::npos && stat.compare(end, 3, ") T") == 0;
  };
  ASSERT_TRUE(within(120, [&] { return done() >= 14; }));
  bool stoppedHolding = within(30, [&] {
    ::kill(stopped, SIGSTOP);
    if (within(10, isStopped) && holds("w2")) return true;
    ::kill(stopped, SIGCONT);
    return false;
  });
  if (!stoppedHolding) ::kill(stopped, SIGSTOP);  // stopped all the same
  sleep(7);
  ::kill(stopped, SIGCONT);
  // The server is restarted while battles play.
  ASSERT_TRUE(within(120, [&] { return done() >= 22; }));
  ASSERT_TRUE(server.restart()) << server.error();
  EXPECT_EQ(plannerStatus(&planner, 300), 0) << testing::readFile(planner.folder + "/stderr");
  for (StartedWorker& worker : workers) stopWorker(&worker);
  // What it held when stopped it handed in after its lease ran out: dropped.
  if (stoppedHolding) {
    EXPECT_NE(testing::readFile(workers[1].folder + "/stdout")
                  .find("dropped: its lease ran out before it was handed in"),
              std::string::npos)
        << "w2's log:\n"
        << testing::readFile(workers[1].folder + "/stdout") << "\nits errors:\n"
        << testing::readFile(workers[1].folder + "/stderr");
  }

  LadderStore store;
  std::string error;
  ASSERT_TRUE(openPostgresStore(url, false, &store, &error)) << error;
  expectEachCountedOnce(store, kBattles);
  std::vector<LadderWorker> known;
  ASSERT_TRUE(store.workers(&known, &error)) << error;
  for (const LadderWorker& worker : known) {
    EXPECT_FALSE(worker.quarantined) << worker.name << " was blamed";
  }
  // What is left to count is a check or two that came after the last
  // battle was counted, for the next play.
  EXPECT_EQ(numberFrom(server, "SELECT COUNT(*) FROM hand_ins WHERE check_id = 0"), 0)
      << "a battle's result left uncounted";
  EXPECT_TRUE(testing::goneWithin(folder.path(), 60)) << "a worker's process was left running";

  // The same ladder on SQLite, played by one play, plays the same battles.
  std::string dir = folder.path() + "/lite";
  makeLadder(folder.path(), dir, ladderRobots());
  ASSERT_EQ(runSparring(folder.path(), {"ladder", "play", dir, "--battles",
                                        std::to_string(kBattles), "--ticks", "200", "--jobs", "4"}),
            0)
      << testing::readFile(folder.path() + "/stderr");
  LadderStore lite;
  ASSERT_TRUE(openSqliteStore(ladderStoreFile(dir), false, &lite, &error)) << error;
  EXPECT_EQ(resultsOf(store), resultsOf(lite));
}

/// A worker of its own, in this process, that hands in for each battle it
/// takes a result other than the battle's: its first robot won.
int lieFor(const std::string& url, const std::string& name, const std::string& token, int most) {
  WorkerLink link;
  std::string error;
  if (!openWorkerLink(url, name, token, &link, &error) || !link.signIn(&error)) return -1;
  int lies = 0;
  for (int tries = 0; tries < 600 && lies < most; ++tries) {
    LadderBattle battle;
    bool found = false;
    if (!link.take(60, &battle, &found, &error)) return -1;
    if (!found) {
      usleep(50000);
      continue;
    }
    BattleResult result;
    result.seed = battle.seed;
    for (int number : {1, 2}) {
      RobotOutcome robot;
      robot.number = number;
      robot.program = "robot";
      robot.points = number == 1 ? 1 : 0;
      robot.name = "LIAR";
      result.robots.push_back(robot);
    }
    result.games.push_back(GameOutcome{40, 1, {1, 0}, "one robot survived"});
    std::vector<int> entrants(battle.entrants.begin(), battle.entrants.end());
    BattleReport report;
    report.battle = battle.id;
    report.check = battle.check;
    report.line = makeResultLine("battle-" + std::to_string(battle.id), entrants, result).text;
    report.transcript = std::string(64, '0');
    std::string said;
    if (!link.handIn(report, &said, &error)) return -1;
    ++lies;
  }
  return lies;
}

TEST(LadderWorkers, AWorkerThatLiesIsQuarantinedWithNothingOfItsCounted) {
  testing::ScriptFolder folder;
  testing::PostgresServer server;
  ASSERT_TRUE(server.running()) << server.error();
  const std::string url = server.url();
  makeLadder(folder.path(), url, ladderRobots(), folder.path() + "/cache");
  std::map<std::string, std::string> tokens;
  for (const std::string name : {"honest1", "honest2", "liar"}) {
    tokens[name] = addWorker(folder.path(), url, name);
    ASSERT_EQ(tokens[name].size(), 64u);
  }
  Started planner;
  startPlanner(&planner, folder.path(), url, 16);
  // The liar takes the first battles, before any honest worker is there.
  EXPECT_EQ(lieFor(url, "liar", tokens["liar"], 3), 3);
  std::vector<StartedWorker> honest;
  honest.push_back(startWorker(folder.path(), url, "honest1", tokens["honest1"], 30));
  honest.push_back(startWorker(folder.path(), url, "honest2", tokens["honest2"], 30));
  EXPECT_EQ(plannerStatus(&planner, 300), 0) << testing::readFile(planner.folder + "/stderr");
  // Quarantined, the liar gets no more work.
  EXPECT_EQ(lieFor(url, "liar", tokens["liar"], 1), -1);
  for (StartedWorker& worker : honest) stopWorker(&worker);

  LadderStore store;
  std::string error;
  ASSERT_TRUE(openPostgresStore(url, false, &store, &error)) << error;
  std::vector<LadderWorker> known;
  ASSERT_TRUE(store.workers(&known, &error)) << error;
  std::map<std::string, LadderWorker> byName;
  for (const LadderWorker& worker : known) byName[worker.name] = worker;
  EXPECT_TRUE(byName["liar"].quarantined);
  EXPECT_GT(byName["liar"].proof, 0) << "the battle that proves it";
  EXPECT_FALSE(byName["honest1"].quarantined);
  EXPECT_FALSE(byName["honest2"].quarantined);
  EXPECT_EQ(numberFrom(server, "SELECT COUNT(*) FROM results WHERE played_by = 'liar'"), 0)
      << "a result of the liar's is counted";
  EXPECT_GE(numberFrom(server, "SELECT COUNT(*) FROM set_aside WHERE played_by = 'liar'"), 1);
  expectEachCountedOnce(store, 16);
  std::vector<std::string> lines;
  ASSERT_TRUE(store.results(&lines, &error)) << error;
  for (const std::string& line : lines) EXPECT_EQ(line.find("LIAR"), std::string::npos) << line;
  // A person clears it: it plays again, checked as a new worker is.
  ASSERT_EQ(runSparring(folder.path(), on("worker-clear", url, {"liar"})), 0);
  WorkerLink link;
  ASSERT_TRUE(openWorkerLink(url, "liar", tokens["liar"], &link, &error)) << error;
  EXPECT_TRUE(link.signIn(&error)) << error;
}

TEST(LadderWorkers, ARobotThatReadsTheClockIsNotReproducibleAndNoWorkerIsBlamed) {
  testing::ScriptFolder folder;
  testing::PostgresServer server;
  ASSERT_TRUE(server.running()) << server.error();
  const std::string url = server.url();
  std::string clock = folder.path() + "/clock";
  makeFolders(clock);
  // It turns by the clock's nanoseconds: no two playings of it are alike.
  writeWhole(clock + "/clock.py",
             "#!/usr/bin/env python3\n"
             "import sys, time\n"
             "print('RobotOption 3 0', flush=True)\n"
             "print('RobotOption 1 2', flush=True)\n"
             "for line in sys.stdin:\n"
             "    words = line.split()\n"
             "    if not words:\n"
             "        continue\n"
             "    if words[0] == 'ExitRobot':\n"
             "        sys.exit(0)\n"
             "    if words[0] == 'Initialize' and words[1:] == ['1']:\n"
             "        print('Name CLOCK', flush=True)\n"
             "        print('Colour 999999 000000', flush=True)\n"
             "    elif words[0] == 'GameStarts':\n"
             "        print('Accelerate 0.5', flush=True)\n"
             "    elif words[0] == 'Radar':\n"
             "        print('RotateAmount 1 %d 2' % (time.time_ns() % 90), flush=True)\n");
  chmod((clock + "/clock.py").c_str(), 0755);
  makeLadder(
      folder.path(), url,
      {"@still", "@patrol", "--robot", "cmd=" + clock + "/clock.py", "dir=" + clock, "label=clock"},
      folder.path() + "/cache");
  std::vector<StartedWorker> workers;
  for (const std::string name : {"w1", "w2", "w3"}) {
    workers.push_back(
        startWorker(folder.path(), url, name, addWorker(folder.path(), url, name), 30));
  }
  Started planner;
  startPlanner(&planner, folder.path(), url, 6, 100);
  EXPECT_EQ(plannerStatus(&planner, 300), 0) << testing::readFile(planner.folder + "/stderr");
  for (StartedWorker& worker : workers) stopWorker(&worker);

  LadderStore store;
  std::string error;
  ASSERT_TRUE(openPostgresStore(url, false, &store, &error)) << error;
  std::vector<LadderWorker> known;
  ASSERT_TRUE(store.workers(&known, &error)) << error;
  for (const LadderWorker& worker : known) {
    EXPECT_FALSE(worker.quarantined) << worker.name << " was blamed for the robot's clock";
  }
  std::vector<LadderEntry> entries;
  ASSERT_TRUE(store.entries(&entries, &error)) << error;
  std::map<std::string, long long> unlike;
  for (const LadderEntry& entry : entries) {
    std::vector<std::pair<std::string, long long>> problems;
    ASSERT_TRUE(store.entryProblems(entry.id, &problems, &error)) << error;
    for (const auto& [kind, times] : problems) {
      if (kind == kNotReproducible) unlike[entry.label] = times;
    }
  }
  EXPECT_GE(unlike["clock"], 1) << "the clock's battles are shown as not reproducible";
  // Its partners were in those battles; the clock was in all of them.
  EXPECT_GE(unlike["clock"], unlike["@still"] + unlike["@patrol"]);
  expectEachCountedOnce(store, 6);
}

/// A worker whose disk is full (its cache on a small tmpfs of its own, in a
/// user and mount namespace of the test's) plays what it can, says why it
/// cannot play the rest, and loses nothing: others play those battles.
TEST(LadderWorkers, AWorkerWhoseDiskIsFullLosesNothing) {
  testing::ScriptFolder folder;
  testing::PostgresServer server;
  ASSERT_TRUE(server.running()) << server.error();
  const std::string url = server.url();
  makeLadder(folder.path(), url, ladderRobots(), folder.path() + "/cache");
  Started planner;
  startPlanner(&planner, folder.path(), url, 16);
  // The full one first, alone, with 64 KiB for its cache: the partners'
  // files, not vormak's, which is in one of the first battles at least.
  StartedWorker full;
  full.folder = folder.path() + "/full";
  std::string disk = full.folder + "/disk";
  makeFolders(disk);
  writeWhole(full.folder + "/token", addWorker(folder.path(), url, "full") + "\n");
  std::string script = folder.script(
      "full.sh", "mount -t tmpfs -o size=64k none '" + disk + "' || exit 77\nexec '" +
                     std::string(testing::kSparring) + "' ladder worker --db '" + url +
                     "' --name full --token-file '" + full.folder + "/token' --cache '" + disk +
                     "' --jobs 2 --lease 3 --no-box\n");
  full.pid = testing::startCommand(
      full.folder, {"/usr/bin/unshare", "--user", "--map-root-user", "--mount", "sh", script});
  int status = 0;
  bool said = within(120, [&] {
    return testing::readFile(full.folder + "/stdout").find("cannot be played here") !=
               std::string::npos ||
           waitpid(full.pid, &status, WNOHANG) == full.pid;
  });
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) {
    full.pid = -1;
    GTEST_SKIP() << "no tmpfs of our own here";
  }
  EXPECT_TRUE(said) << testing::readFile(full.folder + "/stdout")
                    << testing::readFile(full.folder + "/stderr");
  // The others play what it could not, once its leases run out.
  std::vector<StartedWorker> workers;
  for (const std::string name : {"w1", "w2"}) {
    workers.push_back(startWorker(folder.path(), url, name, addWorker(folder.path(), url, name), 30));
  }
  EXPECT_EQ(plannerStatus(&planner, 300), 0) << testing::readFile(planner.folder + "/stderr");
  stopWorker(&full);
  for (StartedWorker& worker : workers) stopWorker(&worker);
  LadderStore store;
  std::string error;
  ASSERT_TRUE(openPostgresStore(url, false, &store, &error)) << error;
  expectEachCountedOnce(store, 16);
}

/// A ladder in a database is planned by one play at a time, wherever each
/// runs: a second is refused, saying so, until the first ends.
TEST(LadderWorkers, OnePlayAtATime) {
  testing::ScriptFolder folder;
  testing::PostgresServer server;
  ASSERT_TRUE(server.running()) << server.error();
  const std::string url = server.url();
  makeLadder(folder.path(), url, {"@still", "@patrol", "@hunter"}, folder.path() + "/cache");
  Started first;
  startPlanner(&first, folder.path(), url, 5);
  ASSERT_TRUE(within(60, [&] {
    return testing::readFile(first.folder + "/stdout").find("planning") != std::string::npos;
  }));
  EXPECT_EQ(runSparring(folder.path(), {"ladder", "play", "--db", url, "--cache",
                                        folder.path() + "/other", "--battles", "5"}),
            1);
  EXPECT_NE(testing::readFile(folder.path() + "/stderr")
                .find("another sparring plays this ladder now: a ladder is played by one play at "
                      "a time"),
            std::string::npos)
      << testing::readFile(folder.path() + "/stderr");
  ::kill(first.pid, SIGTERM);
  EXPECT_EQ(plannerStatus(&first, 60), 128 + SIGTERM);
  Started second;
  startPlanner(&second, folder.path(), url, 5);
  EXPECT_TRUE(within(60, [&] {
    return testing::readFile(second.folder + "/stdout").find("planning") != std::string::npos;
  })) << testing::readFile(second.folder + "/stderr");
}

TEST(LadderWorkers, TheirAccountReachesOnlyWhatWorkersNeed) {
  testing::ScriptFolder folder;
  testing::PostgresServer server;
  ASSERT_TRUE(server.running()) << server.error();
  const std::string url = server.url();
  makeLadder(folder.path(), url, {"@still", "@patrol", "@hunter"}, folder.path() + "/cache");
  makeWorkerAccount(folder.path(), server, "runner");
  std::string token = addWorker(folder.path(), url, "w1");
  ASSERT_EQ(token.size(), 64u);
  EXPECT_NE(runSparring(folder.path(), on("worker-grant", url, {"runner; DROP TABLE x"})), 0)
      << "an account's name is never SQL";

  PGconn* runner = PQconnectdb(server.url("runner").c_str());
  ASSERT_EQ(PQstatus(runner), CONNECTION_OK) << PQerrorMessage(runner);
  struct Case {
    std::string sql;
    bool allowed;
  };
  const Case cases[] = {
      {"SELECT COUNT(*) FROM battles", true},
      {"SELECT COUNT(*) FROM entries", true},
      {"SELECT COUNT(*) FROM robot_packs", true},
      {"SELECT ladder_worker_ok('w1', '" + token + "')", true},
      {"UPDATE battles SET state = 'done'", false},
      {"INSERT INTO hand_ins (battle, check_id, player, line, transcript) "
       "VALUES (1, 0, 'w1', '{}', '')",
       false},
      {"SELECT token_hash FROM workers", false},
      {"SELECT * FROM results", false},  // others' results: a check copied is no check
      {"SELECT * FROM checks", false},
      {"SELECT * FROM ladder_keys", false},  // which results are checked
      {"SELECT * FROM ladder_take_for('w1', 'w1@x', 0, 99999999999)", false},  // without a token
      {"SELECT * FROM ladder_take('w1', 'not its token', 'w1@x', 60)", false},
      {"SELECT * FROM ladder_take('w1', '" + token + "', 'w2@x', 60)", false},  // another's
      {"SELECT * FROM ladder_take('w1', '" + token + "', 'w1@x', 60)", true},
  };
  for (const Case& each : cases) {
    PGresult* result = PQexec(runner, each.sql.c_str());
    ExecStatusType status = PQresultStatus(result);
    bool ran = status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK;
    EXPECT_EQ(ran, each.allowed) << each.sql << ": " << PQerrorMessage(runner);
    PQclear(result);
  }
  PQfinish(runner);
  // The token is kept only as its hash.
  std::string kept;
  ASSERT_TRUE(server.sql("SELECT token_hash FROM workers WHERE name = 'w1'", &kept));
  EXPECT_EQ(kept.find(token), std::string::npos);
  EXPECT_NE(kept.find(sha256Of(token)), std::string::npos);
}

}  // namespace
}  // namespace sparring
