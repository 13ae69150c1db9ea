// The replay page of a battle, its frames as JSON.
#include "sparring/records/replay.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "sparring/common/json.h"
#include "sparring/common/numbers.h"
#include "sparring/common/text_safety.h"
#include "sparring/records/report.h"

namespace sparring {

namespace {

// Joins the texts that `each(i)` returns into a JSON array; a count of 0 gives "[]". Nothing is
// escaped here, so each text must already be valid JSON.
template <typename Each>
std::string array(size_t count, Each each) {
  std::string out = "[";
  for (size_t i = 0; i < count; ++i) {
    if (i) out += ',';
    out += each(i);
  }
  return out + "]";
}

/// `count` numbers as a JSON array at the end of `out`, each `value(i)`
/// with at most 4 decimals.
template <typename Value>
void appendNumbers(std::string* out, size_t count, Value value) {
  *out += '[';
  for (size_t i = 0; i < count; ++i) {
    if (i) *out += ',';
    appendShort(out, value(i), 4);
  }
  *out += ']';
}

/// A whole number at the end of `out`.
void appendNumber(std::string* out, long long number) {
  // The longest long long takes 20 characters, a sign and 19 digits, so to_chars cannot run out of
  // room. It writes no terminating zero, which is why the text is appended by its two ends.
  char text[24];
  out->append(text, std::to_chars(text, text + sizeof text, number).ptr);
}

/// A text of lines, each ending in "\n", as one JSON string at the end of
/// `out`, a line feed between each two.
void appendText(std::string* out, std::string_view text) {
  *out += '"';
  // Line by line: most lines need no escaping at all, and are told so at
  // eight bytes a step.
  bool first = true;
  forEachLine(text, [&](std::string_view line) {
    if (!first) *out += "\\u000a";
    first = false;
    appendJsonEscaped(out, line);
  });
  *out += '"';
}

/// `lines` as one JSON string at the end of `out`, a line feed between each
/// two; after them `notes`, each as the host's note.
void appendLines(std::string* out, const std::vector<std::string>& lines,
                 const std::vector<std::string>& notes = {}) {
  *out += '"';
  // Shared by both loops below, so that a separator also falls between the last line and the first
  // note, and none leads when `lines` is empty.
  bool first = true;
  auto line = [&](const std::string& text) {
    // Written as the six characters of a JSON escape, since a raw line feed is not allowed inside
    // a JSON string. It bypasses appendJsonEscaped, which is for the text of the lines alone.
    if (!first) *out += "\\u000a";
    first = false;
    appendJsonEscaped(out, text);
  };
  for (const std::string& each : lines) line(each);
  for (const std::string& note : notes) line("# sparring: " + note);
  *out += '"';
}

/// A game's part of the record at the end of `json`.
void appendGameJson(std::string* json, const GameRecord& game) {
  std::string& out = *json;
  size_t frames = game.targetFrames.size();
  out += "{\"frames\":" + std::to_string(frames) + ",\"outcome\":" + jsonString(game.outcome) +
         ",\"winner\":" + std::to_string(game.winner);
  out += ",\"items\":" + array(game.start.items.size(), [&](size_t i) {
           const Item& item = game.start.items[i];
           return "[" + shortDecimals(item.position.x, 4) + "," +
                  shortDecimals(item.position.y, 4) + "," + std::to_string(item.code) + "," +
                  std::to_string(game.itemGone[i]) + "]";
         });
  auto deadFrom = [&](const std::vector<BodyFrame>& track) {
    for (size_t k = 0; k < track.size(); ++k) {
      if (!track[k].alive) return static_cast<int>(k);
    }
    return -1;
  };
  // A body's track, made in place at the end of `out`.
  auto track = [&](const std::vector<BodyFrame>& frames, bool heading) {
    out += "\"x\":";
    appendNumbers(&out, frames.size(), [&](size_t k) { return frames[k].position.x; });
    out += ",\"y\":";
    appendNumbers(&out, frames.size(), [&](size_t k) { return frames[k].position.y; });
    if (heading) {
      out += ",\"h\":";
      appendNumbers(&out, frames.size(), [&](size_t k) { return frames[k].heading; });
    }
    out += ",\"e\":";
    appendNumbers(&out, frames.size(), [&](size_t k) { return frames[k].energy; });
    out += ",\"dead\":";
    appendNumber(&out, deadFrom(frames));
  };
  if (game.start.target.alive) {
    out += ",\"target\":{\"path\":" + array(game.start.target.path.size(), [&](size_t i) {
             Vec p = game.start.target.path[i];
             return "[" + shortDecimals(p.x, 4) + "," + shortDecimals(p.y, 4) + "]";
           });
    out += ',';
    track(game.targetFrames, false);
    out += ",\"alive\":" +
           array(frames,
                 [&](size_t k) { return std::string(game.targetFrames[k].alive ? "1" : "0"); }) +
           "}";
  } else {
    out += ",\"target\":null";
  }
  out += ",\"robots\":[";
  for (size_t i = 0; i < game.frames.size(); ++i) {
    out += i ? ",{" : "{";
    track(game.frames[i], true);
    out += '}';
  }
  out += ']';
  out += ",\"shots\":" + array(game.end.shots.size(), [&](size_t i) {
           const Shot& shot = game.end.shots[i];
           int ended = shot.endTick >= 0 ? shot.endTick : static_cast<int>(frames);
           return "[" + std::to_string(shot.shooter) + "," + std::to_string(shot.tick + 1) + "," +
                  std::to_string(ended) + "," + shortDecimals(shot.from.x, 4) + "," +
                  shortDecimals(shot.from.y, 4) + "," + shortDecimals(shot.heading, 4) + "," +
                  shortDecimals(shot.position.x, 4) + "," + shortDecimals(shot.position.y, 4) +
                  "," + std::to_string(shot.struck) + "]";
         });
  out += '}';
}

/// Where the page takes the record.
constexpr std::string_view kRecordMark = "/*RECORD*/";

/// The frame of the whole replay that a round's lines belong to: the one
/// the world was in when they were sent.
int frameOf(const RoundId& id, const std::vector<int>& firsts, const std::vector<int>& lasts) {
  // Games count from 1 in a RoundId and from 0 in the two vectors. A game outside them falls back
  // to frame 0 instead of indexing past their ends.
  bool inGames = id.game >= 1 && id.game <= static_cast<int>(firsts.size());
  switch (id.phase) {
    case RoundId::Phase::Handshake:
      return 0;
    case RoundId::Phase::Farewell:
      return lasts.empty() ? 0 : lasts.back();
    case RoundId::Phase::GameStart:
      return inGames ? firsts[id.game - 1] : 0;
    case RoundId::Phase::Tick:
      // Tick 1 belongs to the game's first frame, since its lines were sent before the world
      // moved. If the second game begins at frame 301, its tick 5 gives 301 + 5 - 1 = 305.
      return inGames ? firsts[id.game - 1] + id.tick - 1 : 0;
    case RoundId::Phase::GameEnd:
      return inGames ? lasts[id.game - 1] : 0;
  }
  return 0;
}

}  // namespace

void appendReplayHead(std::string* out, const BattleConfig& config, const BattleRecord& record,
                      ReplayLines* lines) {
  std::string& json = *out;
  std::vector<std::string> colours = drawingColours(record);
  // The page up to the record's mark, then the record, made in place.
  std::string_view page = kReplayPage;
  json += page.substr(0, page.find(kRecordMark));
  json += "{\"seed\":" + std::to_string(config.seed) + ",\"arena\":[" +
          shortDecimals(Arena().width, 4) + "," + shortDecimals(Arena().height, 4) + "]";
  json += ",\"robots\":" + array(record.robots.size(), [&](size_t i) {
            const RobotResult& robot = record.robots[i];
            // Why it left, where it was taken out: game and frame, from 0.
            std::string problem;
            if (!robot.problem.empty()) {
              problem = ",\"problem\":" + jsonString(robot.problem) + ",\"out\":[" +
                        std::to_string(robot.outGame - 1) + "," + std::to_string(robot.outTick) +
                        "]";
            }
            return "{\"name\":" + jsonString(shownName(robot.name, robot.command.label)) +
                   ",\"colour\":" + jsonString(colours[i]) +
                   ",\"program\":" + jsonString(robot.command.program) + problem + "}";
          });
  int total = 0;
  for (const GameRecord& game : record.games) {
    lines->firsts.push_back(total);
    total += static_cast<int>(game.targetFrames.size());
    lines->lasts.push_back(total - 1);
  }
  json += ",\"games\":[";
  for (size_t g = 0; g < record.games.size(); ++g) {
    if (g) json += ',';
    appendGameJson(&json, record.games[g]);
  }
  json += ']';
  json += ",\"lines\":[";
}

void appendReplayRound(std::string* out, const Round& round, ReplayLines* lines) {
  std::string& json = *out;
  // Each of its exchanges begins with its frame, its robot's number and
  // the round's heading (of letters, digits and spaces: nothing to escape).
  int frame = frameOf(round.id, lines->firsts, lines->lasts);
  std::string& heading = lines->heading;
  heading.assign(",\"");
  appendRoundHeading(&heading, round.id);
  heading += "\",";
  for (const Exchange& exchange : round.exchanges) {
    // "[frame,robot" made whole first, then put on at once.
    char opening[48] = ",[";
    char* end = std::to_chars(opening + 2, opening + 24, frame).ptr;
    *end++ = ',';
    end = std::to_chars(end, opening + sizeof opening, exchange.robot).ptr;
    json.append(opening + (lines->first ? 1 : 0), end);
    lines->first = false;
    json += heading;
    appendText(&json, exchange.sent);
    json += ',';
    appendLines(&json, exchange.received, exchange.notes);
    json += ',';
    appendLines(&json, exchange.logged);
    json += ',';
    appendNumber(&json, exchange.thinkUs);
    json += ']';
  }
}

void appendReplayEnd(std::string* out) {
  // Every text in it went through jsonString, so no "<" stands in it that
  // could end the page's script element.
  *out += "]}";
  std::string_view page = kReplayPage;
  *out += page.substr(page.find(kRecordMark) + kRecordMark.size());
}

size_t replayHeadBytes(const BattleRecord& record) {
  // A frame takes some 40 bytes a body.
  size_t frames = 0;
  for (const GameRecord& game : record.games) {
    frames += game.targetFrames.size() * (game.frames.size() + 1);
  }
  return strlen(kReplayPage) + 40 * frames;
}

std::string replayText(const BattleConfig& config, const BattleRecord& record) {
  std::string json;
  json.reserve(replayHeadBytes(record) + recordBytes(record, 8, 48));  // room for it all
  ReplayLines lines;
  appendReplayHead(&json, config, record, &lines);
  for (const Round& round : record.rounds) appendReplayRound(&json, round, &lines);
  appendReplayEnd(&json);
  return json;
}

}  // namespace sparring
