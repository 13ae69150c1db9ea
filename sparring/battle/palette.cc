// The palette robots' colours come from.
#include "sparring/battle/palette.h"

namespace sparring {

const char* paletteColour(int index) {
  static const char* const kColours[] = {"1F77B4", "D62728", "2CA02C", "9467BD",
                                         "FF7F0E", "8C564B", "E377C2", "17BECF"};
  constexpr int kCount = sizeof kColours / sizeof kColours[0];
  return kColours[((index % kCount) + kCount) % kCount];
}

}  // namespace sparring
