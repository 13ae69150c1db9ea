// A league of battles: its options, its plan, its workers and what they
// play, the results file and the index.
#include "sparring/league/league.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <iostream>
#include <map>
#include <memory>

#include "sparring/box/seats.h"
#include "sparring/common/clock.h"
#include "sparring/common/exit_codes.h"
#include "sparring/common/files.h"
#include "sparring/common/numbers.h"
#include "sparring/common/wait_status.h"
#include "sparring/host/cpus.h"
#include "sparring/host/robot_link.h"
#include "sparring/league/index_page.h"
#include "sparring/league/league_table_files.h"
#include "sparring/league/results_file.h"
#include "sparring/league/sprt_pairing.h"
#include "sparring/league/worker.h"
#include "sparring/process/containment.h"
#include "sparring/records/file_names.h"
#include "sparring/records/report.h"

namespace sparring {

namespace {

double nowSeconds() { return monotonicUs() / 1e6; }

/// Why a folder's league is not the one `record` describes, for --resume;
/// "" if it is the same. A folder whose results say nothing of their league
/// cannot be told from another's.
std::string otherLeague(const std::string& dir, const ShareRecord& record, bool hasResults) {
  ShareRecord held;
  if (!readShareRecord(dir, &held)) {
    return hasResults ? dir + " holds results but no league.json that tells their league" : "";
  }
  if (held.shard != record.shard || held.shards != record.shards) {
    return dir + " holds share " + std::to_string(held.shard) + " of " +
           std::to_string(held.shards) + ", not " + std::to_string(record.shard) + " of " +
           std::to_string(record.shards);
  }
  bool sameSeeds = held.firstSeed == record.firstSeed && held.lastSeed == record.lastSeed;
  if (held.league == record.league && sameSeeds) return "";
  // The same league over more seeds grows by them: only the new are played.
  if (held.league == record.league && record.shards == 1) {
    if (record.firstSeed <= held.firstSeed && held.lastSeed <= record.lastSeed) return "";
    return dir + " holds the battles of seeds " + seedRange(held.firstSeed, held.lastSeed) +
           ", and --seeds " + seedRange(record.firstSeed, record.lastSeed) +
           " leaves some of them out: give seeds that hold them all";
  }
  if (held.league == record.league) {
    return dir + " holds another league: it was played with --seeds " +
           seedRange(held.firstSeed, held.lastSeed) + " where this one has --seeds " +
           seedRange(record.firstSeed, record.lastSeed);
  }
  auto [theirs, ours] = wordsThatDiffer(held.league, record.league);
  return dir + " holds another league: it was played with " + theirs + " where this one has " +
         ours;
}

/// On --resume: a last line cut short (by a stop or a full disk as it was
/// written) is cut away, so that its battle is played again and the next
/// line starts on a line of its own; lines that are no battle's are told.
bool mendResults(const std::string& path, const std::string& text, int fd) {
  std::vector<BadLine> bad;
  readResults(path, &bad);
  size_t torn = tornTail(text);
  int tornLine = torn > 0 ? static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1 : 0;
  for (const BadLine& line : bad) {
    if (line.number == tornLine) continue;  // told below
    std::cerr << "sparring: " << describeBadLine(path, line)
              << "; it is left out, and dropped when the league is done\n";
  }
  if (torn == 0) return true;
  if (ftruncate(fd, static_cast<off_t>(text.size() - torn)) != 0) {
    std::cerr << "sparring: cannot cut the torn last line of " << path << ": " << strerror(errno)
              << "\n";
    return false;
  }
  std::cerr << "sparring: the last line of " << path << " was cut short (" << torn
            << " bytes with no line feed); it is cut away, and its battle is played again\n";
  return true;
}

/// The robots that could not be started in any battle they were in, each
/// with the reason its first battle gave: "robot 2 (bots/x.py) could not be
/// started in any of its 3 battles: cannot run ...".
std::vector<std::string> neverStarted(const std::vector<ResultLine>& lines, int robots) {
  std::vector<int> battles(robots + 1, 0), failed(robots + 1, 0);
  std::vector<std::string> why(robots + 1), program(robots + 1);
  for (const ResultLine& line : lines) {
    const std::vector<RobotOutcome>& results = line.result.robots;
    for (size_t k = 0; k < line.entrants.size() && k < results.size(); ++k) {
      int number = line.entrants[k];
      if (number < 1 || number > robots) continue;
      battles[number]++;
      program[number] = results[k].program;
      if (results[k].problemKind != ProblemKind::Start) continue;
      failed[number]++;
      if (why[number].empty()) why[number] = results[k].problem;
    }
  }
  std::vector<std::string> told;
  for (int number = 1; number <= robots; ++number) {
    if (battles[number] == 0 || failed[number] < battles[number]) continue;
    told.push_back("robot " + std::to_string(number) + " (" + program[number] +
                   ") could not be started in any of its " + std::to_string(battles[number]) +
                   (battles[number] == 1 ? " battle: " : " battles: ") + why[number]);
  }
  return told;
}

/// What a worker keeps from one battle to the next, in its own process.
struct WorkerState {
  BoxSeats seats{};         ///< where it boxes its robots, battle after battle
  long long keptBytes = 0;  ///< what its battles kept in their folders so far
};

struct League {
  const LeagueOptions& options;
  const volatile sig_atomic_t* stop;
  std::vector<PlannedBattle> battles;
  std::string resultsPath;
  int resultsFd = -1;
  int reasonsFd = -1;     ///< where the battles say why they failed, if they do
  int reasonsOut = -1;    ///< its other end, each battle's standard error
  std::string failure{};  ///< the host's own failure that stops the league, if one did
  int done = 0, toPlay = 0;
  int recorded = 0;     ///< lines written down; a battle stopped before its end has none
  int lostBattles = 0;  ///< battles whose worker died in them: written as the host's failures
  double started = nowSeconds();
  bool showProgress = isatty(STDERR_FILENO);
  std::vector<int> cpus = usableCpus();  ///< each battle is played on one of them
  int jobs = options.jobs > 0 ? options.jobs : static_cast<int>(cpus.size());
  /// A sequential test's battles, taken seed by seed (see sprt_pairing.h).
  SprtPairing sprt{{options.sprtBounds, {}, 0, Verdict::Undecided},
                   options.battle.config.games,
                   options.firstSeed,
                   {}};

