#pragma once
// A ladder's store in a SQLite file: the calls of store.h, each one
// transaction, in write-ahead-log mode, so that a ladder killed at any
// moment opens again whole with every commit it made (a crash of the
// machine may take the last ones, whose battles are played again). Its
// statements are made ready once a connection. Reached through SQLite's
// own C library.

#include <string>

#include "sparring/ladder/store.h"

namespace sparring {

/// Opens the store in `file`, made anew (with every migration) where
/// `create` is set and it is not there, and brought up to the latest
/// schema where it is older. False, saying why, where it cannot be: none
/// there, not a ladder's, or made by a newer sparring.
bool openSqliteStore(const std::string& file, bool create, LadderStore* store, std::string* error);

/// Whether SQLite finds the file whole (PRAGMA integrity_check), once the
/// log a crash may have left is taken in; `error` says what it found where
/// it does not.
bool sqliteIntact(const std::string& file, std::string* error);

}  // namespace sparring
