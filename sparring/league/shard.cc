// A league's shares: which one a run plays, and the record each folder keeps
// of it.
#include "sparring/league/shard.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <utility>

#include "sparring/common/files.h"
#include "sparring/common/json.h"
#include "sparring/common/numbers.h"
#include "sparring/records/file_names.h"

namespace sparring {

namespace {

// Ends the error for each malformed value of --shard; parseShard puts the value itself in front.
const char kShardUsage[] = "K/N with 1 <= K <= N, auto or auto/N";

// The only names shardEnvironment copies. A variable read further down but not listed here would
// count as not set in a real run, though a test that builds its own map would still find it.
const char* const kVariables[] = {"SLURM_ARRAY_TASK_ID",   "SLURM_ARRAY_TASK_MIN",
                                  "SLURM_ARRAY_TASK_MAX",  "SLURM_ARRAY_TASK_COUNT",
                                  "SLURM_ARRAY_TASK_STEP", "JOB_COMPLETION_INDEX"};

/// The variable's value as a count of at least `lowest`; false with `error`
/// set if it is missing or not such a number.
bool countIn(const ShardEnvironment& environment, const std::string& name, long long lowest,
             long long* value, std::string* error) {
  // Missing and malformed get different errors. A variable set to an empty string is found here
  // and then refused as a number, not reported as unset.
  auto found = environment.find(name);
  if (found == environment.end()) {
    *error = "--shard auto: " + name + " is not set";
    return false;
  }
  if (!parseCount(found->second, lowest, value)) {
    *error = "--shard auto: " + name + " is \"" + found->second +
             "\", not a whole number of at least " + std::to_string(lowest);
    return false;
  }
  return true;
}

/// The share of a Slurm array task: its place among the array's indices.
bool slurmShare(const ShardEnvironment& environment, Share* share, std::string* error) {
  // The step starts at 1, so without SLURM_ARRAY_TASK_STEP the indices are taken as consecutive.
  long long id = 0, min = 0, count = 0, step = 1, max = 0;
  if (!countIn(environment, "SLURM_ARRAY_TASK_ID", 0, &id, error) ||
      !countIn(environment, "SLURM_ARRAY_TASK_MIN", 0, &min, error) ||
      !countIn(environment, "SLURM_ARRAY_TASK_COUNT", 1, &count, error)) {
    return false;
  }
  // The step and the maximum may be absent, but one that is set and is no proper count is an error
  // like any other. The lower limit of 1 also keeps the divisions by the step below from dividing
  // by zero.
  if (environment.count("SLURM_ARRAY_TASK_STEP") &&
      !countIn(environment, "SLURM_ARRAY_TASK_STEP", 1, &step, error)) {
    return false;
  }
  bool hasMax = environment.count("SLURM_ARRAY_TASK_MAX") != 0;
  if (hasMax && !countIn(environment, "SLURM_ARRAY_TASK_MAX", 0, &max, error)) return false;
  // Only an array of evenly spaced indices gives every task its own share:
  // with a list such as 1,2,5 some task would have none, or another's.
  bool range =
      id >= min && (id - min) % step == 0 && (id - min) / step < count &&
      (!hasMax || (max >= min && (max - min) % step == 0 && (max - min) / step + 1 == count));
  // For 1-7:2, task 7 passes: (7 - 1) / 2 = 3 is below the count of 4, and 3 + 1 equals that
  // count. For the list 1,2,5, task 1 has a fitting index of its own, but the maximum gives (5 -
  // 1) / 1 + 1 = 5 indices against a count of 3, so it is refused as well.
  if (!range) {
    *error = "--shard auto: task " + std::to_string(id) + " of a job array whose " +
             std::to_string(count) + " indices from " + std::to_string(min) +
             " are not a range A-B or A-B:S (SLURM_ARRAY_TASK_ID, _MIN, _MAX, _COUNT, _STEP)";
    return false;
  }
  share->shard = static_cast<int>((id - min) / step + 1);
  share->shards = static_cast<int>(count);
  // The last index is worked out from the count because the maximum may not be set: 1 + (4 - 1) *
  // 2 = 7 gives "1-7:2".
  std::string indices = std::to_string(min) + "-" + std::to_string(min + (count - 1) * step);
  if (step > 1) indices.append(":").append(std::to_string(step));
  share->from = "SLURM_ARRAY_TASK_ID=" + std::to_string(id) + " of " + indices;
  return true;
}

// Splits at the first slash, so "1/2/3" leaves "2/3" as N, which is no count. The numbers are
// compared only once both have been read.
bool parseShares(const std::string& text, long long* k, long long* n) {
  size_t slash = text.find('/');
  return slash != std::string::npos && parseCount(text.substr(0, slash), 1, k) &&
         parseCount(text.substr(slash + 1), 1, n) && *k <= *n;
}

}  // namespace

ShardEnvironment shardEnvironment() {
  ShardEnvironment environment;
  for (const char* name : kVariables) {
    // The value is copied into the map at once, so nothing later depends on the pointer getenv
    // returned.
    if (const char* value = getenv(name)) environment[name] = value;
  }
  return environment;
}

// Uses only the map it is given, never the process's own environment. On false the share may
// already be filled in, as when auto/5 meets an array of 4 tasks, so it may be used only after
// true.
bool parseShard(const std::string& text, const ShardEnvironment& environment, Share* share,
                std::string* error) {
  long long k = 0, n = 0;
  // Only the first four letters are looked at here; "automatic" goes on to the auto branch and is
  // refused there.
  if (text.rfind("auto", 0) != 0) {
    if (!parseShares(text, &k, &n)) {
      *error = "--shard " + text + ": " + kShardUsage;
      return false;
    }
    *share = {static_cast<int>(k), static_cast<int>(n), ""};
    return true;
  }
  // With plain auto, n stays 0 and is not used as a number of shares; `given` tells the two forms
  // apart.
  bool given = text != "auto";
  if (given && (text.compare(0, 5, "auto/") != 0 || !parseCount(text.substr(5), 1, &n))) {
    *error = "--shard " + text + ": " + kShardUsage;
    return false;
  }
  // The task id alone decides for Slurm, ahead of Kubernetes if both are set. From here a missing
  // minimum or count is an error and does not fall through to the other system.
  if (environment.count("SLURM_ARRAY_TASK_ID")) {
    if (!slurmShare(environment, share, error)) return false;
    if (given && share->shards != n) {
      *error = "--shard auto/" + std::to_string(n) + ", but the job array has " +
               std::to_string(share->shards) + " tasks (SLURM_ARRAY_TASK_COUNT)";
      return false;
    }
    return true;
  }
  if (environment.count("JOB_COMPLETION_INDEX")) {
    long long index = 0;
    if (!given) {
      *error =
          "--shard auto: JOB_COMPLETION_INDEX tells the index of this task, not how many "
          "there are: give --shard auto/N, N the Job's completions";
      return false;
    }
    if (!countIn(environment, "JOB_COMPLETION_INDEX", 0, &index, error)) return false;
    // The index counts from 0 and shares from 1: with auto/4, index 3 becomes share 4 and index 4
    // is refused.
    if (index >= n) {
      *error = "--shard auto/" + std::to_string(n) + ": JOB_COMPLETION_INDEX is " +
               std::to_string(index) + ", and an Indexed Job of " + std::to_string(n) +
               " completions counts 0 to " + std::to_string(n - 1);
      return false;
    }
    *share = {static_cast<int>(index + 1), static_cast<int>(n),
              "JOB_COMPLETION_INDEX=" + std::to_string(index) + " of " + std::to_string(n)};
    return true;
  }
  *error =
      "--shard auto takes its share from a Slurm job array (SLURM_ARRAY_TASK_ID, "
      "SLURM_ARRAY_TASK_MIN, SLURM_ARRAY_TASK_COUNT) or, with --shard auto/N, a Kubernetes "
      "Indexed Job (JOB_COMPLETION_INDEX); none of them is set";
  return false;
}

// The keys must stay the same as those readShareRecord looks up, or a folder's record can no
// longer be read.
std::string shareRecordJson(const ShareRecord& record) {
  std::vector<Json> words;
  for (const std::string& word : record.league) words.push_back(stringValue(word));
  return jsonText(
             objectValue({{"league", arrayValue(std::move(words))},
                          {"first_seed", integerValue(static_cast<long long>(record.firstSeed))},
                          {"last_seed", integerValue(static_cast<long long>(record.lastSeed))},
                          {"shard", integerValue(record.shard)},
                          {"shards", integerValue(record.shards)},
                          {"battles", integerValue(record.battles)}})) +
         "\n";
}

namespace {

/// A whole number from 0 to a billion, as sparring writes counts; false
/// for anything else a hand-edited file may hold.
bool countOf(const Json& value, int* count) {
  // The range is tested before the cast, since converting a double such as 1e300 to int is
  // undefined. Its negated form refuses NaN too. The last comparison refuses fractions: 2.5
  // becomes 2, which differs.
  if (value.kind != Json::Kind::Number || !(value.number >= 0 && value.number <= 1e9) ||
      value.number != static_cast<double>(static_cast<int>(value.number))) {
    return false;
  }
  *count = static_cast<int>(value.number);
  return true;
}

}  // namespace

// Fills the record field by field as it checks, so after false it may hold a mixture of old and
// new values.
bool readShareRecord(const std::string& dir, ShareRecord* record) {
  Json json;
  if (!parseJson(readWhole(fileIn(dir, kShareRecordFile)), &json) ||
      json["league"].kind != Json::Kind::Array || !countOf(json["shard"], &record->shard) ||
      !countOf(json["shards"], &record->shards) || !countOf(json["battles"], &record->battles)) {
    return false;
  }
  int first = 0, last = 0;
  if (!countOf(json["first_seed"], &first) || !countOf(json["last_seed"], &last) || first > last) {
    return false;
  }
  record->firstSeed = static_cast<uint64_t>(first);
  record->lastSeed = static_cast<uint64_t>(last);
  // The caller may pass a record that was used before; without this the words would be added to
  // the old ones.
  record->league.clear();
  for (const Json& word : json["league"].items) record->league.push_back(word.text);
  // missingOfOne relies on this range when it subtracts the shares it found from the number of
  // shares.
  return record->shards >= 1 && record->shard >= 1 && record->shard <= record->shards;
}

std::string seedRange(uint64_t first, uint64_t last) {
  return first == last ? std::to_string(first) : std::to_string(first) + "-" + std::to_string(last);
}

// Counts the equal words at the start (head) and at the end (tail) and shows what lies between.
// For `--ticks 9 a b` against `a b`, head is 0 and tail 2, which gives `--ticks 9` and "nothing".
std::pair<std::string, std::string> wordsThatDiffer(const std::vector<std::string>& a,
                                                    const std::vector<std::string>& b) {
  size_t head = 0, tail = 0;
  while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
  // The tail may not reach into the head. For `a` against `a a` the one word would otherwise count
  // on both sides, and the extra word would vanish from the answer.
  while (tail < a.size() - head && tail < b.size() - head &&
         a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) {
    ++tail;
  }
  // An option's value is shown with the option's name.
  if (head > 0 && a[head - 1].rfind("--", 0) == 0) --head;
  auto words = [&](const std::vector<std::string>& all) {
    std::string out;
    for (size_t i = head; i < all.size() - tail; ++i) out += (out.empty() ? "" : " ") + all[i];
    return out.empty() ? std::string("nothing") : "`" + out + "`";
  };
  return {words(a), words(b)};
}

namespace {

/// What the folders of one league over one range of seeds lack of it.
std::string missingOfOne(const std::vector<ShareRecord>& records, const std::vector<int>& played) {
  // Needs at least one record, and the same number of shares in all of them; missingShares groups
  // the records so.
  int shards = records[0].shards;
  std::map<int, int> most;  // a share's battles played, in the folder with the most of them
  std::map<int, int> planned;
  for (size_t i = 0; i < records.size(); ++i) {
    // A share may have been run again into another folder, so the fullest one counts: 5 and 12
    // battles of 12 make it finished. A folder with no battles still enters its share here, which
    // makes it unfinished rather than missing.
    most[records[i].shard] = std::max(most[records[i].shard], played[i]);
    planned[records[i].shard] = records[i].battles;
  }
  // Every record's share is one of 1..shards (readShareRecord sees to it).
  size_t absent = static_cast<size_t>(shards) - most.size();
  std::string note;
  // A long list is cut to its number, as in "999999 of the 1000000 shares are missing".
  if (absent > 10) {
    note = std::to_string(absent) + " of the " + std::to_string(shards) + " shares are missing";
  } else if (absent > 0) {
    std::string list;
    size_t listed = 0;
    for (int k = 1; k <= shards; ++k) {
      if (most.count(k)) continue;
      ++listed;
      // The first number gets no separator, the last " and ", the others a comma: "1, 2 and 4".
      // Testing for the first comes before testing for the last, so a single share has no "and".
      list += (listed == 1 ? "" : listed == absent ? " and " : ", ") + std::to_string(k);
    }
    note = (absent == 1 ? "share " : "shares ") + list + " of " + std::to_string(shards) +
           (absent == 1 ? " is" : " are") + " missing";
  }
  int unfinished = 0, missing = 0;
  for (const auto& [k, count] : most) {
    // A plan of 0 is a sequential test's, which has no fixed number of battles to fall short of.
    if (planned[k] > 0 && count < planned[k]) {
      ++unfinished;
      // Two shares of 8 battles with 3 and 7 played lack 5 + 1 = 6.
      missing += planned[k] - count;
    }
  }
  if (unfinished > 0) {
    note += (note.empty() ? "" : "; ") + std::to_string(missing) +
            (missing == 1 ? " battle" : " battles") + " of " +
            (unfinished == 1 ? "a share" : std::to_string(unfinished) + " shares") +
            " not played yet";
  }
  return note;
}

}  // namespace

// `played` needs an entry for every record, at the same index; `folders` may be shorter, and a
// number then stands in for the name. The first record that does not fit ends the search.
std::string missingShares(const std::vector<ShareRecord>& records, const std::vector<int>& played,
                          const std::vector<std::string>& folders, bool* mixed) {
  // Cleared before the first return, so that a value left from an earlier call does not survive.
  if (mixed != nullptr) *mixed = false;
  if (records.empty()) return "";
  const std::vector<std::string>& league = records[0].league;
  // Each range of seeds is a league of its own shares.
  std::map<std::pair<uint64_t, uint64_t>, std::vector<size_t>> bySeeds;
  for (size_t i = 0; i < records.size(); ++i) {
    const ShareRecord& record = records[i];
    std::pair<uint64_t, uint64_t> seeds = {record.firstSeed, record.lastSeed};
    // The count is tested first because looking up a new range with [] would add an empty group,
    // which has no first member to compare with.
    bool sameShares =
        bySeeds.count(seeds) == 0 || records[bySeeds[seeds][0]].shards == record.shards;
    if (record.league != league || !sameShares) {
      if (mixed != nullptr) *mixed = true;
      auto nameOf = [&](size_t k) {
        return k < folders.size() ? folders[k] : "folder " + std::to_string(k + 1);
      };
      if (!sameShares) {
        size_t before = bySeeds[seeds][0];
        return "mixed: " + nameOf(i) + " holds share " + std::to_string(record.shard) + " of " +
               std::to_string(record.shards) + " of the league that " + nameOf(before) + " holds " +
               (records[before].shards == 1
                    ? std::string("whole")
                    : "in " + std::to_string(records[before].shards) + " shares");
      }
      // The words come back in the order of the arguments: this record's first, then those of the
      // first folder.
      auto [theirs, ours] = wordsThatDiffer(record.league, records[0].league);
      return "mixed: " + nameOf(i) + " holds another league: it was played with " + theirs +
             " where " + nameOf(0) + " has " + ours;
    }
    // Only records that passed both checks get here, so a group has one league and one number of
    // shares.
    bySeeds[seeds].push_back(i);
  }
  std::string note;
  for (const auto& [seeds, members] : bySeeds) {
    std::vector<ShareRecord> some;
    std::vector<int> counts;
    for (size_t i : members) {
      some.push_back(records[i]);
      counts.push_back(played[i]);
    }
    std::string lacking = missingOfOne(some, counts);
    if (lacking.empty()) continue;
    // The seeds are named only when there are several ranges, where the note would not tell which
    // one is lacking.
    if (bySeeds.size() > 1)
      lacking = "seeds " + seedRange(seeds.first, seeds.second) + ": " + lacking;
    note += (note.empty() ? "" : "; ") + lacking;
  }
  return note.empty() ? "" : "incomplete: " + note;
}

}  // namespace sparring