  std::string folderOf(const PlannedBattle& battle) const {
    return fileIn(fileIn(options.outDir, kBattlesFolder), battle.key);
  }

  /// The options of the battle of `seed` between league robots `entrants`.
  BattleOptions optionsOf(uint64_t seed, const std::vector<int>& entrants) const {
    BattleOptions each = options.battle;
    each.config.seed = seed;
    each.config.robots.clear();
    for (int entrant : entrants) each.config.robots.push_back(options.robots[entrant - 1]);
    each.config.target = targetIsOn(each.target, each.config.robots.size());
    return each;
  }

  /// The command that plays the battle of `each` by itself.
  static std::string aloneCommand(const BattleOptions& each) {
    return "sparring " + shellLine(battleArguments(each));
  }

  /// Plays battle `index` in the worker of `slot`, where it costs its
  /// ticks and its robots' start-up; what its robots leave behind it ends.
  WorkerReport playInWorker(uint32_t index, int slot, WorkerState* worker) {
    const PlannedBattle& battle = battles[index];
    BattleOptions each = optionsOf(battle.seed, battle.entrants);
    each.outDir = folderOf(battle);
    each.playedAlone = aloneCommand(each);
    // A battle keeps to one CPU, where its robots and we hand over without
    // crossing CPUs: with a worker for every CPU we were given, its slot's;
    // with fewer (the others may be another's, as on a batch node that
    // several tasks share), the one the kernel woke the worker on, an idle one.
    int given = static_cast<int>(cpus.size());
    if (each.config.cpu == kCpuAuto && jobs == given) each.config.cpu = cpus[slot];
    int here = sched_getcpu();
    if (each.config.cpu == kCpuAuto && jobs < given && here >= 0) each.config.cpu = here;
    WorkerReport report{index, 1, "", ""};
    if (mkdir(each.outDir.c_str(), 0755) != 0 && errno != EEXIST) {
      std::cerr << "cannot make " << each.outDir << ": " << strerror(errno) << "\n";
      return report;
    }
    if (options.resume) {  // what a stopped run of it kept is not this run's
      unlink(fileIn(each.outDir, kTranscriptFile).c_str());
      unlink(fileIn(each.outDir, kReplayFile).c_str());
      for (int i = 0; i < kMostRobots; ++i) unlink(fileIn(each.outDir, logFileName(i)).c_str());
    }
    each.config.seats = &worker->seats;
    // Past its share of the league's cap on kept files, a worker keeps no
    // more: the results are the same, kept or not.
    Keep keep = worker->keptBytes < (static_cast<long long>(options.keepMb) << 20) / jobs
                    ? options.keep
                    : Keep::None;
    // Its line is made of the results it wrote, as they are in memory.
    PlayedBattle played = playBattle(each, keep, stop, false);
    report.status = exitStatusOf(played);
    worker->keptBytes += folderBytes(each.outDir);
    freeSeats(&worker->seats);
    endStrays({}, [worker](pid_t child) { return isSeated(worker->seats, child); });
    if (played.end == BattleEnd::Stopped) return report;
    if (played.result) {
      report.line = makeResultLine(battle.key, battle.entrants, std::move(*played.result)).text;
    }
    return report;
  }

