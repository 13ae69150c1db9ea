// A league's table, read from its results files, and its text.
#include "sparring/league/league_table.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <set>
#include <sstream>

#include "sparring/battle/palette.h"
#include "sparring/common/files.h"
#include "sparring/common/json.h"
#include "sparring/common/numbers.h"
#include "sparring/common/text_safety.h"
#include "sparring/league/shard.h"

namespace sparring {

namespace {

/// "1 crash", "3 crashes", "2 protocol": the count of a kind of problem,
/// by the kind's word.
std::string countedKind(ProblemKind kind, int count) {
  std::string word = problemKindName(kind);
  if (count != 1 && kind == ProblemKind::Crash) word += "es";
  if (count != 1 && (kind == ProblemKind::Hang || kind == ProblemKind::Flood)) word += "s";
  return std::to_string(count) + " " + word;
}

/// A robot's name as the table shows it: twelve bytes at most, plain text.
std::string tableName(const RobotStanding& robot) {
  return cutBetweenCharacters(plainText(sparring::shownName(robot.name, robot.label)), 12);
}

RobotStanding* standingOf(LeagueTable* table, int number) {
  for (RobotStanding& robot : table->robots) {
    if (robot.number == number) return &robot;
  }
  table->robots.push_back({});
  table->robots.back().number = number;
  return &table->robots.back();
}

void addBattle(const ResultLine& line, LeagueTable* table, std::vector<double>* differences) {
  const std::vector<int>& entrants = line.entrants;
  const std::vector<RobotOutcome>& robots = line.result.robots;
  table->battles++;
  int games = static_cast<int>(line.result.games.size());
  std::vector<int> pointsOf(entrants.size(), 0);
  for (size_t k = 0; k < entrants.size(); ++k) {
    RobotStanding* robot = standingOf(table, entrants[k]);
    robot->battles++;
    robot->games += games;
    if (k < robots.size()) {
      const RobotOutcome& result = robots[k];
      robot->program = result.program;
      if (!result.name.empty()) robot->name = result.name;
      robot->label = result.label;
      robot->wins += result.wins;
      robot->points += result.points;
      pointsOf[k] = result.points;
      robot->damageDealt += result.damageDealt;
      robot->damageTaken += result.damageTaken;
      if (result.think) {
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
    robot->winsByBattle.push_back(robot->wins);
    robot->gamesByBattle.push_back(robot->games);
  }
  if (entrants.size() == 2 && entrants[0] < entrants[1]) {
    differences->push_back(pointsOf[0] - pointsOf[1]);
  } else if (entrants.size() == 2) {
    differences->push_back(pointsOf[1] - pointsOf[0]);
  }
}

}  // namespace

Interval wilson(double wins, double trials) {
  if (trials <= 0) return {0, 1};
  double p = wins / trials, z2 = kZ95 * kZ95;
  double centre = (p + z2 / (2 * trials)) / (1 + z2 / trials);
  double half =
      kZ95 * std::sqrt(p * (1 - p) / trials + z2 / (4 * trials * trials)) / (1 + z2 / trials);
  return {std::max(0.0, centre - half), std::min(1.0, centre + half)};
}

FolderResults readFolderResults(const std::string& folder) {
  FolderResults results{folder, {}, {}};
  results.lines = readResults(folder + "/results.jsonl", &results.bad);
  return results;
}

LeagueTable makeLeagueTable(const std::vector<FolderResults>& folders) {
  LeagueTable table;
  std::set<std::string> seen;
  std::vector<const ResultLine*> lines;  // in the order of their battles
  for (const FolderResults& folder : folders) {
    std::set<std::string> inFile;
    for (const ResultLine& line : folder.lines) {
      if (hostFailed(line)) {  // played again on --resume, and no robot's to answer for
        table.unrecorded++;
        continue;
      }
      if (seen.insert(line.key).second) lines.push_back(&line);
      inFile.insert(line.key);
    }
    table.skippedLines += static_cast<int>(folder.bad.size());
    for (size_t k = 0; k < folder.bad.size() && table.badLines.size() < 5; ++k) {
      table.badLines.push_back(describeBadLine(folder.folder + "/results.jsonl", folder.bad[k]));
    }
    table.battlesIn.push_back(static_cast<int>(inFile.size()));
  }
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
  table.ratings = rateRobots(games, highest);
  std::sort(table.robots.begin(), table.robots.end(),
            [](const RobotStanding& a, const RobotStanding& b) { return a.number < b.number; });
  if (table.robots.size() == 2 && !differences.empty()) {
    double n = static_cast<double>(differences.size()), sum = 0, squares = 0;
    for (double d : differences) sum += d;
    double mean = sum / n;
    for (double d : differences) squares += (d - mean) * (d - mean);
    double spread = n > 1 ? kZ95 * std::sqrt(squares / (n - 1) / n) : 0;
    table.hasDifference = true;
    table.difference = mean;
    table.differenceInterval = {mean - spread, mean + spread};
  }
  return table;
}

namespace {

std::string eloText(const std::optional<double>& elo, double unbounded) {
  if (elo) return printed("%+.1f", *elo);
  return unbounded > 0 ? "+inf" : "-inf";
}

/// Where a rating sorts: the unbounded above and below the rest.
double sortValue(const Rating& rating) {
  return rating.elo ? *rating.elo : rating.unbounded * HUGE_VAL;
}

const RobotStanding* standingFor(const LeagueTable& table, int number) {
  for (const RobotStanding& each : table.robots) {
    if (each.number == number) return &each;
  }
  return nullptr;
}

std::string ratingsText(const LeagueTable& table) {
  std::vector<Rating> sorted;
  for (const Rating& rating : table.ratings) {
    if (rating.comparisons > 0) sorted.push_back(rating);
  }
  if (sorted.size() < 2) return "";
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const Rating& a, const Rating& b) { return sortValue(a) > sortValue(b); });
  std::string out =
      "\nratings, Elo by maximum likelihood over every pair in every game (95%, a bootstrap "
      "over battles):\n";
  char row[256];
  snprintf(row, sizeof row, "%3s  %-12s %7s  %-18s %11s\n", "#", "name", "elo", "interval",
           "comparisons");
  out += row;
  for (const Rating& rating : sorted) {
    const RobotStanding* robot = standingFor(table, rating.number);
    std::string interval = "[" + eloText(rating.low, -1) + ", " + eloText(rating.high, 1) + "]";
    std::string name = robot != nullptr ? tableName(*robot) : "";
    snprintf(row, sizeof row, "%3d  %-12s %7s  %-18s %11d\n", rating.number, name.c_str(),
             eloText(rating.elo, rating.unbounded).c_str(), interval.c_str(), rating.comparisons);
    out += row;
  }
  return out;
}

Json ratingValue(const std::optional<double>& value) {
  return value ? decimalValue(*value, "%.1f") : nullValue();
}

}  // namespace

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
                                   {"comparisons", integerValue(rating.comparisons)}}));
  }
  return jsonLines(ratings);
}

