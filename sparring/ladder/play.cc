// A ladder played by its workers, battle after battle.
#include "sparring/ladder/play.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <string.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <deque>
#include <map>
#include <set>
#include <memory>

#include "sparring/box/seats.h"
#include "sparring/common/exit_codes.h"
#include "sparring/common/files.h"
#include "sparring/common/text_safety.h"
#include "sparring/host/cpus.h"
#include "sparring/ladder/battle_order.h"
#include "sparring/ladder/battle_worker.h"
#include "sparring/ladder/checks.h"
#include "sparring/ladder/ladder_ratings.h"
#include "sparring/ladder/standings.h"
#include "sparring/ladder/tally.h"
#include "sparring/ladder/window.h"
#include "sparring/league/worker.h"
#include "sparring/process/containment.h"
#include "sparring/records/battle_result.h"
#include "sparring/records/file_names.h"
#include "sparring/records/secret_file.h"

namespace sparring {

namespace {

/// The player that holds the battles this machine plays.
constexpr const char* kPlayer = "local";
/// How long a battle is held for: longer than any battle plays.
constexpr long long kLeaseSeconds = 24 * 3600;
/// Battles a worker holds at a time: the one it plays and the next, so
/// that it never waits on the store.
constexpr size_t kHeldAhead = 2;

long long now() { return static_cast<long long>(time(nullptr)); }

/// The ladder as play found it: the schedule's state and window, and the
/// battles a stopped or killed play left to be played again.
struct Standing {
  ScheduleState state;
  ScheduleWindow window;
  std::vector<LadderBattle> left;
};

/// Reads where the ladder stands: its counts, less those of the battles its
/// schedule may not see yet, and the battles it held, taken again; or
/// where workers elsewhere play them, those not counted yet.
bool restore(const LadderStore& store, int atOnce, bool remote, Standing* standing,
             std::string* error) {
  std::vector<PairCount> pairs;
  long long held = 0, done = 0;
  if (!store.pairCounts(&pairs, error) || !store.battleCounts(&held, &done, error)) return false;
  standing->state.pairs = pairCountsOf(pairs);
  ScheduleWindow& window = standing->window;
  window.atOnce = atOnce;
  window.next = held + 1;
  window.seen = std::max(0LL, held + 1 - atOnce);
  // The schedule of battle held + 1 sees at most those up to held + 1 - w,
  // w at least 1 and at most atOnce: those after held + 1 - atOnce are set
  // aside, to be seen again as an unbroken play would (rateAsOfRound).
  for (long long id = std::max(1LL, held + 2 - atOnce); id <= held; ++id) {
    EntryBattle battle;
    bool found = false;
    if (!store.battle(id, &battle, &found, error)) return false;
    if (!found) continue;
    window.entrants[id] = battle.battle.entrants;
    ResultLine line;
    if (battle.battle.state == LadderBattle::State::Done && readResultLine(battle.line, &line)) {
      BattleTally tally = tallyOf(line);
      takeTally(tally, &standing->state.pairs);
      window.waiting[id] = tally;
    }
  }
  if (remote) {
    // Workers hold them, or will: they are waited for.
    std::vector<LadderBattle> undone;
    if (!store.undoneBattles(&undone, error)) return false;
    for (const LadderBattle& battle : undone) {
      window.entrants[battle.id] = battle.entrants;
      window.undone.insert(battle.id);
    }
    return true;
  }
  for (;;) {
    LadderBattle taken;
    bool found = false;
    if (!store.takeBattle(kPlayer, now(), now() + kLeaseSeconds, &taken, &found, error)) {
      return false;
    }
    if (!found) return true;
    window.entrants[taken.id] = taken.entrants;
    window.undone.insert(taken.id);
    standing->left.push_back(taken);
  }
}

/// The schedule's ratings as an unbroken play would hold them: of the
/// battles up to the start of the round it is in (window.h), those after
/// it taken off again.
bool rateAsOfRound(const LadderStore& store, Standing* standing, std::string* error) {
  ScheduleState& state = standing->state;
  ScheduleWindow& window = standing->window;
  int w = battlesAtOnce(window, state.entries.size());
  long long seen = std::max(0LL, window.next - w);
  // What an unbroken play's schedule had seen of the battles restore set
  // aside, it sees again.
  window.seen = seen;
  for (auto each = window.waiting.begin(); each != window.waiting.end() && each->first <= seen;) {
    addTally(each->second, &state.pairs);
    each = window.waiting.erase(each);
  }
  long long length = std::max<long long>(10, static_cast<long long>(state.entries.size()));
  long long round = seen / length;
  ScheduleState then = state;
  for (long long id = round * length + 1; id <= seen; ++id) {
    EntryBattle battle;
    bool found = false;
    ResultLine line;
    if (!store.battle(id, &battle, &found, error)) return false;
    if (found && readResultLine(battle.line, &line)) takeTally(tallyOf(line), &then.pairs);
  }
  rateForSchedule(&then);
  state.rated = then.rated;
  state.elo = then.elo;
  state.covariance = then.covariance;
  window.ratedRound = round;
  return true;
}

/// Keeps every entry's rating after the battles done so far.
bool keepRatingsNow(const LadderStore& store, std::string* error) {
  std::vector<LadderEntry> entries;
  std::vector<PairCount> pairs;
  long long held = 0, done = 0;
  if (!store.entries(&entries, error) || !store.pairCounts(&pairs, error) ||
      !store.battleCounts(&held, &done, error)) {
    return false;
  }
  std::vector<long long> ids;
  for (const LadderEntry& entry : entries) ids.push_back(entry.id);
  std::vector<RatingPoint> points;
  for (const LadderRating& rating :
       rateLadder(ids, pairCountsOf(pairs), partnerAnchors(entries))) {
    if (rating.games == 0) continue;
    points.push_back({done, rating.entry, rating.rated, rating.unbounded, rating.bounded,
                      rating.elo, rating.low, rating.high});
  }
  return store.keepRatings(points, error);
}

/// What one play does, from its start to its end.
struct Play {
  const LadderStore& store;
  const std::string& dir;
  const LadderPlay& play;
  const volatile sig_atomic_t* stop;
  const std::function<void(const std::string&)>& tell;
  std::string* error;
  uint64_t seed = 0;
  Standing standing{};
  WorkerPool pool{};  ///< its queue: taken, not yet handed to a worker
  std::map<long long, LadderBattle> taken{};  ///< taken, and not done
  std::vector<LadderEntry> entries{};         ///< as the store had them last
  int planned = 0, done = 0;
  int lastRated = 0;  ///< the battles of this play the ratings were last kept after
  bool failed = false, nothingToPlay = false;

