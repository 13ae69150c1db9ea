// The ladder's page over HTTP, with Boost.Beast.
#include "sparring/ladder/serve.h"

#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <utility>  // Boost 1.74's Asio uses std::exchange without it
#include <boost/asio.hpp>
#include <boost/beast.hpp>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "sparring/common/exit_codes.h"

namespace sparring {

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

/// How often a stream of events looks at the store, and is kept alive.
constexpr auto kLookEvery = std::chrono::milliseconds(250);
constexpr int kLooksPerPing = 60;

/// `call` behind `lock`: the store's connection serves one thread at a time.
template <typename R, typename... A>
std::function<R(A...)> behind(std::function<R(A...)> call, std::mutex* lock) {
  return [call, lock](A... args) {
    std::lock_guard<std::mutex> held(*lock);
    return call(args...);
  };
}

LadderStore lockedStore(const LadderStore& store, std::mutex* lock) {
  LadderStore locked;
  locked.addEntry = behind(store.addEntry, lock);
  locked.entries = behind(store.entries, lock);
  locked.retire = behind(store.retire, lock);
  locked.planBattle = behind(store.planBattle, lock);
  locked.takeBattle = behind(store.takeBattle, lock);
  locked.reportBattle = behind(store.reportBattle, lock);
  locked.releaseBattles = behind(store.releaseBattles, lock);
  locked.renewLeases = behind(store.renewLeases, lock);
  locked.countHandIns = behind(store.countHandIns, lock);
  locked.undoneBattles = behind(store.undoneBattles, lock);
  locked.addWorker = behind(store.addWorker, lock);
  locked.signIn = behind(store.signIn, lock);
  locked.workers = behind(store.workers, lock);
  locked.clearWorker = behind(store.clearWorker, lock);
  locked.keepRobotPack = behind(store.keepRobotPack, lock);
  locked.robotPack = behind(store.robotPack, lock);
  locked.battles = behind(store.battles, lock);
  locked.results = behind(store.results, lock);
  locked.battle = behind(store.battle, lock);
  locked.battleCounts = behind(store.battleCounts, lock);
  locked.pairCounts = behind(store.pairCounts, lock);
  locked.entryBattles = behind(store.entryBattles, lock);
  locked.entryProblems = behind(store.entryProblems, lock);
  locked.keepRatings = behind(store.keepRatings, lock);
  locked.ratingsOf = behind(store.ratingsOf, lock);
  locked.latestRatings = behind(store.latestRatings, lock);
  locked.readSetting = behind(store.readSetting, lock);
  locked.writeSetting = behind(store.writeSetting, lock);
  locked.schemaVersion = behind(store.schemaVersion, lock);
  locked.listenFor = behind(store.listenFor, lock);
  locked.changeFd = behind(store.changeFd, lock);
  locked.takeChanges = behind(store.takeChanges, lock);
  locked.holdPlay = behind(store.holdPlay, lock);
  return locked;
}

struct Server {
  std::mutex storeLock;
  LadderStore store;  ///< behind storeLock
  const PageHost* host = nullptr;
  const volatile sig_atomic_t* stop = nullptr;
  int port = 0;
  std::atomic<int> clients{0};
  std::mutex socketsLock;
  std::set<int> sockets;  ///< those being served, behind socketsLock: ended at a stop

  /// Whether `hostHeader` names this server: 127.0.0.1, localhost or
  /// [::1], at its port.
  bool ours(beast::string_view hostHeader) const {
    std::string named(hostHeader);
    std::string at = ":" + std::to_string(port);
    for (const char* name : {"127.0.0.1", "localhost", "[::1]"}) {
      if (named == name + at) return true;
    }
    return false;
  }

  /// Tells the battles done each time their count changes, until the page
  /// goes or the server stops.
  void streamEvents(tcp::socket* socket) {
    std::string head =
        "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\n"
        "X-Content-Type-Options: nosniff\r\nConnection: close\r\n\r\n";
    beast::error_code failed;
    net::write(*socket, net::buffer(head), failed);
    long long told = -1;
    for (int look = 0; !failed && !*stop; ++look) {
      long long held = 0, done = 0;
      std::string error;
      std::string event;
      if (store.battleCounts(&held, &done, &error) && done != told) {
        told = done;
        event = "event: battles\ndata: {\"battles\": " + std::to_string(done) + "}\n\n";
      } else if (look % kLooksPerPing == 0) {
        event = ": still here\n\n";  // a page that is gone is found by this write
      }
      if (!event.empty()) net::write(*socket, net::buffer(event), failed);
      std::this_thread::sleep_for(kLookEvery);
    }
  }

