/*
 * Tries the line checker on accepted lines and on near misses that differ by a digit, a space or a
 * length, then the whole-output check on order and line endings.
 */
#include "testing/command_lines.h"

#include <gtest/gtest.h>

#include <string>

namespace vormak::testing {
namespace {

TEST(CommandLines, TellsTheRobotsLinesFromOthers) {
  // "RotateAmount 1 40" is accepted only with 2.1, as a fixed line, so 0.5 fails. A warning may
  // carry 79 characters after its prefix but not 80.
  const struct {
    std::string line;
    bool valid;
  } cases[] = {
      {"Print ATC!", true},
      {"RotateAmount 1 50 -0.5", true},
      {"RotateAmount 1 30 1e-05", true},
      {"Print Forza inf", true},
      {"Shoot 4.33333", true},
      {"Print Warning!!  ", true},
      {"Print Warning!!   2 Low energy", true},
      {std::string("Print Warning!!  ") + std::string(79, 'x'), true},
      {std::string("Print Warning!!  ") + std::string(80, 'x'), false},
      {"Shoot 4.333333", false},  // seven digits
      {"Shoot 1e-5", false},      // not how %g writes it
      {"Shoot 1.0", false},
      {"Shoot ", false},
      {"Shoot 1 ", false},
      {"RotateAmount 1 40 0.5", false},
      {"Print ATC! ", false},
      {"RobotOption 3 0", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isCommandLine(c.line), c.valid) << c.line;
}

TEST(CommandLines, WholeOutputStartsWithTheOptionLines) {
  std::string_view bad;
  EXPECT_TRUE(isRobotOutput("RobotOption 3 0\nRobotOption 1 2\nPrint GO!\n", &bad));
  EXPECT_FALSE(isRobotOutput("RobotOption 1 2\nRobotOption 3 0\n", &bad));
  EXPECT_FALSE(isRobotOutput("RobotOption 3 0\nRobotOption 1 2\nPrint GO!", &bad));
  // `bad` views the checked text itself, here a string literal, so it is still valid after the
  // call.
  EXPECT_EQ(bad, "Print GO!") << "a line without its line feed";
}

}  // namespace
}  // namespace vormak::testing
