// sparring: a stand-in battle server. It runs one to eight robot programs,
// each a child process over pipes, plays a battle of one or more games with
// them in a small arena, and leaves a transcript, a summary, a picture and
// the results as JSON behind; or plays a league of many such battles.
//
//   sparring [--seed N] [--ticks N] [--games N] [--target | --no-target]
//            [--deadline-ms N] [--start-ms N] [--backstop-ms N] [--think-limit-ms N]
//            [--cpu N|any] [--out DIR] [--strict] [box options] ROBOT...
//   sparring new LANGUAGE FOLDER
//   sparring check [--ticks N] [--seed N] [--out DIR] [box options] ROBOT
//   sparring league --seeds A-B [--pairs | --gauntlet | --sprt ELO0,ELO1[,ALPHA,BETA]]
//            [--jobs J] [--out DIR] [--keep WHAT] [--keep-mb N] [--resume] [--shard
//            K/N|auto|auto/N] [battle options] ROBOT...
//   sparring league --signature ROBOT
//   sparring league-table [--out DIR] DIR...
//
// box options: --no-box, --memory-mb N, --tasks N, --files N, --tmp-mb N.
// A ROBOT is a program's path, or --robot cmd=PROGRAM [args=ARGS] [dir=DIR]
// [label=TEXT] [box=no] [ro=PATH]... [env=NAME=VALUE]...

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>

#include "sparring/box/box.h"
#include "sparring/box/plan.h"
#include "sparring/check/check.h"
#include "sparring/command_line.h"
#include "sparring/common/exit_codes.h"
#include "sparring/common/files.h"
#include "sparring/common/text_safety.h"
#include "sparring/ladder/ladder.h"
#include "sparring/ladder/play.h"
#include "sparring/ladder/sqlite_store.h"
#include "sparring/ladder/postgres_store.h"
#include "sparring/ladder/checks.h"
#include "sparring/ladder/robot_pack.h"
#include "sparring/ladder/worker_link.h"
#include "sparring/ladder/worker_play.h"
#include "sparring/common/sha256.h"
#include "sparring/records/file_names.h"
#include "sparring/ladder/battle_order.h"
#include "sparring/ladder/serve.h"
#include "sparring/ladder/standings.h"
#include "sparring/ladder/window.h"
#include "sparring/league/league.h"
#include "sparring/league/league_table_files.h"
#include "sparring/process/containment.h"
#include "sparring/records/options.h"
#include "sparring/records/play.h"
#include "sparring/records/secret_file.h"
#include "sparring/records/signature.h"
#include "sparring/starters/new_robot.h"

