// The palette robots' colours come from.
#include "sparring/battle/palette.h"

#include <cctype>

#include "sparring/common/text_safety.h"

namespace sparring {

// Supplies colours from a fixed ring of eight and uses it to settle clashes among the colours
// robots ask for.
const char* paletteColour(int index) {
  static const char* const kColours[] = {"1F77B4", "D62728", "2CA02C", "9467BD",
                                         "FF7F0E", "8C564B", "E377C2", "17BECF"};
  constexpr int kCount = sizeof kColours / sizeof kColours[0];
  // The second remainder brings negative indices into range: -1 % 8 is -1, and adding 8 gives 7,
  // the last colour.
  return kColours[((index % kCount) + kCount) % kCount];
}

std::vector<std::string> drawnColours(const std::vector<std::string>& said) {
  std::vector<std::string> colours;
  auto taken = [&](const std::string& colour) {
    for (const std::string& other : colours) {
      if (other == colour) return true;
    }
    return false;
  };
  auto drawn = [](const std::string& hex) {
    std::string colour = "#" + hex;
    // One case for all, so that taken() sees ABEEBB and abeebb as the same colour.
    for (char& c : colour) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return colour;
  };
  for (const std::string& own : said) {
    std::string colour = isColour(own) ? drawn(own) : std::string();
    // The search starts at the robot's own place, and after eight tries the last colour stands
    // even if taken.
    for (size_t k = 0; (colour.empty() || taken(colour)) && k < 8; ++k) {
      colour = drawn(paletteColour(static_cast<int>(colours.size() + k)));
    }
    colours.push_back(colour);
  }
  return colours;
}

}  // namespace sparring