  Play(const LadderStore& store, const std::string& dir, const LadderPlay& play,
       const volatile sig_atomic_t* stop, const std::function<void(const std::string&)>& tell,
       std::string* error)
      : store(store), dir(dir), play(play), stop(stop), tell(tell), error(error) {}

  int inHand() const {
    if (play.remote) return static_cast<int>(standing.window.undone.size());
    return battlesInHand(pool);
  }

  /// Plans and takes the next battles, as many as the window lets.
  bool planMore() {
    if (!store.entries(&entries, error)) return false;
    standing.state.entries.clear();
    for (const LadderEntry& entry : entries) {
      if (!entry.retired) standing.state.entries.push_back(entry.id);
    }
    standing.state.anchors = partnerAnchors(entries);
    int w = battlesAtOnce(standing.window, standing.state.entries.size());
    // The window alone bounds what workers elsewhere are given.
    int room = play.remote ? 1 << 20 : static_cast<int>(pool.workers.size() * kHeldAhead);
    while (inHand() < room && (play.battles == 0 || planned < play.battles)) {
      ScheduleWindow& window = standing.window;
      if (!readyToPlan(window, w)) break;
      prepareSchedule(&window, w, &standing.state);
      Pairing pairing;
      if (!nextPairing(standing.state, seed, window.next, &pairing)) {
        nothingToPlay = inHand() == 0;
        break;
      }
      LadderBattle battle;
      LadderBattle plan;
      plan.seed = static_cast<uint64_t>(window.next);
      plan.entrants = {pairing.first, pairing.second};
      plan.ticks = play.ticks;
      plan.games = play.games;
      if (!play.remote) {
        plan.takenBy = kPlayer;  // taken as it is planned
        plan.leaseUntil = now() + kLeaseSeconds;
      }
      if (!store.planBattle(plan, &battle, error)) return false;
      battlePlanned(&window, battle.id, battle.entrants);
      taken[battle.id] = battle;
      if (!play.remote) pool.queue.push_back(static_cast<uint32_t>(battle.id));
      ++planned;
    }
    return true;
  }

