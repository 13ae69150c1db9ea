#pragma once
// A ladder's store in a PostgreSQL database, reached through libpq: the
// calls of store.h, each one transaction, run by every machine that plays
// for the ladder at once. A battle is taken in one statement that skips
// the rows others are taking, so that no one waits on another's choice. A
// connection the server drops (a restart, the network gone) is made again
// and the call retried whole for up to two minutes, a call written so that
// a retry of one whose commit landed changes nothing more.

#include <signal.h>

#include <string>

#include "sparring/ladder/sql.h"
#include "sparring/ladder/store.h"

namespace sparring {

/// Whether `target` names a PostgreSQL database (postgresql:// or postgres://).
bool isPostgresUrl(const std::string& target);

/// A connection to the database `url` names, as sql.h has it: made again
/// where the server drops it.
/// A stop (`stop` set) ends its retries.
bool openPostgres(const std::string& url, SqlDatabase* db, std::string* error,
                  const volatile sig_atomic_t* stop = nullptr, bool redoable = false);

/// Opens the ladder's store in the database `url` names, made anew (with
/// every migration) where it holds none yet and `create` is set, and
/// brought up to the latest schema where it is older. False, saying why,
/// where it cannot be reached, holds no ladder, or one made by a newer
/// sparring.
/// With `redoable`, for the play, whose every write can be made again
/// from what the store holds (a plan, the same plan; a count, from the
/// result still handed in), no commit waits for the disk: a crash of the
/// server can take the last of them, and they are made again.
bool openPostgresStore(const std::string& url, bool create, LadderStore* store, std::string* error,
                       const volatile sig_atomic_t* stop = nullptr, bool redoable = false);

/// Lets the database account `role` (a plain name) do what a ladder's
/// workers do in the ladder of `url`, and no more (schema.h).
bool grantWorkerRole(const std::string& url, const std::string& role, std::string* error);

}  // namespace sparring
