// sparring: a stand-in battle server. It runs a robot program as a child
// process over pipes, plays one battle with it in a small arena, and leaves
// a transcript, a summary and an SVG picture of the battle behind.
//
//   sparring [--seed N] [--ticks N] [--deadline-ms N] [--out DIR] ROBOT

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "sparring/battle.h"
#include "sparring/report.h"

namespace {

int usage() {
  std::cerr << "usage: sparring [--seed N] [--ticks N] [--deadline-ms N] [--out DIR] ROBOT\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  sparring::BattleConfig config;
  std::string outDir = "sparring-out";
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&](long long* into) {
      if (i + 1 >= argc) return false;
      char* end = nullptr;
      *into = strtoll(argv[++i], &end, 10);
      return *end == '\0' && *into >= 0;
    };
    long long n = 0;
    if (arg == "--seed" && value(&n)) {
      config.seed = static_cast<uint64_t>(n);
    } else if (arg == "--ticks" && value(&n) && n > 0) {
      config.ticks = static_cast<int>(n);
    } else if (arg == "--deadline-ms" && value(&n) && n > 0) {
      config.deadlineMs = static_cast<int>(n);
    } else if (arg == "--out" && i + 1 < argc) {
      outDir = argv[++i];
    } else if (arg.rfind("--", 0) != 0 && config.robot.empty()) {
      config.robot = arg;
    } else {
      return usage();
    }
  }
  if (config.robot.empty()) return usage();

  bool showProgress = isatty(STDERR_FILENO);
  sparring::BattleRecord record = sparring::runBattle(config, [&](int tick) {
    if (showProgress && (tick % 25 == 0 || tick == config.ticks)) {
      fprintf(stderr, "\rtick %d of %d", tick, config.ticks);
    }
  });
  if (showProgress) fprintf(stderr, "\r%40s\r", "");

  mkdir(outDir.c_str(), 0755);
  std::ofstream transcript(outDir + "/transcript.txt");
  sparring::writeTranscript(record, transcript);
  std::ofstream summary(outDir + "/summary.txt");
  sparring::writeSummary(record, summary);
  std::ofstream picture(outDir + "/battle.svg");
  sparring::writePicture(record, picture);
  if (!transcript || !summary || !picture) {
    std::cerr << "sparring: cannot write the results to " << outDir << "\n";
    return 1;
  }
  sparring::writeSummary(record, std::cout);
  std::cout << "written:     " << outDir << "/summary.txt, " << outDir << "/transcript.txt, "
            << outDir << "/battle.svg\n";
  if (!record.problem.empty()) {
    std::cerr << "sparring: " << record.problem << "\n";
    return 1;
  }
  return 0;
}
