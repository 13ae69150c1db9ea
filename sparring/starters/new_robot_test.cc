// `sparring new` as an author meets it: each starter robot written, built
// as it says, and passed by `sparring check`.
#include "sparring/starters/new_robot.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "sparring/process/robot_command.h"
#include "sparring/test_support.h"

namespace sparring {
namespace {

using testing::readFile;
using testing::runSparring;
using testing::ScriptFolder;

/// The rest of the line of `text` that starts with `start`; "" if none does.
std::string lineAfter(const std::string& text, const std::string& start) {
  size_t at = text.find("\n" + start);
  if (text.rfind(start, 0) == 0)
    at = 0;
  else if (at != std::string::npos)
    ++at;
  if (at == std::string::npos) return "";
  at += start.size();
  return text.substr(at, text.find('\n', at) - at);
}

TEST(Starters, EachLanguageIsWrittenBuiltAndPassesTheCheck) {
  ScriptFolder folder;
  // The compilers keep their caches in the test's folder, and fetch nothing.
  setenv("GOCACHE", (folder.path() + "/go-cache").c_str(), 1);
  setenv("GOFLAGS", "-mod=mod", 1);
  setenv("CARGO_NET_OFFLINE", "true", 1);
  setenv("CARGO_TARGET_DIR", "target", 1);
  for (const std::string& language : starterLanguages()) {
    SCOPED_TRACE(language);
    std::string into = folder.path() + "/" + language + " robot";
    ASSERT_EQ(runSparring(folder.path(), {"new", language, into}), 0)
        << readFile(folder.path() + "/stderr");
    std::string said = readFile(folder.path() + "/stdout");
    std::string build = lineAfter(said, "build it:  ");
    if (!build.empty()) {
      std::string command = build + " > '" + folder.path() + "/build.log' 2>&1";
      ASSERT_EQ(system(command.c_str()), 0) << build << "\n"
                                            << readFile(folder.path() + "/build.log");
    }
    // Not on the test's PATH, the sparring that wrote it is named by its path.
    std::string check = lineAfter(said, "try it:    " + shellWord(testing::kSparring) + " ");
    ASSERT_NE(check, "") << said;
    EXPECT_NE(said.find("read:      "), std::string::npos) << said;
    // Its README's commands are the ones that work, from inside its folder.
    std::string readme = readFile(into + "/README.md");
    EXPECT_NE(readme.find(" check ./"), std::string::npos) << readme;
    std::vector<std::string> words;
    std::string error;
    ASSERT_TRUE(splitWords(check, &words, &error)) << error;
    words.insert(words.begin() + 1, "--ticks=100");
    EXPECT_EQ(runSparring(folder.path(), words), 0) << readFile(folder.path() + "/stdout");
    EXPECT_NE(readFile(folder.path() + "/stdout").find("\nit passes\n"), std::string::npos)
        << readFile(folder.path() + "/stdout");
    // It fights: it turns to what it sees and leads it, and beats @still.
    std::string league = folder.path() + "/" + language + " league";
    ASSERT_EQ(runSparring(folder.path(), {"league", "--gauntlet", "--seeds", "1-50", "--keep",
                                          "none", "--out", league, words.back(), "@still"}),
              0)
        << readFile(folder.path() + "/stderr");
    std::string results = readFile(league + "/results.jsonl");
    auto won = [&](const std::string& winner) {
      size_t count = 0;
      for (size_t at = 0;
           (at = results.find("\"winner\": " + winner + ",", at)) != std::string::npos; ++at) {
        ++count;
      }
      return count;
    };
    EXPECT_GT(won("1"), 3 * won("2")) << "it won " << won("1") << " games, @still " << won("2");
    // A folder that holds something is not written over.
    EXPECT_EQ(runSparring(folder.path(), {"new", language, into}), 1);
    EXPECT_NE(readFile(folder.path() + "/stderr").find("holds files already"), std::string::npos);
  }
  EXPECT_EQ(runSparring(folder.path(), {"new", "cobol", folder.path() + "/x"}), 2);
  EXPECT_NE(readFile(folder.path() + "/stderr")
                .find("sparring: there is no starter in cobol; there are: python, node, java, go, "
                      "cpp, rust\n"),
            std::string::npos);
}

}  // namespace
}  // namespace sparring
