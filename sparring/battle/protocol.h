#pragma once
// The battle protocol's own texts, apart from the flow of a battle: what a
// robot is told after its introduction, the messages of one tick, the
// command lines a robot may write and what each does to the arena, and the
// warnings that answer lines that are not right. Every number a robot is
// sent has four decimals, so the same world reads the same, byte for byte.

#include <string>
#include <vector>

#include "sparring/world/arena.h"

namespace sparring {

/// A game option every robot is told in the handshake, as `GameOption
/// CODE VALUE`. Robots read them as they like; the arena's rules are its
/// own (arena.h).
struct GameOption {
  int code = 0;
  const char* value = "";
};
extern const GameOption kGameOptions[4];

/// What a robot is sent once it has said who it is: `YourName`,
/// `YourColour` and the game options, each line ending in "\n".
std::string welcomeText(const std::string& name, const std::string& colour);

/// True if what a robot wrote before it read anything starts with its
/// option lines.
bool startsWithOptionLines(const std::vector<std::string>& lines);

/// Adds to `text` the messages of tick `tick` for living robot `robot`,
/// but for its warnings, each line ending in "\n": its radar, its state,
/// `RobotsLeft` when `robotsLeft` is not -1, and what happened to it in the
/// tick before (`events`, if there was one).
void appendTickMessages(std::string* text, const Arena& arena, int robot, int tick,
                        const TickEvents* events, int robotsLeft);

/// Applies one command line of robot `robot` to `arena` (commands of a
/// robot not in it, as in the handshake, do nothing). False if the line is
/// no command.
bool applyCommand(Arena* arena, int robot, const std::string& line);

/// The warning that answers a line that is no command.
std::string unknownMessageWarning(const std::string& line);
/// The warning, and the note, for a line dropped for its length.
std::string longLineNote(size_t length);
std::string longLineWarning(size_t length);
/// The warning for a `Colour` that is no colour; `given` is the one it got.
std::string colourWarning(const std::string& said, const std::string& given);

}  // namespace sparring
