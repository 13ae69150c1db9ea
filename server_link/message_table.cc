#include "server_link/message_table.h"

#include <cstring>

namespace vormak {

namespace {
constexpr ArgKind N = ArgKind::None;
constexpr ArgKind T = ArgKind::Text;
constexpr ArgKind R = ArgKind::Real;
constexpr ArgKind I = ArgKind::Integer;
constexpr ArgKind H = ArgKind::Hex;
}  // namespace

const MessageSpec kMessageTable[18] = {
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

ServerMessage lookupMessage(std::string_view word) {
  // Every name starts with an upper-case letter and is 4 to 15 bytes long, so
  // the numbers that make up most of the input are turned away at once.
  if (word.size() < 4 || word.size() > 15 || word[0] < 'A' || word[0] > 'Z') return Unknown;
  for (int row = 0; kMessageTable[row].name[0] != '\0'; ++row) {
    const char* name = kMessageTable[row].name;
    if (name[0] == word[0] && std::strlen(name) == word.size() &&
        std::memcmp(name, word.data(), word.size()) == 0) {
      return static_cast<ServerMessage>(row);
    }
  }
  return Unknown;
}

}  // namespace vormak
