#pragma once
// A ladder's store: where a ladder keeps what it is made of, behind one set
// of calls that a SQLite file answers (sqlite_store.h) and that a server's
// database can answer alike, so that nothing above it knows which. It
// keeps the ladder's entries: each a version of a robot, its files kept by
// the ladder under their hash (robot_files.h), added and retired, never
// deleted, so that their history stays. Each call is one transaction:
// what it changes is all there or none of it.

#include <functional>
#include <string>
#include <vector>

namespace sparring {

/// One version of a robot in a ladder.
struct LadderEntry {
  long long id = 0;       ///< the store's number of it, from 1
  std::string label;      ///< the robot's name in the ladder
  int version = 0;        ///< of its label, from 1
  std::string hash;       ///< of its files and command: which robot it is
  std::string command;    ///< how it runs from its stored files, as JSON (robot_files.h)
  long long addedAt = 0;  ///< in seconds since the epoch
  bool retired = false;   ///< out of play, its history kept
};

struct LadderStore {
  /// Adds `entry` (its label, hash and command) as its label's next
  /// version, unless the label already has a version of the same hash:
  /// `stored` is what the store holds, with `known` set if it held it
  /// already.
  std::function<bool(const LadderEntry& entry, LadderEntry* stored, bool* known,
                     std::string* error)>
      addEntry;
  /// Every entry, retired or not, by label and version.
  std::function<bool(std::vector<LadderEntry>* entries, std::string* error)> entries;
  /// Takes `version` of `label` out of play (0: its latest in play);
  /// false, saying why, where there is no such entry in play.
  std::function<bool(const std::string& label, int version, LadderEntry* retired,
                     std::string* error)>
      retire;
  /// The version of the store's schema.
  std::function<int()> schemaVersion;
};

}  // namespace sparring
