#pragma once
// A league's results file, DIR/results.jsonl: one line a battle, in the
// result format (battle_result.h). Lines are appended each with one write(2) as battles end, so
// that a league that is stopped never leaves half of one, and put in the order of their keys when
// the league is done. This is the one module that reads and writes the file; a line that is not a
// battle's is skipped and told.

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "sparring/records/battle_result.h"

namespace sparring {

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

/// The bytes at the end of `text` after its last line feed: a line cut
/// short, as a league stopped or a full disk can leave it.
size_t tornTail(const std::string& text);

/// The keys of the battles in `lines`.
std::set<std::string> keysOf(const std::vector<ResultLine>& lines);

/// Appends `line` (with its line feed) to the open file `fd` with one
/// write(2); false if it was not written whole, with `error` told why and
/// the file cut back to what it was, so that no half line stays in it.
bool appendResult(int fd, const std::string& line, std::string* error);

/// Puts `lines`, the file's battle lines, in the order of their keys, and
/// writes them so through a temporary file, so that the file is whole at
/// every moment; false, with `error` told why, if it cannot (the file is
/// then as it was).
bool sortResults(const std::string& path, std::vector<ResultLine>* lines, std::string* error);

}  // namespace sparring
