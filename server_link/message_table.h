#pragma once
// The vocabulary of the battle server: the seventeen message names the robot
// knows, with what the server sends after each, and the lookup of a word.
// The table is constant and lives for the whole run; only its names are used
// at run time.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vormak {

/// The kind of an incoming message: its row in the message table.
enum ServerMessage : int32_t {
  Unknown = -1,
  Initialize = 0,
  YourName,
  YourColour,
  GameOption,
  GameStarts,
  Radar,
  Info,
  Coordinates,
  RobotInfo,
  RotationReached,
  Energy,
  RobotsLeft,
  Collision,
  Warning,
  Dead,
  GameFinishes,
  ExitRobot,
};

/// The kind of one argument the server sends after a message name.
enum class ArgKind : int32_t { None = 0, Text = 1, Real = 2, Integer = 3, Hex = 4 };

struct MessageSpec {
  const char* name;
  int32_t argumentCount;
  ArgKind argumentKinds[4];
};

/// The seventeen rows in ServerMessage order, then an end row with an empty name.
constexpr int kMessageTableRows = 18;
extern const MessageSpec kMessageTable[kMessageTableRows];

/// The message whose name equals `word` byte for byte over its whole length,
/// or Unknown. Any bytes are allowed, NUL included.
ServerMessage lookupMessage(std::string_view word);

}  // namespace vormak
