// A worker playing for a ladder in a database.
#include "sparring/ladder/worker_play.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <deque>
#include <map>
#include <set>

#include "sparring/common/exit_codes.h"
#include "sparring/ladder/battle_order.h"
#include "sparring/ladder/battle_worker.h"
#include "sparring/ladder/robot_files.h"
#include "sparring/ladder/robot_pack.h"
#include "sparring/league/worker.h"
#include "sparring/process/containment.h"

namespace sparring {

namespace {

long long now() { return static_cast<long long>(time(nullptr)); }

long long nowMs() {
  timespec at;
  clock_gettime(CLOCK_MONOTONIC, &at);
  return at.tv_sec * 1000LL + at.tv_nsec / 1000000;
}

/// What one worker's play does, from its start to its end.
struct WorkerRun {
  const WorkerLink& link;
  const std::string& cache;
  const WorkerPlay& how;
  const volatile sig_atomic_t* stop;
  const std::function<void(const std::string&)>& tell;
  std::string* error;
  WorkerPool pool{};  ///< its jobs, and what was taken, not yet handed to a job
  std::map<long long, LadderBattle> held{};  ///< taken and not handed in, by battle
  std::map<long long, std::string> orders{};
  std::vector<LadderEntry> entries{};
  std::set<std::string> unpacked{};  ///< robots' hashes whose files are in the cache
  long long renewedAt = 0, idleUntil = 0;
  long long idleUntilMs = 0;  ///< when to ask again, none being free, in ms
  bool quarantined = false;

  int inHand() const { return static_cast<int>(held.size()); }

  /// The entry of `id`, reading the entries again where it is new.
  const LadderEntry* entryOf(long long id) {
    for (int tries = 0; tries < 2; ++tries) {
      for (const LadderEntry& entry : entries) {
        if (entry.id == id) return &entry;
      }
      std::string why;
      if (tries == 0 && !link.store.entries(&entries, &why)) return nullptr;
    }
    return nullptr;
  }

  /// The files of each of `battle`'s entrants in the cache, fetched and
  /// checked where they are not yet.
  bool robotsOf(const LadderBattle& battle, std::string* why) {
    for (long long id : battle.entrants) {
      const LadderEntry* entry = entryOf(id);
      if (entry == nullptr) {
        *why = "its entrant " + std::to_string(id) + " is no entry of the ladder's";
        return false;
      }
      if (unpacked.count(entry->hash) > 0) continue;
      if (!fetchRobot(link.store, *entry, cache, why)) return false;
      unpacked.insert(entry->hash);
    }
    return true;
  }

  /// Takes battles while there is room: two for each job.
  void takeMore() {
    while (!*stop && now() >= idleUntil && nowMs() >= idleUntilMs &&
           inHand() < 2 * static_cast<int>(pool.workers.size())) {
      LadderBattle battle;
      bool found = false;
      std::string why;
      if (!link.take(how.leaseSeconds, &battle, &found, &why)) {
        tell("cannot take a battle: " + why + "; trying again in 5 s");
        idleUntil = now() + 5;
        return;
      }
      if (!found) {
        // None free: asked again once one is planned, or in a second.
        idleUntilMs = nowMs() + 1000;
        return;
      }
      std::string order;
      if (robotsOf(battle, &why)) order = battleOrder(battle, entries, &why);
      if (order.empty()) {
        // Its lease runs out, and another worker may do better.
        tell("battle " + std::to_string(battle.id) + ": cannot be played here: " + why);
        idleUntil = now() + 5;
        return;
      }
      if (renewedAt == 0) renewedAt = now();
      held[battle.id] = battle;
      orders[battle.id] = order;
      pool.queue.push_back(static_cast<uint32_t>(battle.id));
    }
  }

