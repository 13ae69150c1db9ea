#include "server_link/message_table.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace vormak {

namespace {
constexpr ArgKind N = ArgKind::None;
constexpr ArgKind T = ArgKind::Text;
constexpr ArgKind R = ArgKind::Real;
constexpr ArgKind I = ArgKind::Integer;
constexpr ArgKind H = ArgKind::Hex;
}  // namespace

extern constexpr MessageSpec kMessageTable[kMessageTableRows] = {
    {"Initialize", 1, {I, N, N, N}}, {"YourName", 1, {T, N, N, N}},
    {"YourColour", 1, {H, N, N, N}}, {"GameOption", 2, {I, R, N, N}},
    {"GameStarts", 0, {N, N, N, N}}, {"Radar", 3, {R, I, R, N}},
    {"Info", 3, {R, R, R, N}},       {"Coordinates", 3, {R, R, R, N}},
    {"RobotInfo", 2, {R, I, N, N}},  {"RotationReached", 1, {I, N, N, N}},
    {"Energy", 1, {R, N, N, N}},     {"RobotsLeft", 1, {I, N, N, N}},
    {"Collision", 2, {I, R, N, N}},  {"Warning", 2, {I, T, N, N}},
    {"Dead", 0, {N, N, N, N}},       {"GameFinishes", 0, {N, N, N, N}},
    {"ExitRobot", 0, {N, N, N, N}},  {"", 0, {N, N, N, N}},
};

namespace {

constexpr size_t kLongestName = 15;

/// The rows of the table grouped by the length of their names, each group
/// ended by -1, so that a word is compared only with names of its length.
struct RowsByLength {
  int8_t rows[kLongestName + 1][kMessageTableRows];
  bool firstByte[256];  ///< the bytes that some name starts with
};

constexpr RowsByLength groupByLength() {
  RowsByLength groups{};
  size_t counts[kLongestName + 1] = {};
  for (auto& group : groups.rows) {
    for (auto& row : group) row = -1;
  }
  for (int row = 0; kMessageTable[row].name[0] != '\0'; ++row) {
    size_t length = std::char_traits<char>::length(kMessageTable[row].name);
    groups.rows[length][counts[length]++] = static_cast<int8_t>(row);
    groups.firstByte[static_cast<unsigned char>(kMessageTable[row].name[0])] = true;
  }
  return groups;
}

constexpr RowsByLength kRowsByLength = groupByLength();

}  // namespace

ServerMessage lookupMessage(std::string_view word) {
  // Most words are numbers, and no name starts with a digit or a sign.
  if (word.empty() || word.size() > kLongestName ||
      !kRowsByLength.firstByte[static_cast<unsigned char>(word[0])]) {
    return Unknown;
  }
  for (const int8_t* row = kRowsByLength.rows[word.size()]; *row >= 0; ++row) {
    const char* name = kMessageTable[*row].name;
    size_t i = 0;
    while (i < word.size() && name[i] == word[i]) ++i;
    if (i == word.size()) return static_cast<ServerMessage>(*row);
  }
  return Unknown;
}

}  // namespace vormak
