#pragma once
// A battle's result: the one shape in which what happened leaves a battle.
// It is written as the battle's result.json and, with the battle's key and
// its entrants (the league's numbers of its robots, in the order they
// played), as one line of a league's results.jsonl. This module is the one
// writer and the one reader of both, and each key is spelled in it once.
//
// A line says its format ("format": 2), and so does result.json, first.
// The lines of older leagues, which
// said none, are format 1 and are read here too: a problem written without
// its kind gets the kind its sentence tells, a robot of a line from before
// boxes is not known to have run unboxed, and a line with an "error" in
// place of results is a battle whose results the host failed to write
// (such a battle is played again on --resume).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sparring/battle/battle.h"

namespace sparring {

/// The format of the results.jsonl lines written now.
inline constexpr int kResultFormat = 2;

/// A robot's think time over the rounds it answered, in microseconds.
struct ThinkTime {
  double mean = 0;
  unsigned p99 = 0, max = 0;
};
ThinkTime thinkTime(const RobotResult& robot);

/// The bounds of a robot's box, and what held each ("" where nothing did).
struct BoxRecord {
  BoxBounds bounds;
  BoxEnforcement enforced;
};

struct RobotOutcome {
  int number = 0;  ///< in the battle, from 1
  std::string program;
  bool described = false;  ///< given with --robot: then its words, folder and label follow
  std::vector<std::string> args;
  std::string dir, label;
  std::string name, colour;  ///< what it said it is
  int points = 0, wins = 0;
  double damageDealt = 0, damageTaken = 0;
  int shots = 0, hits = 0;
  double energy = 0;
  int exitStatus = -1;  ///< as a shell gives it; -1 if it has none
  std::string problem;  ///< "" if none
  ProblemKind problemKind = ProblemKind::None;
  bool backstop = false;  ///< the wall-clock backstop decided its problem
  int warnings = 0;
  uint64_t stderrBytes = 0;
  bool boxKnown = true;            ///< false in a line from before boxes
  std::optional<BoxRecord> box;    ///< none if it ran unboxed
  std::optional<ThinkTime> think;  ///< none in a line from before think times
};

struct GameOutcome {
  int ticks = 0;
  int winner = 0;  ///< the robot left alone, from 1; 0 if none
  std::vector<int> points;
  std::string outcome;
};

struct BattleResult {
  uint64_t seed = 0;
  int ticks = 0;  ///< played, over all games
  bool target = false;
  std::string stopped;  ///< why it ended before its end; "" if it did not
  std::vector<RobotOutcome> robots;
  std::vector<GameOutcome> games;
};

/// What the battle of `config` that `record` holds came to.
BattleResult resultOf(const BattleConfig& config, const BattleRecord& record);

/// The text of result.json: one object, each robot and each game on a line
/// of its own.
std::string resultFileText(const BattleResult& result);

/// Reads the text of a result.json; false if it is not one.
bool readResultFile(std::string_view text, BattleResult* result);

/// One battle's line of a league's results.jsonl.
struct ResultLine {
  std::string key;  ///< "seed-0000000001", "seed-0000000001-01-02", "...-ab"
  int format = kResultFormat;
  std::vector<int> entrants;
  BattleResult result;
  std::string error;  ///< why the host left no results, in their place
  std::string text;   ///< the line as written, without its line feed
};

/// Whether the host failed the line's battle (its results could not be
/// written), rather than its robots: it is played again on --resume.
inline bool hostFailed(const ResultLine& line) { return !line.error.empty(); }

/// The line of a battle that ended, its text made.
ResultLine makeResultLine(const std::string& key, const std::vector<int>& entrants,
                          BattleResult result);

/// The line of a battle the host failed, `error` telling how: it has no
/// results, counts for no robot, and is played again on --resume.
ResultLine failedResultLine(const std::string& key, const std::vector<int>& entrants,
                            const std::string& error);

/// Reads one line of results.jsonl (without its line feed); false if it is
/// no battle's.
bool readResultLine(std::string_view text, ResultLine* line);

/// The kind of a problem told by its sentence alone, as older files wrote
/// it: the nearest of the kinds.
ProblemKind kindFromSentence(const std::string& problem);

}  // namespace sparring