  /// Hands in what a job told of its battle.
  void handIn(const WorkerReport& report) {
    auto found = held.find(report.battle);
    if (found == held.end()) return;
    LadderBattle battle = found->second;
    held.erase(found);
    orders.erase(battle.id);
    std::string what = battle.check != 0 ? "check " + std::to_string(battle.check) + " of battle " +
                                               std::to_string(battle.id)
                                         : "battle " + std::to_string(battle.id);
    if (report.line.empty()) {
      tell(what + ": could not be played by this host; its lease runs out and another plays it");
      return;
    }
    BattleReport handed;
    handed.battle = battle.id;
    handed.check = battle.check;
    handed.line = report.line;
    handed.transcript = report.transcript;
    std::string said, why;
    if (!link.handIn(handed, &said, &why)) {
      tell(what + ": cannot be handed in: " + why + "; its lease runs out and another plays it");
      return;
    }
    if (said == "taken in" || said == "already") {
      tell(what + ": handed in");
    } else if (said == "lost lease") {
      tell(what + ": dropped: its lease ran out before it was handed in, and it is another's");
    } else {
      tell(what + ": dropped: " + said);
      quarantined = said == "quarantined";
    }
  }

  int run() {
    // Told at once of each battle planned, rather than asking again and
    // again: a take is asked for when one is.
    if (!link.signIn(error) || !link.store.listenFor("planned", error)) return kExitFailed;
    char cwd[4096];
    std::string here = getcwd(cwd, sizeof cwd) != nullptr ? cwd : "/";
    pool.workers.resize(static_cast<size_t>(std::max(1, how.jobs)));
    signal(SIGPIPE, SIG_IGN);
    sigset_t stopSignals, before;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigprocmask(SIG_BLOCK, &stopSignals, &before);
    // The database may keep it waiting (a server restarting): a stop is let
    // in meanwhile.
    auto withStops = [&](const std::function<void()>& call) {
      sigprocmask(SIG_SETMASK, &before, nullptr);
      call();
      sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
    };
    bool ending = false, failed = false;
    for (;;) {
      if (!ending && (*stop || quarantined || failed)) {
        ending = true;  // what is under way is another's once its lease runs out
        endOrders(&pool, true);
      }
      if (!ending) withStops([&] { takeMore(); });
      if (!ending && !handOut(
                         &pool,
                         [&](size_t, Worker* worker) {
                           return startBattleWorker(cache, how.play, true, here, stop, before,
                                                    worker, error);
                         },
                         [&](uint32_t id, std::string* order) {
                           *order = orders[id];
                           return true;
                         })) {
        failed = true;
      }
      // The leases are renewed a third of the way through.
      if (!ending && !held.empty() && now() - renewedAt >= std::max(1LL, how.leaseSeconds / 3)) {
        withStops([&] {
          std::string why;
          if (!link.renew(how.leaseSeconds, &why)) tell("cannot renew the leases: " + why);
        });
        renewedAt = now();
      }
      if (held.empty()) renewedAt = 0;
      // Woken by a job's report, a battle planned, or soon enough to renew.
      // What was said while it asked the database is in hand already.
      timespec wait{0, 100 * 1000 * 1000};
      if (link.store.takeChanges()) {
        idleUntilMs = 0;
        wait.tv_nsec = 0;
      }
      bool waited = collectReports(
          &pool, &wait, before,
          [&](const WorkerReport& report) {
            if (!ending && !stoppedBySignal(report.status)) withStops([&] { handIn(report); });
          },
          [&](const std::deque<uint32_t>& given, int) {
            // A job gone: the battles it held are played by another job.
            if (ending) return;
            for (auto id = given.rbegin(); id != given.rend(); ++id) pool.queue.push_front(*id);
          },
          link.store.changeFd());
      if (!waited && ending) break;
      if (!waited) nanosleep(&wait, nullptr);
      if (link.store.takeChanges()) idleUntilMs = 0;  // one was planned: asked now
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    if (quarantined) {
      *error = "this worker is quarantined: a check of its results found another result";
      return kExitFailed;
    }
    if (failed) return kExitFailed;
    return *stop ? exitForSignal(*stop) : kExitDone;
  }
};

}  // namespace

int playAsWorker(const WorkerLink& link, const std::string& cache, const WorkerPlay& how,
                 const volatile sig_atomic_t* stop,
                 const std::function<void(const std::string&)>& tell, std::string* error) {
  WorkerRun run{link, cache, how, stop, tell, error};
  return run.run();
}

}  // namespace sparring
