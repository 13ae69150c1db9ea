#pragma once
// A real PostgreSQL server for a test, from the machine's own package: made
// with initdb in a folder of its own, run as an unprivileged user (nobody,
// where the tests run as root, which the server refuses), listening on
// 127.0.0.1 on a port of its own, and trusting connections from there. It
// is stopped, and its folder removed, with the fixture.

#include <sys/types.h>

#include <string>

namespace sparring::testing {

class PostgresServer {
 public:
  PostgresServer();
  ~PostgresServer();
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;

  /// Whether it started; `error()` says why not.
  bool running() const { return pid_ > 0; }
  const std::string& error() const { return error_; }
  /// The database's address, for the account `user`.
  std::string url(const std::string& user = "ladder") const;
  /// Runs `sql` as the database's owner with psql; its output, or "" and
  /// false where it fails.
  bool sql(const std::string& sql, std::string* output = nullptr) const;
  /// Stops it (a fast shutdown, which ends every connection) and starts it
  /// again on the same port.
  bool restart();

 private:
  bool start();
  void stop();
  std::string folder_, bin_, error_;
  int port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace sparring::testing
