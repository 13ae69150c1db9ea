#pragma once
// The table of a league: for every robot its battles, games, wins and win
// rate with a 95% confidence interval (Wilson's), mean points, mean damage
// dealt and taken, and the problems it had; with exactly two robots also
// the difference of their points with its confidence interval. Made from
// the lines of one or more results.jsonl files, so that shares of a league
// played on several machines give the table of the whole. Its text is
// league_text.h's, its picture league_picture.h's, and its files are
// written by league_table_files.h.

#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "sparring/battle/battle.h"
#include "sparring/league/ratings.h"
#include "sparring/league/results_file.h"

namespace sparring {

struct Interval {
  double low = 0, high = 0;
};

/// Wilson's 95% interval for `wins` out of `trials`.
Interval wilson(double wins, double trials);

struct RobotStanding {
  int number = 0;  ///< in the league, from 1
  std::string program, name;
  std::string colour;  ///< the colour it said, as six hexadecimal digits, if any
  int battles = 0, games = 0, wins = 0, points = 0;
  double damageDealt = 0, damageTaken = 0;
  double thinkUs = 0;  ///< the sum of its battles' mean think times
  int thinkBattles = 0;
  std::string label;                          ///< what --robot label= calls it, if anything
  std::array<int, kProblemKinds> problems{};  ///< by kind
  int unrecordedProblems = 0;                 ///< battles whose line holds no result of it
  int byClock = 0;  ///< of those, the ones the wall-clock backstop decided, not the robot
  int unboxed = 0;  ///< battles it played outside a box (--no-box, box=no)
  std::vector<double> winRateByBattle;  ///< cumulative, after each of its battles
  std::vector<int> winsByBattle, gamesByBattle;
};

/// One robot's games against another, each told by their points in it.
struct GamesAgainst {
  int won = 0, drawn = 0, lost = 0;
};

struct LeagueTable {
  int battles = 0;
  std::vector<RobotStanding> robots;
  /// Points of robot 1 less those of robot 2, a battle; with two robots only.
  bool hasDifference = false;
  double difference = 0;
  Interval differenceInterval;
  int skippedLines = 0;               ///< lines that could not be read
  std::vector<std::string> badLines;  ///< where they are and how they start, the first few
  int unrecorded = 0;          ///< battles whose results the host failed to write; no robot's fault
  std::vector<int> battlesIn;  ///< the battles in each file, each counted once
  std::string incomplete;      ///< what is missing of the whole league, if known (see shard.h)
  bool mixed = false;          ///< the folders hold different leagues
  std::vector<Rating> ratings;  ///< of robots 1 to the highest number met (see ratings.h)
  /// The ratings are on the partners' scale, the graded partners held at
  /// their values (partner_names.h): the league holds one of them and a
  /// robot that is no partner. Else the scale is the league's own.
  bool anchored = false;
  /// For robots i < j that met: i's games against j.
  std::map<std::pair<int, int>, GamesAgainst> versus;
};

/// The results of a league's folder, as read from its results.jsonl.
struct FolderResults {
  std::string folder;
  std::vector<ResultLine> lines;
  std::vector<BadLine> bad;  ///< the lines that are no battle's
};
FolderResults readFolderResults(const std::string& folder);

/// The table of the folders' result lines; battles met more than once (a
/// folder given twice) count once.
LeagueTable makeLeagueTable(const std::vector<FolderResults>& folders);

/// Robot `number`'s standing, if the table has it.
const RobotStanding* standingFor(const LeagueTable& table, int number);

}  // namespace sparring
