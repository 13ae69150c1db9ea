// sparring: a stand-in battle server. It runs one to eight robot programs,
// each a child process over pipes, plays a battle of one or more games with
// them in a small arena, and leaves a transcript, a summary, a picture and
// the results as JSON behind; or plays a league of many such battles.
//
//   sparring [--seed N] [--ticks N] [--games N] [--target | --no-target]
//            [--deadline-ms N] [--backstop-ms N] [--think-limit-ms N] [--cpu N|any]
//            [--out DIR] [--strict] ROBOT...
//   sparring league --seeds A-B [--pairs] [--jobs J] [--out DIR] [--keep WHAT]
//            [--resume] [--shard K/N|auto|auto/N] [battle options] ROBOT...
//   sparring league --signature ROBOT
//   sparring league-table [--out DIR] DIR...

#include <errno.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "sparring/host/containment.h"
#include "sparring/league/league.h"
#include "sparring/league/league_table.h"
#include "sparring/records/options.h"
#include "sparring/records/play.h"

namespace {

/// The signal that asks us to stop, 0 while none has come. Only the signal
/// handler writes it; the battle reads it through its configuration.
volatile sig_atomic_t stopSignal = 0;

void onStopSignal(int signal) { stopSignal = signal; }

int usage() {
  std::cerr << "usage: sparring [--seed N] [--ticks N] [--games N] [--target | --no-target]\n"
               "                [--deadline-ms N] [--backstop-ms N] [--think-limit-ms N]\n"
               "                [--cpu N|any] [--out DIR] [--strict] ROBOT...\n"
               "  (1 to "
            << sparring::kMostRobots << " robot programs; the same one may be given more than once)\n";
  return 2;
}

bool folderIsWritable(const std::string& dir) {
  if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return false;
  std::string probe = dir + "/.sparring-probe";
  bool ok = std::ofstream(probe).good();
  unlink(probe.c_str());
  return ok;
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

int leagueMain(const std::vector<std::string>& args) {
  sparring::LeagueOptions options;
  std::string signatureRobot, error;
  if (!sparring::parseLeagueOptions(args, sparring::shardEnvironment(), &options, &signatureRobot, &error)) {
    std::cerr << "sparring: " << error << "\n"
              << "usage: sparring league --seeds A-B [--games N] [--pairs] [--jobs J] [--out DIR]\n"
                 "                [--keep transcripts|failures|none] [--resume] [--shard K/N|auto|auto/N]\n"
                 "                [battle options] ROBOT...\n"
                 "       sparring league --signature ROBOT\n";
    return 2;
  }
  if (!signatureRobot.empty()) {
    std::cout << sparring::formatSignature(sparring::behaviourSignature(signatureRobot));
    return 0;
  }
  catchStopSignals();
  return sparring::runLeague(options, &stopSignal);
}

int battleMain(const std::vector<std::string>& args) {
  sparring::BattleOptions options;
  for (size_t i = 0; i < args.size(); ++i) {
    sparring::OptionRead read = sparring::takeBattleOption(args, &i, &options);
    if (read == sparring::OptionRead::Wrong) return usage();
    if (read == sparring::OptionRead::Taken) continue;
    if (args[i].rfind("--", 0) == 0 || args[i].empty()) return usage();
    options.config.robots.push_back(args[i]);
  }
  sparring::BattleConfig& config = options.config;
  const std::string& outDir = options.outDir;
  if (config.robots.empty() || config.robots.size() > sparring::kMostRobots) return usage();
  config.target = options.target == -1 ? config.robots.size() == 1 : options.target == 1;
  if (!folderIsWritable(outDir)) {
    std::cerr << "sparring: cannot write the results to " << outDir << ": " << strerror(errno)
              << "\n";
    return 1;
  }

  // The lockstep wait sleeps in steps of microseconds; the default slack of
  // 50 us would make each of them several times longer.
  prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
  catchStopSignals();
  return sparring::playBattle(options, sparring::Keep::Transcripts, &stopSignal, true);
}

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "league-table") {
    return sparring::leagueTableCommand({args.begin() + 1, args.end()});
  }
  if (!args.empty() && args[0] == "league") {
    return sparring::runGuarded([&] { return leagueMain({args.begin() + 1, args.end()}); });
  }
  return sparring::runGuarded([&] { return battleMain(args); });
}
