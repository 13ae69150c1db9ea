#pragma once
// The palette robots' colours come from, as six hexadecimal digits: for a
// robot that gives none or a colour that is none, for the pictures where
// two robots gave the same one, and for the league's curves.

namespace sparring {

/// The palette's colour for `index` (robot numbers from 0), going round.
const char* paletteColour(int index);

}  // namespace sparring
