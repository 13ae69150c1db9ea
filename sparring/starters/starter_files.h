#pragma once
// The starter robots' files, as the build took them from starters/ into the
// program, so that an installed sparring writes them with no checkout.

#include <cstddef>

namespace sparring {

struct StarterFile {
  const char* path;  ///< "python/robot.py": its language's folder, then its path in it
  const char* text;
};

extern const StarterFile kStarterFiles[];
extern const size_t kStarterFileCount;

}  // namespace sparring