  /// The bytes of the files in `dir`.
  static long long folderBytes(const std::string& dir) {
    long long bytes = 0;
    DIR* folder = opendir(dir.c_str());
    if (folder == nullptr) return 0;
    while (dirent* entry = readdir(folder)) {
      struct stat info;
      if (fstatat(dirfd(folder), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISREG(info.st_mode)) {
        bytes += info.st_size;
      }
    }
    closedir(folder);
    return bytes;
  }

  /// Whether a battle's status is that of one stopped before its end, by
  /// SIGINT or SIGTERM: it is played again on --resume.
  static bool stopped(int status) { return stoppedBySignal(status); }

  /// The result line of a battle whose worker told `report`; false if it
  /// was stopped before its end, or if it left no results, which fails the
  /// league.
  bool resultLine(const PlannedBattle& battle, const WorkerReport& report, ResultLine* line) {
    if (stopped(report.status)) return false;
    if (report.line.empty()) {
      std::string reason = battleSaid();
      if (reason.empty()) reason = "it ended with status " + std::to_string(report.status);
      fail("battle " + battle.key + " left no results: " + reason);
      return false;
    }
    // A sequential test takes a line by its results; anything else only
    // writes it as it came.
    if (!options.sprt) {
      *line = ResultLine{};
      line->key = battle.key;
      line->text = report.line;
      return true;
    }
    if (!readResultLine(report.line, line)) {
      fail("battle " + battle.key + " told a result line that cannot be read");
      return false;
    }
    return true;
  }

  /// The first thing the battles have said since last asked, if anything:
  /// why one could not be recorded.
  std::string battleSaid() {
    std::string said;
    char chunk[4096];
    ssize_t got;
    while ((got = read(reasonsFd, chunk, sizeof chunk)) > 0) said.append(chunk, got);
    return said.substr(0, said.find('\n'));
  }

  /// The league stops at the host's first failure: none of the battles
  /// after it could be recorded either.
  void fail(const std::string& why) {
    if (failure.empty()) failure = why;
  }

  /// Writes a result line with one write(2), so that a stopped league
  /// never leaves half of one.
  void writeLine(const ResultLine& line) {
    if (!failure.empty()) return;
    std::string error;
    if (appendResult(resultsFd, line.text + "\n", &error)) {
      ++recorded;
    } else {
      fail("cannot write " + resultsPath + ": " + error);
    }
  }

  /// A battle has ended as its worker told: its line is written, or, in a
  /// sequential test, kept until its seed's pairs are taken. True once a
  /// sequential test is decided.
  bool record(const PlannedBattle& battle, const WorkerReport& report) {
    ResultLine line;
    bool ended = resultLine(battle, report, &line);
    if (!failure.empty()) return false;
    if (!options.sprt) {
      if (ended) writeLine(line);
      return false;
    }
    if (ended) holdLine(&sprt, std::move(line));
    return takePairs(&sprt, [this](const ResultLine& taken) { writeLine(taken); });
  }

  void progress() {
    if (!showProgress) return;
    double elapsed = nowSeconds() - started;
    double rate = elapsed > 0 ? done / elapsed : 0;
    if (options.sprt) {
      fprintf(stderr, "\r%zu pairs, LLR %.3f [%.3f, %.3f], %d battles, %.1f a second   ",
              sprt.state.pairs.size(), sprt.state.llr, lowerBound(sprt.state.bounds),
              upperBound(sprt.state.bounds), done, rate);
      return;
    }
    int left = rate > 0 ? static_cast<int>((toPlay - done) / rate + 0.5) : 0;
    fprintf(stderr, "\r%d of %d battles, %.1f a second, %d s left   ", done, toPlay, rate, left);
  }

  /// On --resume, a sequential test takes again the pairs it had taken.
  void resumeTest() {
    for (ResultLine& line : readResults(resultsPath)) {
      if (!hostFailed(line)) holdLine(&sprt, std::move(line));
    }
    takePairs(&sprt, nullptr);
  }

  /// Starts the worker of `slot`, kept to its CPU where each has its own;
  /// false, failing the league, if it cannot be.
  bool startOne(int slot, const sigset_t& signals, Worker* worker) {
    pid_t league = getpid();
    int given = static_cast<int>(cpus.size());
    // Made here, used only in the worker's process, by its copy.
    auto state = std::make_shared<WorkerState>();
    auto setUp = [&] {
      // Should the league be killed, the worker still ends its battle.
      if (!followParent(league, SIGTERM)) _exit(exitForSignal(SIGTERM));
      becomeReaper();
      state->seats.cpus = cpus;  // its robots' boxes are made ahead on any of the league's CPUs
      sigprocmask(SIG_SETMASK, &signals, nullptr);
      // The league speaks for its battles; what a battle says of itself is
      // why it could not be recorded.
      int quiet = open("/dev/null", O_WRONLY);
      dup2(quiet, STDOUT_FILENO);
      dup2(reasonsOut, STDERR_FILENO);
      CpuMask before;  // for good: it is the worker's CPU from now on
      if (jobs == given && options.battle.config.cpu == kCpuAuto) keepToCpu(cpus[slot], &before);
    };
    auto play = [this, slot, state](uint32_t battle, const std::string&) {
      return playInWorker(battle, slot, state.get());
    };
    std::string error;
    auto finish = [state] { endSeats(&state->seats); };
    if (startWorker(setUp, play, finish, stop, {}, worker, &error)) return true;
    fail(error);
    return false;
  }

  /// A worker is gone, holding `given`. Unless the league is ending, the
  /// battle it was playing (the first) is the host's failure: written as
  /// such, it counts for no robot and is played again on --resume; the
  /// battle handed to it after goes back to the front of the queue, and the
  /// worker is started again.
  void lost(const std::deque<uint32_t>& given, int status, bool ending, WorkerPool* pool) {
    // What its robots left has come to us.
    std::vector<pid_t> running;
    for (const Worker& each : pool->workers) {
      if (each.pid > 0) running.push_back(each.pid);
    }
    endStrays(running);
    if (ending || given.empty()) return;
    for (size_t k = given.size() - 1; k > 0; --k) pool->queue.push_front(given[k]);
    const PlannedBattle& battle = battles[given.front()];
    std::string why = "the worker that played it " + describeStatus(status);
    ++done;
    progress();
    if (options.sprt) {  // the test takes its pairs in order, and cannot go past this one
      fail("battle " + battle.key + " left no results: " + why);
      return;
    }
    ++lostBattles;
    writeLine(failedResultLine(battle.key, battle.entrants, why));
  }

  int play() {
    std::set<std::string> already;  // played, and kept: a battle the host failed is played again
    if (options.resume) {
      for (const ResultLine& line : readResults(resultsPath)) {
        if (!hostFailed(line)) already.insert(line.key);
      }
    }
    if (options.sprt && options.resume) resumeTest();
    bool decided = sprt.state.verdict != Verdict::Undecided;
    WorkerPool pool{std::vector<Worker>(jobs)};
    for (size_t i = 0; i < battles.size(); ++i) {
      if (already.count(battles[i].key) == 0) {
        pool.queue.push_back(static_cast<uint32_t>(i));
      }
    }
    toPlay = static_cast<int>(pool.queue.size());
    signal(SIGPIPE, SIG_IGN);  // a worker that is gone must not take us with it
    // A stop is looked for with the stop signals held, and they come only
    // in the wait for the workers, which they end.
    sigset_t stopSignals, before;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigprocmask(SIG_BLOCK, &stopSignals, &before);
    bool ending = false;
    for (;;) {
      if (!ending && (*stop || decided || !failure.empty())) {
        // The battles still in play count for nothing now.
        ending = true;
        endOrders(&pool, true);
      }
      if (!ending) {
        handOut(
            &pool,
            [&](size_t slot, Worker* worker) {
              return failure.empty() && startOne(static_cast<int>(slot), before, worker);
            },
            [](uint32_t, std::string* order) {
              order->clear();  // a league's worker knows its battles by number
              return true;
            });
      }
      endIdleOrders(&pool, true);
      bool waited = collectReports(
          &pool, nullptr, before,
          [&](const WorkerReport& report) {
            if (!ending) decided = record(battles[report.battle], report);
            ++done;
            progress();
          },
          [&](const std::deque<uint32_t>& given, int status) {
            lost(given, status, ending, &pool);
          });
      if (!waited) break;
    }
    if (showProgress) fprintf(stderr, "\r%60s\r", "");
    return endOfPlay(before, !failure.empty(), stop);
  }
};

}  // namespace

int endOfPlay(const sigset_t& before, bool failed, const volatile sig_atomic_t* stop) {
  sigprocmask(SIG_SETMASK, &before, nullptr);  // a stop held till now comes here
  if (failed) return kExitFailed;
  return *stop ? exitForSignal(*stop) : kExitDone;
}

namespace {

/// Makes the league's folder and opens its results file under its lock,
/// mended on --resume, and writes what league it holds; false, with the
/// reason on standard error, if it cannot.
bool openLeague(League* each) {
  League& league = *each;
  const LeagueOptions& options = league.options;
  std::string battlesDir = options.outDir + "/battles";
  if (!makeFolders(battlesDir)) {
    std::cerr << "sparring: cannot make " << battlesDir << ": " << strerror(errno) << "\n";
    return false;
  }
  league.resultsFd = open(league.resultsPath.c_str(),
                          O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (league.resultsFd < 0) {
    std::cerr << "sparring: cannot write " << league.resultsPath << ": " << strerror(errno) << "\n";
    return false;
  }
  // One run at a time plays into a folder. The lock is the kernel's, on
  // the open file: it goes with the last process that holds the file, so
  // a run that crashes leaves none behind.
  if (flock(league.resultsFd, LOCK_EX | LOCK_NB) != 0) {
    std::cerr << "sparring: another sparring is playing into " << options.outDir << " ("
              << league.resultsPath << " is locked): wait for it to end, or give another --out\n";
    return false;
  }
  std::string held = readWhole(league.resultsPath);
  if (!options.resume && !held.empty()) {
    std::cerr << "sparring: " << league.resultsPath
              << " holds results already: --resume plays what is missing, or give another --out\n";
    return false;
  }
  ShareRecord record{options.identity,  options.shard,
                     options.shards,    options.sprt ? 0 : static_cast<int>(league.battles.size()),
                     options.firstSeed, options.lastSeed};
  if (options.resume) {
    std::string why = otherLeague(options.outDir, record, !held.empty());
    if (!why.empty()) {
      std::cerr << "sparring: --resume: " << why << "; nothing was changed\n";
      return false;
    }
    if (!mendResults(league.resultsPath, held, league.resultsFd)) return false;
  }
  std::string error;
  if (!writeWhole(fileIn(options.outDir, kShareRecordFile), shareRecordJson(record), &error)) {
    std::cerr << "sparring: cannot write " << options.outDir << "/league.json: " << error << "\n";
    return false;
  }
  int reasons[2];
  if (pipe2(reasons, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::cerr << "sparring: cannot make a pipe: " << strerror(errno) << "\n";
    return false;
  }
  league.reasonsFd = reasons[0];
  league.reasonsOut = reasons[1];
  if (options.shards > 1) {  // so that a cluster's log tells which task played what
    std::cout << "share " << options.shard << " of " << options.shards
              << (options.shareFrom.empty() ? "" : " (" + options.shareFrom + ")") << ": "
              << league.battles.size() << " battles\n"
              << std::flush;
  }
  return true;
}

/// Once every battle is played: the results file in order, the table, the
/// index and the test's verdict. The exit status.
int finishLeague(League* each) {
  League& league = *each;
  const LeagueOptions& options = league.options;
  std::string error;
  // Still under the lock, which goes when the file is closed. The file is
  // read once, and its lines serve the table, the index and the count.
  std::vector<ResultLine> lines = readResults(league.resultsPath);
  bool sorted = sortResults(league.resultsPath, &lines, &error);
  close(league.resultsFd);
  if (!sorted) {
    std::cerr << "sparring: cannot put " << league.resultsPath << " in order: " << error
              << "; it is whole as it was\n";
    return 1;
  }
  // The test's verdict goes under the table, written once with it.
  std::string verdict = options.sprt ? "\n" + sprtText(league.sprt.state) : "";
  std::vector<FolderResults> folders = {{options.outDir, lines, {}}};
  std::string table = writeLeagueTable(options.outDir, folders, nullptr, verdict, &error);
  auto alone = [&league](const ResultLine& line) {
    return League::aloneCommand(league.optionsOf(line.result.seed, line.entrants));
  };
  if (table.empty() || !writeIndex(options.outDir, lines, alone)) {
    std::cerr << "sparring: cannot write the table into " << options.outDir << ": " << error
              << "\n";
    return 1;
  }
  if (options.sprt) {
    if (!writeWhole(fileIn(options.outDir, kSprtFile), sprtJson(league.sprt.state), &error)) {
      std::cerr << "sparring: cannot write the test into " << options.outDir << ": " << error
                << "\n";
      return 1;
    }
  }
  std::cout << table << "\nwritten: " << fileIn(options.outDir, kResultsFile) << ", "
            << kLeagueTableFile << ", " << kLeaguePictureFile << ", " << kIndexPage
            << (options.sprt ? std::string(", ") + kSprtFile : "") << "\n";
  std::vector<std::string> unstarted = neverStarted(lines, static_cast<int>(options.robots.size()));
  for (const std::string& told : unstarted) std::cerr << "sparring: " << told << "\n";
  if (league.lostBattles > 0) {
    bool one = league.lostBattles == 1;
    std::cerr << "sparring: " << league.lostBattles << (one ? " battle was" : " battles were")
              << " lost: " << (one ? "the worker playing it" : "the workers playing them")
              << " died (results.jsonl tells how); --resume plays " << (one ? "it" : "them")
              << " again\n";
  }
  return unstarted.empty() && league.lostBattles == 0 ? 0 : 1;
}

}  // namespace

LeagueShape shapeOf(const LeagueOptions& options) {
  return {static_cast<int>(options.robots.size()),
          options.firstSeed,
          options.lastSeed,
          options.sprt,
          options.pairs,
          options.gauntlet,
          options.shard,
          options.shards};
}

int runLeague(const LeagueOptions& options, const volatile sig_atomic_t* stop) {
  League league{options, stop, planLeague(shapeOf(options)), fileIn(options.outDir, kResultsFile)};
  if (!openLeague(&league)) return 1;
  int status = league.play();
  close(league.reasonsFd);
  close(league.reasonsOut);
  if (!league.failure.empty()) {
    close(league.resultsFd);
    std::cerr << "sparring: " << league.failure << "\n"
              << "sparring: the league was stopped after " << league.recorded << " of "
              << league.toPlay
              << " battles; what was written is kept, and --resume plays the rest\n";
    return 1;
  }
  if (status != 0) {
    close(league.resultsFd);
    std::cerr << "sparring: the league was stopped after " << league.recorded << " of "
              << league.toPlay << " battles; --resume plays the rest\n";
    return status;
  }
  return finishLeague(&league);
}

}  // namespace sparring
