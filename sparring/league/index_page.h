#pragma once
// A league's index page, DIR/index.html: its battles with their outcomes
// and problems, each linked to its folder's files, its robots' logs and its
// replay where they were kept.

#include <functional>
#include <string>
#include <vector>

#include "sparring/records/battle_result.h"

namespace sparring {

/// Writes DIR/index.html of the league's result `lines`, with the command
/// that plays each battle by itself where `aloneCommand` tells it; false
/// if it cannot be written.
bool writeIndex(const std::string& dir, const std::vector<ResultLine>& lines,
                const std::function<std::string(const ResultLine&)>& aloneCommand = {});

}  // namespace sparring
