// A league's results file: lines appended, read back and put in order.
#include "sparring/league/results_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "sparring/common/files.h"
#include "sparring/test_support.h"

namespace sparring {
namespace {

// Appends six lines, two of them the same battle, then reads, sorts and reads again, so that each
// step works on what the one before left in the file. The second test checks tornTail alone on
// short texts.
TEST(ResultsFile, ReadBackInOrderWithOtherLinesCounted) {
  testing::ScriptFolder folder;
  std::string path = folder.path() + "/results.jsonl";
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  auto made = [](const char* key, uint64_t seed) {
    BattleResult result;
    result.seed = seed;
    return makeResultLine(key, {1, 2}, result).text + "\n";
  };
  // The higher seed is written first and once more at the end, so that sorting has both an order
  // to mend and a double to drop.
  std::string second = made("seed-0000000002", 2), first = made("seed-0000000001", 1);
  for (const std::string& line : {second, std::string("\n"), std::string("not json\n"),
                                  std::string("{\"no\": \"battle\"}\n"), first, second}) {
    std::string error;
    EXPECT_TRUE(appendResult(fd, line, &error)) << error;
  }
  close(fd);
  std::vector<BadLine> bad;
  std::vector<ResultLine> lines = readResults(path, &bad);
  ASSERT_EQ(lines.size(), 3u);
  ASSERT_EQ(bad.size(), 2u) << "the garbage and the object that is no battle; not the blank line";
  EXPECT_EQ(describeBadLine("R", bad[0]), "line 3 of R is no battle's result: not json");
  EXPECT_EQ(bad[1].number, 4);
  EXPECT_EQ(lines[0].key, "seed-0000000002");
  EXPECT_EQ(lines[0].result.seed, 2u);
  EXPECT_EQ(lines[0].entrants.size(), 2u);
  EXPECT_EQ(keysOf(lines), (std::set<std::string>{"seed-0000000001", "seed-0000000002"}));

  std::string error;
  ASSERT_TRUE(sortResults(path, &lines, &error)) << error;
  EXPECT_EQ(readWhole(path), first + second) << "in order, a battle met twice once";
  // The lines in memory shrink from three to two along with the file.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].key, "seed-0000000001");
  // A file that is not there reads as one without results.
  EXPECT_TRUE(readResults(folder.path() + "/none").empty());
}

TEST(ResultsFile, ATornTailIsWhatFollowsTheLastLineFeed) {
  const struct {
    const char* text;
    size_t torn;
  } cases[] = {{"", 0}, {"{}\n", 0}, {"{}\n{\"bat", 5}, {"{\"bat", 5}, {"{}\n\n", 0}};
  for (const auto& c : cases) EXPECT_EQ(tornTail(c.text), c.torn) << c.text;
}

}  // namespace
}  // namespace sparring
