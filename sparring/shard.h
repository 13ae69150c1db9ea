#pragma once
// Which share of a league this run plays. `--shard K/N` names it; `--shard
// auto` takes it from the batch system that started us: a Slurm job array
// (SLURM_ARRAY_TASK_ID, _MIN, _COUNT, and _MAX and _STEP where set, for
// arrays such as 1-N, 0-N or 1-N:S), or with `--shard auto/N` also a
// Kubernetes Indexed Job (JOB_COMPLETION_INDEX, 0-based; N is the Job's
// completions, which the Job does not export). Every value is checked: a
// share that cannot be worked out is an error that says why, never a guess.

#include <map>
#include <string>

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

}  // namespace sparring
