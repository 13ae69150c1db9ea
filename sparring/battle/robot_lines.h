#pragma once
// What the arena reads of a robot's lines: their words, split at blanks as
// a command's are, and what a robot says of itself when it is introduced
// (on Initialize 1), read the one way for the battle and for the check.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace sparring {

/// The words of `line`, split at spaces, tabs and the other blanks: the
/// first `most` of them into `words` as views of it, and how many it has
/// in all.
size_t firstWords(std::string_view line, std::string_view* words, size_t most);

/// What a robot said of itself in answer to Initialize 1.
struct Introduction {
  std::string name;         ///< after its last "Name ", whole; "" if it gave none
  bool gaveColour = false;  ///< it wrote a Colour line
  std::string colour;       ///< the first word of its last Colour line, its body's colour
  std::string colourText;   ///< all of that line after "Colour", as it wrote it
};

/// Reads the lines a robot answered Initialize 1 with.
Introduction readIntroduction(const std::vector<std::string>& lines);

}  // namespace sparring
