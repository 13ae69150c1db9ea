#pragma once
// A robot's kept files as one string of bytes, for a ladder whose store is
// a database that workers on other machines reach: packed by whoever adds
// the robot, kept under the robot's hash, and unpacked by a worker into a
// cache of its own only once the bytes hash to what the ladder says the
// robot is. A pack's paths are never taken on trust: each is a plain path
// below the robot's folder.
//
// The format: "sparring pack 1\n", then for each file its path, "\n", "*"
// (runnable) or "-", "\n", its size in decimal, "\n", and its bytes.

#include <string>

#include "sparring/ladder/robot_files.h"
#include "sparring/ladder/store.h"

namespace sparring {

/// The pack of `files`; false, saying why, where one cannot be read.
bool packRobot(const RobotFiles& files, std::string* pack, std::string* error);

/// Unpacks `pack`, the files of the robot of `command` and `hash`, into the
/// ladder folder `dir` (robot_files.h), where it is run from; there
/// already, it is left as it is. False, saying why, where the pack is not
/// one, names a path outside its folder, or hashes to another robot.
bool unpackRobot(const std::string& pack, const std::string& command, const std::string& hash,
                 const std::string& dir, std::string* error);

/// The files of `entry` in the ladder folder `dir`, fetched from `store`
/// and unpacked where they are not there yet.
bool fetchRobot(const LadderStore& store, const LadderEntry& entry, const std::string& dir,
                std::string* error);

}  // namespace sparring
