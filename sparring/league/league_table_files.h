#pragma once
// The table of a league's folders, written: league.txt, league.svg and
// ratings.json, for a league at its end and for `sparring league-table`.

#include <string>
#include <vector>

#include "sparring/league/league_table.h"

namespace sparring {

/// `sparring league-table [--out DIR] DIR...`: prints the table of the
/// `folders`' results and writes league.txt and league.svg into `out`
/// (made if need be), or the first folder when it is empty. The exit status.
int leagueTableCommand(const std::vector<std::string>& folders, const std::string& out);

/// Writes the table of the `folders`' results into `into` (league.txt, with
/// `after` under it, and league.svg) and returns league.txt's text; empty
/// if it cannot be written, with `error` told why. `made`, if given, is
/// given the table (its `incomplete`: what the folders lack of one whole
/// league, "" if nothing).
std::string writeLeagueTable(const std::string& into, const std::vector<FolderResults>& folders,
                             LeagueTable* made = nullptr, const std::string& after = "",
                             std::string* error = nullptr);

}  // namespace sparring
