// A league's results file: lines read back, made from a battle's
// result.json, appended and put in order.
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

TEST(ResultsFile, LinesAreMadeFromTheBattlesResults) {
  // result.json as a battle writes it, over several lines; its numbers are
  // kept as it wrote them, and its strings as safe as it wrote them.
  std::string result =
      "{\"seed\": 4, \"games\": 1,\n \"robots\": [\n  {\"number\": 1, \"energy\": 95.0000, "
      "\"name\": \"\\u003cR\\u003e\", \"problem\": null, \"backstop\": false}]}\n";
  EXPECT_EQ(resultLine("seed-0000000004-ba", 4, {2, 1}, result),
            "{\"battle\": \"seed-0000000004-ba\", \"entrants\": [2, 1], \"seed\": 4, \"games\": 1, "
            "\"robots\": [{\"number\": 1, \"energy\": 95.0000, \"name\": \"\\u003cR\\u003e\", "
            "\"problem\": null, \"backstop\": false}]}\n");
  EXPECT_EQ(resultLine("seed-0000000004", 4, {1}, "{}"),
            "{\"battle\": \"seed-0000000004\", \"entrants\": [1]}\n");
  for (const char* left : {"", "{\"seed\": 4,", "[1, 2]", "garbage"}) {
    SCOPED_TRACE(left);
    EXPECT_EQ(resultLine("seed-0000000004", 4, {1}, left),
              "{\"battle\": \"seed-0000000004\", \"entrants\": [1], \"seed\": 4, \"error\": \"the "
              "battle left no results\"}\n");
  }
}

TEST(ResultsFile, ReadBackInOrderWithOtherLinesCounted) {
  testing::ScriptFolder folder;
  std::string path = folder.path() + "/results.jsonl";
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  for (const std::string& line :
       {resultLine("seed-0000000002", 2, {1, 2}, "{\"seed\": 2}"), std::string("\n"),
        std::string("not json\n"), std::string("{\"no\": \"battle\"}\n"),
        resultLine("seed-0000000001", 1, {1, 2}, "{\"seed\": 1}")}) {
    std::string error;
    EXPECT_TRUE(appendResult(fd, line, &error)) << error;
  }
  close(fd);
  std::vector<BadLine> bad;
  std::vector<ResultLine> lines = readResults(path, &bad);
  ASSERT_EQ(lines.size(), 2u);
  ASSERT_EQ(bad.size(), 2u) << "the garbage and the object that is no battle; not the blank line";
  EXPECT_EQ(describeBadLine("R", bad[0]), "line 3 of R is no battle's result: not json");
  EXPECT_EQ(bad[1].number, 4);
  EXPECT_EQ(lines[0].key, "seed-0000000002");
  EXPECT_EQ(lines[0].seed, 2u);
  EXPECT_EQ(lines[0].value["entrants"].items.size(), 2u);
  EXPECT_EQ(keysOf(lines), (std::set<std::string>{"seed-0000000001", "seed-0000000002"}));

  std::string error;
  ASSERT_TRUE(sortResults(path, &error)) << error;
  EXPECT_EQ(readWhole(path),
            "{\"battle\": \"seed-0000000001\", \"entrants\": [1, 2], \"seed\": 1}\n"
            "{\"battle\": \"seed-0000000002\", \"entrants\": [1, 2], \"seed\": 2}\n");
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
