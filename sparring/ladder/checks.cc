// Which results are checked, and what their checks say.
#include "sparring/ladder/checks.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "sparring/common/json.h"

namespace sparring {

// Gives the same answer for the same three arguments, since it keeps no state and draws nothing at
// random. With `results` at 0 to 7 it returns true whatever the battle; from 8 on, the keyed hash
// of the battle's number decides, and about one number in 20 leaves a remainder of 0.
bool checkedBattle(long long results, long long battle, const SipKey& key) {
  if (results < kFirstChecked) return true;
  uint64_t drawn = sipHash24(key, &battle, sizeof battle);
  return drawn % kCheckEvery == 0;
}

namespace {

/// `line` without what no two playings share: the CPU time each robot's
/// thinking took, which varies with the machine and its load.
std::string withoutTimes(const std::string& line) {
  // A line that is no JSON is compared as it stands, so it matches only a line with the very same
  // bytes.
  Json read;
  if (!parseJson(line, &read)) return line;
  for (auto& [key, value] : read.fields) {
    if (key != "robots") continue;
    for (Json& robot : value.items) {
      auto& fields = robot.fields;
      // Only this field goes; the rest of a robot's fields keep their order and still count in the
      // comparison.
      fields.erase(std::remove_if(fields.begin(), fields.end(),
                                  [](const auto& field) { return field.first == "think_us"; }),
                   fields.end());
    }
  }
  return jsonText(read);
}

// The transcripts are compared first, so lines are parsed only where those are equal.
bool samePlaying(const PlayedResult& a, const PlayedResult& b) {
  return a.transcript == b.transcript && withoutTimes(a.line) == withoutTimes(b.line);
}

}  // namespace

// Relies on the order of `played`: the front is the battle's own result and the rest are its
// checks. With fewer than two playings nothing has been checked, so the verdict is Agreed with
// nobody in `passed`.
CheckVerdict judgeChecks(const std::vector<PlayedResult>& played) {
  CheckVerdict verdict;
  if (played.size() < 2) return verdict;
  const PlayedResult& original = played.front();
  bool allAgree = true;
  for (size_t k = 1; k < played.size(); ++k)
    allAgree = allAgree && samePlaying(original, played[k]);
  if (allAgree) {
    // Only the player of the battle's own result is listed; those who played the checks are not.
    verdict.passed.push_back(original.player);
    return verdict;
  }
  // Two playings that differ cannot show which one is wrong, so a third is asked for before anyone
  // is named.
  if (played.size() == 2) {
    verdict.kind = CheckVerdict::Kind::Again;
    return verdict;
  }
  // Three or more: a playing that another bears out is the battle's; the
  // one that stands alone against it lied.
  for (size_t k = 0; k < played.size(); ++k) {
    // Looks for the first two playings that agree, wherever they stand. Of A, B and C where A and
    // C agree, B is the liar and A and C pass; where B and C agree, the liar is A, whose result
    // was the battle's own.
    for (size_t j = k + 1; j < played.size(); ++j) {
      if (!samePlaying(played[k], played[j])) continue;
      verdict.kind = CheckVerdict::Kind::Liar;
      for (const PlayedResult& each : played) {
        if (samePlaying(each, played[k])) {
          verdict.passed.push_back(each.player);
        } else if (verdict.liar.empty()) {
          verdict.liar = each.player;
        }
      }
      return verdict;
    }
  }
  // Reached only where no two playings agree, so `liar` and `passed` stay empty.
  verdict.kind = CheckVerdict::Kind::NotReproducible;
  return verdict;
}

// Gathers the differences of all bytes with no early exit, so the time does not depend on where
// the first one lies. Only a difference in length returns at once.
bool sameSecret(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char differ = 0;
  for (size_t k = 0; k < a.size(); ++k) {
    differ |= static_cast<unsigned char>(a[k] ^ b[k]);
  }
  return differ == 0;
}

// The ranges are spelled out, so the locale has no say and bytes beyond ASCII are refused. `error`
// is written only on refusal.
bool isPlainWorkerName(const std::string& name, std::string* error) {
  bool plain = !name.empty() && name.size() <= 64;
  for (char c : name) {
    plain = plain && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '.' || c == '_' || c == '-');
  }
  if (!plain) *error = "a worker's name is 1 to 64 letters, digits, '.', '_' or '-'";
  return plain;
}

std::string makeWorkerToken() {
  unsigned char bytes[32];
  int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  ssize_t got = read(fd, bytes, sizeof bytes);
  close(fd);
  // A short read would leave part of `bytes` unset, so it counts as a failure. The caller has to
  // take "" as no token.
  if (got != static_cast<ssize_t>(sizeof bytes)) return "";
  static const char kDigits[] = "0123456789abcdef";
  std::string token;
  for (unsigned char byte : bytes) {
    // High half first, two digits a byte: 0xa7 becomes "a7", and the 32 bytes become 64
    // characters.
    token += kDigits[byte >> 4];
    token += kDigits[byte & 15];
  }
  return token;
}

}  // namespace sparring
