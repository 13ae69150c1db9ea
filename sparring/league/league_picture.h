#pragma once
// A league's picture, league.svg: each robot's win rate after each of its
// battles with its interval, and the ratings with theirs.

#include <string>

#include "sparring/league/league_table.h"

namespace sparring {

std::string drawLeagueTable(const LeagueTable& table);

}  // namespace sparring
