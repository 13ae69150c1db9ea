/*
 * Turns the text of `--shard` into a Share, either from K/N directly or from the variables of a
 * batch system. parseShard picks the source: a Slurm array goes to slurmShare, and an Indexed Job
 * is worked out in place. The variables come in as a map, which shardEnvironment fills from the
 * process environment, so parsing depends on its arguments alone. Batch indices are turned into
 * shares counted from 1, and a failure returns false with a message in `error`.
 */
#include "sparring/shard.h"

#include <cstdlib>

#include "sparring/options.h"

namespace sparring {

namespace {

const char* const kVariables[] = {"SLURM_ARRAY_TASK_ID",  "SLURM_ARRAY_TASK_MIN",
                                  "SLURM_ARRAY_TASK_MAX", "SLURM_ARRAY_TASK_COUNT",
                                  "SLURM_ARRAY_TASK_STEP", "JOB_COMPLETION_INDEX"};

/// The variable's value as a count of at least `lowest`; false with `error`
/// set if it is missing or not such a number.
bool countIn(const ShardEnvironment& environment, const std::string& name, long long lowest,
             long long* value, std::string* error) {
  // Missing and malformed values get separate messages, both naming the variable, so the user sees
  // which one to mend.
  auto found = environment.find(name);
  if (found == environment.end()) {
    *error = "--shard auto: " + name + " is not set";
    return false;
  }
  if (!parseCount(found->second, lowest, value)) {
    *error = "--shard auto: " + name + " is \"" + found->second + "\", not a whole number of at least " +
             std::to_string(lowest);
    return false;
  }
  return true;
}

/// The share of a Slurm array task: its place among the array's indices.
bool slurmShare(const ShardEnvironment& environment, Share* share, std::string* error) {
  // A step of 1 stands when SLURM_ARRAY_TASK_STEP is not set. One that is set must be at least 1,
  // which also keeps the divisions below from dividing by zero.
  long long id = 0, min = 0, count = 0, step = 1, max = 0;
  if (!countIn(environment, "SLURM_ARRAY_TASK_ID", 0, &id, error) ||
      !countIn(environment, "SLURM_ARRAY_TASK_MIN", 0, &min, error) ||
      !countIn(environment, "SLURM_ARRAY_TASK_COUNT", 1, &count, error)) {
    return false;
  }
  if (environment.count("SLURM_ARRAY_TASK_STEP") &&
      !countIn(environment, "SLURM_ARRAY_TASK_STEP", 1, &step, error)) {
    return false;
  }
  // The maximum is optional, but where set it must agree with the count. For 1-9:2 with 5 tasks,
  // (9 - 1) / 2 + 1 is 5 and passes; the list 1,2,5 with step 1 has 3 tasks, but (5 - 1) / 1 + 1
  // is 5, so it is refused.
  bool hasMax = environment.count("SLURM_ARRAY_TASK_MAX") != 0;
  if (hasMax && !countIn(environment, "SLURM_ARRAY_TASK_MAX", 0, &max, error)) return false;
  // Only an array of evenly spaced indices gives every task its own share:
  // with a list such as 1,2,5 some task would have none, or another's.
  bool range = id >= min && (id - min) % step == 0 && (id - min) / step < count &&
               (!hasMax || (max >= min && (max - min) % step == 0 && (max - min) / step + 1 == count));
  if (!range) {
    *error = "--shard auto: task " + std::to_string(id) + " of a job array whose " +
             std::to_string(count) + " indices from " + std::to_string(min) +
             " are not a range A-B or A-B:S (SLURM_ARRAY_TASK_ID, _MIN, _MAX, _COUNT, _STEP)";
    return false;
  }
  // Task 5 of 1-9:2 is (5 - 1) / 2 + 1, share 3 of 5.
  share->shard = static_cast<int>((id - min) / step + 1);
  share->shards = static_cast<int>(count);
  // The last index is computed from the count, because the maximum may not be set: 1 + (5 - 1) * 2
  // gives 9, shown as "1-9:2".
  std::string indices = std::to_string(min) + "-" + std::to_string(min + (count - 1) * step);
  if (step > 1) indices.append(":").append(std::to_string(step));
  share->from = "SLURM_ARRAY_TASK_ID=" + std::to_string(id) + " of " + indices;
  return true;
}

// "3/8" gives 3 and 8. Text without a slash fails, and so does "3/2", whose share lies beyond the
// total.
bool parseShares(const std::string& text, long long* k, long long* n) {
  size_t slash = text.find('/');
  return slash != std::string::npos && parseCount(text.substr(0, slash), 1, k) &&
         parseCount(text.substr(slash + 1), 1, n) && *k <= *n;
}

}  // namespace

ShardEnvironment shardEnvironment() {
  ShardEnvironment environment;
  for (const char* name : kVariables) {
    // A variable set to an empty string is still entered, so it counts as present and its value is
    // checked, not passed over.
    if (const char* value = getenv(name)) environment[name] = value;
  }
  return environment;
}

bool parseShard(const std::string& text, const ShardEnvironment& environment, Share* share,
                std::string* error) {
  long long k = 0, n = 0;
  // Tests only the beginning: a word such as "automatic" passes here and is refused below, being
  // neither "auto" nor "auto/" with a number.
  if (text.rfind("auto", 0) != 0) {
    if (!parseShares(text, &k, &n)) {
      *error = "--shard takes K/N with 1 <= K <= N, auto or auto/N";
      return false;
    }
    *share = {static_cast<int>(k), static_cast<int>(n), ""};
    return true;
  }
  // Whether the user named a total. For plain "auto" n stays 0 and must not be used.
  bool given = text != "auto";
  if (given && (text.compare(0, 5, "auto/") != 0 || !parseCount(text.substr(5), 1, &n))) {
    *error = "--shard takes K/N with 1 <= K <= N, auto or auto/N";
    return false;
  }
  // Slurm comes first: if its task ID is set, JOB_COMPLETION_INDEX is not looked at, even when the
  // Slurm values turn out wrong.
  if (environment.count("SLURM_ARRAY_TASK_ID")) {
    if (!slurmShare(environment, share, error)) return false;
    // A total given by the user is a cross-check here, not a replacement for Slurm's count. On a
    // mismatch `share` is already filled, so the return value decides whether it may be used.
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
      *error = "--shard auto: JOB_COMPLETION_INDEX tells the index of this task, not how many "
               "there are: give --shard auto/N, N the Job's completions";
      return false;
    }
    if (!countIn(environment, "JOB_COMPLETION_INDEX", 0, &index, error)) return false;
    // The index counts from 0 and the share from 1: with auto/8, index 2 is share 3 and index 7 is
    // share 8, while index 8 is refused.
    if (index >= n) {
      *error = "--shard auto/" + std::to_string(n) + ": JOB_COMPLETION_INDEX is " + std::to_string(index) +
               ", and an Indexed Job of " + std::to_string(n) + " completions counts 0 to " +
               std::to_string(n - 1);
      return false;
    }
    *share = {static_cast<int>(index + 1), static_cast<int>(n),
              "JOB_COMPLETION_INDEX=" + std::to_string(index) + " of " + std::to_string(n)};
    return true;
  }
  *error = "--shard auto takes its share from a Slurm job array (SLURM_ARRAY_TASK_ID, "
           "SLURM_ARRAY_TASK_MIN, SLURM_ARRAY_TASK_COUNT) or, with --shard auto/N, a Kubernetes "
           "Indexed Job (JOB_COMPLETION_INDEX); none of them is set";
  return false;
}

}  // namespace sparring
