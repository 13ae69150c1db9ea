/*
 * Recognises the robot's output strictly, by comparing text rather than by parsing commands.
 * isRobotOutput strips the two option lines and hands each later line to isCommandLine, which
 * tries the fixed lines, then the prefixes that take a number, then the warning. Numbers go to
 * isRealText.
 */
#include "testing/command_lines.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace vormak::testing {

namespace {

const std::string_view kFixedLines[] = {
    "Name VORMAK",       "Colour ABEEBB EE3050",
    "Accelerate 1",      "Print BYE BYE.. x)",
    "Print COL!",        "Brake 0",
    "Accelerate 0.2",    "RotateAmount 1 40 2.1",
    "Print ATC!",        "Print GIR!",
    "Accelerate 0.5",    "RotateAmount 1 30 1.7",
    "Print GO!",         "Shoot 1",
    "Print Accelerant!",
};

const std::string_view kRealPrefixes[] = {"RotateAmount 1 50 ", "RotateAmount 1 30 ",
                                          "Print Forza ", "Shoot "};

}  // namespace

bool isRealText(std::string_view text) {
  if (text.empty() || text.size() > 20) return false;
  std::string copy(text);
  if (copy == "inf" || copy == "-inf") return true;
  for (char c : copy) {
    // Keeps out other forms strtod would take, such as leading spaces, hexadecimal and "nan".
    if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e')) return false;
  }
  char* end = nullptr;
  double value = strtod(copy.c_str(), &end);
  if (end != copy.c_str() + copy.size()) return false;
  char again[32];
  // Writing the value again must give the same text: "1.0" comes back as "1" and is refused.
  snprintf(again, sizeof again, "%g", value);
  return copy == again;
}

bool isCommandLine(std::string_view line) {
  for (std::string_view fixed : kFixedLines) {
    if (line == fixed) return true;
  }
  for (std::string_view prefix : kRealPrefixes) {
    // No prefix here begins another, so the first match can give the final answer.
    if (line.substr(0, prefix.size()) == prefix) return isRealText(line.substr(prefix.size()));
  }
  constexpr std::string_view kWarning = "Print Warning!!  ";
  if (line.substr(0, kWarning.size()) == kWarning) {
    return line.size() - kWarning.size() <= 79;  // the line feed cannot be inside
  }
  return false;
}

bool isRobotOutput(std::string_view output, std::string_view* bad) {
  constexpr std::string_view kOptions = "RobotOption 3 0\nRobotOption 1 2\n";
  if (output.substr(0, kOptions.size()) != kOptions) {
    *bad = output.substr(0, output.find('\n'));
    return false;
  }
  output.remove_prefix(kOptions.size());
  while (!output.empty()) {
    size_t end = output.find('\n');
    std::string_view line = output.substr(0, end);
    // The missing line feed has to be caught here: with `end` at npos, `end + 1` below would wrap
    // to 0 and the loop would never advance.
    if (end == std::string_view::npos || !isCommandLine(line)) {
      *bad = line;
      return false;
    }
    output.remove_prefix(end + 1);
  }
  return true;
}

}  // namespace vormak::testing
