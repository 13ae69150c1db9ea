#pragma once
// A standing ladder in a folder of its own: its store (ladder.db, a SQLite
// file) and its robots' kept files beside it (robots/HASH). Robots join it
// as entries, a version each, and leave it retired, their history kept.
// These are the ladder's commands over a store they are given; only the
// entry routine opens the real one.

#include <string>
#include <vector>

#include "sparring/ladder/store.h"
#include "sparring/process/robot_command.h"

namespace sparring {

/// The most a ladder keeps of one robot's files unless told otherwise.
constexpr long long kMostRobotMb = 64;

/// Makes the folder `dir` for a ladder, with its robots' folder; the store
/// is made in it by its opener. False, saying why, where `dir` holds a
/// ladder already or cannot be made.
bool makeLadderFolder(const std::string& dir, std::string* error);

/// The store's file in the ladder in `dir`.
std::string ladderStoreFile(const std::string& dir);

/// Adds each of `robots` to the ladder in `dir`: its files kept, and an
/// entry of it, its label's next version (or the version it is already).
/// Every robot is looked at first, so that where one cannot be kept (its
/// files unreadable, or more than `mostBytes`), nothing is added. What was
/// added, a line each, goes into `said`.
/// With `packed`, for a store that workers elsewhere reach, each robot's
/// files go into the store too, packed (robot_pack.h).
bool addRobots(const LadderStore& store, const std::string& dir,
               const std::vector<RobotCommand>& robots, long long mostBytes, bool packed,
               std::vector<std::string>* said, std::string* error);

/// The ladder's entries as a table to print: label, version, hash, whether
/// in play.
std::string entriesText(const std::vector<LadderEntry>& entries);

/// The label a robot joins a ladder under: its label=, its partner's name,
/// or its program's file name.
std::string ladderLabel(const RobotCommand& robot);

}  // namespace sparring
