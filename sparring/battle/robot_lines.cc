// A robot's lines split into words, and its introduction read.
#include "sparring/battle/robot_lines.h"

namespace sparring {

namespace {

// Splits a robot's lines into words and takes its name and colours from them. readIntroduction
// goes through the lines in order and a later Name or Colour line replaces an earlier one's
// values.
constexpr const char* kBlanks = " \t\r\v\f";

}  // namespace

size_t firstWords(std::string_view line, std::string_view* words, size_t most) {
  size_t count = 0, at = 0;
  while ((at = line.find_first_not_of(kBlanks, at)) != std::string_view::npos) {
    size_t end = line.find_first_of(kBlanks, at);
    // A word that ends the line has end at npos: substr clips the length, and the next search from
    // npos finds nothing, which ends the loop.
    if (count < most) words[count] = line.substr(at, end - at);
    ++count;
    at = end;
  }
  return count;
}

Introduction readIntroduction(const std::vector<std::string>& lines) {
  Introduction said;
  for (const std::string& line : lines) {
    if (line.rfind("Name ", 0) == 0) said.name = line.substr(5);
    std::string_view words[2];
    size_t count = firstWords(line, words, 2);
    if (count > 0 && words[0] == "Colour") {
      said.gaveColour = true;
      said.colour = count >= 2 ? std::string(words[1]) : "";
      // Blanks may stand before Colour, so its place is looked up: "  Colour\tA B" has it at 2,
      // the search starts at 8, and colourText is "A B".
      size_t rest = line.find_first_not_of(kBlanks, line.find("Colour") + 6);
      said.colourText = rest == std::string::npos ? "" : line.substr(rest);
    }
  }
  return said;
}

}  // namespace sparring
