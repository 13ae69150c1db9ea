// Shares of a league: from the batch systems' variables, every share played
// once, what is missing, what makes the same league.
#include "sparring/league/shard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sparring/common/files.h"
#include "sparring/test_support.h"

namespace sparring {
namespace {

struct ShareCase {
  const char* text;
  ShardEnvironment environment;
  int shard, shards;   ///< 0, 0: refused
  const char* saying;  ///< in the share's `from`, or in the error
};

/// How each batch system's variables become a share, and what is refused:
/// the arithmetic of a Slurm array's indices (from 1, from 0, stepped) and
/// of a Kubernetes Indexed Job's 0-based index.
TEST(Shard, SharesFromTheBatchSystemsVariables) {
  const ShardEnvironment array3of4 = {{"SLURM_ARRAY_TASK_ID", "3"},
                                      {"SLURM_ARRAY_TASK_MIN", "1"},
                                      {"SLURM_ARRAY_TASK_MAX", "4"},
                                      {"SLURM_ARRAY_TASK_COUNT", "4"}};
  const ShareCase cases[] = {
      {"2/5", {}, 2, 5, ""},
      {"1/1", {}, 1, 1, ""},
      {"3/2", {}, 0, 0, "K/N with 1 <= K <= N"},
      {"0/2", {}, 0, 0, "K/N"},
      {"2", {}, 0, 0, "K/N"},
      {"1/2/3", {}, 0, 0, "K/N"},
      {"automatic", {}, 0, 0, "auto or auto/N"},
      {"auto/0", {}, 0, 0, "auto or auto/N"},
      {"auto/x", {}, 0, 0, "auto or auto/N"},
      // Slurm: --array=1-4, task 3; the same with only the variables the
      // oldest versions set; --array=0-3; --array=1-7:2; --array=5-5.
      {"auto", array3of4, 3, 4, "SLURM_ARRAY_TASK_ID=3 of 1-4"},
      {"auto",
       {{"SLURM_ARRAY_TASK_ID", "3"},
        {"SLURM_ARRAY_TASK_MIN", "1"},
        {"SLURM_ARRAY_TASK_COUNT", "4"}},
       3,
       4,
       "SLURM_ARRAY_TASK_ID=3"},
      {"auto",
       {{"SLURM_ARRAY_TASK_ID", "0"},
        {"SLURM_ARRAY_TASK_MIN", "0"},
        {"SLURM_ARRAY_TASK_MAX", "3"},
        {"SLURM_ARRAY_TASK_COUNT", "4"}},
       1,
       4,
       "SLURM_ARRAY_TASK_ID=0 of 0-3"},
      {"auto",
       {{"SLURM_ARRAY_TASK_ID", "7"},
        {"SLURM_ARRAY_TASK_MIN", "1"},
        {"SLURM_ARRAY_TASK_MAX", "7"},
        {"SLURM_ARRAY_TASK_COUNT", "4"},
        {"SLURM_ARRAY_TASK_STEP", "2"}},
       4,
       4,
       "SLURM_ARRAY_TASK_ID=7 of 1-7:2"},
      {"auto",
       {{"SLURM_ARRAY_TASK_ID", "5"},
        {"SLURM_ARRAY_TASK_MIN", "5"},
        {"SLURM_ARRAY_TASK_COUNT", "1"}},
       1,
       1,
       "SLURM_ARRAY_TASK_ID=5 of 5-5"},
      {"auto/4", array3of4, 3, 4, "SLURM_ARRAY_TASK_ID=3"},
      {"auto/5", array3of4, 0, 0, "the job array has 4 tasks"},
      // Lists that are no range (1,2,5 and 1,3,4): refused in every task.
      {"auto",
       {{"SLURM_ARRAY_TASK_ID", "1"},
        {"SLURM_ARRAY_TASK_MIN", "1"},
        {"SLURM_ARRAY_TASK_MAX", "5"},
        {"SLURM_ARRAY_TASK_COUNT", "3"}},
       0,
       0,
       "not a range A-B or A-B:S"},
      {"auto",
       {{"SLURM_ARRAY_TASK_ID", "4"},
        {"SLURM_ARRAY_TASK_MIN", "1"},
        {"SLURM_ARRAY_TASK_COUNT", "3"}},
       0,
       0,
       "not a range"},
      {"auto",
       {{"SLURM_ARRAY_TASK_ID", "4"},
        {"SLURM_ARRAY_TASK_MIN", "1"},
        {"SLURM_ARRAY_TASK_COUNT", "4"},
        {"SLURM_ARRAY_TASK_STEP", "2"}},
       0,
       0,
       "not a range"},
      {"auto",
       {{"SLURM_ARRAY_TASK_ID", "3"}, {"SLURM_ARRAY_TASK_COUNT", "4"}},
       0,
       0,
       "SLURM_ARRAY_TASK_MIN is not set"},
      {"auto",
       {{"SLURM_ARRAY_TASK_ID", "3"}, {"SLURM_ARRAY_TASK_MIN", "1"}},
       0,
       0,
       "SLURM_ARRAY_TASK_COUNT is not set"},
      {"auto",
       {{"SLURM_ARRAY_TASK_ID", "-3"},
        {"SLURM_ARRAY_TASK_MIN", "1"},
        {"SLURM_ARRAY_TASK_COUNT", "4"}},
       0,
       0,
       "SLURM_ARRAY_TASK_ID is \"-3\", not a whole number"},
      {"auto",
       {{"SLURM_ARRAY_TASK_ID", "3 "},
        {"SLURM_ARRAY_TASK_MIN", "1"},
        {"SLURM_ARRAY_TASK_COUNT", "4"}},
       0,
       0,
       "SLURM_ARRAY_TASK_ID is \"3 \""},
      {"auto",
       {{"SLURM_ARRAY_TASK_ID", "3"},
        {"SLURM_ARRAY_TASK_MIN", "1"},
        {"SLURM_ARRAY_TASK_COUNT", "0"}},
       0,
       0,
       "SLURM_ARRAY_TASK_COUNT is \"0\""},
      // Kubernetes: the 0-based index of an Indexed Job of N completions.
      {"auto/4", {{"JOB_COMPLETION_INDEX", "0"}}, 1, 4, "JOB_COMPLETION_INDEX=0 of 4"},
      {"auto/4", {{"JOB_COMPLETION_INDEX", "3"}}, 4, 4, "JOB_COMPLETION_INDEX=3 of 4"},
      {"auto/4", {{"JOB_COMPLETION_INDEX", "4"}}, 0, 0, "counts 0 to 3"},
      {"auto/4", {{"JOB_COMPLETION_INDEX", ""}}, 0, 0, "JOB_COMPLETION_INDEX is \"\""},
      {"auto", {{"JOB_COMPLETION_INDEX", "1"}}, 0, 0, "give --shard auto/N"},
      // Nothing to take it from.
      {"auto",
       {},
       0,
       0,
       "--shard auto takes its share from a Slurm job array (SLURM_ARRAY_TASK_ID, "
       "SLURM_ARRAY_TASK_MIN, SLURM_ARRAY_TASK_COUNT) or, with --shard auto/N, a Kubernetes "
       "Indexed Job (JOB_COMPLETION_INDEX); none of them is set"},
      {"auto/4", {{"SLURM_JOB_ID", "17"}}, 0, 0, "none of them is set"},
  };
  for (const ShareCase& c : cases) {
    Share share;
    std::string error;
    bool ok = parseShard(c.text, c.environment, &share, &error);
    SCOPED_TRACE(std::string(c.text) + " with " + std::to_string(c.environment.size()) +
                 " variables");
    if (c.shards == 0) {
      EXPECT_FALSE(ok);
      EXPECT_NE(error.find(c.saying), std::string::npos) << error;
      continue;
    }
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(share.shard, c.shard);
    EXPECT_EQ(share.shards, c.shards);
    EXPECT_NE(share.from.find(c.saying), std::string::npos) << share.from;
  }
}

/// Every task of an array gets its own share and together they are all:
/// for arrays from 0 and from 1, stepped and not, of several sizes.
TEST(Shard, TheTasksOfAnArrayShareOutEveryShareOnce) {
  for (int min : {0, 1, 10}) {
    for (int step : {1, 3}) {
      for (int count : {1, 2, 4, 7}) {
        std::vector<int> seen(count + 1, 0);
        for (int t = 0; t < count; ++t) {
          int id = min + t * step;
          ShardEnvironment environment = {
              {"SLURM_ARRAY_TASK_ID", std::to_string(id)},
              {"SLURM_ARRAY_TASK_MIN", std::to_string(min)},
              {"SLURM_ARRAY_TASK_MAX", std::to_string(min + (count - 1) * step)},
              {"SLURM_ARRAY_TASK_COUNT", std::to_string(count)},
              {"SLURM_ARRAY_TASK_STEP", std::to_string(step)}};
          Share share;
          std::string error;
          ASSERT_TRUE(parseShard("auto", environment, &share, &error)) << error;
          ASSERT_EQ(share.shards, count);
          ASSERT_GE(share.shard, 1);
          ASSERT_LE(share.shard, count);
          seen[share.shard]++;
        }
        for (int k = 1; k <= count; ++k)
          EXPECT_EQ(seen[k], 1) << min << " step " << step << " share " << k;
      }
    }
  }
}

/// What the table of several folders says is missing of the whole league,
/// from each folder's record and the battles its results hold.
TEST(Shard, MissingSharesAndBattles) {
  const std::vector<std::string> league = {"a", "b"};
  auto share = [&](int k, int n, int battles) { return ShareRecord{league, k, n, battles, 1, 24}; };
  struct Case {
    std::vector<ShareRecord> records;
    std::vector<int> played;
    const char* note;
  };
  const Case cases[] = {
      {{share(1, 1, 24)}, {24}, ""},
      {{share(1, 4, 6), share(2, 4, 6), share(3, 4, 6), share(4, 4, 6)}, {6, 6, 6, 6}, ""},
      // A share run twice (a retry into another folder), once cut short.
      {{share(1, 2, 12), share(2, 2, 12), share(2, 2, 12)}, {12, 5, 12}, ""},
      {{share(1, 4, 6), share(3, 4, 6), share(4, 4, 6)},
       {6, 6, 6},
       "incomplete: share 2 of 4 is missing"},
      {{share(3, 4, 6)}, {6}, "incomplete: shares 1, 2 and 4 of 4 are missing"},
      {{share(1, 4, 6), share(4, 4, 6)}, {6, 6}, "incomplete: shares 2 and 3 of 4 are missing"},
      {{share(1, 2, 12), share(2, 2, 12)},
       {12, 11},
       "incomplete: 1 battle of a share not played yet"},
      {{share(1, 3, 8), share(2, 3, 8)},
       {3, 7},
       "incomplete: share 3 of 3 is missing; 6 battles of 2 shares not played yet"},
      {{share(1, 1, 0)}, {14}, ""},  // a sequential test stops when it decides
      {{share(7, 1000000, 1)}, {1}, "incomplete: 999999 of the 1000000 shares are missing"},
      // The same league over other seeds is one league of all of them.
      {{share(1, 1, 24), ShareRecord{league, 1, 1, 6, 25, 30}}, {24, 6}, ""},
      {{share(1, 1, 24), ShareRecord{league, 1, 1, 6, 25, 30}},
       {24, 4},
       "incomplete: seeds 25-30: 2 battles of a share not played yet"},
      // Other leagues are named, and how they differ.
      {{share(1, 2, 12), ShareRecord{{"a", "c"}, 2, 2, 12, 1, 24}},
       {12, 12},
       "mixed: B holds another league: it was played with `c` where A has `b`"},
      {{share(1, 2, 12), ShareRecord{{"--ticks", "9", "a", "b"}, 2, 2, 12, 1, 24}},
       {12, 12},
       "mixed: B holds another league: it was played with `--ticks 9` where A has nothing"},
      {{share(1, 2, 12), share(2, 3, 8)},
       {12, 8},
       "mixed: B holds share 2 of 3 of the league that A holds in 2 shares"},
  };
  for (const Case& c : cases) {
    bool mixed = false;
    std::string note = missingShares(c.records, c.played, {"A", "B"}, &mixed);
    EXPECT_EQ(note, c.note);
    EXPECT_EQ(mixed, note.rfind("mixed: ", 0) == 0) << note;
  }
}

/// A share's record of which league it holds, written and read back.
TEST(Shard, ItsRecordIsReadBack) {
  testing::ScriptFolder folder;
  ShareRecord record{{"--ticks", "9", "it's \"a\" <robot>"}, 2, 3, 3, 1, 1000000000}, back;
  ASSERT_TRUE(writeWhole(folder.path() + "/league.json", shareRecordJson(record)));
  ASSERT_TRUE(readShareRecord(folder.path(), &back));
  EXPECT_EQ(back.league, record.league);
  EXPECT_EQ(back.shard, 2);
  EXPECT_EQ(back.shards, 3);
  EXPECT_EQ(back.battles, 3);
  EXPECT_EQ(back.firstSeed, 1u);
  EXPECT_EQ(back.lastSeed, 1000000000u);
  const std::string seeds = ", \"first_seed\": 1, \"last_seed\": 9";
  ASSERT_TRUE(
      writeWhole(folder.path() + "/league.json",
                 "{\"league\": [], \"shard\": 4, \"shards\": 3, \"battles\": 3" + seeds + "}"));
  EXPECT_FALSE(readShareRecord(folder.path(), &back)) << "share 4 of 3";
  for (const char* count : {"-1", "2.5", "1e300", "\"2\"", "null"}) {
    ASSERT_TRUE(writeWhole(folder.path() + "/league.json",
                           std::string("{\"league\": [], \"shard\": 1, \"shards\": ") + count +
                               ", \"battles\": 3" + seeds + "}"));
    EXPECT_FALSE(readShareRecord(folder.path(), &back)) << "shards " << count;
  }
  for (const char* range : {"", ", \"first_seed\": 9, \"last_seed\": 1", ", \"first_seed\": 1"}) {
    ASSERT_TRUE(writeWhole(
        folder.path() + "/league.json",
        std::string("{\"league\": [], \"shard\": 1, \"shards\": 1, \"battles\": 3") + range + "}"));
    EXPECT_FALSE(readShareRecord(folder.path(), &back)) << "seeds " << range;
  }
  EXPECT_FALSE(readShareRecord(folder.path() + "/none", &back));
}

}  // namespace
}  // namespace sparring
