#pragma once
// A worker's reach into a ladder's database, from any machine, through an
// account that may only read the battles, entries and robots' files and
// call the database's own calls for workers: each lets the worker in by
// its name and token first, and leases run by the database's clock, so
// that a worker's word on time or on who it is counts for nothing. What a
// worker hands in is counted by the ladder's play (play.h), never by the
// worker.

#include <signal.h>

#include <string>
#include <vector>

#include "sparring/ladder/store.h"

namespace sparring {

struct WorkerLink {
  /// Lets the worker in; false, saying why, where its token is not its
  /// own or it is quarantined.
  std::function<bool(std::string* error)> signIn;
  /// The next check or battle, held for `seconds`; `found` false where
  /// there is none.
  std::function<bool(long long seconds, LadderBattle* taken, bool* found, std::string* error)> take;
  /// Holds all the worker holds for `seconds` more.
  std::function<bool(long long seconds, std::string* error)> renew;
  /// Hands in a result: `said` is "taken in", or why it was dropped
  /// ("lost lease", "already", "quarantined").
  std::function<bool(const BattleReport& report, std::string* said, std::string* error)> handIn;
  /// What the ladder's store lets anyone read that plays for it.
  LadderStore store;
};

/// Links the worker `name` of `token` to the ladder in the database `url`;
/// a stop (`stop` set) ends the retries of a lost connection.
bool openWorkerLink(const std::string& url, const std::string& name, const std::string& token,
                    WorkerLink* link, std::string* error,
                    const volatile sig_atomic_t* stop = nullptr);

}  // namespace sparring
