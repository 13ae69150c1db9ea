// One battle played and its files written into a folder.
#include "sparring/records/play.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "sparring/battle/battle.h"
#include "sparring/common/exit_codes.h"
#include "sparring/common/files.h"
#include "sparring/common/sha256.h"
#include "sparring/records/file_names.h"
#include "sparring/records/record_files.h"
#include "sparring/records/replay.h"
#include "sparring/records/report.h"

namespace sparring {

// Names every way a battle can end and has no default, so a compiler that checks switches can
// point out a newly added one. Problem is set only under strict, so without it a battle in which a
// robot misbehaved still exits with kExitDone.
int exitStatusOf(const PlayedBattle& played) {
  switch (played.end) {
    case BattleEnd::Played:
      return kExitDone;
    case BattleEnd::Stopped:
      return exitForSignal(played.signal);
    case BattleEnd::Problem:
    case BattleEnd::HostFailed:
    case BattleEnd::NotWritten:
    case BattleEnd::Unplayable:
      break;
  }
  return kExitFailed;
}

// Takes the options by value because it sets the stop flag and keepTicks in them. The endings are
// tested in a fixed order and the first that fits is returned: host failure, unwritten files,
// unplayable, stopped, then a problem under strict. A stopped battle with a problem is therefore
// Stopped.
PlayedBattle playBattle(BattleOptions options, Keep keep, const volatile sig_atomic_t* stop,
                        bool speak) {
  PlayedBattle played;
  BattleConfig& config = options.config;
  const std::string& outDir = options.outDir;
  config.stop = stop;
  // What is not kept is never written, nor held.
  config.keepTicks = keep != Keep::None || options.hashTranscript;
  // The progress line redraws itself with carriage returns, which would only clutter a file or
  // pipe.
  bool showProgress = speak && isatty(STDERR_FILENO);
  // Redraws every 25th tick and at the limit: with 1510 ticks, at 25, 50 and so on to 1500, then
  // at 1510.
  BattleRecord record = runBattle(config, [&](int game, int tick) {
    if (showProgress && (tick % 25 == 0 || tick == config.ticks)) {
      fprintf(stderr, "\rgame %d of %d, tick %d of at most %d", game, config.games, tick,
              config.ticks);
    }
  });
  if (showProgress) fprintf(stderr, "\r%60s\r", "");

  if (!record.hostFailure.empty()) {  // no results to write: the reason is all there is
    std::cerr << (speak ? "sparring: " : "") << record.hostFailure << "\n";
    played.end = BattleEnd::HostFailed;
    return played;
  }
  // Comes before the choice of files, so the hash is there even when no transcript is written.
  if (options.hashTranscript) played.transcriptHash = sha256Of(transcriptText(record));
  bool problem = anyProblem(record);
  bool transcripts = keep == Keep::Transcripts || (keep == Keep::Failures && problem);
  std::string summaryText, error;
  bool written = true;
  // Three cases: nothing kept, so no folder or file is made and the result stays in memory; files
  // kept, so the folder is made first; or the ordinary battle, whose folder must exist already.
  if (options.filesOnlyWhenKept && !transcripts) {
    played.result = resultOf(config, record);  // in memory alone
  } else if (options.filesOnlyWhenKept && !makeFolders(outDir)) {
    error = strerror(errno);
    written = false;
  } else {
    written = writeBattleFiles(options, record, transcripts, &summaryText, &error, &played.result);
  }
  if (!written) {
    // Played for a league, the reason alone goes to the league, which says it.
    std::cerr << (speak ? "sparring: " : "") << "cannot write the results to " << outDir << ": "
              << error << "\n";
    // The result may be set even so: writeBattleFiles hands it over once result.json stands,
    // before it tries the transcript, replay and logs.
    played.end = BattleEnd::NotWritten;
    return played;
  }
  if (speak) {
    std::cout << summaryText << "\nwritten: " << fileIn(outDir, kSummaryFile) << ", "
              << (transcripts ? std::string(kTranscriptFile) + ", " : "") << kPictureFile << ", "
              << kResultFile << (transcripts ? std::string(", ") + kReplayFile : "");
    for (size_t i = 0; transcripts && i < record.robots.size(); ++i) {
      if (record.robots[i].errorBytes > 0) std::cout << ", " << logFileName(static_cast<int>(i));
    }
    std::cout << "\n";
    for (size_t i = 0; i < record.robots.size(); ++i) {
      const RobotResult& robot = record.robots[i];
      if (robot.problem.empty()) continue;
      std::cerr << "sparring: robot " << i + 1 << " (" << robot.command.program
                << "): " << robot.problem << "\n";
    }
  }
  // Tested only after the writing, so that the files of an unplayable battle are there to say why.
  if (!record.playable) {
    if (speak) std::cerr << "sparring: " << record.stopped << "\n";
    played.end = BattleEnd::Unplayable;
    return played;
  }
  if (stop != nullptr && *stop != 0) {
    if (speak) {
      std::cerr << "sparring: " << record.stopped << "; the results so far are in " << outDir
                << "\n";
    }
    played.end = BattleEnd::Stopped;
    played.signal = *stop;
    return played;
  }
  if (options.strict && problem) played.end = BattleEnd::Problem;
  return played;
}

// Renders the summary, picture and result in memory before it writes the first of them. The writes
// stop at the first failure, so the error tells of that one, and files written before it stay.
bool writeBattleFiles(const BattleOptions& options, const BattleRecord& record, bool transcripts,
                      std::string* summaryText, std::string* error,
                      std::optional<BattleResult>* written) {
  const BattleConfig& config = options.config;
  const std::string& outDir = options.outDir;
  std::ostringstream summary, picture, result;
  writeSummary(config, record, summary, transcripts);
  if (!options.playedAlone.empty()) summary << "\nplayed alone: " << options.playedAlone << "\n";
  writePicture(record, picture);
  BattleResult results = resultOf(config, record);
  result << resultFileText(results);
  *summaryText = summary.str();
  bool whole = writeWhole(fileIn(outDir, kSummaryFile), *summaryText, error) &&
               writeWhole(fileIn(outDir, kPictureFile), picture.str(), error) &&
               writeWhole(fileIn(outDir, kResultFile), result.str(), error);
  // Filled only once all three files stand. The results can be moved out because their text has
  // been rendered already.
  if (whole && written != nullptr) *written = std::move(results);
  bool done = whole;
  if (done && transcripts) {
    done = writeTranscriptAndReplay(outDir, config, record, error);
    // Each robot's log beside them, for each robot that wrote any.
    for (size_t i = 0; done && i < record.robots.size(); ++i) {
      // The same test as in playBattle's list of written files; the two must agree, or the list
      // would name a log that is not there.
      if (record.robots[i].errorBytes == 0) continue;
      done = writeWhole(fileIn(outDir, logFileName(static_cast<int>(i))), logText(record.robots[i]),
                        error);
    }
  }
  return done;
}

}  // namespace sparring
