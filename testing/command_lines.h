#pragma once
// Test support: tells whether a line is one the robot may send. The fixed
// lines are matched whole; a line with a number must carry it in the real
// format exactly as the robot writes it.

#include <string_view>

namespace vormak::testing {

/// True if `line` (without its line feed) is one of the robot's command lines
/// other than the two option lines.
bool isCommandLine(std::string_view line);

/// True if `text` is a number exactly as the real format writes some double.
bool isRealText(std::string_view text);

/// Checks a whole output: the two option lines, then only command lines, each
/// ended by a line feed. On failure `bad` holds the first offending line.
bool isRobotOutput(std::string_view output, std::string_view* bad);

}  // namespace vormak::testing
