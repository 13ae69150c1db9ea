// The record of a battle: its rounds' headings, the words for problems,
// and what its lines take.
#include "sparring/battle/record.h"

#include <charconv>
#include <cstring>
#include <string>
#include <vector>

namespace sparring {

std::string roundHeading(const RoundId& id) {
  std::string heading;
  appendRoundHeading(&heading, id);
  return heading;
}

void appendRoundHeading(std::string* out, const RoundId& id) {
  if (id.phase == RoundId::Phase::Handshake) {
    *out += "handshake";
    return;
  }
  if (id.phase == RoundId::Phase::Farewell) {
    *out += "farewell";
    return;
  }
  // "game G", "game G tick T" or "game G end", made without a temporary.
  char text[64] = "game ";
  char* end = std::to_chars(text + 5, text + 32, id.game).ptr;
  if (id.phase == RoundId::Phase::Tick) {
    memcpy(end, " tick ", 6);
    end = std::to_chars(end + 6, text + sizeof text, id.tick).ptr;
  } else if (id.phase == RoundId::Phase::GameEnd) {
    memcpy(end, " end", 4);
    end += 4;
  }
  out->append(text, static_cast<size_t>(end - text));
}

const std::vector<ProblemKindRow>& problemKindRows() {
  static const std::vector<ProblemKindRow> rows = {
      {ProblemKind::Crash, "crash", "crashes", true},
      {ProblemKind::Hang, "hang", "hangs", true},
      {ProblemKind::Flood, "flood", "floods", true},
      {ProblemKind::Start, "start", "start", false},
      {ProblemKind::Options, "options", "options", false},
      {ProblemKind::Protocol, "protocol", "protocol", true},
      {ProblemKind::Limit, "limit", "limit", true},
      {ProblemKind::Exit, "exit", "exit", false},
      {ProblemKind::Bound, "bound", "bound", true},
  };
  return rows;
}

const ProblemKindRow& problemKindRow(ProblemKind kind) {
  static const ProblemKindRow none = {ProblemKind::None, "", "", false};
  for (const ProblemKindRow& row : problemKindRows()) {
    if (row.kind == kind) return row;
  }
  return none;
}

const char* problemKindName(ProblemKind kind) { return problemKindRow(kind).word; }

size_t recordBytes(const BattleRecord& record, size_t eachLine, size_t eachExchange) {
  size_t bytes = 0;
  auto lines = [&](const std::vector<std::string>& each) {
    for (const std::string& line : each) bytes += line.size() + eachLine;
  };
  for (const Round& round : record.rounds) {
    for (const Exchange& exchange : round.exchanges) {
      // What it was sent is lines of a dozen bytes and more: twice its
      // size is room for each with its `eachLine`.
      bytes += 2 * exchange.sent.size() + eachExchange;
      lines(exchange.received);
      lines(exchange.logged);
      lines(exchange.notes);
    }
  }
  return bytes;
}

bool anyProblem(const BattleRecord& record) {
  for (const RobotResult& robot : record.robots) {
    if (!robot.problem.empty()) return true;
  }
  return false;
}

}  // namespace sparring