  /// Counts what a worker told of its battle.
  bool counted(const WorkerReport& report) {
    ResultLine line;
    if (report.line.empty() || !readResultLine(report.line, &line)) {
      *error = "battle " + std::to_string(report.battle) +
               " could not be played by this host; it is played again at the next play";
      return false;
    }
    BattleTally tally = tallyOf(line);
    Reported reported;
    if (!store.reportBattle(reportOf(report.battle, kPlayer, report.line, tally), &reported,
                            error)) {
      return false;
    }
    return seen(report.battle, line);
  }

  /// What the schedule and the log make of battle `id`, counted with `line`.
  bool seen(long long id, const ResultLine& line) {
    battleDone(&standing.window, id, tallyOf(line));
    taken.erase(id);
    ++done;
    std::string told = "battle " + std::to_string(id) + ":";
    for (size_t k = 0; k < line.result.robots.size(); ++k) {
      const RobotOutcome& robot = line.result.robots[k];
      told += (k == 0 ? " " : ", ") + plainText(robot.label) + " " + std::to_string(robot.points);
    }
    tell(told);
    // The ratings are kept after each round of battles: as often as there
    // are entries, and at least every ten.
    long long every = std::max<long long>(10, static_cast<long long>(standing.state.entries.size()));
    if (done - lastRated >= every) {
      if (!keepRatingsNow(store, error)) return false;
      lastRated = done;
    }
    return true;
  }

  /// Counts what workers elsewhere handed in, and sees each battle of the
  /// window's that is counted now; whether any was.
  bool countHandedIn(bool* any) {
    std::vector<std::pair<BattleReport, Reported>> counted;
    if (!store.countHandIns(&counted, error)) return false;
    for (const auto& [report, reported] : counted) {
      if (reported == Reported::Counted) continue;
      tell("battle " + std::to_string(report.battle) + " from " + plainText(report.player) +
           ": dropped: " +
           (reported == Reported::Already       ? "it was counted already"
            : reported == Reported::Quarantined ? "its worker is quarantined"
                                                : "its worker's lease on it ran out"));
    }
    *any = !counted.empty();
    // Only a battle whose result, or a check of it, came in can be counted now.
    std::set<long long> undone;
    for (const auto& [report, reported] : counted) {
      if (standing.window.undone.count(report.battle) > 0) undone.insert(report.battle);
    }
    for (long long id : undone) {
      EntryBattle battle;
      bool found = false;
      ResultLine line;
      if (!store.battle(id, &battle, &found, error)) return false;
      if (!found || battle.battle.state != LadderBattle::State::Done ||
          !readResultLine(battle.line, &line)) {
        continue;
      }
      if (!seen(id, line)) return false;
      *any = true;
    }
    return true;
  }

