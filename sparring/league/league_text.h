#pragma once
// A league's table as text, league.txt: the standings with their problems
// by kind, think times, the ratings and the difference of two robots'
// points, and what was left out; and the ratings as ratings.json.

#include <string>

#include "sparring/league/league_table.h"

namespace sparring {

std::string formatLeagueTable(const LeagueTable& table);

/// The ratings as DIR/ratings.json holds them: a list, robots by number.
std::string ratingsJson(const LeagueTable& table);

}  // namespace sparring
