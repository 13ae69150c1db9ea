#pragma once
// A league's index page, DIR/index.html: its battles with their outcomes
// and problems, each linked to its folder's files, its robots' logs and its
// replay where they were kept.

#include <string>

namespace sparring {

/// Writes DIR/index.html from the results file at `resultsPath`; false if
/// it cannot be written.
bool writeIndex(const std::string& dir, const std::string& resultsPath);

}  // namespace sparring
