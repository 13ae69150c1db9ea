// A PostgreSQL server started for a test.
#include "sparring/ladder/test_postgres.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "sparring/common/files.h"
#include "sparring/ladder/robot_files.h"

namespace sparring::testing {

namespace {

constexpr const char* kBin = "/usr/lib/postgresql/15/bin";

/// A port free on 127.0.0.1 just now.
int freePort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  int port = 0;
  // Binding to port 0 has the kernel choose a free port, which getsockname reads back. Where
  // either call fails, port stays 0.
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port = ntohs(address.sin_port);
  }
  // Let go so that the server can bind the port itself.
  close(fd);
  return port;
}

/// Starts `argv` as nobody where we are root, its output into `log`.
pid_t startAsServer(const std::vector<std::string>& argv, const std::string& log) {
  pid_t pid = fork();
  // The parent returns with the child's number, or -1 where fork failed. All below runs in the
  // child, which leaves only by execv or _exit and never returns to the test.
  if (pid != 0) return pid;
  int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  dup2(out, STDOUT_FILENO);
  dup2(out, STDERR_FILENO);
  int none = open("/dev/null", O_RDONLY);
  dup2(none, STDIN_FILENO);
  setpgid(0, 0);  // a stop signal from the terminal is not its
  if (geteuid() == 0) {
    passwd* nobody = getpwnam("nobody");
    // The order matters: setuid gives up root, after which setgroups and setgid would be refused,
    // so the user is changed last.
    if (nobody == nullptr || setgroups(0, nullptr) != 0 || setgid(nobody->pw_gid) != 0 ||
        setuid(nobody->pw_uid) != 0) {
      // _exit rather than exit, so that the child neither runs the test's exit handlers nor
      // flushes its copy of the test's buffers.
      _exit(121);
    }
  }
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  // execv finds the end of the list by this null. The pointers before it reach into argv's
  // strings, which live until the new program replaces the process.
  args.push_back(nullptr);
  execv(args[0], args.data());
  _exit(127);
}

}  // namespace

// A step that fails before the start leaves pid_ at -1 and the reason in error_, so running() is
// false; the destructor still removes whatever folder was made.
PostgresServer::PostgresServer() : bin_(kBin) {
  char made[] = "/tmp/sparring-postgres-XXXXXX";
  if (mkdtemp(made) == nullptr) {
    error_ = "cannot make a folder for the server";
    return;
  }
  folder_ = made;
  // mkdtemp makes the folder for its owner alone (0700); this lets other accounts read and enter
  // it.
  chmod(folder_.c_str(), 0755);
  if (geteuid() == 0) {
    passwd* nobody = getpwnam("nobody");
    // initdb and the server run as nobody here, and must create their logs, data and socket in
    // this folder.
    if (nobody == nullptr || chown(folder_.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
      error_ = "cannot give the server's folder to nobody";
      return;
    }
  }
  pid_t init = startAsServer({bin_ + "/initdb", "-D", folder_ + "/data", "-U", "ladder",
                              "--auth=trust", "-E", "UTF8", "--no-locale", "--no-sync"},
                             folder_ + "/initdb.log");
  // Should waitpid fail, the -1 stays and is read below as no clean exit.
  int status = -1;
  waitpid(init, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    error_ = "initdb failed (is the postgresql package installed?):\n" +
             readWhole(folder_ + "/initdb.log");
    return;
  }
  port_ = freePort();
  start();
}

PostgresServer::~PostgresServer() {
  // The server goes first, since it still writes into the folder removed next.
  stop();
  if (!folder_.empty()) removeTree(folder_);
}

std::string PostgresServer::url(const std::string& user) const {
  return "postgresql://" + user + "@127.0.0.1:" + std::to_string(port_) + "/postgres";
}

bool PostgresServer::start() {
  // The socket goes into the server's own folder by -k, so it needs no system folder that nobody
  // may not write to. fsync is off because a test's data need not outlive a crash of the machine.
  pid_ = startAsServer(
      {bin_ + "/postgres", "-D", folder_ + "/data", "-p", std::to_string(port_), "-k", folder_,
       "-c", "listen_addresses=127.0.0.1", "-c", "fsync=off", "-c", "max_connections=200"},
      folder_ + "/server.log");
  // Ready once it answers, within a minute however loaded the machine is.
  std::string address = url();
  // 600 tries with 0.1 s between them make the minute, and the time the pings take comes on top.
  for (int i = 0; i < 600; ++i) {
    if (PQping(address.c_str()) == PQPING_OK) return true;
    int status = 0;
    // WNOHANG only looks: a server that has already ended stops the wait at once instead of after
    // the full minute.
    if (waitpid(pid_, &status, WNOHANG) == pid_) break;
    usleep(100000);
  }
  error_ = "the server did not start; see " + folder_ + "/server.log";
  stop();
  return false;
}

void PostgresServer::stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGINT);  // a fast shutdown
  int status = 0;
  // Waiting for the end means that the port and the data folder are given up before restart()
  // starts a server on them again.
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

bool PostgresServer::restart() {
  stop();
  return start();
}

bool PostgresServer::sql(const std::string& sql, std::string* output) const {
  PGconn* connection = PQconnectdb(url().c_str());
  bool done = PQstatus(connection) == CONNECTION_OK;
  PGresult* result = done ? PQexec(connection, sql.c_str()) : nullptr;
  // Statements that return no rows end in PGRES_COMMAND_OK, queries in PGRES_TUPLES_OK, even with
  // no row found.
  done = done &&
         (PQresultStatus(result) == PGRES_COMMAND_OK || PQresultStatus(result) == PGRES_TUPLES_OK);
  if (output != nullptr) {
    output->clear();
    if (!done) {
      *output = PQerrorMessage(connection);
    } else {
      for (int row = 0; row < PQntuples(result); ++row) {
        for (int column = 0; column < PQnfields(result); ++column) {
          *output += (column > 0 ? "|" : "") + std::string(PQgetvalue(result, row, column));
        }
        *output += "\n";
      }
    }
  }
  if (result != nullptr) PQclear(result);
  // libpq wants this even for a connection that failed, or its memory is not given back.
  PQfinish(connection);
  return done;
}

}  // namespace sparring::testing
