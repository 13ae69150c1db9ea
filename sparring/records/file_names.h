#pragma once
// The names of the files a battle leaves in its folder, and a league in
// its own, each spelled here and nowhere else: whoever writes, reads,
// links or removes one names it through this module.

#include <string>

namespace sparring {

constexpr const char* kSummaryFile = "summary.txt";
constexpr const char* kTranscriptFile = "transcript.txt";
constexpr const char* kPictureFile = "battle.svg";
constexpr const char* kResultFile = "result.json";
constexpr const char* kReplayFile = "replay.html";

// A league's folder.
constexpr const char* kResultsFile = "results.jsonl";
constexpr const char* kShareRecordFile = "league.json";
constexpr const char* kLeagueTableFile = "league.txt";
constexpr const char* kLeaguePictureFile = "league.svg";
constexpr const char* kRatingsFile = "ratings.json";
constexpr const char* kIndexPage = "index.html";
constexpr const char* kSprtFile = "sprt.json";
constexpr const char* kBattlesFolder = "battles";  ///< a folder of each battle's, by its key

// A ladder's folder.
constexpr const char* kLadderStoreFile = "ladder.db";
constexpr const char* kLadderRobotsFolder = "robots";  ///< a folder of each robot's files, by hash
constexpr const char* kLadderPlayLock = "play.lock";    ///< held by the play that plays it

/// "robot-3.stderr.txt" for robot 3 (counted from 0: 2): its log.
std::string logFileName(int robot);

/// The file `name` in the folder `dir`.
std::string fileIn(const std::string& dir, const std::string& name);

}  // namespace sparring
