// A battle's records: the transcript, the summary and the picture.
#include "sparring/records/report.h"

#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

#include "sparring/battle/palette.h"
#include "sparring/common/numbers.h"
#include "sparring/common/text_safety.h"
#include "sparring/common/wait_status.h"

namespace sparring {

namespace {

// Turns a finished battle's record into what a user reads: a transcript, each robot's log, a
// summary table and an SVG picture. The functions read the record and config without changing
// them, and append to a string or write to a stream. Text a robot supplied goes through a cleaning
// step that suits where it lands: terminal text for transcript and logs, plain text for the table,
// escaped markup for the picture. Indexes count from 0 in the record and are printed from 1. In
// the picture, one scale and margin place every arena point, and one colour list serves trails,
// shots and legend.
constexpr double kScale = 20;  ///< pixels per arena unit
constexpr double kMargin = 20;
constexpr double kPanelGap = 60;  ///< room above each game's panel for its title

/// "0", "signal 11", "killed", or "-" for a robot that never ran.
std::string exitText(const RobotResult& robot) {
  // A wait status of -1 means there is no status to decode, so the kind of problem decides: a
  // robot that failed at the start shows "-", one with any other kind shows "killed".
  if (robot.waitStatus == -1) return robot.problemKind == ProblemKind::Start ? "-" : "killed";
  return shortStatus(robot.waitStatus);
}

}  // namespace

// The result runs parallel to `record.robots`, so a robot's index, or a shot's `shooter`, picks
// its colour directly.
std::vector<std::string> drawingColours(const BattleRecord& record) {
  std::vector<std::string> said;
  for (const RobotResult& robot : record.robots) said.push_back(robot.colour);
  return drawnColours(said);
}

// Within a round, each exchange gives its lines in a fixed order: sent, received, logged, then
// sparring's own notes. For the robot at index 0 the marks are "1> ", "1< ", "1! " and "1#
// sparring: ".
void appendTranscriptRound(std::string* text, const Round& round) {
  // A robot's own lines are other people's text, for a terminal.
  auto lines = [text](const std::string& mark, const char* kind,
                      const std::vector<std::string>& each) {
    for (const std::string& line : each) {
      *text += mark;
      *text += kind;
      appendTerminalText(text, line);
      *text += '\n';
    }
  };
  *text += "== ";
  appendRoundHeading(text, round.id);
  *text += '\n';
  for (const Exchange& exchange : round.exchanges) {
    std::string mark = std::to_string(exchange.robot + 1);
    // What it was sent is its lines as written, each ending in "\n":
    // each with its mark before it.
    std::string sentMark = mark + "> ";
    // These are the program's own messages, so they are copied as they are; what the robot wrote
    // goes through `appendTerminalText` in the lambda above.
    forEachLine(exchange.sent, [&](std::string_view line) {
      *text += sentMark;
      *text += line;
      *text += '\n';
    });
    lines(mark, "< ", exchange.received);
    lines(mark, "! ", exchange.logged);
    lines(mark, "# sparring: ", exchange.notes);
  }
}

void appendTranscriptEnd(std::string* text, const BattleRecord& record) {
  if (!record.stopped.empty()) *text += "== stopped: " + record.stopped + "\n";
}

std::string transcriptText(const BattleRecord& record) {
  std::string text;
  // The size is only an estimate that saves reallocations; a text that outgrows it still comes out
  // whole.
  text.reserve(recordBytes(record, 16, 0) + 32 * record.rounds.size());
  for (const Round& round : record.rounds) appendTranscriptRound(&text, round);
  appendTranscriptEnd(&text, record);
  return text;
}

// The loop ends every line with a line feed, and the one added to an unfinished last line is taken
// off again: "a\nb" stays "a\nb". Empty output must be ruled out before `back()` is called.
std::string logText(const RobotResult& robot) {
  std::string text;
  forEachLine(robot.errorOutput, [&](std::string_view line) {
    appendTerminalText(&text, line);
    text += '\n';
  });
  // Its last line as it left it, with or without its line feed.
  if (!robot.errorOutput.empty() && robot.errorOutput.back() != '\n') text.pop_back();
  // `errorBytes` counts everything the robot wrote, `errorOutput` holds only what was kept. With
  // 1572864 bytes written and 1048576 kept, the note reports 524288 dropped.
  if (robot.errorBytes > robot.errorOutput.size()) {
    // The kept part may stop in the middle of a line, and the note has to start on a line of its
    // own.
    if (!text.empty() && text.back() != '\n') text += '\n';
    text += "sparring: the log was kept up to 1 MiB; " +
            std::to_string(robot.errorBytes - robot.errorOutput.size()) +
            " bytes more were dropped\n";
  }
  return text;
}

void writeSummary(const BattleConfig& config, const BattleRecord& record, std::ostream& out,
                  bool logsKept) {
  int robots = static_cast<int>(record.robots.size());
  out << "battle:  seed " << config.seed << ", " << config.games
      << (config.games == 1 ? " game" : " games") << " of at most " << config.ticks << " ticks, "
      << robots << (robots == 1 ? " robot" : " robots") << ", target "
      << (config.target ? "on" : "off") << "\n";
  for (size_t g = 0; g < record.games.size(); ++g) {
    const GameRecord& game = record.games[g];
    out << "game " << g + 1 << ":  " << game.outcome << " after " << game.ticks << " ticks\n";
  }
  if (!record.stopped.empty()) out << "stopped: " << record.stopped << "\n";
  // Names whole, the column as wide as the longest.
  size_t width = 16;
  // The width is measured on the same cleaned name that is printed below, and in characters rather
  // than bytes, so that names beyond ASCII don't push the columns out of line. Both expressions
  // must change together.
  for (const RobotResult& robot : record.robots) {
    width = std::max(width, characterCount(plainText(shownName(robot.name, robot.command.label))));
  }
  char line[256];
  // The field widths here match those of the row format below; change one and the headings no
  // longer stand over their numbers. The `%-9s` just fits an exit such as "signal 11".
  snprintf(line, sizeof line, " %5s %6s %8s %8s %6s %5s %7s %8s %-9s  %s\n", "wins", "points",
           "dealt", "taken", "shots", "hits", "energy", "think us", "exit", "program");
  out << "\n  #  " << padRight("name", width) << line;
  for (int i = 0; i < robots; ++i) {
    const RobotResult& robot = record.robots[i];
    std::string name = plainText(shownName(robot.name, robot.command.label));
    snprintf(line, sizeof line, " %5d %6d %8.1f %8.1f %6d %5d %7.1f %8.0f %-9s  ", robot.wins,
             robot.points, robot.tally.damageDealt, robot.tally.damageTaken, robot.tally.shotsFired,
             robot.tally.hits, robot.energy, thinkTime(robot).mean, exitText(robot).c_str());
    // One space less from robot 10 on keeps the number column three wide: "  9", then " 10". The
    // name and the command are streamed outside `line`, whose fixed buffer would cut a long one
    // short.
    out << (i + 1 < 10 ? "  " : " ") << i + 1 << "  " << padRight(name, width) << line
        << plainText(commandText(robot.command)) << "\n";  // a command of any length
  }
  bool heading = false;
  for (int i = 0; i < robots; ++i) {
    const RobotResult& robot = record.robots[i];
    // A robot with no problem, no warnings, no log and a boxed command gets no line. If that holds
    // for every robot, the blank line before the notes is left out too.
    if (robot.problem.empty() && robot.warnings == 0 && robot.errorBytes == 0 &&
        robot.command.boxed) {
      continue;
    }
    if (!heading) out << "\n";
    heading = true;
    std::vector<std::string> notes;
    if (!robot.problem.empty()) notes.push_back(plainText(robot.problem));
    if (!robot.command.boxed) notes.push_back("ran unboxed, as the user, trusted");
    if (robot.backstop) {
      notes.push_back("the wall-clock backstop decided this, not what the robot did");
    }
    if (robot.warnings > 0) {
      notes.push_back(std::to_string(robot.warnings) +
                      (robot.warnings == 1 ? " warning" : " warnings") +
                      " sent for lines not understood");
    }
    if (robot.errorBytes > 0) {
      // The count is of all the robot wrote, so it can exceed what the log file kept.
      notes.push_back("wrote a log of " + std::to_string(robot.errorBytes) + " bytes" +
                      (logsKept ? ", in " + logFileName(i) : ""));
    }
    out << "robot " << i + 1 << ": ";
    for (size_t k = 0; k < notes.size(); ++k) out << (k > 0 ? "; " : "") << notes[k];
    out << "\n";
  }
}

namespace {

/// A point of the arena in a panel whose top is at `top` (y grows downwards there).
std::string at(const Arena& arena, double top, Vec p, const char* x = "x", const char* y = "y") {
  // Arena y grows upwards and SVG y downwards, hence the flip. In an arena 30 high with the
  // panel's top at 60, the point (10, 5) gives x = 20 + 10 * 20 = 220.0 and y = 60 + (30 - 5) * 20
  // = 560.0.
  std::string text = std::string(x) + "=\"";
  appendFixed(&text, kMargin + p.x * kScale, 1);
  text += std::string("\" ") + y + "=\"";
  appendFixed(&text, top + (arena.height - p.y) * kScale, 1);
  return text + "\"";
}

/// A point of a polyline or polygon, and a space, at the end of `text`.
void appendPoint(std::string* text, const Arena& arena, double top, Vec p) {
  appendFixed(text, kMargin + p.x * kScale, 1);
  *text += ',';
  appendFixed(text, top + (arena.height - p.y) * kScale, 1);
  *text += ' ';
}

// Later SVG elements cover earlier ones, so the order of drawing matters: frame, items, target,
// shot lines, trails, and last the hits.
void drawGame(const BattleRecord& record, const std::vector<std::string>& colours, size_t g,
              double top, std::ostream& out) {
  const GameRecord& game = record.games[g];
  const Arena& arena = game.end;
  out << "<text x=\"" << kMargin << "\" y=\"" << top - 8 << "\" font-weight=\"bold\">game " << g + 1
      << ": " << escapeMarkup(game.outcome) << " after " << game.ticks << " ticks</text>\n";
  out << "<rect x=\"" << kMargin << "\" y=\"" << top << "\" width=\"" << arena.width * kScale
      << "\" height=\"" << arena.height * kScale
      << "\" fill=\"#fafafa\" stroke=\"#333\" stroke-width=\"4\"/>\n";
  // Items are placed where they were at the start and filled if still alive at the end. This
  // relies on `game.start.items` and `arena.items` holding the same items in the same order.
  for (size_t i = 0; i < game.start.items.size(); ++i) {
    const Item& item = game.start.items[i];
    const char* colour = item.code == kCookieCode ? "#2ca02c" : "#000000";
    out << "<circle " << at(arena, top, item.position, "cx", "cy") << " r=\"7\" fill=\""
        << (arena.items[i].alive ? colour : "none") << "\" stroke=\"" << colour << "\"/>\n";
  }
  if (game.start.target.alive) {
    out << "<polygon fill=\"none\" stroke=\"#555\" stroke-dasharray=\"6 4\" points=\"";
    std::string points;
    for (Vec p : arena.target.path) appendPoint(&points, arena, top, p);
    out << points << "\"/>\n";
    Vec target = arena.target.position;
    // Subtracting 8 centres the 16-pixel square on the target's last position.
    out << "<rect x=\"" << kMargin + target.x * kScale - 8 << "\" y=\""
        << top + (arena.height - target.y) * kScale - 8 << "\" width=\"16\" height=\"16\" fill=\""
        << (arena.target.alive ? "#555" : "none") << "\" stroke=\"#555\" stroke-width=\"2\"/>\n";
  }
  // Shots first and faint, so that where many pile up they darken into a
  // band without hiding the trails: a miss barely, a hit more; the hits
  // themselves stand out in gold on top.
  for (const Shot& shot : arena.shots) {
    bool hit = shot.struck != kNobody;
    out << "<line " << at(arena, top, shot.from, "x1", "y1") << " "
        << at(arena, top, shot.position, "x2", "y2") << " stroke=\"" << colours[shot.shooter]
        << "\" stroke-width=\"1\" stroke-opacity=\"" << (hit ? "0.45" : "0.08") << "\"/>\n";
  }
  for (size_t i = 0; i < game.frames.size(); ++i) {
    const std::vector<BodyFrame>& trail = game.frames[i];
    // A death tick of 0 means the robot was dead from its first frame, so it has no trail to show;
    // -1 means it lived to the end.
    if (trail.empty() || game.deathTick[i] == 0) continue;
    const std::string& colour = colours[i];
    out << "<polyline fill=\"none\" stroke=\"" << colour
        << "\" stroke-width=\"3\" stroke-linejoin=\"round\" points=\"";
    std::string points;  // the whole trail, put in the stream at once
    // A point such as "220.0,560.0 " takes 12 bytes. Longer coordinates only make the string grow.
    points.reserve(trail.size() * 12);
    for (const BodyFrame& frame : trail) appendPoint(&points, arena, top, frame.position);
    out << points << "\"/>\n";
    out << "<circle " << at(arena, top, trail.front().position, "cx", "cy") << " r=\"6\" fill=\""
        << colour << "\"/>\n";
    bool dead = game.deathTick[i] > 0;
    out << "<circle " << at(arena, top, trail.back().position, "cx", "cy")
        << " r=\"10\" fill=\"none\" stroke=\"" << colour << "\" stroke-width=\"2\""
        << (dead ? " stroke-dasharray=\"3 3\"" : "") << "/>\n";
    out << "<text " << at(arena, top, trail.back().position, "x", "y") << " dx=\"12\" dy=\"4\">"
        << i + 1 << (dead ? " †" : "") << "</text>\n";
  }
  // A second pass over the shots, since the hit marks must come after the trails to lie on top of
  // them.
  for (const Shot& shot : arena.shots) {
    if (shot.struck != kNobody) {
      out << "<circle " << at(arena, top, shot.position, "cx", "cy")
          << " r=\"4\" fill=\"#ffd700\" stroke=\"#b8860b\"/>\n";
    }
  }
}

}  // namespace

void writePicture(const BattleRecord& record, std::ostream& out) {
  // A default arena sets the spacing of the panels, while `drawGame` takes the size from each
  // game's own arena; the two must agree or panels would overlap or drift apart.
  Arena arena;  // for the size of a panel
  double panel = arena.height * kScale + kPanelGap;
  size_t games = record.games.size();
  double legendRows = static_cast<double>(record.robots.size()) + 2;
  // Two extra legend rows leave room for the caption. With an arena 30 high, two games and three
  // robots: a panel is 660, so the height is 60 + 1320 + 5 * 18 + 20 = 1490.
  double height = kPanelGap + games * panel + legendRows * 18 + kMargin;
  out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\""
      << printed("%.0f", 2 * kMargin + arena.width * kScale) << "\" height=\""
      << printed("%.0f", height) << "\" font-family=\"sans-serif\" font-size=\"12\">\n";
  std::vector<std::string> colours = drawingColours(record);
  for (size_t g = 0; g < games; ++g) drawGame(record, colours, g, kPanelGap + g * panel, out);

  // Each panel's height includes the gap for a next title, so after the last one half of that gap
  // is taken back. `y` lives on after the loop to place the caption under the last robot's row.
  double y = kPanelGap + games * panel - kPanelGap / 2;
  for (size_t i = 0; i < record.robots.size(); ++i, y += 18) {
    // The program's path stands in only when the robot has neither a name nor a label.
    const RobotResult& robot = record.robots[i];
    out << "<rect x=\"" << kMargin << "\" y=\"" << y << "\" width=\"12\" height=\"12\" fill=\""
        << colours[i] << "\"/><text x=\"" << kMargin + 18 << "\" y=\"" << y + 11 << "\">" << i + 1
        << " "
        << escapeMarkup(robot.name.empty() && robot.command.label.empty()
                            ? robot.command.program
                            : shownName(robot.name, robot.command.label))
        << ": " << robot.wins << (robot.wins == 1 ? " win, " : " wins, ") << robot.points
        << " points" << (robot.problem.empty() ? "" : " (" + escapeMarkup(robot.problem) + ")")
        << "</text>\n";
  }
  out << "<text x=\"" << kMargin << "\" y=\"" << y + 11
      << "\">filled dot: start; ring: end (dashed: dead); green: cookie, black: mine, hollow "
         "once gone; gold: a shot's hit; grey square: the target</text>\n";
  out << "</svg>\n";
}

}  // namespace sparring
