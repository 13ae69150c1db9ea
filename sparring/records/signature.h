#pragma once
// The behaviour signature of a robot: a fixed list of battles against the
// target, each transcript's hash, and one hash of them all. A change to the
// robot's behaviour, or to the arena's rules, changes it.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace sparring {

struct Signature {
  std::vector<std::pair<uint64_t, uint64_t>> battles;  ///< seed and hash
  uint64_t total = 0;
};
Signature behaviourSignature(const std::string& robot);
/// "signature 0123456789abcdef over 12 battles" and a line a battle.
std::string formatSignature(const Signature& signature);

}  // namespace sparring
