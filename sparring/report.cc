/*
 * Turns a finished battle record into a transcript, a text summary and an SVG picture. The three
 * writers only read the record and append to the stream they are given, so they can be called in
 * any order. The picture takes the final arena as its base and adds the starting items and the
 * robot's trail from the record. Its shapes share one mapping from arena units to pixels, with y
 * flipped.
 */
#include "sparring/report.h"

#include <cstdio>
#include <string>

namespace sparring {

namespace {

constexpr double kScale = 20;  ///< pixels per arena unit
constexpr double kMargin = 20;

/// An arena point as picture coordinates (y grows downwards there).
std::string at(const Arena& arena, Vec p, const char* xName = "x", const char* yName = "y") {
  char text[96];
  // In an arena 30 units high, the point (10, 5) gives x = 20 + 10 * 20 = 220.0 and y = 20 + (30 -
  // 5) * 20 = 520.0.
  snprintf(text, sizeof text, "%s=\"%.1f\" %s=\"%.1f\"", xName, kMargin + p.x * kScale, yName,
           kMargin + (arena.height - p.y) * kScale);
  return text;
}

// The same mapping as at(), but as the bare "x,y" pair that a points attribute takes. Keep the two
// in step, or the patrol shifts against everything else.
std::string point(const Arena& arena, Vec p) {
  char text[48];
  snprintf(text, sizeof text, "%.1f,%.1f", kMargin + p.x * kScale,
           kMargin + (arena.height - p.y) * kScale);
  return text;
}

// Matches the whole string; any other action, the empty one included, is grey. The legend in
// writePicture repeats these colours, so change both together.
const char* actionColour(const std::string& action) {
  if (action == "ATC!") return "#d62728";  // attack
  if (action == "GIR!") return "#ff7f0e";  // veer
  if (action == "COL!") return "#9467bd";  // recoil
  if (action == "GO!") return "#2ca02c";   // approach
  return "#9e9e9e";
}

// One pass over the input, so the ampersands it writes are not escaped again. Control characters,
// tabs and line feeds included, become '?', since XML 1.0 forbids most of them; bytes from 0x80 up
// pass through, which keeps UTF-8 whole. Quotes are left alone, so the result suits element text,
// not attribute values.
std::string escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else if (c == '&')
      out += "&amp;";
    else if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f)
      out += c;
    else
      out += '?';
  }
  return out;
}

}  // namespace

void writeTranscript(const BattleRecord& record, std::ostream& out) {
  for (const Exchange& exchange : record.exchanges) {
    // Exchanges outside the ticks, with a tick of 0 or less, are headed "--".
    out << (exchange.tick > 0 ? "tick " + std::to_string(exchange.tick) : std::string("--"))
        << "\n";
    for (const std::string& line : exchange.sent) out << "> " << line << "\n";
    for (const std::string& line : exchange.received) out << "< " << line << "\n";
  }
}

void writeSummary(const BattleRecord& record, std::ostream& out) {
  const Tally& tally = record.end.tally;
  // Shared by the formatted lines below, so each must be written out before the next snprintf
  // overwrites it.
  char line[160];
  out << "robot:       " << (record.robotName.empty() ? "(no name)" : record.robotName) << "\n";
  out << "outcome:     " << record.outcome << "\n";
  if (!record.problem.empty()) out << "problem:     " << record.problem << "\n";
  out << "ticks:       " << record.ticksPlayed << "\n";
  snprintf(line, sizeof line, "shots:       %d fired, %d hits, %d refused (one a tick)\n",
           tally.shotsFired, tally.hits, tally.shotsRefused);
  out << line;
  snprintf(line, sizeof line, "damage:      %.1f dealt, %.1f taken\n", tally.damageDealt,
           tally.damageTaken);
  out << line;
  // A destroyed target is shown with 0.0, whatever energy its record still holds.
  snprintf(line, sizeof line, "energy left: robot %.1f, target %.1f\n", record.end.robot.energy,
           record.end.target.alive ? record.end.target.energy : 0.0);
  out << line;
  out << "cookies:     " << tally.cookies << " eaten\n";
  out << "mines:       " << tally.mines << " set off\n";
  out << "collisions:  " << tally.collisions << "\n";
  out << "warnings:    " << record.warningsSent << " sent for lines not understood\n";
  // The robot counts as a survivor only with energy left and no problem recorded. The comma needs
  // both survivors; with neither, the list is empty.
  out << "survivors:   " << (record.end.robot.energy > 0 && record.problem.empty() ? "robot" : "")
      << (record.end.robot.energy > 0 && record.problem.empty() && record.end.target.alive ? ", "
                                                                                           : "")
      << (record.end.target.alive ? "target" : "") << "\n";
}