  /// Plans for workers elsewhere, and counts what they hand in, until
  /// stopped or the battles asked for are done.
  int runRemote() {
    // Told at once of each result handed in, rather than asking again and
    // again.
    if (!store.listenFor("handed_in", error)) return kExitFailed;
    for (;;) {
      if (*stop || failed || (play.battles > 0 && done >= play.battles)) break;
      if (!planMore()) return kExitFailed;
      if (nothingToPlay && standing.window.undone.empty()) break;
      bool any = false;
      if (!countHandedIn(&any)) return kExitFailed;
      if (any || store.takeChanges()) continue;  // said while it asked: in hand
      // Until one is handed in, or a stop; and every second besides.
      pollfd told{store.changeFd(), POLLIN, 0};
      if (told.fd >= 0) {
        poll(&told, 1, 1000);
      } else {
        timespec pause{0, 20 * 1000 * 1000};
        nanosleep(&pause, nullptr);
      }
      store.takeChanges();
    }
    std::string ignored;
    if (done > lastRated && !keepRatingsNow(store, &ignored)) {
      fprintf(stderr, "sparring: %s\n", ignored.c_str());
    }
    if (nothingToPlay && done == 0) {
      tell("the ladder has fewer than two entries in play: nothing to play");
    }
    return *stop ? exitForSignal(*stop) : kExitDone;
  }

  bool startOne(size_t slot, const sigset_t& signals, const std::string& here) {
    return startBattleWorker(dir, play, false, here, stop, signals, &pool.workers[slot], error);
  }

