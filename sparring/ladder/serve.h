#pragma once
// A ladder's page served over HTTP on 127.0.0.1 (page.h's answers), with
// its live updates: /api/events is a stream of server-sent events that
// tells the battles done each time the count changes, so that an open
// page draws itself again as `play` counts each battle, with no reload.
// Each connection is served by a thread of its own, at most kMostClients
// at a time; the store is used by one of them at a time. Only requests
// that name this server in their Host are answered, so that a page of
// another site cannot read the ladder through a name of its own that it
// points here.

#include <signal.h>

#include <functional>
#include <string>

#include "sparring/ladder/page.h"
#include "sparring/ladder/store.h"

namespace sparring {

constexpr int kMostClients = 64;

/// Serves the ladder of `store` and `host` on 127.0.0.1:`port` (0: a port
/// the kernel picks) until `stop` is set; the address is told to `tell`
/// once it listens. The exit status for sparring.
int serveLadder(const LadderStore& store, const PageHost& host, int port,
                const volatile sig_atomic_t* stop,
                const std::function<void(const std::string&)>& tell, std::string* error);

}  // namespace sparring
