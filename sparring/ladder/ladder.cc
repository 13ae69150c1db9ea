// A ladder's folder, and its robots added.
#include "sparring/ladder/ladder.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include <cstdio>

#include "sparring/common/files.h"
#include "sparring/common/text_safety.h"
#include "sparring/ladder/robot_files.h"
#include "sparring/ladder/robot_pack.h"
#include "sparring/records/file_names.h"

namespace sparring {

std::string ladderStoreFile(const std::string& dir) { return fileIn(dir, kLadderStoreFile); }

// It is the store's file that marks a ladder, not the folder: an existing folder without that file
// is accepted. This function does not make the store, so a second call before the store is made is
// not refused as a ladder already there.
bool makeLadderFolder(const std::string& dir, std::string* error) {
  struct stat there;
  if (stat(ladderStoreFile(dir).c_str(), &there) == 0) {
    *error = dir + " holds a ladder already";
    return false;
  }
  if (!makeFolders(fileIn(dir, kLadderRobotsFolder))) {
    *error = "cannot make " + dir + ": " + strerror(errno);
    return false;
  }
  // mkdir's modes are narrowed by the umask, but chmod's are not: both folders are set so that
  // others may list and enter them and only the owner may write.
  chmod(dir.c_str(), 0755);
  chmod(fileIn(dir, kLadderRobotsFolder).c_str(), 0755);
  return true;
}

std::string ladderLabel(const RobotCommand& robot) {
  if (!robot.label.empty()) return robot.label;
  const std::string& program = robot.program;
  // Without a '/' rfind gives npos, and npos + 1 wraps to 0, so the whole name is taken: "bin/bot"
  // and "bot" both give "bot".
  return program.substr(program.rfind('/') + 1);
}

// Works in two passes over `robots`, joined by `gathered`, which has the same order. The first
// pass only gathers and may refuse the whole batch; the second writes, and returns at its first
// failure, so the promise that nothing was added belongs to the first pass alone.
bool addRobots(const LadderStore& store, const std::string& dir,
               const std::vector<RobotCommand>& robots, long long mostBytes, bool packed,
               std::vector<std::string>* said, std::string* error) {
  std::vector<RobotFiles> gathered(robots.size());
  for (size_t i = 0; i < robots.size(); ++i) {
    std::string why;
    if (!gatherRobot(robots[i], mostBytes, &gathered[i], &why)) {
      *error = "cannot add " + describeRobot(robots[i]) + ": " + why + "; nothing was added";
      return false;
    }
  }
  for (size_t i = 0; i < robots.size(); ++i) {
    // The files are kept first, then the pack where one is wanted, and the entry comes last, so
    // that no entry is added for a hash whose files could not be kept.
    if (!keepRobot(gathered[i], dir, error)) return false;
    std::string pack;
    if (packed && (!packRobot(gathered[i], &pack, error) ||
                   !store.keepRobotPack(gathered[i].hash, pack, error))) {
      return false;
    }
    // `entry` is what is asked for, without a version; `stored` is what the store answers with,
    // and the line for the user is made from that.
    LadderEntry entry, stored;
    entry.label = ladderLabel(robots[i]);
    entry.hash = gathered[i].hash;
    entry.command = gathered[i].command;
    bool known = false;
    if (!store.addEntry(entry, &stored, &known, error)) return false;
    std::string version = plainText(stored.label) + " version " + std::to_string(stored.version) +
                          " (" + stored.hash.substr(0, 12) + ")";
    // `known` means that the store had this robot already, so the line gives its standing version
    // and no sizes.
    said->push_back(known ? version + " is in the ladder already"
                          : "added " + version + ", " + std::to_string(gathered[i].bytes) +
                                " bytes in " + std::to_string(gathered[i].paths.size()) +
                                (gathered[i].paths.size() == 1 ? " file" : " files"));
  }
  return true;
}

// The heading is spaced by hand to fit the row format: 20 columns for the label, 8 for the
// version, 12 for the hash. Change both together. A label over 20 characters is not cut but pushes
// the rest of its row to the right.
std::string entriesText(const std::vector<LadderEntry>& entries) {
  std::string text = "  label                 version  hash          in play\n";
  for (const LadderEntry& entry : entries) {
    char line[256];
    snprintf(line, sizeof line, "  %-20s %8d  %-12s  %s\n", plainText(entry.label).c_str(),
             entry.version, entry.hash.substr(0, 12).c_str(), entry.retired ? "retired" : "yes");
    text += line;
  }
  return text;
}

}  // namespace sparring
