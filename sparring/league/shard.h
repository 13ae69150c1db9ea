#pragma once
// Which share of a league this run plays. `--shard K/N` names it; `--shard
// auto` takes it from the batch system that started us: a Slurm job array
// (SLURM_ARRAY_TASK_ID, _MIN, _COUNT, and _MAX and _STEP where set, for
// arrays such as 1-N, 0-N or 1-N:S), or with `--shard auto/N` also a
// Kubernetes Indexed Job (JOB_COMPLETION_INDEX, 0-based; N is the Job's
// completions, which the Job does not export). Every value is checked: a
// share that cannot be worked out is an error that says why, never a guess.
//
// Each league leaves DIR/league.json, the record of which share of which
// league it is, so that the table of several folders can tell a share that
// is missing, or unfinished, or of another league.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sparring {

/// The variables `--shard auto` may read, by name, with their values; a
/// variable that is not set is not in it.
using ShardEnvironment = std::map<std::string, std::string>;

/// Those variables as they are in our environment.
ShardEnvironment shardEnvironment();

struct Share {
  int shard = 1, shards = 1;  ///< the shard-th of `shards`, from 1
  std::string from;           ///< where `auto` took it from, for the user
};

/// Reads the value of `--shard`; false with `error` set if it is wrong.
bool parseShard(const std::string& text, const ShardEnvironment& environment, Share* share,
                std::string* error);

/// What a league's folder holds a share of.
struct ShareRecord {
  /// The league's command line but for its seeds and for what does not
  /// change its battles (where and how it runs: --shard, --out, --resume,
  /// --jobs, --keep; see command_line.h); the same for every share.
  std::vector<std::string> league;
  int shard = 1, shards = 1;
  int battles = 0;  ///< in this share; 0 for a sequential test, which stops when it decides
  uint64_t firstSeed = 0, lastSeed = 0;  ///< the league's seeds, from the first to the last
};

/// A league's seeds as a user gives them: "A-B", or "A" for one.
std::string seedRange(uint64_t first, uint64_t last);

std::string shareRecordJson(const ShareRecord& record);

/// Reads DIR/league.json; false if there is none or it cannot be read.
bool readShareRecord(const std::string& dir, ShareRecord* record);

/// Where the words of two leagues differ: the words of each between what
/// both have the same before and after, an option's value with its name,
/// each in backquotes ("nothing" where one has none).
std::pair<std::string, std::string> wordsThatDiffer(const std::vector<std::string>& a,
                                                    const std::vector<std::string>& b);

/// What the folders lack of the whole league, from their records and the
/// number of battles each one's results hold: "" when nothing is missing,
/// else a line such as "incomplete: share 2 of 4 is missing". Folders of
/// one league over other seeds make one league of all their seeds; for
/// folders of different leagues it is a line that starts "mixed: " and
/// says how the first two differ, and `mixed` is set.
std::string missingShares(const std::vector<ShareRecord>& records, const std::vector<int>& played,
                          const std::vector<std::string>& folders, bool* mixed = nullptr);

}  // namespace sparring
