// sparring: a stand-in battle server. It runs one to eight robot programs,
// each a child process over pipes, plays a battle of one or more games with
// them in a small arena, and leaves a transcript, a summary, a picture and
// the results as JSON behind.
//
//   sparring [--seed N] [--ticks N] [--games N] [--target | --no-target]
//            [--deadline-ms N] [--cpu N|any] [--out DIR] [--strict] ROBOT...

#include <errno.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>

#include "sparring/battle.h"
#include "sparring/report.h"

namespace {

constexpr int kMostRobots = 8;

/// The signal that asks us to stop, 0 while none has come. Only the signal
/// handler writes it; the battle reads it through its configuration.
volatile sig_atomic_t stopSignal = 0;

void onStopSignal(int signal) { stopSignal = signal; }

int usage() {
  std::cerr << "usage: sparring [--seed N] [--ticks N] [--games N] [--target | --no-target]\n"
               "                [--deadline-ms N] [--cpu N|any] [--out DIR] [--strict] ROBOT...\n"
               "  (1 to "
            << kMostRobots << " robot programs; the same one may be given more than once)\n";
  return 2;
}

/// Writes `text` to DIR/NAME through a temporary file, so that the file is
/// either whole or not there.
bool writeWhole(const std::string& dir, const std::string& name, const std::string& text) {
  std::string path = dir + "/" + name, temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    if (!out) return false;
  }
  return rename(temporary.c_str(), path.c_str()) == 0;
}

bool folderIsWritable(const std::string& dir) {
  if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return false;
  std::string probe = dir + "/.sparring-probe";
  bool ok = std::ofstream(probe).good();
  unlink(probe.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  sparring::BattleConfig config;
  std::string outDir = "sparring-out";
  int target = -1;  // -1: on for one robot, off for more
  bool strict = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&](long long* into, long long lowest) {
      if (i + 1 >= argc) return false;
      char* end = nullptr;
      errno = 0;
      *into = strtoll(argv[++i], &end, 10);
      return *end == '\0' && errno == 0 && *into >= lowest && *into <= 1000000000;
    };
    long long n = 0;
    if (arg == "--seed" && value(&n, 0)) {
      config.seed = static_cast<uint64_t>(n);
    } else if (arg == "--ticks" && value(&n, 1)) {
      config.ticks = static_cast<int>(n);
    } else if (arg == "--games" && value(&n, 1)) {
      config.games = static_cast<int>(n);
    } else if (arg == "--deadline-ms" && value(&n, 1)) {
      config.deadlineMs = static_cast<int>(n);
    } else if (arg == "--cpu" && i + 1 < argc && std::string(argv[i + 1]) == "any") {
      config.cpu = sparring::kCpuAny;
      ++i;
    } else if (arg == "--cpu" && value(&n, 0) && n < CPU_SETSIZE) {
      config.cpu = static_cast<int>(n);
    } else if (arg == "--target" || arg == "--no-target") {
      target = arg == "--target";
    } else if (arg == "--strict") {
      strict = true;
    } else if (arg == "--out" && i + 1 < argc) {
      outDir = argv[++i];
    } else if (arg.rfind("--", 0) != 0 && !arg.empty()) {
      config.robots.push_back(arg);
    } else {
      return usage();
    }
  }
  if (config.robots.empty() || config.robots.size() > kMostRobots) return usage();
  config.target = target == -1 ? config.robots.size() == 1 : target == 1;
  if (!folderIsWritable(outDir)) {
    std::cerr << "sparring: cannot write the results to " << outDir << ": " << strerror(errno)
              << "\n";
    return 1;
  }

  // The lockstep wait sleeps in steps of microseconds; the default slack of
  // 50 us would make each of them several times longer.
  prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);

  struct sigaction stop = {};
  stop.sa_handler = onStopSignal;  // no SA_RESTART: a wait in poll ends at once
  sigemptyset(&stop.sa_mask);
  sigaction(SIGINT, &stop, nullptr);
  sigaction(SIGTERM, &stop, nullptr);
  config.stop = &stopSignal;

  bool showProgress = isatty(STDERR_FILENO);
  sparring::BattleRecord record = sparring::runBattle(config, [&](int game, int tick) {
    if (showProgress && (tick % 25 == 0 || tick == config.ticks)) {
      fprintf(stderr, "\rgame %d of %d, tick %d of at most %d", game, config.games, tick,
              config.ticks);
    }
  });
  if (showProgress) fprintf(stderr, "\r%60s\r", "");

  std::ostringstream transcript, summary, picture, result;
  sparring::writeTranscript(record, transcript);
  sparring::writeSummary(config, record, summary);
  sparring::writePicture(record, picture);
  sparring::writeResultJson(config, record, result);
  if (!writeWhole(outDir, "transcript.txt", transcript.str()) ||
      !writeWhole(outDir, "summary.txt", summary.str()) ||
      !writeWhole(outDir, "battle.svg", picture.str()) ||
      !writeWhole(outDir, "result.json", result.str())) {
    std::cerr << "sparring: cannot write the results to " << outDir << "\n";
    return 1;
  }
  std::cout << summary.str() << "\nwritten: " << outDir << "/summary.txt, transcript.txt, "
            << "battle.svg, result.json\n";
  for (size_t i = 0; i < record.robots.size(); ++i) {
    const sparring::RobotResult& robot = record.robots[i];
    if (robot.problem.empty()) continue;
    std::cerr << "sparring: robot " << i + 1 << " (" << robot.program << "): " << robot.problem
              << "\n";
  }
  if (!record.playable) {
    std::cerr << "sparring: " << record.stopped << "\n";
    return 1;
  }
  if (stopSignal != 0) {
    std::cerr << "sparring: " << record.stopped << "; the results so far are in " << outDir
              << "\n";
    return 128 + stopSignal;
  }
  return strict && sparring::anyProblem(record) ? 1 : 0;
}
