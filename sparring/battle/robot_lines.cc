// A robot's lines split into words, and its introduction read.
#include "sparring/battle/robot_lines.h"

namespace sparring {

namespace {

constexpr const char* kBlanks = " \t\r\v\f";

}  // namespace

std::vector<std::string> splitBlanks(const std::string& line) {
  std::vector<std::string> words;
  size_t at = 0;
  while ((at = line.find_first_not_of(kBlanks, at)) != std::string::npos) {
    size_t end = line.find_first_of(kBlanks, at);
    words.push_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

size_t firstWords(std::string_view line, std::string_view* words, size_t most) {
  size_t count = 0, at = 0;
  while ((at = line.find_first_not_of(kBlanks, at)) != std::string_view::npos) {
    size_t end = line.find_first_of(kBlanks, at);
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
    std::vector<std::string> words = splitBlanks(line);
    if (!words.empty() && words[0] == "Colour") {
      said.gaveColour = true;
      said.colour = words.size() >= 2 ? words[1] : "";
      size_t rest = line.find_first_not_of(kBlanks, line.find("Colour") + 6);
      said.colourText = rest == std::string::npos ? "" : line.substr(rest);
    }
  }
  return said;
}

}  // namespace sparring
