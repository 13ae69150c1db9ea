// A worker that plays a ladder's battles from their orders.
#include "sparring/ladder/battle_worker.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "sparring/box/seats.h"
#include "sparring/common/exit_codes.h"
#include "sparring/common/json.h"
#include "sparring/host/cpus.h"
#include "sparring/ladder/battle_order.h"
#include "sparring/process/containment.h"
#include "sparring/records/battle_result.h"

namespace sparring {

namespace {

/// What a worker keeps from one battle to the next, in its own process.
struct KeptSeats {
  BoxSeats seats{};
};

/// Plays battle `id` of `order` in a worker: its report, with the battle's
/// results line, or none where it was stopped or the host failed it.
WorkerReport playInWorker(KeptSeats* worker, const std::string& dir, const LadderPlay& play,
                          bool hashTranscript, const std::string& here,
                          const volatile sig_atomic_t* stop, uint32_t id,
                          const std::string& order) {
  WorkerReport report{id, kExitFailed, "", ""};
  std::string error;
  BattleOptions options;
  if (!battleOfOrder(id, order, dir, play, here, &options, &error)) {
    fprintf(stderr, "sparring: battle %u: %s\n", id, error.c_str());
    return report;
  }
  // The store holds its result: its folder is for what is kept of it.
  options.filesOnlyWhenKept = true;
  options.hashTranscript = hashTranscript;
  if (options.config.cpu == kCpuAuto) {
    int cpu = sched_getcpu();
    if (cpu >= 0) options.config.cpu = cpu;
  }
  options.config.seats = &worker->seats;
  PlayedBattle played = playBattle(options, play.keep, stop, false);
  report.status = exitStatusOf(played);
  freeSeats(&worker->seats);
  endStrays({}, [worker](pid_t child) { return isSeated(worker->seats, child); });
  if (played.end != BattleEnd::Stopped && played.result) {
    std::vector<int> entrants;
    Json told;
    if (parseJson(order, &told)) {
      for (const Json& each : told["entrants"].items) {
        entrants.push_back(static_cast<int>(unsignedOf(each)));
      }
    }
    // Its robots named from the ladder's folder, as every machine that
    // plays it names them, wherever its copy of the folder is.
    for (RobotOutcome& robot : played.result->robots) {
      for (std::string* path : {&robot.program, &robot.dir}) {
        if (path->rfind(dir + "/", 0) == 0) path->erase(0, dir.size() + 1);
      }
    }
    report.line = makeResultLine(battleKey(id), entrants, std::move(*played.result)).text;
    report.transcript = played.transcriptHash;
  }
  return report;
}

}  // namespace

bool startBattleWorker(const std::string& dir, const LadderPlay& play, bool hashTranscript,
                       const std::string& here, const volatile sig_atomic_t* stop,
                       const sigset_t& signals, Worker* worker, std::string* error) {
  pid_t parent = getpid();
  auto kept = std::make_shared<KeptSeats>();
  auto setUp = [parent, kept, &signals] {
    if (!followParent(parent, SIGTERM)) _exit(exitForSignal(SIGTERM));
    becomeReaper();
    kept->seats.cpus = usableCpus();
    sigprocmask(SIG_SETMASK, &signals, nullptr);
    int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, STDOUT_FILENO);
  };
  auto run = [kept, &play, &dir, hashTranscript, here, stop](uint32_t id,
                                                             const std::string& order) {
    return playInWorker(kept.get(), dir, play, hashTranscript, here, stop, id, order);
  };
  auto finish = [kept] { endSeats(&kept->seats); };
  return startWorker(setUp, run, finish, stop, {}, worker, error);
}

}  // namespace sparring
