#pragma once
// A league's results file, DIR/results.jsonl: one line a battle, a JSON
// object that opens with the battle's key and its entrants (the league's
// numbers of the robots in it, in the order they played) and goes on with
// what the battle's result.json holds, or with an error if it left none.
// Lines are appended each with one write(2) as battles end, so that a
// league that is stopped never leaves half of one, and put in the order of
// their keys when the league is done. This is the one module that reads and
// writes the file; a line that is not a battle's is skipped and told.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "sparring/common/json.h"

namespace sparring {

/// One battle's line, read.
struct ResultLine {
  std::string key;  ///< "seed-0000000001", "seed-0000000001-01-02", "...-ab"
  uint64_t seed = 0;
  std::string text;  ///< the line as written, without its line feed
  Json value;
};

/// A line of the file that is no battle's, and where it stands.
struct BadLine {
  int number = 0;  ///< from 1
  std::string text;
};

/// The battles' lines of the file at `path`, in the file's order; `bad`,
/// when given, is told the other lines (blank ones aside).
std::vector<ResultLine> readResults(const std::string& path, std::vector<BadLine>* bad = nullptr);

/// "line 7 of DIR/results.jsonl is no battle's result: {"battl..."
std::string describeBadLine(const std::string& path, const BadLine& line);

/// True if the battle's line holds no results because the host failed it
/// (its results could not be written), not because of its robots: such a
/// battle is played again on --resume.
bool hostFailed(const ResultLine& line);

/// The bytes at the end of `text` after its last line feed: a line cut
/// short, as a league stopped or a full disk can leave it.
size_t tornTail(const std::string& text);

/// The keys of the battles in `lines`.
std::set<std::string> keysOf(const std::vector<ResultLine>& lines);

/// The line of a battle that ended: its key, its entrants and the text of
/// its result.json; with an error in place of the results if that is not a
/// JSON object.
std::string resultLine(const std::string& key, uint64_t seed, const std::vector<int>& entrants,
                       const std::string& resultJson);

/// Appends `line` (with its line feed) to the open file `fd` with one
/// write(2); false if it was not written whole, with `error` told why and
/// the file cut back to what it was, so that no half line stays in it.
bool appendResult(int fd, const std::string& line, std::string* error);

/// Puts the file's battle lines in the order of their keys, through a
/// temporary file, so that the file is whole at every moment; false, with
/// `error` told why, if it cannot (the file is then as it was).
bool sortResults(const std::string& path, std::string* error);

}  // namespace sparring