  void serve(tcp::socket socket) {
    {
      std::lock_guard<std::mutex> held(socketsLock);
      sockets.insert(socket.native_handle());
    }
    serveOn(socket);
    std::lock_guard<std::mutex> held(socketsLock);
    sockets.erase(socket.native_handle());
  }

  /// Ends every connection: a read or write under way returns at once.
  void endAll() {
    std::lock_guard<std::mutex> held(socketsLock);
    for (int fd : sockets) ::shutdown(fd, SHUT_RDWR);
  }

  void serveOn(tcp::socket& socket) {
    beast::flat_buffer buffer;
    beast::error_code failed;
    // A client that says nothing for long is let go.
    timeval wait{30, 0};
    setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    while (!*stop) {
      http::request<http::string_body> request;
      http::read(socket, buffer, request, failed);
      if (failed) break;
      http::response<http::string_body> response{http::status::ok, request.version()};
      response.set(http::field::server, "sparring");
      response.set(http::field::cache_control, "no-store");
      if (!ours(request[http::field::host])) {
        response.result(http::status::forbidden);
        response.set(http::field::content_type, "text/plain; charset=utf-8");
        response.body() = "this server answers only as 127.0.0.1:" + std::to_string(port) + "\n";
      } else if (request.method() != http::verb::get && request.method() != http::verb::head) {
        response.result(http::status::method_not_allowed);
        response.set(http::field::allow, "GET, HEAD");
        response.set(http::field::content_type, "text/plain; charset=utf-8");
        response.body() = "only GET and HEAD\n";
      } else if (request.target() == "/api/events") {
        streamEvents(&socket);
        break;
      } else {
        PageAnswer answer = answerPage(store, *host, std::string(request.target()));
        response.result(static_cast<http::status>(answer.status));
        response.set(http::field::content_type, answer.type);
        for (const auto& [name, value] : answer.headers) response.set(name, value);
        if (request.method() == http::verb::get) response.body() = std::move(answer.body);
      }
      response.keep_alive(request.keep_alive());
      response.prepare_payload();
      http::write(socket, response, failed);
      if (failed || !request.keep_alive()) break;
    }
    socket.shutdown(tcp::socket::shutdown_both, failed);
  }
};

}  // namespace

int serveLadder(const LadderStore& store, const PageHost& host, int port,
                const volatile sig_atomic_t* stop,
                const std::function<void(const std::string&)>& tell, std::string* error) {
  // Shared with each client's thread, which may outlive this call by a
  // moment at a stop.
  auto server = std::make_shared<Server>();
  server->store = lockedStore(store, &server->storeLock);
  server->host = &host;
  server->stop = stop;
  net::io_context io;
  tcp::acceptor acceptor(io);
  beast::error_code failed;
  tcp::endpoint where(net::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port));
  acceptor.open(where.protocol(), failed);
  if (!failed) acceptor.set_option(net::socket_base::reuse_address(true), failed);
  if (!failed) acceptor.bind(where, failed);
  if (!failed) acceptor.listen(net::socket_base::max_listen_connections, failed);
  if (failed) {
    *error = "cannot serve on 127.0.0.1:" + std::to_string(port) + ": " + failed.message();
    return kExitFailed;
  }
  server->port = acceptor.local_endpoint().port();
  tell("serving the ladder in " + host.dir + " at http://127.0.0.1:" +
       std::to_string(server->port) + "/");
  while (!*stop) {
    // Waited for a while at a time, so that a stop is seen.
    pollfd ready{acceptor.native_handle(), POLLIN, 0};
    if (poll(&ready, 1, 200) <= 0) continue;
    tcp::socket socket(io);
    acceptor.accept(socket, failed);
    if (failed) continue;
    if (server->clients >= kMostClients) {
      socket.close(failed);  // too many at once: this one is let go
      continue;
    }
    ++server->clients;
    std::thread([server, socket = std::move(socket)]() mutable {
      server->serve(std::move(socket));
      --server->clients;
    }).detach();
  }
  acceptor.close(failed);
  // Each client's thread is ended and waited for (a battle played again
  // for a replay sees the stop too), so that none outlives what it uses.
  for (int wait = 0; server->clients > 0 && wait < 500; ++wait) {
    server->endAll();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return exitForSignal(*stop);
}

}  // namespace sparring
