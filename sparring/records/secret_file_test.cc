/*
 * Checks the secret's text form, its making on disk and the choice of its path. Parsing is tested
 * on strings alone, while loading runs in a folder of the test's own, where the second call must
 * find what the first one left. The path test passes its environment in as a map, so the real one
 * plays no part.
 */
#include "sparring/records/secret_file.h"

#include <sys/stat.h>

#include "gtest/gtest.h"
#include "sparring/common/files.h"
#include "sparring/test_support.h"

namespace sparring {
namespace {

TEST(SecretFile, TakesOnlyAKeyWrittenWhole) {
  struct {
    const char* text;
    bool taken;
  } cases[] = {
      {"0123456789abcdef0011223344556677\n", true},
      {"0123456789abcdef0011223344556677", false},     // no line feed: cut short
      {"0123456789ABCDEF0011223344556677\n", false},   // not as sparring writes it
      {"0123456789abcdef001122334455667\n", false},    // a digit short
      {"0123456789abcdef00112233445566778\n", false},  // a digit over
      {"0123456789abcdefg011223344556677\n", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    SipKey key;
    // The row with a g has it at index 16, so the first half reads well and the second must refuse
    // it.
    EXPECT_EQ(readSecretText(c.text, &key), c.taken);
    if (c.taken) {
      // The second half starts with zeros, which would be lost here if secretText did not pad.
      EXPECT_EQ(secretText(key), c.text);
    }
  }
}

TEST(SecretFile, IsMadeOnceForItsOwnerAloneAndReadAgain) {
  testing::ScriptFolder folder;
  std::string path = folder.path() + "/config/sparring/secret";
  SipKey made, again;
  std::string error;
  ASSERT_TRUE(loadSecret(path, &made, &error)) << error;
  EXPECT_NE(made, SipKey{}) << "drawn, not left zero";
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // The file is there now, so this call takes the reading path and draws no key.
  ASSERT_TRUE(loadSecret(path, &again, &error)) << error;
  EXPECT_EQ(again, made);

  writeWhole(folder.path() + "/broken", "not a secret\n");
  EXPECT_FALSE(loadSecret(folder.path() + "/broken", &again, &error));
  EXPECT_NE(error.find("holds no secret"), std::string::npos) << error;
}

TEST(SecretFile, IsWhereTheEnvironmentSays) {
  EXPECT_EQ(secretPath({{"SPARRING_SECRET_FILE", "/shared/s"}, {"HOME", "/h"}}), "/shared/s");
  EXPECT_EQ(secretPath({{"XDG_CONFIG_HOME", "/c"}, {"HOME", "/h"}}), "/c/sparring/secret");
  EXPECT_EQ(secretPath({{"HOME", "/h"}}), "/h/.config/sparring/secret");
  EXPECT_EQ(secretPath({{"HOME", "relative"}}), "");
}

}  // namespace
}  // namespace sparring
