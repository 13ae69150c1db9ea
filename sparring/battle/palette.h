#pragma once
// The palette robots' colours come from, as six hexadecimal digits: for a
// robot that gives none or a colour that is none, for the pictures where
// two robots gave the same one, and for the league's curves.

#include <string>
#include <vector>

namespace sparring {

/// The palette's colour for `index` (robot numbers from 0), going round.
const char* paletteColour(int index);

/// The colours robots are drawn in, "#rrggbb", from the colours they said
/// (in order): each its own, but where it is none or one before has it, the
/// first palette colour nobody has.
std::vector<std::string> drawnColours(const std::vector<std::string>& said);

}  // namespace sparring
