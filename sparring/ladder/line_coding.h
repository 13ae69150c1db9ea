#pragma once
// How a battle's result line is kept in a ladder's store: packed with raw
// DEFLATE (zlib) against a dictionary of what such lines hold, so that a
// battle costs its store a hundred-odd bytes and not two thousand. The
// dictionary is the format's own words and the box's sentences, fixed
// here for good (a line packed by this sparring is read by every later
// one), then the words of the battle's entrants (their labels, hashes and
// commands, which the store keeps and never changes). A packed line starts
// with its packing's byte, 1, and the CRC-32 of the line (four bytes, the
// lowest first), so that one damaged or read against other words is never
// taken for a line; a line kept as it is starts with "{" and is read as it
// is, as the stores of before kept them.

#include <string>
#include <vector>

#include "sparring/ladder/store.h"

namespace sparring {

/// The words of `entrants` a line of theirs is packed against, in the
/// order they played.
std::string entrantWords(const std::vector<const LadderEntry*>& entrants);

/// `line` packed against `words`.
std::string packLine(const std::string& line, const std::string& words);

/// The line `packed` holds, packed against `words`; false where it is
/// neither a packed line nor one kept as it is.
bool unpackLine(const std::string& packed, const std::string& words, std::string* line);

}  // namespace sparring
