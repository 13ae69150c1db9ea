// The transcript and replay written in one pass: the same bytes as the
// texts made whole, over many blocks, and no file half there when one
// cannot be written.
#include "sparring/records/record_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "sparring/battle/scripted_host.h"
#include "sparring/common/files.h"
#include "sparring/records/file_names.h"
#include "sparring/records/replay.h"
#include "sparring/records/report.h"
#include "sparring/test_support.h"

namespace sparring {
namespace {

using testing::politeRobot;
using testing::ScriptedAnswer;
using testing::ScriptedRobot;
using testing::ScriptFolder;

bool exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

/// A battle of two robots over two games whose record runs to some
/// megabytes: one robot answers every tick with commands, a line that is
/// none and a line of its log, with text that JSON escapes; the battle was
/// stopped, so that the transcript has its end.
BattleRecord longBattle(BattleConfig* config) {
  config->robots.resize(2);
  config->robots[0].program = "talker";
  config->robots[1].program = "quiet \"one\"";
  config->ticks = 1500;
  config->games = 2;
  std::vector<ScriptedRobot> robots = {
      {politeRobot("TALKER",
                   [](const std::vector<std::string>& lines) {
                     return ScriptedAnswer{.lines = {"Accelerate 1", "Rotate 1 0.5",
                                                     "Say \"hi\"\t<\\/script>"},
                                           .log = {"read " + lines[0]}};
                   })},
      {politeRobot("QUIET")}};
  BattleRecord record = playBattle(*config, testing::scriptedHost(&robots), [](int, int) {});
  record.stopped = "interrupted by signal 2";
  return record;
}

TEST(RecordFiles, TheSameBytesAsTheWholeTexts) {
  BattleConfig config;
  BattleRecord record = longBattle(&config);
  std::string transcript = transcriptText(record), replay = replayText(config, record);
  ASSERT_GT(transcript.size(), 4u << 16) << "over several blocks";
  ASSERT_GT(replay.size(), 4u << 16);
  ScriptFolder folder;
  std::string error;
  ASSERT_TRUE(writeTranscriptAndReplay(folder.path(), config, record, &error)) << error;
  EXPECT_EQ(readWhole(fileIn(folder.path(), kTranscriptFile)), transcript);
  EXPECT_EQ(readWhole(fileIn(folder.path(), kReplayFile)), replay);
  EXPECT_FALSE(exists(fileIn(folder.path(), kTranscriptFile) + ".tmp"));
  EXPECT_FALSE(exists(fileIn(folder.path(), kReplayFile) + ".tmp"));
}

TEST(RecordFiles, NoFileIsLeftHalfWritten) {
  BattleConfig config;
  BattleRecord record = longBattle(&config);
  ScriptFolder folder;
  std::string error;
  EXPECT_FALSE(writeTranscriptAndReplay(folder.path() + "/missing", config, record, &error));
  EXPECT_EQ(error, "No such file or directory");

  // The replay's temporary file cannot be made where a folder has its name:
  // the transcript's is taken back, and neither file stands.
  std::string blocked = fileIn(folder.path(), kReplayFile) + ".tmp";
  ASSERT_EQ(mkdir(blocked.c_str(), 0755), 0);
  error.clear();
  EXPECT_FALSE(writeTranscriptAndReplay(folder.path(), config, record, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(exists(fileIn(folder.path(), kTranscriptFile)));
  EXPECT_FALSE(exists(fileIn(folder.path(), kTranscriptFile) + ".tmp"));
  EXPECT_FALSE(exists(fileIn(folder.path(), kReplayFile)));
  rmdir(blocked.c_str());
}

}  // namespace
}  // namespace sparring
