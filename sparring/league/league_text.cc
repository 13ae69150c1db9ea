// A league's table as text: the standings, the ratings, the difference of
// two robots' points, and what was left out; and ratings.json.
#include "sparring/league/league_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "sparring/common/json.h"
#include "sparring/common/numbers.h"
#include "sparring/common/text_safety.h"

namespace sparring {

namespace {

/// "1 crash", "3 crashes", "2 protocol": the count of a kind of problem,
/// by the kind's word.
std::string countedKind(const ProblemKindRow& row, int count) {
  // Only a count of exactly 1 takes the singular word.
  return std::to_string(count) + " " + (count == 1 ? row.word : row.plural);
}

/// The start of a robot's row: its number.
std::string rowStart(int number) { return printed("%3d  ", number); }

/// A robot's name as the table shows it: whole, plain text.
std::string tableName(const RobotStanding& robot) {
  return plainText(sparring::shownName(robot.name, robot.label));
}

/// The width of the tables' name column: the longest name's, 12 at least.
size_t nameWidth(const LeagueTable& table) {
  size_t width = 12;
  for (const RobotStanding& robot : table.robots) {
    // Measured on the same plain text that padRight later gets, and in characters, so that the
    // columns fit what is shown.
    width = std::max(width, characterCount(tableName(robot)));
  }
  return width;
}

// A rating to one decimal, its sign always written. With no value, the sign of `unbounded` picks
// the word: eloText({}, -1) gives "-inf", eloText({}, 0) gives "none".
std::string eloText(const std::optional<double>& elo, double unbounded) {
  if (elo) return printed("%+.1f", *elo);
  if (unbounded == 0) return "none";  // it played no comparison that tells
  return unbounded > 0 ? "+inf" : "-inf";
}

/// Where a rating sorts: the unbounded above and below the rest.
double sortValue(const Rating& rating) {
  return rating.elo ? *rating.elo : rating.unbounded * HUGE_VAL;
}

// The ratings section, best first, or an empty string when there is too little to rank. It opens
// with its own blank line, so the caller can append the result as it is.
std::string ratingsText(const LeagueTable& table) {
  std::vector<Rating> sorted;
  for (const Rating& rating : table.ratings) {
    // Robots that were never compared are dropped from this list, while ratingsJson writes every
    // rating.
    if (rating.comparisons > 0) sorted.push_back(rating);
  }
  // A rating has meaning only next to another, so a single robot gets no section.
  if (sorted.size() < 2) return "";
  // Being stable, the sort leaves robots that tie, such as two at +inf, in the order of
  // table.ratings.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Rating& a, const Rating& b) { return sortValue(a) > sortValue(b); });
  std::string out =
      "\nratings, Elo by maximum likelihood over every pair in every game (95%, a bootstrap "
      "over battles):\n";
  // The same numbers mean different things in the two cases: anchored ones can be set beside the
  // reference league's, the others only beside each other.
  out += table.anchored
             ? "on the partners' scale: the graded partners held at their ratings in the "
               "reference league\n"
             : "on this league's own scale, a mean of 0: no robot of yours against the graded "
               "partners\n";
  size_t width = nameWidth(table);
  out += "  #  " + padRight("name", width) +
         printed(" %7s  %-18s %11s\n", "elo", "interval", "comparisons");
  for (const Rating& rating : sorted) {
    const RobotStanding* robot = standingFor(table, rating.number);
    // One that won (or lost) all it played did so in every battle drawn again.
    std::string low =
        rating.unbounded != 0 ? eloText({}, rating.unbounded) : eloText(rating.low, -1);
    // A bound that is missing from a finite rating shows as the open end of its side, -inf for low
    // and +inf for high. For an unbounded rating both ends repeat its own sign, as in "[+inf,
    // +inf]".
    std::string high = rating.unbounded != 0 ? low : eloText(rating.high, 1);
    std::string interval = "[" + low + ", " + high + "]";
    std::string name = robot != nullptr ? tableName(*robot) : "";
    // A held rating was given and not estimated, so it has no interval to show, and this replaces
    // whatever was built above.
    if (rating.held) interval = "held";
    // The widths 7, 18 and 11 are those of the heading above; change them together.
    out += rowStart(rating.number) + padRight(name, width) +
           printed(" %7s  %-18s %11d\n", eloText(rating.elo, rating.unbounded).c_str(),
                   interval.c_str(), rating.comparisons);
  }
  return out;
}

// One decimal, as in the text, or null where there is no value. In the JSON an unbounded rating is
// therefore null too, with no sign to tell which way.
Json ratingValue(const std::optional<double>& value) {
  return value ? decimalValue(*value, "%.1f") : nullValue();
}

}  // namespace

// Keeps the order of table.ratings instead of sorting by strength, and includes robots without
// comparisons.
std::string ratingsJson(const LeagueTable& table) {
  std::vector<Json> ratings;
  for (const Rating& rating : table.ratings) {
    const RobotStanding* robot = standingFor(table, rating.number);
    std::string name = robot != nullptr ? sparring::shownName(robot->name, robot->label) : "";
    ratings.push_back(objectValue({{"number", integerValue(rating.number)},
                                   {"name", stringValue(name)},
                                   {"elo", ratingValue(rating.elo)},
                                   {"low", ratingValue(rating.low)},
                                   {"high", ratingValue(rating.high)},
                                   {"comparisons", integerValue(rating.comparisons)},
                                   {"held", boolValue(rating.held)}}));
  }
  return jsonLines(ratings);
}

// Builds the text from top to bottom: standings, programs, think times, ratings, then the games
// between pairs, the difference and the notes on what was left out. The parts from the think times
// on appear only when they have something to tell.
std::string formatLeagueTable(const LeagueTable& table) {
  std::string out = "league: " + std::to_string(table.battles) +
                    (table.battles == 1 ? " battle" : " battles") + "\n" +
                    (table.incomplete.empty() ? "" : table.incomplete + "\n") + "\n";
  // Worked out once and shared by the standings and the think times, so their name columns line
  // up.
  size_t width = nameWidth(table);
  out += "  #  " + padRight("name", width) +
         printed(" %7s %6s %5s %-20s %7s %7s %7s  %s\n", "battles", "games", "wins",
                 "win rate (95%)", "points", "dealt", "taken", "problems");
  for (const RobotStanding& robot : table.robots) {
    // The interval comes back as fractions of 1, hence the factor of 100 when it is printed.
    Interval interval = wilson(robot.wins, robot.games);
    // Three wins in four games give 75.0; a robot without games shows 0 instead of dividing by
    // zero.
    double rate = robot.games > 0 ? 100.0 * robot.wins / robot.games : 0;
    std::string rateText =
        printed("%.1f%% [%.1f, %.1f]", rate, 100 * interval.low, 100 * interval.high);
    std::vector<std::string> told;
    for (const ProblemKindRow& row : problemKindRows()) {
      // The kind's enum value is the index into the robot's counts, so the two must keep the same
      // order.
      int count = robot.problems[static_cast<int>(row.kind)];
      if (count > 0) told.push_back(countedKind(row, count));
    }
    if (robot.unrecordedProblems > 0) {
      told.push_back(std::to_string(robot.unrecordedProblems) + " with no result");
    }
    if (robot.byClock > 0) told.push_back(std::to_string(robot.byClock) + " decided by the clock");
    std::string problems;
    // Joined with commas, for example "1 crash, 2 protocol"; an empty result is printed as "none"
    // below.
    for (const std::string& each : told) problems += (problems.empty() ? "" : ", ") + each;
    // Points and damage are totals, so 4 points over 3 battles print as 1.33. A robot with no
    // battles divides by 1, which avoids a division by zero.
    double battles = robot.battles > 0 ? robot.battles : 1;
    // Widths follow the heading above. The rate's 20 characters just hold a text like "100.0%
    // [34.2, 100.0]"; the problems come last because their length varies.
    out += rowStart(robot.number) + padRight(tableName(robot), width) +
           printed(" %7d %6d %5d %-20s %7.2f %7.1f %7.1f  ", robot.battles, robot.games, robot.wins,
                   rateText.c_str(), robot.points / battles, robot.damageDealt / battles,
                   robot.damageTaken / battles) +
           (problems.empty() ? "none" : problems) + "\n";
  }
  out += "\n(points, dealt and taken: means a battle)\n";
  for (const RobotStanding& robot : table.robots) {
    out += std::to_string(robot.number) + ": " + robot.program;
    // Marked plainly when every battle was unboxed, and with a count such as "(unboxed in 2 of 5
    // battles)" when only some were. The test for more than 0 keeps the mark off a robot that
    // played none.
    if (robot.unboxed == robot.battles && robot.unboxed > 0) out += " (unboxed)";
    if (robot.unboxed > 0 && robot.unboxed < robot.battles) {
      out += " (unboxed in " + std::to_string(robot.unboxed) + " of " +
             std::to_string(robot.battles) + " battles)";
    }
    out += "\n";
  }
  // Think times vary from run to run, so they stand apart from the table.
  std::string think;
  for (const RobotStanding& robot : table.robots) {
    // Nothing was measured for this robot, and its mean would divide by zero.
    if (robot.thinkBattles == 0) continue;
    think += rowStart(robot.number) + padRight(tableName(robot), width) +
             printed(" %9.1f\n", robot.thinkUs / robot.thinkBattles);
  }
  // The heading depends on the rows, so it is added only once at least one robot has a time.
  if (!think.empty())
    out += "\nthink time, the mean CPU time of a round in us, a battle:\n" + think;
  out += ratingsText(table);
  if (!table.versus.empty()) {
    out += "\ngames against each other, by their points (won, drawn, lost by the first):\n";
    // The counts are seen from the pair's first robot: its losses are the second one's wins.
    for (const auto& [pair, games] : table.versus) {
      out += printed("  %d vs %d  %d won, %d drawn, %d lost\n", pair.first, pair.second, games.won,
                     games.drawn, games.lost);
    }
  }
  if (table.hasDifference) {
    // A positive number means robot 1 scored more per battle. The doubled percent sign prints a
    // single one.
    out += printed("\npoints of 1 less those of 2, a battle: %+.3f [%+.3f, %+.3f] (95%%)\n",
                   table.difference, table.differenceInterval.low, table.differenceInterval.high);
  }
  // The rows above give this by robot; here it is summed over the league to decide whether the
  // note is needed.
  int byClock = 0;
  for (const RobotStanding& robot : table.robots) byClock += robot.byClock;
  if (byClock > 0) {
    out += "\n";
    out += std::to_string(byClock);
    out += byClock == 1 ? " problem was" : " problems were";
    out +=
        " decided by the wall-clock backstop (--backstop-ms), not by what a robot did: the "
        "machine may have been too busy, or a robot stopped\n";
  }
  if (table.skippedLines > 0) {
    out += "\n";
    out += std::to_string(table.skippedLines);
    out += " lines could not be read and were left out\n";
  }
  if (table.unrecorded > 0) {
    out += "\n";
    out += std::to_string(table.unrecorded);
    out += table.unrecorded == 1 ? " battle was" : " battles were";
    out += " left out: their results could not be written; --resume plays them again\n";
  }
  return out;
}

}  // namespace sparring
