// A league's picture, league.svg: each robot's win rate over the battles
// with its interval, and the ratings with theirs.
#include "sparring/league/league_picture.h"

#include <algorithm>
#include <cmath>

#include "sparring/battle/palette.h"
#include "sparring/common/numbers.h"
#include "sparring/common/text_safety.h"

namespace sparring {

namespace {

/// Each robot's colour, by its number less one: the one it said, as the
/// battles' pictures and replays draw it, unless one before has it.
std::vector<std::string> robotColours(const LeagueTable& table) {
  // Robot numbers start at 1 and may have gaps, so the list is sized by the highest number, not by
  // how many robots there are. Robots 1 and 3 give three entries, the middle one left empty.
  int most = 0;
  for (const RobotStanding& robot : table.robots) most = std::max(most, robot.number);
  std::vector<std::string> said(most);
  for (const RobotStanding& robot : table.robots) said[robot.number - 1] = robot.colour;
  return drawnColours(said);
}

/// The ratings with their intervals, a row a robot, below the curves from
/// `top` on; the unbounded end of an interval runs to the panel's edge.
std::string drawRatings(const LeagueTable& table, const std::vector<std::string>& colours,
                        double left, double top, double width) {
  std::vector<const Rating*> shown;
  double lowest = HUGE_VAL, highest = -HUGE_VAL;
  for (const Rating& rating : table.ratings) {
    // A rating resting on no comparison neither gets a row nor stretches the scale.
    if (rating.comparisons == 0) continue;
    shown.push_back(&rating);
    // Only the bounded values set the scale; an absent one is placed at an edge of the panel
    // further down.
    for (const std::optional<double>& value : {rating.elo, rating.low, rating.high}) {
      if (!value) continue;
      lowest = std::min(lowest, *value);
      highest = std::max(highest, *value);
    }
  }
  // One rating has nothing to be compared with, and lowest stays above highest when no value was
  // bounded. The empty string also tells drawLeagueTable to reserve no height.
  if (shown.size() < 2 || lowest > highest) return "";
  // The padding of at least 10 on each side keeps the span above zero, so x never divides by zero
  // even when every value is equal. Values from -100 to 100 get a pad of 20, a scale from -120 to
  // 120.
  double pad = std::max(10.0, (highest - lowest) * 0.1);
  lowest -= pad;
  highest += pad;
  auto x = [&](double elo) { return left + width * (elo - lowest) / (highest - lowest); };
  // drawLeagueTable reserves the same 22 for each rating, so the two must change together.
  const double row = 22;
  std::string out = printed("<text x=\"%.0f\" y=\"%.0f\">", left, top - 10) +
                    "ratings (Elo) with their 95% intervals</text>\n";
  out += printed("<rect x=\"%.0f\" y=\"%.0f\" width=\"%.0f\" ", left, top, width) +
         printed("height=\"%.0f\" fill=\"#fafafa\" stroke=\"#333\"/>\n", row * shown.size() + 10);
  // The scale: a line and its Elo at every step, some steps across.
  double bottom = top + row * shown.size() + 10;
  // The step grows only while more than 8 of them fit across. A span of 240 holds 24 tens, then 12
  // twenties, then 4.8 fifties, so it stays at 50.
  double step = 10;
  for (double each : {20.0, 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0}) {
    if ((highest - lowest) / step > 8) step = each;
  }
  // Starts at the first multiple of the step inside the panel: from -120 by 50, lines fall at
  // -100, -50, 0, 50 and 100. Zero gets a darker line and a label without a sign.
  for (double elo = std::ceil(lowest / step) * step; elo <= highest; elo += step) {
    out += printed("<line x1=\"%.1f\" x2=\"%.1f\" y1=\"%.0f\" ", x(elo), x(elo), top) +
           printed("y2=\"%.0f\" stroke=\"", bottom) + (elo == 0 ? "#999" : "#ddd") + "\"/>" +
           printed("<text x=\"%.1f\" y=\"%.0f\" text-anchor=\"middle\">", x(elo), bottom + 16) +
           (elo == 0 ? std::string("0") : printed("%+.0f", elo)) + "</text>\n";
  }
  for (size_t k = 0; k < shown.size(); ++k) {
    const Rating& rating = *shown[k];
    double y = top + 16 + row * k;
    double from = rating.low ? x(*rating.low) : left,
           to = rating.high ? x(*rating.high) : left + width;
    // The colours were built from table.robots, so a rating's number must lie within the numbers
    // found there.
    const std::string& colour = colours[rating.number - 1];
    out += printed("<line x1=\"%.1f\" x2=\"%.1f\" ", from, to) +
           printed("y1=\"%.1f\" y2=\"%.1f\" stroke=\"", y, y) + colour + "\" stroke-width=\"3\"/>";
    // With no bounded rating the dot sits at the right edge when unbounded is positive, otherwise
    // at the left.
    double at = rating.elo ? x(*rating.elo) : rating.unbounded > 0 ? left + width : left;
    out += printed("<circle cx=\"%.1f\" cy=\"%.1f\" r=\"4\" fill=\"", at, y) + colour + "\"/>";
    const RobotStanding* robot = standingFor(table, rating.number);
    std::string name = robot != nullptr ? sparring::shownName(robot->name, robot->label) : "";
    out += printed("<text x=\"%.0f\" y=\"%.1f\">", left + width + 14, y + 4) +
           std::to_string(rating.number) + " " + escapeMarkup(name) + " " +
           (rating.elo ? printed("%+.0f", *rating.elo) : std::string("unbounded")) + "</text>\n";
  }
  return out;
}

}  // namespace

std::string drawLeagueTable(const LeagueTable& table) {
  const double left = 60, top = 30, width = 640, height = 300;
  std::vector<std::string> colours = robotColours(table);
  // Drawn before the header is written, because the height of the whole picture depends on whether
  // there are ratings to show.
  std::string ratings = drawRatings(table, colours, left, top + height + 70, width);
  // Counts the ratings left out as well, so the room is never less than the rows need.
  double ratingsHeight = ratings.empty() ? 0 : 22.0 * table.ratings.size() + 80;
  std::string out = printed(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
      "font-family=\"sans-serif\" font-size=\"12\">\n",
      left + width + 220, top + height + 50 + ratingsHeight);
  out += printed("<rect x=\"%.0f\" y=\"%.0f\" width=\"%.0f\" ", left, top, width) +
         printed("height=\"%.0f\" fill=\"#fafafa\" stroke=\"#333\"/>\n", height);
  for (int tenth = 0; tenth <= 10; tenth += 2) {
    // SVG's y grows downwards, so the rate is turned over: 20% lies at 30 + 300 * 0.8 = 270.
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
    // A robot without battles is skipped but keeps its place in the legend, which goes by r.
    if (n == 0) continue;
    const std::string& colour = colours[robot.number - 1];
    // Each robot's battles are spread over the full width, so curves of different lengths do not
    // line up battle by battle. Five battles run from 60 to 700 with the third at 380; a single
    // one is centred, which avoids dividing by zero.
    auto x = [&](size_t i) {
      return left + width * (n == 1 ? 0.5 : static_cast<double>(i) / (n - 1));
    };
    auto y = [&](double rate) { return top + height * (1 - rate); };
    std::string band, upper, lower, middle;
    for (size_t i = 0; i < n; ++i) {
      // Both lists hold running totals, so each point covers all the battles up to i. Before any
      // game counts, the rate is drawn as 0.
      Interval interval = wilson(robot.winsByBattle[i], robot.gamesByBattle[i]);
      double rate = robot.gamesByBattle[i] > 0
                        ? static_cast<double>(robot.winsByBattle[i]) / robot.gamesByBattle[i]
                        : 0;
      upper += printed("%.1f,%.1f ", x(i), y(interval.high));
      // Put in front rather than behind, so the lower edge runs right to left. Three battles give
      // upper 0, 1, 2 then lower 2, 1, 0, one outline round the band; in the other order the
      // polygon would cross itself.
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

}  // namespace sparring
