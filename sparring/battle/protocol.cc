// The protocol's texts and commands.
#include "sparring/battle/protocol.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "sparring/battle/robot_lines.h"
#include "sparring/common/numbers.h"
#include "sparring/common/text_safety.h"
#include "sparring/host/robot_link.h"

namespace sparring {

// Turns the arena's state into the lines a robot is sent, and the lines it writes into actions on
// the arena. tickMessages only reads the arena, while applyCommand changes it. A line applyCommand
// does not accept returns false, and the warning functions word replies to such faults. Nothing is
// kept from one call to the next.
const GameOption kGameOptions[4] = {{0, "1"}, {2, "0.5"}, {3, "30"}, {8, "100"}};

namespace {

bool parseReal(std::string_view text, double* value) {
  // strtod reads a string that ends in a NUL: a word of a number's length
  // is copied onto the stack for it, a longer one (never a number we take)
  // onto the heap.
  char shortCopy[64];
  std::string longCopy;
  const char* copy = shortCopy;
  if (text.size() < sizeof shortCopy) {
    memcpy(shortCopy, text.data(), text.size());
    shortCopy[text.size()] = '\0';
  } else {
    longCopy.assign(text);
    copy = longCopy.c_str();
  }
  char* end = nullptr;
  *value = strtod(copy, &end);
  return !text.empty() && end == copy + text.size() && std::isfinite(*value);
}

}  // namespace

std::string welcomeText(const std::string& name, const std::string& colour) {
  std::string text = "YourName " + name + "\nYourColour " + colour + "\n";
  for (const GameOption& option : kGameOptions) {
    text += "GameOption " + std::to_string(option.code) + " " + option.value + "\n";
  }
  return text;
}

bool startsWithOptionLines(const std::vector<std::string>& lines) {
  return !lines.empty() && lines[0].rfind("RobotOption ", 0) == 0;
}

namespace {

/// A message's words at the end of `text`: its name, then each number with
/// 4 decimals, then `rest` and the line's end.
void appendMessage(std::string* text, std::string_view name, std::initializer_list<double> numbers,
                   std::string_view rest = {}) {
  *text += name;
  for (double number : numbers) {
    *text += ' ';
    appendFixed(text, number, 4);
  }
  *text += rest;
  *text += '\n';
}

/// " " and a whole number at the end of `text`.
void appendWhole(std::string* text, int number) {
  char digits[16] = {' '};
  text->append(digits, std::to_chars(digits + 1, digits + sizeof digits, number).ptr);
}

}  // namespace

void appendTickMessages(std::string* text, const Arena& arena, int robot, int tick,
                        const TickEvents* events, int robotsLeft) {
  const Body& body = arena.robots[robot];
  RadarReport radar = scanRadar(arena, robot);
  *text += "Radar ";
  appendFixed(text, radar.distance, 4);
  appendWhole(text, radar.code);
  appendMessage(text, "", {radar.angle});
  if (radar.robot != kNobody) appendMessage(text, "RobotInfo", {radar.energy}, " 0");
  appendMessage(text, "Info", {tick * 0.1, body.speed}, " 0");
  appendMessage(text, "Coordinates", {body.position.x, body.position.y, body.heading});
  if (tick % 10 == 1) appendMessage(text, "Energy", {body.energy});
  if (robotsLeft >= 0) {
    *text += "RobotsLeft";
    appendWhole(text, robotsLeft);
    *text += '\n';
  }
  if (events != nullptr && events->rotationReached) *text += "RotationReached 1\n";
  if (events != nullptr) {
    for (auto [code, angle] : events->collisions) {
      *text += "Collision";
      appendWhole(text, code);
      appendMessage(text, "", {angle});
    }
  }
}

bool applyCommand(Arena* arena, int robot, const std::string& line) {
  // No command has more than four words: those are all that are looked at.
  std::string_view words[4];
  size_t count = firstWords(line, words, 4);
  bool inWorld = robot < static_cast<int>(arena->robots.size());
  double a = 0, b = 0;
  if (count == 0) return false;
  std::string_view command = words[0];
  if (command == "Print" || (command == "RobotOption" && count == 3) ||
      (command == "Name" && count >= 2) || (command == "Colour" && count == 3)) {
    return true;  // said of itself, or to us; nothing in the world
  }
  if (command == "Accelerate" && count == 2 && parseReal(words[1], &a)) {
    if (inWorld) accelerate(arena, robot, a);
  } else if (command == "Brake" && count == 2 && parseReal(words[1], &a)) {
    if (inWorld) brake(arena, robot, a);
  } else if (command == "RotateAmount" && count == 4 && words[1] == "1" &&
             parseReal(words[2], &a) && parseReal(words[3], &b)) {
    if (inWorld) rotate(arena, robot, a, b);
  } else if (command == "Shoot" && count == 2 && parseReal(words[1], &a)) {
    if (inWorld) shoot(arena, robot, a);
  } else {
    return false;
  }
  return true;
}

std::string unknownMessageWarning(const std::string& line) {
  return "Warning 1 Unknown message: " + line.substr(0, 60);
}

std::string longLineNote(size_t length) {
  return "a line of " + std::to_string(length) + " bytes, longer than " +
         std::to_string(kLongestLine) + ", was dropped unread";
}

std::string longLineWarning(size_t length) {
  return "Warning 1 Line too long: " + longLineNote(length);
}

std::string colourWarning(const std::string& said, const std::string& given) {
  // The robot's own text is cut so that a long one cannot swell the warning.
  return "Warning 1 Not a colour, which is six hexadecimal digits: " +
         cutBetweenCharacters(said, 60) + "; " + given + " is yours";
}

}  // namespace sparring