std::string formatLeagueTable(const LeagueTable& table) {
  std::string out = "league: " + std::to_string(table.battles) +
                    (table.battles == 1 ? " battle" : " battles") + "\n" +
                    (table.incomplete.empty() ? "" : table.incomplete + "\n") + "\n";
  char line[512];
  snprintf(line, sizeof line, "%3s  %-12s %7s %6s %5s %-20s %7s %7s %7s  %s\n", "#", "name",
           "battles", "games", "wins", "win rate (95%)", "points", "dealt", "taken", "problems");
  out += line;
  for (const RobotStanding& robot : table.robots) {
    Interval interval = wilson(robot.wins, robot.games);
    double rate = robot.games > 0 ? 100.0 * robot.wins / robot.games : 0;
    std::string rateText =
        printed("%.1f%% [%.1f, %.1f]", rate, 100 * interval.low, 100 * interval.high);
    std::vector<std::string> told;
    // The kinds a robot's author meets most first, then the rest.
    for (ProblemKind kind : {ProblemKind::Crash, ProblemKind::Hang, ProblemKind::Flood,
                             ProblemKind::Start, ProblemKind::Options, ProblemKind::Protocol,
                             ProblemKind::Limit, ProblemKind::Exit, ProblemKind::Bound}) {
      int count = robot.problems[static_cast<int>(kind)];
      if (count > 0) told.push_back(countedKind(kind, count));
    }
    if (robot.unrecordedProblems > 0) {
      told.push_back(std::to_string(robot.unrecordedProblems) + " with no result");
    }
    if (robot.byClock > 0) told.push_back(std::to_string(robot.byClock) + " decided by the clock");
    std::string problems;
    for (const std::string& each : told) problems += (problems.empty() ? "" : ", ") + each;
    double battles = robot.battles > 0 ? robot.battles : 1;
    snprintf(line, sizeof line, "%3d  %-12s %7d %6d %5d %-20s %7.2f %7.1f %7.1f  %s\n",
             robot.number, tableName(robot).c_str(), robot.battles, robot.games, robot.wins,
             rateText.c_str(), robot.points / battles, robot.damageDealt / battles,
             robot.damageTaken / battles, problems.empty() ? "none" : problems.c_str());
    out += line;
  }
  out += "\n(points, dealt and taken: means a battle)\n";
  for (const RobotStanding& robot : table.robots) {
    out += std::to_string(robot.number) + ": " + robot.program;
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
    if (robot.thinkBattles == 0) continue;
    char row[96];
    snprintf(row, sizeof row, "%3d  %-12s %9.1f\n", robot.number, tableName(robot).c_str(),
             robot.thinkUs / robot.thinkBattles);
    think += row;
  }
  if (!think.empty())
    out += "\nthink time, the mean CPU time of a round in us, a battle:\n" + think;
  out += ratingsText(table);
  if (table.hasDifference) {
    out += printed("\npoints of 1 less those of 2, a battle: %+.3f [%+.3f, %+.3f] (95%%)\n",
                   table.difference, table.differenceInterval.low, table.differenceInterval.high);
  }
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

/// The ratings with their intervals, a row a robot, below the curves from
/// `top` on; the unbounded end of an interval runs to the panel's edge.
std::string drawRatings(const LeagueTable& table, double left, double top, double width) {
  std::vector<const Rating*> shown;
  double lowest = HUGE_VAL, highest = -HUGE_VAL;
  for (const Rating& rating : table.ratings) {
    if (rating.comparisons == 0) continue;
    shown.push_back(&rating);
    for (const std::optional<double>& value : {rating.elo, rating.low, rating.high}) {
      if (!value) continue;
      lowest = std::min(lowest, *value);
      highest = std::max(highest, *value);
    }
  }
  if (shown.size() < 2 || lowest > highest) return "";
  double pad = std::max(10.0, (highest - lowest) * 0.1);
  lowest -= pad;
  highest += pad;
  auto x = [&](double elo) { return left + width * (elo - lowest) / (highest - lowest); };
  const double row = 22;
  std::string out = printed("<text x=\"%.0f\" y=\"%.0f\">", left, top - 10) +
                    "ratings (Elo) with their 95% intervals</text>\n";
  out += printed("<rect x=\"%.0f\" y=\"%.0f\" width=\"%.0f\" ", left, top, width) +
         printed("height=\"%.0f\" fill=\"#fafafa\" stroke=\"#333\"/>\n", row * shown.size() + 10);
  out += printed("<line x1=\"%.1f\" x2=\"%.1f\" y1=\"%.0f\" ", x(0), x(0), top) +
         printed("y2=\"%.0f\" stroke=\"#bbb\"/>\n", top + row * shown.size() + 10);
  for (size_t k = 0; k < shown.size(); ++k) {
    const Rating& rating = *shown[k];
    double y = top + 16 + row * k;
    double from = rating.low ? x(*rating.low) : left,
           to = rating.high ? x(*rating.high) : left + width;
    std::string colour = std::string(1, '#').append(paletteColour(rating.number - 1));
    out += printed("<line x1=\"%.1f\" x2=\"%.1f\" ", from, to) +
           printed("y1=\"%.1f\" y2=\"%.1f\" stroke=\"", y, y) + colour + "\" stroke-width=\"3\"/>";
    double at = rating.elo ? x(*rating.elo) : rating.unbounded > 0 ? left + width : left;
    out += printed("<circle cx=\"%.1f\" cy=\"%.1f\" r=\"4\" fill=\"", at, y) + colour + "\"/>";
    const RobotStanding* robot = standingFor(table, rating.number);
    std::string name = robot != nullptr ? sparring::shownName(robot->name, robot->label) : "";
    out += printed("<text x=\"%.0f\" y=\"%.1f\">", left + width + 14, y + 4) +
           std::to_string(rating.number) + " " + escapeMarkup(name) + " " +
           (rating.elo ? printed("%+.0f", *rating.elo) : std::string("unbounded")) + "</text>\n";
  }
  out += printed("<text x=\"%.1f\" y=\"%.0f\" text-anchor=\"middle\">0</text>\n", x(0),
                 top + row * shown.size() + 26);
  return out;
}

std::string drawLeagueTable(const LeagueTable& table) {
  const double left = 60, top = 30, width = 640, height = 300;
  std::string ratings = drawRatings(table, left, top + height + 70, width);
  double ratingsHeight = ratings.empty() ? 0 : 22.0 * table.ratings.size() + 80;
  std::string out = printed(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
      "font-family=\"sans-serif\" font-size=\"12\">\n",
      left + width + 220, top + height + 50 + ratingsHeight);
  out += printed("<rect x=\"%.0f\" y=\"%.0f\" width=\"%.0f\" ", left, top, width) +
         printed("height=\"%.0f\" fill=\"#fafafa\" stroke=\"#333\"/>\n", height);
  for (int tenth = 0; tenth <= 10; tenth += 2) {
    double y = top + height * (1 - tenth / 10.0);
    out += printed("<line x1=\"%.0f\" x2=\"%.0f\" y1=\"%.1f\" ", left, left + width, y) + "y2=\"" +
           printed("%.1f", y) + "\" stroke=\"#ddd\"/>" +
           printed("<text x=\"%.0f\" y=\"%.1f\" text-anchor=\"end\">%.0f%%</text>\n", left - 6,
                   y + 4, tenth * 10.0);
  }
  out += printed(
      "<text x=\"%.0f\" y=\"%.0f\">cumulative win rate over the battles, with its 95%% "
      "band</text>\n",
      left, top - 10);
  for (size_t r = 0; r < table.robots.size(); ++r) {
    const RobotStanding& robot = table.robots[r];
    size_t n = robot.winsByBattle.size();
    if (n == 0) continue;
    std::string colour = std::string(1, '#').append(paletteColour(static_cast<int>(r)));
    auto x = [&](size_t i) {
      return left + width * (n == 1 ? 0.5 : static_cast<double>(i) / (n - 1));
    };
    auto y = [&](double rate) { return top + height * (1 - rate); };
    std::string band, upper, lower, middle;
    for (size_t i = 0; i < n; ++i) {
      Interval interval = wilson(robot.winsByBattle[i], robot.gamesByBattle[i]);
      double rate = robot.gamesByBattle[i] > 0
                        ? static_cast<double>(robot.winsByBattle[i]) / robot.gamesByBattle[i]
                        : 0;
      upper += printed("%.1f,%.1f ", x(i), y(interval.high));
      lower = printed("%.1f,%.1f ", x(i), y(interval.low)) + lower;
      middle += printed("%.1f,%.1f ", x(i), y(rate));
    }
    out += std::string("<polygon fill=\"") + colour +
           "\" fill-opacity=\"0.15\" stroke=\"none\" points=\"" + upper + lower + "\"/>\n";
    out += std::string("<polyline fill=\"none\" stroke=\"") + colour +
           "\" stroke-width=\"2\" points=\"" + middle + "\"/>\n";
    double ly = top + 14 + 18.0 * r;
    out += printed("<rect x=\"%.0f\" y=\"%.0f\" width=\"12\" height=\"12\" ", left + width + 14,
                   ly - 10) +
           "fill=\"" + colour + "\"/>" +
           printed("<text x=\"%.0f\" y=\"%.0f\">", left + width + 32, ly) +
           std::to_string(robot.number) + " " +
           escapeMarkup(sparring::shownName(robot.name, robot.label)) + "</text>\n";
  }
  out += printed("<text x=\"%.0f\" y=\"%.0f\">battles, in the order of their seeds</text>\n", left,
                 top + height + 20);
  out += ratings + "</svg>\n";
  return out;
}

std::string writeLeagueTable(const std::string& into, const std::vector<FolderResults>& folders,
                             LeagueTable* made, const std::string& after, std::string* error) {
  LeagueTable table = makeLeagueTable(folders);
  std::vector<ShareRecord> records(folders.size());
  bool recorded = true;
  for (size_t i = 0; i < folders.size(); ++i)
    recorded = recorded && readShareRecord(folders[i].folder, &records[i]);
  if (recorded) table.incomplete = missingShares(records, table.battlesIn);
  std::string text = formatLeagueTable(table) + after;
  bool written = writeWhole(into + "/league.txt", text, error) &&
                 writeWhole(into + "/league.svg", drawLeagueTable(table), error) &&
                 writeWhole(into + "/ratings.json", ratingsJson(table), error);
  if (made != nullptr) *made = std::move(table);
  return written ? text : "";
}

int leagueTableCommand(const std::vector<std::string>& folders, const std::string& out) {
  for (const std::string& dir : folders) {
    if (access((dir + "/results.jsonl").c_str(), R_OK) != 0) {
      std::cerr << "sparring: no results in " << dir << " (" << dir << "/results.jsonl)\n";
      return 1;
    }
  }
  std::string into = !out.empty() ? out : folders[0];
  if (!out.empty() && mkdir(into.c_str(), 0755) != 0 && errno != EEXIST) {
    std::cerr << "sparring: cannot make " << into << ": " << strerror(errno) << "\n";
    return 1;
  }
  LeagueTable table;
  std::string error;
  std::vector<FolderResults> results;
  for (const std::string& folder : folders) results.push_back(readFolderResults(folder));
  std::string text = writeLeagueTable(into, results, &table, "", &error);
  for (const std::string& bad : table.badLines) std::cerr << "sparring: " << bad << "\n";
  if (table.skippedLines > static_cast<int>(table.badLines.size())) {
    std::cerr << "sparring: and " << table.skippedLines - table.badLines.size()
              << " more lines that are no battle's result\n";
  }
  if (table.battles == 0 && table.skippedLines > 0) {
    std::cerr << "sparring: no battle's result could be read\n";
    return 1;
  }
  if (!table.incomplete.empty())
    std::cerr << "sparring: the table is not of one whole league: " << table.incomplete << "\n";
  if (text.empty()) {
    std::cerr << "sparring: cannot write the table into " << into << ": " << error << "\n";
    return 1;
  }
  std::cout << text;
  return 0;
}

}  // namespace sparring
