#pragma once
// The calls of a ladder's store (store.h) over a SQL database (sql.h),
// written once for SQLite's file and PostgreSQL's server: each call one
// transaction, its statements those both take but where `dialect` says
// otherwise. Opening brings the schema up to the latest, each migration in
// a transaction of its own.

#include <string>

#include "sparring/ladder/sql.h"
#include "sparring/ladder/store.h"

namespace sparring {

/// Brings `db`'s schema up to the latest and binds `store`'s calls to it.
/// False, saying why, for a database whose ladder was made by a newer
/// sparring, or that cannot be read.
/// Where `migrate` is false, as for a worker's account that may change no
/// table, the schema is only read, and must be the latest.
bool makeSqlStore(const SqlDatabase& db, LadderStore* store, std::string* error,
                  bool migrate = true);

}  // namespace sparring