namespace {

/// The signal that asks us to stop, 0 while none has come. Only the signal
/// handler writes it; the battle reads it through its configuration.
volatile sig_atomic_t stopSignal = 0;

void onStopSignal(int signal) { stopSignal = signal; }

bool folderIsWritable(const std::string& dir) {
  if (!sparring::makeFolders(dir)) return false;
  std::string probe = dir + "/.sparring-probe";
  unlink(probe.c_str());
  int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  close(fd);
  unlink(probe.c_str());
  return true;
}

/// Whether every robot's program is there to be run; if one is not, says
/// which and why, before anything is written.
/// Whether the robots that are to be boxed can be, here; if not, says why
/// and what to do.
bool boxesPossible(const std::vector<sparring::RobotCommand>& robots) {
  bool anyBoxed = false;
  for (const sparring::RobotCommand& robot : robots) anyBoxed = anyBoxed || robot.boxed;
  std::string why;
  if (anyBoxed && !sparring::boxesWork(&why)) {
    std::cerr << "sparring: " << why << "\n";
    return false;
  }
  if (anyBoxed) sparring::removeStaleGroups();
  return true;
}

bool robotsExist(const std::vector<sparring::RobotCommand>& robots) {
  if (!boxesPossible(robots)) return false;
  for (size_t i = 0; i < robots.size(); ++i) {
    std::string error;
    if (!sparring::robotExists(robots[i], &error)) {
      std::cerr << "sparring: robot " << i + 1 << " (" << sparring::describeRobot(robots[i])
                << "): " << error << "\n";
      return false;
    }
  }
  return true;
}

std::string currentFolder() {
  char cwd[4096];
  return getcwd(cwd, sizeof cwd) != nullptr ? cwd : "/";
}

/// How the user runs this sparring: by its name where PATH finds it, else
/// by its own path.
std::string thisSparring() {
  char self[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return "sparring";
  self[length] = '\0';
  const char* path = getenv("PATH");
  std::string folders = path != nullptr ? path : "";
  for (size_t at = 0; at <= folders.size();) {
    size_t end = std::min(folders.find(':', at), folders.size());
    std::string candidate = folders.substr(at, end - at) + "/sparring";
    char real[PATH_MAX];
    if (realpath(candidate.c_str(), real) != nullptr && strcmp(real, self) == 0) return "sparring";
    at = end + 1;
  }
  return self;
}

/// The user's battle secret, which keys the robots' seeds. Without one
/// sparring plays on, with the battle's seed alone behind them, and says so.
sparring::SipKey userSecret() {
  sparring::SipKey key;
  std::string error;
  if (!sparring::loadSecret(sparring::secretPath(sparring::currentEnvironment()), &key, &error)) {
    std::cerr << "sparring: warning: no battle secret: " << error
              << ". A robot can then tell the battle's seed from its SPARRING_SEED.\n";
  }
  return key;
}

}  // namespace

/// Stops at the first SIGINT or SIGTERM, through `stopSignal`.
void catchStopSignals() {
  struct sigaction stop = {};
  stop.sa_handler = onStopSignal;  // no SA_RESTART: a wait in poll ends at once
  sigemptyset(&stop.sa_mask);
  sigaction(SIGINT, &stop, nullptr);
  sigaction(SIGTERM, &stop, nullptr);
}

int signatureMain(const std::string& robot) {
  if (!boxesPossible({robot})) return 1;
  std::cout << sparring::formatSignature(sparring::behaviourSignature(robot));
  return 0;
}

int leagueMain(const sparring::LeagueOptions& league) {
  if (!robotsExist(league.robots)) return 1;
  return sparring::runLeague(league, &stopSignal);
}

int battleMain(sparring::BattleOptions options) {
  const std::string& outDir = options.outDir;
  if (!robotsExist(options.config.robots)) return 1;
  if (!folderIsWritable(outDir)) {
    std::cerr << "sparring: cannot write the results to " << outDir << ": " << strerror(errno)
              << "\n";
    return 1;
  }

  return sparring::exitStatusOf(
      sparring::playBattle(options, sparring::Keep::Transcripts, &stopSignal, true));
}

/// The folder of this machine's copies of a ladder in the database `url`:
/// `given`, or one of the user's cache named for the ladder. Made, open to
/// all to pass through, as a box's robot run by root is nobody.
std::string ladderCache(const std::string& url, const std::string& given, std::string* error) {
  std::string folder = given;
  if (folder.empty()) {
    const char* cache = getenv("XDG_CACHE_HOME");
    const char* home = getenv("HOME");
    std::string root = cache != nullptr && *cache != '\0' ? cache
                       : home != nullptr                   ? std::string(home) + "/.cache"
                                                           : "/tmp";
    folder = root + "/sparring/ladder-" + sparring::sha256Of(url).substr(0, 12);
  }
  if (!sparring::makeFolders(sparring::fileIn(folder, sparring::kLadderRobotsFolder))) {
    *error = "cannot make " + folder + ": " + strerror(errno);
    return "";
  }
  chmod(folder.c_str(), 0755);
  chmod(sparring::fileIn(folder, sparring::kLadderRobotsFolder).c_str(), 0755);
  return folder;
}

/// A worker's token: from its file, or SPARRING_WORKER_TOKEN; never from
/// the command line, where every user of the machine could read it.
bool workerToken(const std::string& file, std::string* token, std::string* error) {
  if (!file.empty()) {
    *token = sparring::readWhole(file);
    while (!token->empty() && (token->back() == '\n' || token->back() == ' ')) token->pop_back();
    if (token->empty()) *error = "no token in " + file;
    return !token->empty();
  }
  const char* said = getenv("SPARRING_WORKER_TOKEN");
  *token = said != nullptr ? said : "";
  if (token->empty()) *error = "ladder worker takes its token: --token-file F, or SPARRING_WORKER_TOKEN";
  return !token->empty();
}

/// The key of the robots' seeds in a ladder's battles: its own, or for a
/// ladder made without one, the user's.
bool battleSecretOf(const sparring::LadderStore& store, sparring::SipKey* key, std::string* error) {
  bool found = false;
  if (!sparring::ladderSecret(store, key, &found, error)) return false;
  if (!found) *key = userSecret();
  return true;
}

/// A worker for a ladder in a database, as `command` says.
int workerMain(const sparring::Command& command, const std::string& cache) {
  std::string token, error;
  sparring::WorkerLink link;
  if (!workerToken(command.ladderTokenFile, &token, &error) ||
      !sparring::openWorkerLink(command.ladderDb, command.ladderWorker, token, &link, &error,
                                &stopSignal)) {
    std::cerr << "sparring: " << error << "\n";
    return 1;
  }
  sparring::WorkerPlay how;
  how.jobs = command.ladderJobs;
  how.leaseSeconds = command.ladderLease;
  how.play.keep = command.ladderKeep;
  how.play.noBox = command.ladderNoBox;
  how.play.bounds = command.ladderBounds;
  if (!battleSecretOf(link.store, &how.play.secret, &error)) {
    std::cerr << "sparring: " << error << "\n";
    return 1;
  }
  int status = sparring::playAsWorker(
      link, cache, how, &stopSignal,
      [](const std::string& line) { std::cout << line << std::endl; }, &error);
  if (status == sparring::kExitFailed) std::cerr << "sparring: " << error << "\n";
  return status;
}

/// A ladder's command for its workers, in the database `command` names.
int ladderWorkersMain(const sparring::Command& command) {
  std::string error;
  const std::string& action = command.ladderAction;
  if (action == "worker") {
    std::string cache = ladderCache(command.ladderDb, command.ladderCache, &error);
    if (cache.empty()) {
      std::cerr << "sparring: " << error << "\n";
      return 1;
    }
    return workerMain(command, cache);
  }
  if (action == "worker-grant") {
    if (!sparring::grantWorkerRole(command.ladderDb, command.ladderRole, &error)) {
      std::cerr << "sparring: " << error << "\n";
      return 1;
    }
    std::cout << "the account " << command.ladderRole
              << " may now read the ladder's battles, entries and robots' files, and take, "
                 "renew and hand in battles with a worker's token; nothing more\n";
    return 0;
  }
  sparring::LadderStore store;
  if (!sparring::openPostgresStore(command.ladderDb, false, &store, &error)) {
    std::cerr << "sparring: " << error << "\n";
    return 1;
  }
  const std::string& name = command.ladderWorker;
  if (action == "worker-clear") {
    if (!store.clearWorker(name, &error)) {
      std::cerr << "sparring: " << error << "\n";
      return 1;
    }
    std::cout << "worker " << sparring::plainText(name)
              << " is cleared: its next results are checked as a new worker's are\n";
    return 0;
  }
  std::string token = sparring::makeWorkerToken();
  if (token.empty() || !sparring::isPlainWorkerName(name, &error) ||
      !store.addWorker(name, sparring::sha256Of(token), &error)) {
    std::cerr << "sparring: " << (token.empty() ? "the system gives no randomness" : error)
              << "\n";
    return 1;
  }
  std::cout << "worker " << name
            << " added. Its token, shown this once (the ladder keeps only its hash):\n"
            << token << "\n";
  return 0;
}

/// A ladder's command, on the store in its folder or its database.
int ladderMain(const sparring::Command& command) {
  const bool database = !command.ladderDb.empty();
  if (database && command.ladderAction.rfind("worker", 0) == 0) {
    return ladderWorkersMain(command);
  }
  std::string error;
  bool making = command.ladderAction == "new";
  std::string dir = command.ladderDir;
  if (database) {
    dir = ladderCache(command.ladderDb, command.ladderCache, &error);
    if (dir.empty()) {
      std::cerr << "sparring: " << error << "\n";
      return 1;
    }
  } else if (making && !sparring::makeLadderFolder(dir, &error)) {
    std::cerr << "sparring: " << error << "\n";
    return 1;
  }
  sparring::LadderStore store;
  if (database ? !sparring::openPostgresStore(command.ladderDb, making, &store, &error,
                                              &stopSignal, command.ladderAction == "play")
               : !sparring::openSqliteStore(sparring::ladderStoreFile(dir), making, &store,
                                            &error)) {
    std::cerr << "sparring: "
              << (making || database ? error : "no ladder in " + dir + " (" + error + ")")
              << "\n";
    return 1;
  }
  const std::string where = database ? "--db " + command.ladderDb : dir;
  std::vector<std::string> said;
  sparring::LadderEntry retired;
  std::vector<sparring::LadderEntry> entries;
  bool done = true;
  if (making) {
    int atOnce = command.ladderAtOnce > 0 ? command.ladderAtOnce : sparring::kAtOnce;
    done = store.writeSetting("at_once", std::to_string(atOnce), &error) &&
           sparring::makeLadderSecret(store, &error);
    said.push_back("a ladder in " + (database ? "the database" : dir) +
                   ": add robots with sparring ladder add " + where + " ROBOT...");
  } else if (command.ladderAction == "add") {
    done = sparring::addRobots(store, dir, command.ladderRobots, command.ladderMostMb << 20,
                               database, &said, &error);
  } else if (command.ladderAction == "retire") {
    done = store.retire(command.ladderLabel, command.ladderVersion, &retired, &error);
    if (done) {
      said.push_back("retired " + sparring::plainText(retired.label) + " version " +
                     std::to_string(retired.version));
    }
  } else if (command.ladderAction == "table") {
    sparring::LadderStandings standings;
    done = sparring::readStandings(store, &standings, &error);
    if (done) {
      said.push_back(command.ladderJson
                         ? sparring::jsonText(sparring::standingsJson(standings)) + "\n"
                         : sparring::standingsText(standings));
    }
  } else if (command.ladderAction == "serve") {
    sparring::LadderPlay again;
    if (!battleSecretOf(store, &again.secret, &error)) {
      std::cerr << "sparring: " << error << "\n";
      return 1;
    }
    std::string here = currentFolder();
    sparring::PageHost host;
    host.dir = dir;
    host.name = dir.substr(dir.find_last_of('/', dir.size() > 1 ? dir.size() - 2 : 0) + 1);
    host.againCommand = [&](const sparring::LadderBattle& battle,
                            const std::vector<sparring::LadderEntry>& entries) {
      return sparring::againCommand(battle, entries, dir, again, here);
    };
    std::mutex playing;  // one battle played again at a time
    host.playAgain = [&](const sparring::LadderBattle& battle,
                         const std::vector<sparring::LadderEntry>& entries, std::string* why) {
      std::lock_guard<std::mutex> held(playing);
      // A ladder in a database keeps its robots there: this machine's
      // copies are made as they are needed.
      for (const sparring::LadderEntry& entry : entries) {
        bool entrant = std::find(battle.entrants.begin(), battle.entrants.end(), entry.id) !=
                       battle.entrants.end();
        if (database && entrant && !sparring::fetchRobot(store, entry, dir, why)) return false;
      }
      return sparring::playAgain(battle, entries, dir, again, here, &stopSignal, why);
    };
    int status = sparring::serveLadder(
        store, host, command.ladderPort, &stopSignal,
        [](const std::string& line) { std::cout << line << std::endl; }, &error);
    if (status == sparring::kExitFailed) std::cerr << "sparring: " << error << "\n";
    return status;
  } else if (command.ladderAction == "play") {
    sparring::LadderPlay play;
    play.battles = command.ladderBattles;
    play.ticks = command.ladderTicks;
    play.games = command.ladderGames;
    play.keep = command.ladderKeep;
    play.noBox = command.ladderNoBox;
    play.bounds = command.ladderBounds;
    if (!battleSecretOf(store, &play.secret, &error)) {
      std::cerr << "sparring: " << error << "\n";
      return 1;
    }
    play.jobs = command.ladderJobs;
    play.remote = database;
    sparring::Fd lock;
    if (!sparring::holdLadderPlay(dir, &lock, &error)) {
      std::cerr << "sparring: " << error << "\n";
      return 1;
    }
    int status = sparring::playLadder(
        store, dir, play, &stopSignal,
        [](const std::string& line) { std::cout << line << std::endl; }, &error);
    if (status == sparring::kExitFailed) std::cerr << "sparring: " << error << "\n";
    return status;
  } else {
    done = store.entries(&entries, &error);
    if (done) said.push_back(sparring::entriesText(entries));
  }
  for (const std::string& line : said) std::cout << line << (line.back() == '\n' ? "" : "\n");
  if (!done) std::cerr << "sparring: " << error << "\n";
  return done ? 0 : 1;
}

int main(int argc, char** argv) {
  // No process of the user's, a robot run unboxed among them, may read or
  // write sparring's memory (a battle's state, its results) through /proc
  // or a debugger.
  prctl(PR_SET_DUMPABLE, 0);
  // The lockstep wait sleeps in steps of microseconds; the default slack of
  // 50 us would make each of them several times longer. Every command's
  // battles (and a league's, forked) keep it.
  prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
  // A robot's threads are watched through descriptors of ours, some for
  // each: all that we may have, not the shell's usual 1024.
  struct rlimit files;
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  std::vector<std::string> args(argv + 1, argv + argc);
  sparring::Command command;
  std::string error;
  if (!sparring::readCommandLine(args, sparring::shardEnvironment(), &command, &error)) {
    const char* which = !args.empty() && (args[0] == "league" || args[0] == "league-table" ||
                                          args[0] == "check" || args[0] == "new")
                            ? args[0].c_str()
                            : nullptr;
    std::cerr << "sparring: " << error << "\n"
              << "(sparring " << (which != nullptr ? std::string(which) + " " : "")
              << "--help tells the options)\n";
    return sparring::kExitUsage;
  }
  switch (command.kind) {
    case sparring::Command::Kind::Print:
      std::cout << command.text;
      return 0;
    case sparring::Command::Kind::LeagueTable:
      return sparring::leagueTableCommand(command.tableFolders, command.tableOut);
    case sparring::Command::Kind::Check:
      if (!boxesPossible({command.checked})) return 1;
      return sparring::runGuarded([&] {
        // The partner is boxed, or not, as the robot is.
        sparring::RobotCommand partner = sparring::checkPartner();
        partner.boxed = command.checked.boxed;
        partner.bounds = command.checked.bounds;
        sparring::CheckSettings settings = command.check;
        settings.secret = userSecret();
        sparring::CheckReport report =
            sparring::checkRobot(command.checked, partner, settings, sparring::processCheckHost());
        std::cout << sparring::formatCheck(command.checked, report);
        return report.passed() ? 0 : 1;
      });
    case sparring::Command::Kind::New: {
      sparring::StarterUse use;
      if (!sparring::writeStarter(command.starterLanguage, command.starterFolder, thisSparring(),
                                  sparring::checkPartner().program, &use, &error)) {
        std::cerr << "sparring: " << error << "\n";
        return 1;
      }
      std::cout << sparring::starterText(command.starterLanguage, command.starterFolder, use,
                                         sparring::checkPartner().program, thisSparring());
      return 0;
    }
    case sparring::Command::Kind::Ladder:
      if (command.ladderAction == "serve") {
        // The page plays a battle again for its replay, as play plays it.
        catchStopSignals();
        return sparring::runGuarded([&] { return ladderMain(command); });
      }
      if (command.ladderAction != "play" && command.ladderAction != "worker") {
        return ladderMain(command);
      }
      if (!command.ladderNoBox) {
        sparring::RobotCommand boxed("robot");
        if (!boxesPossible({boxed})) return 1;
      }
      catchStopSignals();
      return sparring::runGuarded([&] { return ladderMain(command); });
    case sparring::Command::Kind::Signature:
      return sparring::runGuarded([&] { return signatureMain(command.signatureRobot); });
    case sparring::Command::Kind::League:
      // Caught before the player is forked, so that a stop at any moment
      // of its start is seen by the league, never the end of it.
      catchStopSignals();
      command.league.battle.config.secret = userSecret();
      sparring::hideFromEachOther(&command.league.robots, command.league.outDir, currentFolder());
      return sparring::runGuarded([&] { return leagueMain(command.league); });
    case sparring::Command::Kind::Battle:
      break;
  }
  catchStopSignals();  // as for a league: from the first moment of the player
  command.battle.config.secret = userSecret();
  sparring::hideFromEachOther(&command.battle.config.robots, command.battle.outDir,
                              currentFolder());
  return sparring::runGuarded([&] { return battleMain(command.battle); });
}