void writePicture(const BattleRecord& record, std::ostream& out) {
  const Arena& arena = record.end;
  char head[256];
  // The extra 40 pixels make room for the legend under the arena: 40 by 30 units give a picture of
  // 840 by 680.
  snprintf(head, sizeof head,
           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" "
           "font-family=\"sans-serif\" font-size=\"12\">\n",
           2 * kMargin + arena.width * kScale, 2 * kMargin + arena.height * kScale + 40);
  out << head;
  // SVG paints in document order, so the filled ground has to come before everything drawn on it.
  out << "<rect x=\"" << kMargin << "\" y=\"" << kMargin << "\" width=\"" << arena.width * kScale
      << "\" height=\"" << arena.height * kScale
      << "\" fill=\"#fafafa\" stroke=\"#333\" stroke-width=\"4\"/>\n";

  // The target's patrol, and where it actually went.
  out << "<polygon fill=\"none\" stroke=\"#1f77b4\" stroke-dasharray=\"6 4\" points=\"";
  for (Vec p : arena.target.path) out << point(arena, p) << " ";
  out << "\"/>\n";

  // Positions come from the start and survival from the end, paired by index: both lists must keep
  // the same order, and the final one must be no shorter.
  for (size_t i = 0; i < record.start.items.size(); ++i) {
    const Item& item = record.start.items[i];
    bool gone = !arena.items[i].alive;
    const char* colour = item.code == kCookieCode ? "#2ca02c" : "#000000";
    out << "<circle " << at(arena, item.position, "cx", "cy") << " r=\"7\" fill=\""
        << (gone ? "none" : colour) << "\" stroke=\"" << colour << "\"/>\n";
  }

  // The robot's trail, one segment a tick, coloured by its action.
  for (size_t i = 0; i + 1 < record.robotTrail.size() && i < record.trailAction.size(); ++i) {
    // Action i colours the step from point i to point i + 1, so n points give at most n - 1
    // segments. Writing the bound as i + 1 < size() avoids the unsigned wrap that size() - 1 would
    // have on an empty trail.
    out << "<line " << at(arena, record.robotTrail[i], "x1", "y1") << " "
        << at(arena, record.robotTrail[i + 1], "x2", "y2") << " stroke=\""
        << actionColour(record.trailAction[i]) << "\" stroke-width=\"3\"/>\n";
  }
  // front() and back() need a non-empty trail. The small filled dot marks its start, the larger
  // ring its end.
  if (!record.robotTrail.empty()) {
    out << "<circle " << at(arena, record.robotTrail.front(), "cx", "cy")
        << " r=\"6\" fill=\"#333\"/>\n";
    out << "<circle " << at(arena, record.robotTrail.back(), "cx", "cy")
        << " r=\"10\" fill=\"none\" stroke=\"#333\" stroke-width=\"2\"/>\n";
  }

  for (const Shot& shot : arena.shots) {
    out << "<line " << at(arena, shot.from, "x1", "y1") << " "
        << at(arena, shot.position, "x2", "y2")
        << " stroke=\"#555\" stroke-width=\"1\" stroke-opacity=\"0.5\"/>\n";
    if (shot.hit) {
      out << "<circle " << at(arena, shot.position, "cx", "cy")
          << " r=\"5\" fill=\"#ffd700\" stroke=\"#b8860b\"/>\n";
    }
  }
  Vec target = arena.target.position;
  // Subtracting 8, half the side, centres the square on the target: at (20, 15) in an arena 30
  // high, its corner is at (412, 312).
  out << "<rect x=\"" << kMargin + target.x * kScale - 8 << "\" y=\""
      << kMargin + (arena.height - target.y) * kScale - 8 << "\" width=\"16\" height=\"16\" fill=\""
      << (arena.target.alive ? "#1f77b4" : "none")
      << "\" stroke=\"#1f77b4\" stroke-width=\"2\"/>\n";

  // For a height of 30 this is 40 + 600 + 10 = 650, so the 12-pixel swatches end at 662, inside
  // the 680 of the picture.
  double legendY = 2 * kMargin + arena.height * kScale + 10;
  struct Key {
    const char* colour;
    const char* label;
  } keys[] = {{"#d62728", "attack"},   {"#ff7f0e", "veer"},      {"#9467bd", "recoil"},
              {"#2ca02c", "approach"}, {"#9e9e9e", "no action"}, {"#1f77b4", "target"},
              {"#ffd700", "hit"},      {"#2ca02c", "cookie"},    {"#000000", "mine"}};
  double x = kMargin;
  for (const Key& key : keys) {
    out << "<rect x=\"" << x << "\" y=\"" << legendY << "\" width=\"12\" height=\"12\" fill=\""
        << key.colour << "\"/><text x=\"" << x + 16 << "\" y=\"" << legendY + 11 << "\">"
        << key.label << "</text>\n";
    // Text is not measured here, so 8 pixels a character stand in for its width: "attack" advances
    // x by 24 + 48 = 72, from 20 to 92.
    x += 24 + 8 * std::string(key.label).size();
  }
  // The title's baseline lies at y = 14, in the top margin. Name and outcome are escaped because a
  // '<' or '&' in them would break the XML.
  out << "<text x=\"" << kMargin << "\" y=\"" << kMargin - 6 << "\">"
      << escape(record.robotName.empty() ? "robot" : record.robotName) << ": "
      << escape(record.outcome) << ", " << record.ticksPlayed << " ticks, " << arena.tally.hits
      << " hits (hollow: eaten or destroyed)</text>\n";
  out << "</svg>\n";
}

}  // namespace sparring
