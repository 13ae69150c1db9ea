#pragma once
// How a ladder checks the workers that play for it. Its battles are the
// same to the byte on any machine, so a result can be checked by playing
// its battle again elsewhere: each of a worker's first `kFirstChecked`
// results is played again by another worker, and counted only once the
// two agree, and after those a share of one in `kCheckEvery`, drawn under
// a key of the ladder's that workers never see, is played again too.
// Where a check differs, a third worker plays the battle: the one whose
// result the other two both contradict lied, and is quarantined; where all
// three differ, the battle is not reproducible (a robot that reads the
// clock, say), and no worker is blamed.

#include <string>
#include <vector>

#include "sparring/common/siphash.h"

namespace sparring {

constexpr long long kFirstChecked = 8;
constexpr long long kCheckEvery = 20;  ///< 5%

/// The problem word of an entry in a battle that does not play the same twice.
constexpr const char* kNotReproducible = "not reproducible";

/// Whether the result of battle `battle` is played again, by a worker that
/// has handed in `results` before it.
bool checkedBattle(long long results, long long battle, const SipKey& key);

/// One playing of a battle: who played it, the hash of its transcript, and
/// its results line. Two playings are the same where both are, but for
/// the CPU time each robot's thinking took.
struct PlayedResult {
  std::string player, transcript, line;
};

struct CheckVerdict {
  enum class Kind {
    Agreed,           ///< the checks agree with the battle's result
    Again,            ///< a check disagrees: one more is played
    Liar,             ///< `liar` handed in a result the others contradict
    NotReproducible,  ///< each playing differs: the robots', not a worker's
  } kind = Kind::Agreed;
  std::string liar;
  std::vector<std::string> passed;  ///< the workers whose result a check bore out
};

/// What the playings of one battle say, the battle's own result first,
/// its checks after in the order they came.
CheckVerdict judgeChecks(const std::vector<PlayedResult>& played);

/// Whether two secrets (a token's hashes, say) are the same, in a time that
/// does not tell where they differ.
bool sameSecret(const std::string& a, const std::string& b);

/// Whether `name` may name a worker: letters, digits, '.', '_' and '-', 1
/// to 64 of them; false, saying so, where not.
bool isPlainWorkerName(const std::string& name, std::string* error);

/// A new token for a worker, 32 random bytes in hexadecimal; "" if the
/// system gives no randomness.
std::string makeWorkerToken();

}  // namespace sparring