  int run() {
    // One play at a time: a folder's holds its lock file; a database's, a
    // lock of the database's own.
    if ((play.remote && !store.holdPlay(error)) ||
        (!play.remote && !store.releaseBattles(kPlayer, error)) ||
        !ladderSeed(store, &seed, error)) {
      return kExitFailed;
    }
    int atOnce = kAtOnce;
    if (!ladderAtOnce(store, &atOnce, error) ||
        !restore(store, atOnce, play.remote, &standing, error)) {
      return kExitFailed;
    }
    for (const LadderBattle& battle : standing.left) {
      taken[battle.id] = battle;
      pool.queue.push_back(static_cast<uint32_t>(battle.id));
    }
    planned = static_cast<int>(pool.queue.size());
    if (!store.entries(&entries, error)) return kExitFailed;
    for (const LadderEntry& entry : entries) {
      if (!entry.retired) standing.state.entries.push_back(entry.id);
    }
    standing.state.anchors = partnerAnchors(entries);
    if (!rateAsOfRound(store, &standing, error)) return kExitFailed;
    int w = battlesAtOnce(standing.window, standing.state.entries.size());
    if (play.remote) {
      // No child of its own to wait for: a stop is let in at any time, the
      // database's retries among them, and looked for at each turn.
      tell("planning " + std::to_string(w) + (w == 1 ? " battle" : " battles") +
           " at a time for the ladder's workers (sparring ladder worker)");
      return runRemote();
    }
    if (play.jobs > w) {
      tell("playing " + std::to_string(w) + (w == 1 ? " battle" : " battles") +
           " at a time, not " + std::to_string(play.jobs) + ": with " +
           std::to_string(standing.state.entries.size()) +
           " entries in play, no more leave each choice three entries or more (the ladder "
           "plays at most " + std::to_string(atOnce) + " at once, as it was made)");
    }
    char cwd[4096];
    std::string here = getcwd(cwd, sizeof cwd) != nullptr ? cwd : "/";
    pool.workers.resize(static_cast<size_t>(std::max(1, play.jobs)));
    signal(SIGPIPE, SIG_IGN);
    // A stop is looked for with the stop signals held; they come only in
    // the wait for the workers, which they end.
    sigset_t stopSignals, before;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigprocmask(SIG_BLOCK, &stopSignals, &before);
    bool ending = false;
    for (;;) {
      if (!ending && (*stop || failed || (play.battles > 0 && done >= play.battles))) {
        ending = true;  // what is under way counts for nothing now
        endOrders(&pool, *stop || failed);
      }
      if (!ending && !planMore()) {
        failed = true;
        continue;
      }
      if (!ending &&
          !handOut(
              &pool, [&](size_t slot, Worker*) { return startOne(slot, before, here); },
              [&](uint32_t id, std::string* order) {
                *order = battleOrder(taken[id], entries, error);
                return !order->empty();
              })) {
        failed = true;
      }
      if (!ending && inHand() == 0 &&
          (nothingToPlay || (play.battles > 0 && planned >= play.battles))) {
        ending = true;
      }
      // A worker's orders end once no more battles will come: a worker kept
      // idle keeps its seats for the next.
      endIdleOrders(&pool, ending || nothingToPlay || (play.battles > 0 && planned >= play.battles));
      bool waited = collectReports(
          &pool, nullptr, before,
          [&](const WorkerReport& report) {
            if (!stoppedBySignal(report.status) && !failed && !counted(report)) failed = true;
          },
          [&](const std::deque<uint32_t>& given, int status) {
            // A worker gone: the battles it held are played again, by another.
            if (ending || given.empty()) return;
            for (auto id = given.rbegin(); id != given.rend(); ++id) pool.queue.push_front(*id);
            if (!stoppedBySignal(status)) {
              fprintf(stderr, "sparring: the worker that played battle %u ended; it is played again\n",
                      given.front());
            }
          });
      if (!waited && ending) break;
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    std::string ignored;
    store.releaseBattles(kPlayer, &ignored);  // what was under way is played again
    if (done > lastRated && !keepRatingsNow(store, &ignored)) {
      fprintf(stderr, "sparring: %s\n", ignored.c_str());
    }
    if (nothingToPlay && done == 0) {
      tell("the ladder has fewer than two entries in play: nothing to play");
    }
    if (failed) return kExitFailed;
    return *stop ? exitForSignal(*stop) : kExitDone;
  }
};

}  // namespace

bool ladderSeed(const LadderStore& store, uint64_t* seed, std::string* error) {
  std::string value;
  if (!store.readSetting("seed", &value, error)) return false;
  if (value.empty()) {
    uint64_t drawn = 0;
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0 || read(fd, &drawn, sizeof drawn) != sizeof drawn) drawn = 1;
    if (fd >= 0) close(fd);
    value = std::to_string(drawn % 1000000000);
    if (!store.writeSetting("seed", value, error)) return false;
  }
  *seed = std::stoull(value);
  return true;
}

bool ladderSecret(const LadderStore& store, SipKey* secret, bool* found, std::string* error) {
  std::string value;
  if (!store.readSetting("battle_secret", &value, error)) return false;
  *found = !value.empty();
  if (*found && !readSecretText(value, secret)) {
    *error = "the ladder's battle_secret is not one";
    return false;
  }
  return true;
}

bool makeLadderSecret(const LadderStore& store, std::string* error) {
  std::string token = makeWorkerToken();
  SipKey key;
  if (token.size() < 32) {
    *error = "the system gives no randomness for the ladder's battle secret";
    return false;
  }
  key.k0 = std::stoull(token.substr(0, 16), nullptr, 16);
  key.k1 = std::stoull(token.substr(16, 16), nullptr, 16);
  return store.writeSetting("battle_secret", secretText(key), error);
}

bool ladderAtOnce(const LadderStore& store, int* atOnce, std::string* error) {
  std::string value;
  if (!store.readSetting("at_once", &value, error)) return false;
  *atOnce = value.empty() ? kAtOnce : std::max(1, atoi(value.c_str()));
  return true;
}

bool holdLadderPlay(const std::string& dir, Fd* lock, std::string* error) {
  std::string path = fileIn(dir, kLadderPlayLock);
  lock->reset(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
  if (!*lock) {
    *error = "cannot open " + path + ": " + strerror(errno);
    return false;
  }
  if (flock(lock->get(), LOCK_EX | LOCK_NB) != 0) {
    std::string holder = readWhole(path);
    *error = "another sparring" + (holder.empty() ? std::string() : " (pid " + holder + ")") +
             " plays " + dir + " now: a ladder is played by one play at a time";
    lock->reset();
    return false;
  }
  std::string pid = std::to_string(getpid());
  if (ftruncate(lock->get(), 0) != 0 || pwrite(lock->get(), pid.data(), pid.size(), 0) < 0) {
    // Who holds it is only for the message of another that asks.
  }
  return true;
}

int playLadder(const LadderStore& store, const std::string& dir, const LadderPlay& play,
               const volatile sig_atomic_t* stop,
               const std::function<void(const std::string&)>& tell, std::string* error) {
  Play each(store, dir, play, stop, tell, error);
  return each.run();
}

}  // namespace sparring
