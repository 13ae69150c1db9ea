// The record of a battle: its rounds' headings, the words for problems,
// and what its lines take.
#include "sparring/battle/record.h"

#include <charconv>
#include <cstring>
#include <string>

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

const char* problemKindName(ProblemKind kind) {
  switch (kind) {
    case ProblemKind::None:
      return "";
    case ProblemKind::Start:
      return "start";
    case ProblemKind::Crash:
      return "crash";
    case ProblemKind::Hang:
      return "hang";
    case ProblemKind::Flood:
      return "flood";
    case ProblemKind::Options:
      return "options";
    case ProblemKind::Protocol:
      return "protocol";
    case ProblemKind::Limit:
      return "limit";
    case ProblemKind::Exit:
      return "exit";
    case ProblemKind::Bound:
      return "bound";
  }
  return "";
}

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
