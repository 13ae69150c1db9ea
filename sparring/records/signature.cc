// The behaviour signature of a robot.
#include "sparring/records/signature.h"

#include "sparring/battle/battle.h"
#include "sparring/common/numbers.h"
#include "sparring/records/report.h"

namespace sparring {

namespace {

constexpr int kSignatureBattles = 12;

// FNV-1a. The product wraps modulo 2^64, as unsigned arithmetic does, and the bytes are taken
// unsigned so that one above 127 is not sign-extended into the high bits.
uint64_t fnv1a(const std::string& text, uint64_t hash = 14695981039346656037ULL) {
  for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ULL;
  return hash;
}

}  // namespace

Signature behaviourSignature(const std::string& robot) {
  Signature signature;
  std::string hashes;
  // Seeds 1 to 12, in this order: the total is a hash of the lines in `hashes` as they were
  // appended, so another count or order gives another total for the same robot.
  for (uint64_t seed = 1; seed <= kSignatureBattles; ++seed) {
    BattleConfig config;
    config.robots = {robot};
    config.seed = seed;
    config.target = true;
    BattleRecord record = runBattle(config, [](int, int) {});
    uint64_t hash = fnv1a(transcriptText(record));
    signature.battles.push_back({seed, hash});
    hashes += hex64(hash) + "\n";
  }
  signature.total = fnv1a(hashes);
  return signature;
}

std::string formatSignature(const Signature& signature) {
  std::string text = "signature " + hex64(signature.total) + " over " +
                     std::to_string(signature.battles.size()) + " battles with the target\n";
  for (const auto& [seed, hash] : signature.battles) {
    text += "seed " + std::to_string(seed) + " " + hex64(hash) + "\n";
  }
  return text;
}

}  // namespace sparring
