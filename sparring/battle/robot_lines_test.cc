// A robot's lines as the arena reads them: words, and its introduction.
#include "sparring/battle/robot_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace sparring {
namespace {

TEST(RobotLines, WordsAreSplitAtAnyBlank) {
  EXPECT_EQ(splitBlanks("  Shoot\t2 \r"), (std::vector<std::string>{"Shoot", "2"}));
  EXPECT_TRUE(splitBlanks(" \t ").empty());
  EXPECT_EQ(splitBlanks("a\vb\fc"), (std::vector<std::string>{"a", "b", "c"}));
  // The views are the same words, as many as there is room for, and the
  // count is of them all.
  for (std::string line : {"  Shoot\t2 \r", " \t ", "a\vb\fc", "Name A B C D E", "x", ""}) {
    SCOPED_TRACE(line);
    std::vector<std::string> all = splitBlanks(line);
    std::string_view words[3];
    size_t count = firstWords(line, words, 3);
    EXPECT_EQ(count, all.size());
    for (size_t i = 0; i < std::min<size_t>(count, 3); ++i) EXPECT_EQ(words[i], all[i]);
  }
}

TEST(RobotLines, AnIntroductionAsTheRobotWroteIt) {
  const struct {
    std::vector<std::string> lines;
    const char* name;
    bool gaveColour;
    const char* colour;
    const char* colourText;
  } cases[] = {
      {{"Name HUNTER v2", "Colour FF8800 202020"}, "HUNTER v2", true, "FF8800", "FF8800 202020"},
      {{"Colour #FF8800 #202020", "Name A"}, "A", true, "#FF8800", "#FF8800 #202020"},
      {{"Name first", "Name second", "Colour\t00ff00"}, "second", true, "00ff00", "00ff00"},
      {{"Colour"}, "", true, "", ""},
      {{"Named X", "Colours 123456"}, "", false, "", ""},
      {{}, "", false, "", ""},
  };
  for (const auto& c : cases) {
    Introduction said = readIntroduction(c.lines);
    SCOPED_TRACE(c.lines.empty() ? "" : c.lines[0]);
    EXPECT_EQ(said.name, c.name);
    EXPECT_EQ(said.gaveColour, c.gaveColour);
    EXPECT_EQ(said.colour, c.colour);
    EXPECT_EQ(said.colourText, c.colourText);
  }
}

}  // namespace
}  // namespace sparring
