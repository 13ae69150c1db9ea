// A league's index page.
#include "sparring/league/index_page.h"

#include <sys/stat.h>

#include "sparring/common/files.h"
#include "sparring/common/text_safety.h"
#include "sparring/records/file_names.h"
#include "sparring/records/report.h"

namespace sparring {

// Builds one HTML table row for each result line, in the order given, then wraps the rows in a
// fixed page and writes it in one go. Robots, outcomes and problems are gathered as separate
// strings, since each fills its own cell. Links are relative to `dir`, where the page lies, while
// the checks for kept files put `dir` in front.
bool writeIndex(const std::string& dir, const std::vector<ResultLine>& lines,
                const std::function<std::string(const ResultLine&)>& aloneCommand) {
  std::string rows;
  for (const ResultLine& line : lines) {
    const std::string& key = line.key;
    std::string folder = std::string(kBattlesFolder) + "/" + key;
    std::string robots, outcomes, problems;
    for (const RobotOutcome& robot : line.result.robots) {
      robots += (robots.empty() ? "" : ", ") + escapeMarkup(shownName(robot.name, robot.label));
      if (!robot.problem.empty()) {
        // Known by its number in the league, as the table knows it.
        size_t place = static_cast<size_t>(robot.number);
        // With entrants {2, 3}, a robot numbered 2 in the battle is shown as entrants[1], which is
        // 3. A number outside the list is shown as it is; a negative one becomes a huge `place`
        // and fails the upper bound.
        int number =
            place >= 1 && place <= line.entrants.size() ? line.entrants[place - 1] : robot.number;
        problems += (problems.empty() ? "" : "; ") + std::to_string(number) + ": " +
                    escapeMarkup(robot.problem);
        // Its log, where it wrote one and it was kept.
        std::string log = folder + "/" + logFileName(robot.number - 1);
        struct stat kept;
        // The log is named by the robot's place in the battle, counted from zero, not by the
        // league number shown beside it.
        if (stat((dir + "/" + log).c_str(), &kept) == 0) {
          problems += " (<a href=\"" + escapeMarkup(log) + "\">its log</a>)";
        }
      }
    }
    for (const GameOutcome& game : line.result.games) {
      outcomes += (outcomes.empty() ? "" : "; ") + escapeMarkup(game.outcome);
    }
    // The host's failure replaces whatever the robots' problems had gathered.
    if (hostFailed(line)) problems = escapeMarkup(line.error);
    struct stat kept;
    std::string replay = stat(fileIn(dir + "/" + folder, kReplayFile).c_str(), &kept) == 0
                             ? "<a href=\"" + fileIn(folder, kReplayFile) + "\">replay</a> "
                             : "";
    // An empty `aloneCommand` would throw if called, so its cell is left blank.
    rows += "<tr><td>" + escapeMarkup(key) + "</td><td>" + std::to_string(line.result.seed) +
            "</td><td>" + robots + "</td><td>" + outcomes + "</td><td>" + problems + "</td><td>" +
            replay + "<a href=\"" + folder + "/summary.txt\">summary</a> <a href=\"" + folder +
            "/battle.svg\">picture</a></td><td><code>" +
            (aloneCommand ? escapeMarkup(aloneCommand(line)) : "") + "</code></td></tr>\n";
  }
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>league</title>\n"
      "<style>body{font:13px sans-serif;margin:12px}table{border-collapse:collapse}"
      "td,th{padding:2px 8px;border-bottom:1px solid "
      "#ddd;text-align:left}th{background:#eee}</style>"
      "</head><body>\n<h1>league</h1>\n<p><a href=\"league.txt\">the table</a> · "
      "<a href=\"league.svg\">win rates</a> · <a href=\"results.jsonl\">results.jsonl</a></p>\n"
      "<table><tr><th>battle</th><th>seed</th><th>robots</th><th>outcome</th><th>problems</th>"
      "<th></th><th>played alone</th></tr>\n" +
      rows + "</table>\n</body></html>\n";
  // Only this write decides the return value; a log or replay that is missing just goes unlinked.
  return writeWhole(fileIn(dir, kIndexPage), page);
}

}  // namespace sparring
