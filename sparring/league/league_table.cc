// A league's table, tallied from the lines of its results files.
#include "sparring/league/league_table.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "sparring/common/numbers.h"
#include "sparring/partners/partner_names.h"
#include "sparring/records/file_names.h"

namespace sparring {

namespace {

// Finds a robot's standing by a linear search, or appends an empty one at its first battle. The
// pointer lasts only until the next append to table->robots, so addBattle asks for it afresh for
// each entrant.
RobotStanding* standingOf(LeagueTable* table, int number) {
  for (RobotStanding& robot : table->robots) {
    if (robot.number == number) return &robot;
  }
  table->robots.push_back({});
  table->robots.back().number = number;
  return &table->robots.back();
}

// Battles must come in the order they are to be charted, since the per-battle vectors hold running
// totals and a later name, colour, program or label replaces an earlier one.
void addBattle(const ResultLine& line, LeagueTable* table, std::vector<double>* differences) {
  const std::vector<int>& entrants = line.entrants;
  const std::vector<RobotOutcome>& robots = line.result.robots;
  table->battles++;
  int games = static_cast<int>(line.result.games.size());
  // An entrant with no outcome in the line keeps 0 here, and the difference below is still taken
  // with that 0.
  std::vector<int> pointsOf(entrants.size(), 0);
  for (size_t k = 0; k < entrants.size(); ++k) {
    RobotStanding* robot = standingOf(table, entrants[k]);
    robot->battles++;
    robot->games += games;
    if (k < robots.size()) {
      const RobotOutcome& result = robots[k];
      robot->program = result.program;
      // An empty name or colour leaves the one an earlier battle gave.
      if (!result.name.empty()) robot->name = result.name;
      if (!result.colour.empty()) robot->colour = result.colour;
      robot->label = result.label;
      robot->wins += result.wins;
      robot->points += result.points;
      pointsOf[k] = result.points;
      robot->damageDealt += result.damageDealt;
      robot->damageTaken += result.damageTaken;
      if (result.think) {
        // A sum of means, to be divided by thinkBattles and not by battles, as some results carry
        // no think time.
        robot->thinkUs += result.think->mean;
        robot->thinkBattles++;
      }
      if (result.problemKind != ProblemKind::None) {
        robot->problems[static_cast<int>(result.problemKind)]++;
      }
      if (result.backstop) robot->byClock++;
      if (result.boxKnown && !result.box) robot->unboxed++;
    } else {
      robot->unrecordedProblems++;
    }
    // Pushed for entrants without an outcome too, so both vectors stay as long as the robot's
    // count of battles.
    robot->winsByBattle.push_back(robot->wins);
    robot->gamesByBattle.push_back(robot->games);
  }
  // The difference is the lower-numbered robot's points less the other's, whatever their seats:
  // entrants {2, 1} with points 30 and 50 give 50 - 30 = 20.
  if (entrants.size() == 2 && entrants[0] < entrants[1]) {
    differences->push_back(pointsOf[0] - pointsOf[1]);
  } else if (entrants.size() == 2) {
    differences->push_back(pointsOf[1] - pointsOf[0]);
  }
}

}  // namespace

Interval wilson(double wins, double trials) {
  // With no trials nothing is known, so the interval is the whole range, and the divisions below
  // are avoided.
  if (trials <= 0) return {0, 1};
  double p = wins / trials, z2 = kZ95 * kZ95;
  double centre = (p + z2 / (2 * trials)) / (1 + z2 / trials);
  double half =
      kZ95 * std::sqrt(p * (1 - p) / trials + z2 / (4 * trials * trials)) / (1 + z2 / trials);
  // The clamp keeps rounding from passing 0 or 1. With 1.96 for kZ95, 5 wins of 10 give about 0.24
  // to 0.76, and 10 of 10 about 0.72 to 1.
  return {std::max(0.0, centre - half), std::min(1.0, centre + half)};
}

FolderResults readFolderResults(const std::string& folder) {
  FolderResults results{folder, {}, {}};
  results.lines = readResults(fileIn(folder, kResultsFile), &results.bad);
  return results;
}

LeagueTable makeLeagueTable(const std::vector<FolderResults>& folders) {
  LeagueTable table;
  std::set<std::string> seen;
  std::vector<const ResultLine*> lines;  // in the order of their battles
  for (const FolderResults& folder : folders) {
    std::set<std::string> inFile;
    for (const ResultLine& line : folder.lines) {
      // Skipped before its key is noted, so a good line for the same battle, here or in a later
      // folder, still counts.
      if (hostFailed(line)) {  // played again on --resume, and no robot's to answer for
        table.unrecorded++;
        continue;
      }
      // Of lines with the same key the first one read is kept. The pointers reach into `folders`,
      // which outlives them.
      if (seen.insert(line.key).second) lines.push_back(&line);
      inFile.insert(line.key);
    }
    table.skippedLines += static_cast<int>(folder.bad.size());
    for (size_t k = 0; k < folder.bad.size() && table.badLines.size() < 5; ++k) {
      table.badLines.push_back(describeBadLine(fileIn(folder.folder, kResultsFile), folder.bad[k]));
    }
    table.battlesIn.push_back(static_cast<int>(inFile.size()));
  }
  // Makes the running totals independent of the order in which the folders were given.
  std::stable_sort(lines.begin(), lines.end(),
                   [](const ResultLine* a, const ResultLine* b) { return a->key < b->key; });
  std::vector<double> differences;
  std::vector<BattleGames> games;
  int highest = 0;
  for (const ResultLine* line : lines) {
    addBattle(*line, &table, &differences);
    BattleGames battle;
    battle.entrants = line->entrants;
    for (int entrant : battle.entrants) highest = std::max(highest, entrant);
    for (const GameOutcome& game : line->result.games) battle.points.push_back(game.points);
    games.push_back(std::move(battle));
  }
  // A robot of the user's among graded partners is rated against them,
  // held at their values; a league of partners alone has its own scale.
  std::map<int, double> anchors;
  bool stranger = false;
  for (const RobotStanding& robot : table.robots) {
    double elo = 0;
    if (partnerAnchor(robot.label, &elo)) anchors[robot.number] = elo;
    // One label that is empty or does not start with '@' is enough to keep the anchors.
    if (robot.label.empty() || robot.label[0] != '@') stranger = true;
  }
  if (!stranger) anchors.clear();
  table.anchored = !anchors.empty();
  table.ratings = rateRobots(games, highest, anchors);
  for (const BattleGames& battle : games) {
    for (const std::vector<int>& points : battle.points) {
      for (size_t a = 0; a < battle.entrants.size() && a < points.size(); ++a) {
        for (size_t b = 0; b < battle.entrants.size() && b < points.size(); ++b) {
          int i = battle.entrants[a], j = battle.entrants[b];
          // The loops meet each pair of seats both ways round, and this keeps the one with the
          // lower number first. Entrants {3, 1} with points 40 and 70 add one game won to
          // versus[{1, 3}].
          if (i >= j) continue;
          GamesAgainst& against = table.versus[{i, j}];
          int& count = points[a] > points[b]    ? against.won
                       : points[a] == points[b] ? against.drawn
                                                : against.lost;
          ++count;
        }
      }
    }
  }
  std::sort(table.robots.begin(), table.robots.end(),
            [](const RobotStanding& a, const RobotStanding& b) { return a.number < b.number; });
  if (table.robots.size() == 2 && !differences.empty()) {
    double n = static_cast<double>(differences.size()), sum = 0, squares = 0;
    for (double d : differences) sum += d;
    double mean = sum / n;
    for (double d : differences) squares += (d - mean) * (d - mean);
    // The standard error of the mean, from the sample variance over n - 1. Differences 10, 20, 30
    // have mean 20 and squares 200, so the spread is 1.96 * sqrt(200 / 2 / 3), about 11.3. A
    // single battle has no variance to estimate, and its interval shrinks to the mean.
    double spread = n > 1 ? kZ95 * std::sqrt(squares / (n - 1) / n) : 0;
    table.hasDifference = true;
    table.difference = mean;
    table.differenceInterval = {mean - spread, mean + spread};
  }
  return table;
}

// Null if no counted battle had this robot. The pointer is into `table` and must not outlive it.
const RobotStanding* standingFor(const LeagueTable& table, int number) {
  for (const RobotStanding& each : table.robots) {
    if (each.number == number) return &each;
  }
  return nullptr;
}

}  // namespace sparring
