#pragma once
// A robot's files as a ladder keeps them, so that editing one's working
// copy changes nothing under test: its program file, or with dir= its whole
// folder, copied into the ladder under the SHA-256 of their content and of
// the robot's command, and run from there. The same files and command are
// the same robot, under any label; another byte is another robot.
//
// The command is kept as JSON: {"program": its path below its files, or
// the program on PATH that runs them, "program_kept" (which of the two),
// "args", "environment", "read_only" (folders it is shown as they are, not
// kept), "loopback", "dir" (whether its folder is its files' own)}.

#include <string>
#include <vector>

#include "sparring/process/robot_command.h"

namespace sparring {

struct RobotFiles {
  std::string root;                ///< the folder its paths are below
  std::vector<std::string> paths;  ///< of its files, below `root`, in order
  long long bytes = 0;             ///< of them all
  std::string command;             ///< as JSON, its program below its files
  std::string hash;                ///< of its command and its files, in hexadecimal
};

/// The files of `robot` and its command: its program, a path, or with
/// dir= its folder's every file. False, saying why, for a robot whose
/// files cannot all be read, that holds more than `mostBytes`, or that has
/// no file of its own to keep (a program on PATH without dir=).
bool gatherRobot(const RobotCommand& robot, long long mostBytes, RobotFiles* files,
                 std::string* error);

/// The hash of the robot of `files` (its command, and the files below its
/// root), into files->hash; false, saying why, where one cannot be read.
bool hashRobot(RobotFiles* files, std::string* error);

/// Removes `path` and all below it, if it is there.
void removeTree(const std::string& path);

/// Copies them into the ladder in `ladder`, under their hash, readable by
/// all (as a box's robot must be), whole or not at all; kept already,
/// they are left as they are.
bool keepRobot(const RobotFiles& files, const std::string& ladder, std::string* error);

/// Where a ladder keeps the files of the robot of `hash`.
std::string keptRobotFolder(const std::string& ladder, const std::string& hash);

/// The command that runs the robot of `command` (as JSON) from `folder`,
/// its kept files; false where the JSON is not one of ours.
bool keptRobotCommand(const std::string& command, const std::string& folder, RobotCommand* robot);

}  // namespace sparring
