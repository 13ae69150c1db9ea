#pragma once
// The pairing of a sequential test's battles: each seed is played both ways
// round ("-ab", "-ba"), and its pairs of games are taken in the order of
// the seeds, whatever order the battles end in. A seed's two result lines
// are held until both have come, then taken (and written) together; none
// is taken after the pair that decides, so that the same test stops at the
// same pair for any number of jobs and on --resume.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "sparring/league/sprt.h"
#include "sparring/records/battle_result.h"

namespace sparring {

struct SprtPairing {
  SprtState state;
  int games = 1;          ///< games a battle
  uint64_t nextSeed = 0;  ///< the first seed whose pairs are not taken yet
  std::map<uint64_t, std::pair<ResultLine, ResultLine>> held;  ///< seed: its -ab and -ba lines
};

/// Keeps a battle's result line until its seed's pairs are taken.
void holdLine(SprtPairing* pairing, ResultLine line);

/// Takes the pairs of every seed whose two battles have ended, in order;
/// `write`, when given, is handed each line taken. True once the test is
/// decided.
bool takePairs(SprtPairing* pairing, const std::function<void(const ResultLine&)>& write);

}  // namespace sparring
