// A robot's lines as the arena reads them: words, and its introduction.
#include "sparring/battle/robot_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace sparring {
namespace {

// Runs firstWords and readIntroduction over tables of literal lines and compares the results with
// the expected words, counts and fields. The two tests share no state, and SCOPED_TRACE names the
// failing case by its line.
TEST(RobotLines, WordsAreSplitAtAnyBlank) {
  // The first three words as views, and the count of them all.
  const struct {
    std::string line;
    std::vector<std::string> firstThree;
    size_t count;
  } cases[] = {
      {"  Shoot\t2 \r", {"Shoot", "2"}, 2},      {" \t ", {}, 0}, {"a\vb\fc", {"a", "b", "c"}, 3},
      {"Name A B C D E", {"Name", "A", "B"}, 6}, {"x", {"x"}, 1}, {"", {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::string_view words[3];
    // The count may exceed the array: "Name A B C D E" gives 6 with three views written, so the
    // range below is cut to 3 before it is read.
    size_t count = firstWords(c.line, words, 3);
    EXPECT_EQ(count, c.count);
    std::vector<std::string> seen(words, words + std::min<size_t>(count, 3));
    EXPECT_EQ(seen, c.firstThree);
  }
}

// Pins the edges of the reading: a second Name line replaces the first, the order of Name and
// Colour does not matter, and a bare "Colour" sets gaveColour with both texts empty. "Named X"
// fails for want of a blank after Name, and "Colours 123456" because its first word is not exactly
// Colour.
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
