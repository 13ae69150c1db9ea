#pragma once
// A league's index page, DIR/index.html: its battles with their outcomes
// and problems, each linked to its folder's files, its robots' logs and its
// replay where they were kept.

#include <string>
#include <vector>

#include "sparring/records/battle_result.h"

namespace sparring {

/// Writes DIR/index.html of the league's result `lines`; false if it
/// cannot be written.
bool writeIndex(const std::string& dir, const std::vector<ResultLine>& lines);

}  // namespace sparring
