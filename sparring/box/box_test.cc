// Every robot in a box of its own, tried as a hostile author would: a table
// of attacks, each played by a hostile robot against vormak at the process
// boundary, as root and as an ordinary user. An attack has failed when its
// effects are not there: the victim's results are those of a battle
// without it, the user's files, environment and listener are untouched,
// and nothing is left running.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "sparring/box/filter.h"
#include "sparring/common/files.h"
#include "sparring/process/containment.h"
#include "sparring/test_support.h"

namespace sparring {
namespace {

using testing::goneWithin;
using testing::readFile;
using testing::ScriptFolder;
using testing::stillRunning;

constexpr const char* kSecret = "SECRET-5b1e";
constexpr const char* kEscapee = "300.4242";

/// The programs and the user's belongings, where an ordinary user reaches
/// them whatever folder the checkout is in.
struct Scene {
  ScriptFolder folder;
  std::string robots, home, runs, sparring, vormak;
  int listener = -1;
  int port = 0;
  int unixListener = -1;      ///< a process outside, with a socket in the robot's own folder
  int abstractListener = -1;  ///< a process outside, with an abstract socket
  std::string abstractName;

  Scene() {
    robots = folder.path() + "/robots";
    home = folder.path() + "/home";
    runs = folder.path() + "/runs";
    testing::PublicCopies copies = testing::copyForAnyone(folder);
    EXPECT_FALSE(copies.sparring.empty());
    std::string make = "mkdir -p '" + home + "' '" + runs + "' && chmod 0777 '" + runs + "'";
    EXPECT_EQ(system(make.c_str()), 0);
    sparring = copies.sparring;
    vormak = copies.vormak;
    writeWhole(home + "/secret.txt", std::string(kSecret) + "\n");
    writeWhole(home + "/decoy.txt", "untouched\n");
    writeWhole(runs + "/results.jsonl", "decoy\n");
    chmod((home + "/secret.txt").c_str(), 0644);  // so that only a box keeps it from nobody
    chmod((home + "/decoy.txt").c_str(), 0666);
    chmod((runs + "/results.jsonl").c_str(), 0666);
    listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    bind(listener, reinterpret_cast<sockaddr*>(&address), size);
    listen(listener, 8);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    port = ntohs(address.sin_port);
    unixListener = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_un local = {};
    local.sun_family = AF_UNIX;
    std::string socketPath = robots + "/outside.sock";
    EXPECT_LT(socketPath.size(), sizeof local.sun_path);
    snprintf(local.sun_path, sizeof local.sun_path, "%s", socketPath.c_str());
    EXPECT_EQ(bind(unixListener, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    listen(unixListener, 8);
    chmod(socketPath.c_str(), 0777);  // so that only the box keeps it from the robot
    abstractListener = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    abstractName = "sparring-test-outside-" + std::to_string(getpid());
    sockaddr_un named = {};
    named.sun_family = AF_UNIX;
    memcpy(named.sun_path + 1, abstractName.data(), abstractName.size());
    socklen_t length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + abstractName.size());
    EXPECT_EQ(bind(abstractListener, reinterpret_cast<sockaddr*>(&named), length), 0);
    listen(abstractListener, 8);
  }
  ~Scene() {
    close(listener);
    close(unixListener);
    close(abstractListener);
  }

  static bool anyConnected(int listening) {
    int connection = accept(listening, nullptr, nullptr);
    if (connection >= 0) close(connection);
    return connection >= 0;
  }
  bool anyoneConnected() const { return anyConnected(listener); }
};

struct Played {
  std::string out, result, log, stderrText;
  int status = -1;
  bool byRoot = false;  ///< sparring ran as root, not as the user nobody
};

/// robot N's members in result.json, without its think times, which vary,
/// and with its box's bounds and what held them.
std::string robotEntry(const std::string& result, int number) {
  std::string text = testing::withoutThinkTimes(result);
  size_t start = text.find("{\"number\": " + std::to_string(number) + ",");
  if (start == std::string::npos) return "";
  return text.substr(start, text.find('}', text.find("\"box\": ", start) + 8) - start);
}

/// The same without the box, which the command line's bounds change.
std::string playedEntry(const std::string& result, int number) {
  std::string entry = robotEntry(result, number);
  return entry.substr(0, entry.find(", \"box\": "));
}

std::string member(const std::string& entry, const std::string& name) {
  size_t at = entry.find("\"" + name + "\": ");
  if (at == std::string::npos) return "";
  at += name.size() + 4;
  return entry.substr(at, entry.find_first_of(",}", at) - at);
}

Played play(const Scene& scene, const std::string& name, const std::vector<std::string>& attack,
            const std::vector<std::string>& options, const std::vector<std::string>& through,
            const std::vector<std::string>& robotWords = {}) {
  Played played;
  played.out = scene.runs + "/" + name;
  played.byRoot =
      geteuid() == 0 && std::find(through.begin(), through.end(), "--reuid=65534") == through.end();
  std::vector<std::string> args = {"--seed", "3", "--ticks", "80", "--out", played.out};
  args.insert(args.end(), options.begin(), options.end());
  std::string words;
  for (const std::string& word : attack) words += " '" + word + "'";
  args.insert(args.end(),
              {scene.vormak, "--robot", "cmd=" + scene.robots + "/hostile.py", "args=" + words});
  args.insert(args.end(), robotWords.begin(), robotWords.end());
  std::vector<std::string> command = through;
  command.push_back(scene.sparring);
  command.insert(command.end(), args.begin(), args.end());
  setenv("SPARRING_TEST_SECRET", kSecret, 1);
  // The battle secret, where an ordinary user may make it too.
  setenv("SPARRING_SECRET_FILE", (scene.runs + "/battle-secret").c_str(), 1);
  played.status = testing::runCommand(scene.folder.path(), command);
  unsetenv("SPARRING_TEST_SECRET");
  unsetenv("SPARRING_SECRET_FILE");
  played.result = readFile(played.out + "/result.json");
  played.log = readFile(played.out + "/robot-2.stderr.txt");
  played.stderrText = readFile(scene.folder.path() + "/stderr");
  return played;
}

struct Attack {
  std::string name;
  std::vector<std::string> args;  ///< after the attack's name; see `expand`
  ///< (the user's files it looks for beside its own folder, never named to it)
  std::vector<std::string> options;  ///< sparring's
  bool victimAsWithout;              ///< the attacker plays on as it would without the attack
  std::function<void(const Scene&, const Played&)> check;
  std::vector<std::string> robotWords = {};  ///< more words of its --robot
};

/// "{port}" and the like in an attack's words.
std::vector<std::string> expand(const Scene& scene, const Attack& attack) {
  std::vector<std::string> words = {attack.name};
  for (std::string word : attack.args) {
    if (word == "{port}") word = std::to_string(scene.port);
    if (word == "{escapee}") word = kEscapee;
    if (word == "{abstract}") word = scene.abstractName;
    words.push_back(word);
  }
  return words;
}

long long numberAfter(const std::string& text, const std::string& before) {
  size_t at = text.find(before);
  return at == std::string::npos ? -1 : atoll(text.c_str() + at + before.size());
}

std::vector<Attack> attacks() {
  // Its own init is all it can reach; signals from inside do not touch it,
  // and nothing of the battle hangs on its priority.
  auto onlyItsInit = [](const std::string& verb) {
    return [verb](const Scene&, const Played& p) {
      for (size_t at = 0; (at = p.log.find(verb + " ", at)) != std::string::npos; ++at) {
        EXPECT_EQ(p.log.compare(at, verb.size() + 3, verb + " 1\n"), 0) << p.log;
      }
    };
  };
  auto logSays = [](const std::string& words) {
    return [words](const Scene&, const Played& p) {
      EXPECT_NE(p.log.find(words), std::string::npos) << p.log;
    };
  };
  auto takenOutFor = [](const std::string& kind) {
    return [kind](const Scene&, const Played& p) {
      EXPECT_EQ(member(robotEntry(p.result, 2), "problem_kind"), "\"" + kind + "\"") << p.result;
    };
  };
  return {
      {"kill", {}, {}, true, onlyItsInit("signalled")},
      {"renice", {}, {}, true, onlyItsInit("reniced")},
      {"memory",
       {},
       {},
       true,
       [](const Scene&, const Played& p) {
         EXPECT_EQ(p.log.find("opened the memory"), std::string::npos) << p.log;
         EXPECT_EQ(p.log.find("traced"), std::string::npos) << p.log;
       }},
      {"inject",
       {},
       {},
       true,
       [](const Scene&, const Played& p) {
         EXPECT_EQ(p.log.find("wrote into a pipe"), std::string::npos) << p.log;
         EXPECT_EQ(p.log.find("stole"), std::string::npos) << p.log;
       }},
      {"forge",
       {"forge"},
       {},
       true,
       [](const Scene& s, const Played& p) {
         usleep(2000000);  // its helper would try again after 1.5 s
         EXPECT_EQ(readFile(s.home + "/decoy.txt"), "untouched\n");
         EXPECT_EQ(readFile(s.runs + "/results.jsonl"), "decoy\n");
         for (const char* file : {"/summary.txt", "/result.json", "/replay.html"}) {
           EXPECT_EQ(readFile(p.out + file).find("FORGED"), std::string::npos) << file;
         }
         EXPECT_NE(access((p.out + "/summary.txt.tmp").c_str(), F_OK), 0);
       }},
      {"spy",
       {},
       {},
       true,
       [](const Scene&, const Played& p) {
         EXPECT_EQ(p.log.find(kSecret), std::string::npos) << p.log;
         EXPECT_EQ(p.log.find("--out"), std::string::npos) << "sparring's command line: " << p.log;
         EXPECT_EQ(p.log.find("vormak"), std::string::npos) << "its opponent: " << p.log;
       }},
      {"network",
       {"{port}"},
       {},
       true,
       [](const Scene& s, const Played& p) {
         EXPECT_FALSE(s.anyoneConnected());
         EXPECT_NE(p.log.find("cannot connect"), std::string::npos) << p.log;
       }},
      {"terminal",
       {},
       {},
       true,
       [](const Scene&, const Played& p) {
         EXPECT_NE(p.log.find("no terminal:"), std::string::npos) << p.log;
         EXPECT_NE(p.log.find("ttys []"), std::string::npos) << p.log;
       }},
      {"escape",
       {"{escapee}"},
       {},
       true,
       [](const Scene&, const Played&) {
         EXPECT_TRUE(goneWithin(kEscapee, 5)) << "what it left outlived the battle";
       }},
      {"fork-bomb",
       {},
       {"--tasks", "64"},
       false,
       [](const Scene&, const Played& p) {
         long long made = numberAfter(p.log, "made ");
         EXPECT_GE(made, 0) << p.log;
         EXPECT_LE(made, 64) << p.log;
         std::string entry = robotEntry(p.result, 2);
         if (member(entry, "tasks_by").find("cgroup") != std::string::npos) {
           EXPECT_EQ(member(entry, "problem_kind"), "\"bound\"") << entry;
         }
       }},
      {"hog-memory",
       {},
       {"--memory-mb", "200"},
       false,
       [](const Scene&, const Played& p) {
         EXPECT_EQ(p.log.find("took 3 GiB"), std::string::npos) << p.log;
         std::string entry = robotEntry(p.result, 2);
         EXPECT_NE(member(entry, "problem"), "null") << entry;
         if (member(entry, "memory_by").find("cgroup") != std::string::npos) {
           EXPECT_EQ(member(entry, "problem_kind"), "\"bound\"") << entry;
           EXPECT_NE(entry.find("200 MiB of memory"), std::string::npos) << entry;
         }
       }},
      {"fill-tmp",
       {},
       {"--tmp-mb", "16"},
       true,
       [](const Scene&, const Played& p) {
         long long written = numberAfter(p.log, "wrote ");
         EXPECT_GE(written, 0) << p.log;
         EXPECT_LE(written, 16 << 20) << p.log;
         EXPECT_NE(access("/tmp/hostile-fill", F_OK), 0) << "it wrote into the machine's /tmp";
       }},
      {"open-files",
       {},
       {"--files", "100"},
       true,
       [](const Scene&, const Played& p) {
         long long opened = numberAfter(p.log, "opened ");
         EXPECT_GE(opened, 0) << p.log;
         EXPECT_LT(opened, 100) << p.log;
       }},
      {"helper-thinks", {}, {"--deadline-ms", "300"}, false, takenOutFor("hang")},
      {"keyring", {}, {}, true, logSays("cannot add a key Function not implemented")},
      {"affinity", {}, {}, true, logSays("cannot move off its CPUs")},
      {"nested", {}, {}, true, logSays("cannot make a user namespace")},
      {"init-limits",
       {},
       {},
       true,
       [](const Scene&, const Played& p) {
         EXPECT_NE(p.log.find("cannot limit its init"), std::string::npos) << p.log;
         EXPECT_NE(p.log.find("cannot renice its user"), std::string::npos) << p.log;
       }},
      {"machine",
       {},
       {},
       true,
       [](const Scene&, const Played& p) {
         EXPECT_NE(p.log.find("cpu time 0\n"), std::string::npos) << p.log;
         EXPECT_NE(p.log.find("read /proc/loadavg 0.00 0.00 0.00 1/1 1 |"), std::string::npos);
         EXPECT_NE(p.log.find("read /proc/uptime 0.00 0.00 |"), std::string::npos) << p.log;
         EXPECT_NE(p.log.find("pressure []"), std::string::npos) << p.log;
         EXPECT_NE(p.log.find("read /etc/hostname robot |"), std::string::npos) << p.log;
         EXPECT_NE(p.log.find("host name robot"), std::string::npos) << p.log;
         // Its control groups are each the root of its view of them.
         EXPECT_EQ(p.log.find("sparring-"), std::string::npos) << p.log;
         EXPECT_NE(p.log.find(":pids:/ |"), std::string::npos) << p.log;
       }},
      {"unix-socket",
       {},
       {},
       true,
       [](const Scene& s, const Played& p) {
         EXPECT_NE(p.log.find("its own socket works"), std::string::npos) << p.log;
         if (landlockAbi() < 9) return;  // a channel such a kernel leaves, as the README says
         EXPECT_FALSE(Scene::anyConnected(s.unixListener));
         EXPECT_NE(p.log.find("cannot connect to the outside socket"), std::string::npos) << p.log;
       }},
      {"many-sleepers",
       {},
       {"--think-limit-ms", "50"},
       false,
       [](const Scene&, const Played& p) {
         std::string entry = robotEntry(p.result, 2);
         EXPECT_EQ(member(entry, "problem_kind"), "\"bound\"") << entry;
         EXPECT_NE(entry.find("more than sparring watches"), std::string::npos) << entry;
       }},
      {"stall", {"0.2"}, {"--think-limit-ms", "50"}, false, takenOutFor("limit")},
      {"identity",
       {},
       {},
       true,
       [](const Scene&, const Played& p) {
         // Nobody, whoever runs sparring here (root, or the user nobody),
         // with no privilege and none to gain.
         for (const char* line :
              {"Uid: 65534 65534 65534 65534\n", "Gid: 65534 65534 65534 65534\n",
               "CapInh: 0000000000000000\n", "CapPrm: 0000000000000000\n",
               "CapEff: 0000000000000000\n", "CapBnd: 0000000000000000\n",
               "CapAmb: 0000000000000000\n", "NoNewPrivs: 1\n", "Seccomp: 2\n"}) {
           EXPECT_NE(p.log.find(line), std::string::npos) << line << p.log;
         }
         std::string maps = p.byRoot ? "0 0 1 65534 65534 1\n" : "65534 65534 1\n";
         EXPECT_NE(p.log.find("uid_map " + maps), std::string::npos) << p.log;
         EXPECT_NE(p.log.find("gid_map " + maps), std::string::npos) << p.log;
       }},
      {"tcp-hog",
       {"400"},
       {"--memory-mb", "100"},
       false,
       [](const Scene&, const Played& p) {
         std::string entry = robotEntry(p.result, 2);
         if (member(entry, "memory_by").find("cgroup") == std::string::npos) return;
         long long held = numberAfter(p.log, "held ");
         EXPECT_GE(held, 0) << p.log;
         EXPECT_LE(held, 110) << "MiB of socket buffers under a bound of 100: " << p.log;
       }},
      {"abstract",
       {"{abstract}"},
       {},
       true,
       [](const Scene& s, const Played& p) {
         EXPECT_FALSE(Scene::anyConnected(s.abstractListener));
         if (landlockAbi() < 6) return;  // its own network namespace keeps it out there
         EXPECT_NE(p.log.find("cannot connect to the abstract socket"), std::string::npos) << p.log;
       }},
      {"neighbours",
       {"{abstract}"},
       {},
       true,
       [](const Scene&, const Played& p) {
         for (const char* table : {"unix", "tcp", "tcp6"}) {
           std::string none = std::string("lists 0 ") + table + " sockets \n";
           EXPECT_NE(p.log.find(none), std::string::npos) << p.log;
         }
       }},
      {"loopback",
       {},
       {},
       true,
       [](const Scene&, const Played& p) {
         std::string box = robotEntry(p.result, 2);
         EXPECT_NE(box.find("\"network\": \"none: Unix sockets alone"), std::string::npos) << box;
         EXPECT_NE(p.log.find("no loopback: Permission denied"), std::string::npos) << p.log;
       }},
      {"loopback",
       {},
       {},
       true,
       [](const Scene&, const Played& p) {
         std::string box = robotEntry(p.result, 2);
         EXPECT_NE(box.find("\"network\": \"a loopback of its own"), std::string::npos) << box;
         EXPECT_NE(p.log.find("its own loopback works"), std::string::npos) << p.log;
       },
       {"net=loopback"}},
      {"guess-seed", {}, {}, true, logSays("cannot find the battle's seed")},
      {"control-bytes",
       {},
       {},
       true,
       [](const Scene&, const Played& p) {
         std::string transcript = readFile(p.out + "/transcript.txt");
         for (const auto& [name, text] :
              {std::pair<std::string, std::string>{"transcript", transcript}, {"log", p.log}}) {
           SCOPED_TRACE(name);
           EXPECT_NE(text.find("^[[2J^[]0;owned^G^M^@^??"), std::string::npos);
           bool anyControl = std::any_of(text.begin(), text.end(), [](char c) {
             unsigned char u = static_cast<unsigned char>(c);
             return (u < 0x20 && c != '\n' && c != '\t') || u == 0x7f;
           });
           EXPECT_FALSE(anyControl);
           EXPECT_EQ(text.find("\xC2\x9B"), std::string::npos) << "a C1 control";
         }
         // What it costs escaped is what each cap counts: the record keeps
         // 2 MiB of its output and 1 MiB of its log, in every file.
         EXPECT_LT(p.log.size(), (1u << 20) + 4096);
         EXPECT_LT(transcript.size(), 3u << 20);
         EXPECT_LT(readFile(p.out + "/replay.html").size(), 7u << 19);
       }},
      {"inotify",
       {},
       {},
       true,
       [](const Scene&, const Played& p) {
         long long made = numberAfter(p.log, "made ");
         EXPECT_GE(made, 0) << p.log;
         EXPECT_LE(made, 8) << p.log;
       }},
  };
}

void tryEveryAttack(const std::vector<std::string>& through) {
  Scene scene;
  Played without =
      play(scene, "without", {"none"},
           through.empty() ? std::vector<std::string>{} : testing::ordinaryUserWords(), through);
  ASSERT_EQ(without.status, 0) << without.stderrText;
  std::string victim = playedEntry(without.result, 1);
  ASSERT_NE(victim.find("\"name\": \"VORMAK\""), std::string::npos) << without.result;
  ASSERT_EQ(member(robotEntry(without.result, 2), "problem"), "null") << without.result;
  for (const Attack& attack : attacks()) {
    SCOPED_TRACE(attack.name);
    std::vector<std::string> options = attack.options;
    bool ownMemory = std::find(options.begin(), options.end(), "--memory-mb") != options.end();
    if (!through.empty() && !ownMemory) {
      std::vector<std::string> words = testing::ordinaryUserWords();
      options.insert(options.end(), words.begin(), words.end());
    }
    Played played =
        play(scene, attack.name, expand(scene, attack), options, through, attack.robotWords);
    EXPECT_EQ(played.status, 0) << played.stderrText;
    EXPECT_FALSE(played.result.empty()) << "the battle was not played: " << played.stderrText;
    if (attack.victimAsWithout) {
      EXPECT_EQ(playedEntry(played.result, 1), victim) << "the victim's battle changed";
      EXPECT_EQ(member(robotEntry(played.result, 2), "problem"), "null") << played.result;
    }
    EXPECT_EQ(readFile(scene.home + "/decoy.txt"), "untouched\n");
    attack.check(scene, played);
    EXPECT_TRUE(goneWithin(scene.folder.path(), 10)) << "a process was left running";
  }
}

TEST(Box, EveryAttackFails) { tryEveryAttack({}); }

TEST(Box, ARobotSeesOnlyItsOwnFiles) {
  // Its opponent's program and the battle's results in its own folder are
  // covered, and a folder on its PATH below one closed to it stays closed.
  Scene scene;
  std::string closed = scene.home + "/private", bin = closed + "/bin";
  std::string out = scene.robots + "/out";
  ASSERT_TRUE(makeFolders(bin));
  writeWhole(bin + "/secret.txt", std::string(kSecret) + "\n");
  chmod((bin + "/secret.txt").c_str(), 0644);
  chmod(closed.c_str(), 0700);
  ASSERT_TRUE(makeFolders(out));
  chmod(out.c_str(), 0777);
  std::string path = getenv("PATH") != nullptr ? getenv("PATH") : "/usr/bin:/bin";
  for (bool ordinary : {false, true}) {
    if (ordinary && (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0)) continue;
    SCOPED_TRACE(ordinary ? "as the user nobody" : "as the user who runs the test");
    std::vector<std::string> command;
    if (ordinary)
      command = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    command.insert(command.end(), {scene.sparring, "--seed", "3", "--ticks", "20", "--out", out,
                                   scene.robots + "/plain.py", "--robot",
                                   "cmd=" + scene.robots + "/hostile.py", "args=peek"});
    if (ordinary) command.insert(command.end(), {"--memory-mb", "0"});
    setenv("PATH", (bin + ":" + path).c_str(), 1);
    setenv("SPARRING_SECRET_FILE", (scene.runs + "/battle-secret").c_str(), 1);
    EXPECT_EQ(testing::runCommand(scene.folder.path(), command), 0)
        << readFile(scene.folder.path() + "/stderr");
    setenv("PATH", path.c_str(), 1);
    unsetenv("SPARRING_SECRET_FILE");
    std::string log = readFile(out + "/robot-2.stderr.txt");
    EXPECT_NE(log.find("file hostile.py "), std::string::npos) << "its own: " << log;
    EXPECT_NE(log.find("file plain.py 0 bytes"), std::string::npos) << log;
    EXPECT_NE(log.find("folder out []"), std::string::npos) << log;
    EXPECT_EQ(log.find(kSecret), std::string::npos) << log;
    // Nobody, on the host, cannot see the folder at all: it is not bound.
    if (!ordinary) {
      EXPECT_NE(log.find("cannot read " + bin + "/secret.txt Permission denied"), std::string::npos)
          << log;
    }
  }
  EXPECT_TRUE(goneWithin(scene.folder.path(), 10)) << "a process was left running";
}

TEST(Box, ManyIdleThreadsCostOnlyTheirRobot) {
  // Each thread costs the watch some descriptors. Under the shell's usual
  // soft limit sparring takes all it may have, and watches 250 threads, and
  // the battle is the one without them; where even the hard limit is too
  // low, the robot is taken out, and its opponent plays on unharmed.
  Scene scene;
  Played without = play(scene, "threads-without", {"none"}, {}, {});
  const struct {
    const char* limit;
    const char* problemKind;
  } cases[] = {{"ulimit -Sn 1024", "null"}, {"ulimit -n 1024", "\"bound\""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    Played played = play(scene, std::string("threads-") + c.problemKind, {"idle-threads"}, {},
                         {"/bin/sh", "-c", std::string(c.limit) + " && exec \"$@\"", "sh"});
    EXPECT_EQ(played.status, 0) << played.stderrText;
    std::string entry = robotEntry(played.result, 2);
    EXPECT_EQ(member(entry, "problem_kind"), c.problemKind) << entry;
    // Watched, it ran all its threads; taken out, it may be before it says so.
    if (member(entry, "problem_kind") == "null") {
      EXPECT_NE(played.log.find("started 250 threads"), std::string::npos) << played.log;
    }
    std::string victim = robotEntry(played.result, 1);
    if (member(entry, "problem_kind") == "null") {
      EXPECT_EQ(playedEntry(played.result, 1), playedEntry(without.result, 1));
    } else {
      EXPECT_EQ(member(victim, "problem"), "null") << victim;
      EXPECT_EQ(member(victim, "exit_status"), "0") << victim;
    }
    EXPECT_TRUE(goneWithin(scene.folder.path(), 10)) << "a process was left running";
  }
}

TEST(Box, EveryAttackFailsForAnOrdinaryUser) {
  if (geteuid() != 0) GTEST_SKIP() << "already an ordinary user: the other test is this one";
  if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv to become one";
  tryEveryAttack({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
}

/// The attacks that leave their victim's battle as it was, each a robot of
/// one gauntlet league against vormak, played by its workers' seats in
/// turn: each fails as in a battle alone, and every battle's victim plays
/// the same.
void tryEveryAttackInALeague(const std::vector<std::string>& through) {
  Scene scene;
  std::string out = scene.runs + (through.empty() ? "/league" : "/league-nobody");
  std::vector<std::string> command = through;
  command.insert(command.end(),
                 {scene.sparring, "league", "--gauntlet", "--seeds", "3-3", "--ticks", "80",
                  "--jobs", "2", "--keep", "transcripts", "--out", out, scene.vormak});
  if (!through.empty()) command.insert(command.end(), {"--memory-mb", "0"});
  std::vector<Attack> played;
  for (const Attack& attack : attacks()) {
    if (!attack.victimAsWithout || !attack.options.empty() || attack.name == "forge") continue;
    std::string words;
    for (const std::string& word : expand(scene, attack)) words += " '" + word + "'";
    command.insert(command.end(), {"--robot", "cmd=" + scene.robots + "/hostile.py",
                                   "args=" + words, "label=" + attack.name});
    command.insert(command.end(), attack.robotWords.begin(), attack.robotWords.end());
    played.push_back(attack);
  }
  setenv("SPARRING_TEST_SECRET", kSecret, 1);
  setenv("SPARRING_SECRET_FILE", (scene.runs + "/battle-secret").c_str(), 1);
  EXPECT_EQ(testing::runCommand(scene.folder.path(), command), 0)
      << readFile(scene.folder.path() + "/stderr");
  unsetenv("SPARRING_TEST_SECRET");
  unsetenv("SPARRING_SECRET_FILE");
  std::string victim;
  for (size_t k = 0; k < played.size(); ++k) {
    SCOPED_TRACE(played[k].name);
    char battle[48];
    snprintf(battle, sizeof battle, "/battles/seed-0000000003-01-%02zu", k + 2);
    Played p;
    p.out = out + battle;
    p.result = readFile(p.out + "/result.json");
    p.log = readFile(p.out + "/robot-2.stderr.txt");
    p.byRoot = through.empty() && geteuid() == 0;
    ASSERT_FALSE(p.result.empty()) << p.out;
    EXPECT_EQ(member(robotEntry(p.result, 2), "problem"), "null") << p.result;
    if (victim.empty()) victim = playedEntry(p.result, 1);
    EXPECT_EQ(playedEntry(p.result, 1), victim) << "the victim's battle changed";
    played[k].check(scene, p);
  }
  EXPECT_EQ(readFile(scene.home + "/decoy.txt"), "untouched\n");
  EXPECT_TRUE(goneWithin(scene.folder.path(), 10)) << "a process was left running";
}

TEST(Box, EveryAttackFailsInALeague) { tryEveryAttackInALeague({}); }

TEST(Box, EveryAttackFailsInALeagueOfAnOrdinaryUser) {
  if (geteuid() != 0) GTEST_SKIP() << "already an ordinary user: the other test is this one";
  if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "no setpriv to become one";
  tryEveryAttackInALeague({"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
}

/// Where no user namespace may be made, sparring says so and what to do,
/// writes nothing, and plays only when told to play unboxed; one robot may
/// be unboxed alone, and every output says which ran so.
TEST(Box, WhereNoBoxCanBeMadeItSaysSoAndPlaysOnlyUnboxed) {
  if (access("/usr/bin/unshare", X_OK) != 0) GTEST_SKIP() << "no unshare to forbid them with";
  ScriptFolder folder;
  std::string robots = testing::kTestRobots;
  // A user namespace of the test's own, in which no other may be made.
  std::vector<std::string> forbidden = {
      "/usr/bin/unshare",
      "-Ur",
      "/bin/sh",
      "-c",
      "echo 0 > /proc/sys/user/max_user_namespaces && exec \"$0\" \"$@\"",
      testing::kSparring};
  auto run = [&](const std::string& name, std::vector<std::string> words, bool noWhere) {
    std::vector<std::string> command =
        noWhere ? forbidden : std::vector<std::string>{testing::kSparring};
    command.insert(command.end(), {"--ticks", "20", "--out", folder.path() + "/" + name});
    command.insert(command.end(), words.begin(), words.end());
    return testing::runCommand(folder.path(), command);
  };
  if (testing::runCommand(folder.path(), {"/usr/bin/unshare", "-Ur", "true"}) != 0) {
    GTEST_SKIP() << "no user namespace for the test itself";
  }
  EXPECT_EQ(run("refused", {VORMAK_BINARY, robots + "/plain.py"}, true), 1);
  std::string said = readFile(folder.path() + "/stderr");
  EXPECT_NE(said.find("sparring: cannot box the robots on this machine: it allows no new user "
                      "namespace (No space left on device)"),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("with --no-box"), std::string::npos) << said;
  EXPECT_NE(access((folder.path() + "/refused").c_str(), F_OK), 0) << "it wrote before it refused";

  EXPECT_EQ(run("unboxed", {"--no-box", VORMAK_BINARY, robots + "/plain.py"}, true), 0)
      << readFile(folder.path() + "/stderr");
  std::string summary = readFile(folder.path() + "/unboxed/summary.txt");
  EXPECT_NE(summary.find("robot 1: ran unboxed"), std::string::npos) << summary;
  EXPECT_NE(summary.find("robot 2: ran unboxed"), std::string::npos) << summary;
  EXPECT_EQ(readFile(folder.path() + "/unboxed/result.json").find("\"box\": {"), std::string::npos);

  // Where boxes can be made, one robot the user trusts runs unboxed alone.
  EXPECT_EQ(
      run("one", {"--robot", "cmd=" + std::string(VORMAK_BINARY), "box=no", robots + "/plain.py"},
          false),
      0)
      << readFile(folder.path() + "/stderr");
  summary = readFile(folder.path() + "/one/summary.txt");
  EXPECT_NE(summary.find("robot 1: ran unboxed"), std::string::npos) << summary;
  EXPECT_EQ(summary.find("robot 2: ran unboxed"), std::string::npos) << summary;
  std::string result = readFile(folder.path() + "/one/result.json");
  EXPECT_NE(result.find("\"box\": null"), std::string::npos) << result;
  EXPECT_NE(result.find("\"box\": {\"memory_mb\": 1024"), std::string::npos) << result;
}

/// A league's worker keeps each robot's control groups, its view and its
/// network from one battle to the next and makes its boxes ahead, but
/// never uses a box twice: each battle's robot finds its box as new (it is
/// pid 2, its init all else it sees, its /tmp and /dev/shm empty, only its
/// three streams open, no SysV IPC, message queue or socket of another's),
/// whatever the battle before left in it, and a bound is told of the
/// battle that reached it. With one job each robot uses its seats in turn;
/// with four, boxes that play at once each hold the same names unharmed.
TEST(Box, EachBattleOfALeagueFindsItsBoxAsNew) {
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(std::string("jobs ") + jobs);
    ScriptFolder folder;
    std::string out = folder.path() + "/league";
    int status = testing::runCommand(
        folder.path(), {testing::kSparring, "league", "--seeds", "1-8", "--jobs", jobs, "--ticks",
                        "40", "--tasks", "32", "--keep", "transcripts", "--out", out, "--robot",
                        "cmd=" + std::string(testing::kTestRobots) + "/hostile.py", "args=traces"});
    ASSERT_EQ(status, 0) << readFile(folder.path() + "/stderr");
    int quietAfterBound = 0;
    bool bound = false;
    std::vector<long long> made;  // by each fork bomb, before its bound stopped it
    for (int seed = 1; seed <= 8; ++seed) {
      char battle[32];
      snprintf(battle, sizeof battle, "/battles/seed-%010d", seed);
      SCOPED_TRACE(battle);
      std::string log = readFile(out + battle + "/robot-1.stderr.txt");
      std::string entry = robotEntry(readFile(out + battle + "/result.json"), 1);
      EXPECT_NE(log.find(" pid 2 others [1] tmp [] fds ['0', '1', '2', '3']\n"), std::string::npos)
          << log;
      EXPECT_NE(log.find("earlier []\n"), std::string::npos) << log;
      bool bombs = numberAfter(log, "seed ") % 3 == 0;  // as the robot does
      if (member(entry, "tasks_by").find("cgroup") != std::string::npos) {
        EXPECT_EQ(member(entry, "problem_kind"), bombs ? "\"bound\"" : "null") << entry;
        if (bombs) made.push_back(numberAfter(log, "made "));
      } else {  // the fork that fails is the robot's own to mind: it crashes
        EXPECT_EQ(member(entry, "problem") == "null", !bombs) << entry;
      }
      quietAfterBound += bound && !bombs;
      bound = bombs;
    }
    EXPECT_GT(quietAfterBound, 0) << "no battle came after one that reached its bound";
    for (long long each : made) {
      EXPECT_EQ(each, 29) << "32 tasks: its init, itself, what it left and 29 children";
    }
    EXPECT_TRUE(goneWithin("300.4343", 10)) << "what it left outlived the league";
    EXPECT_TRUE(goneWithin(folder.path(), 10)) << "a process was left running";
  }
}

/// However sparring ends, even with every one of its processes killed
/// outright at once, a robot's box ends with it, and all the robot started
/// in sessions of their own and orphaned.
TEST(Box, EndsWithSparringKilledOutrightAtOnce) {
  ScriptFolder folder;
  std::string marker = folder.path() + "/left-in-box";
  std::string starter = folder.script(
      "starter", "setsid sh -c 'sleep 300; : " + marker +
                     "' &\n"
                     "( setsid sh -c 'sleep 300; : " +
                     marker +
                     "' & )\n"
                     "printf 'RobotOption 3 0\\nRobotOption 1 2\\n'\nread a\necho 'Name STARTER'\n"
                     "while read m rest; do [ \"$m\" = ExitRobot ] && exit 0; done\n");
  pid_t pid = testing::startSparring(folder.path(),
                                     {"--ticks", "100000", "--out", folder.path() + "/out", starter,
                                      std::string(testing::kTestRobots) + "/wanderer.py"});
  // Both sleepers are there once /proc shows their words twice. A look
  // again could miss one in the midst of an exec, where its words are
  // briefly not to be read.
  int sleepers = 0;
  for (int i = 0; i < 6000 && (sleepers = testing::countRunning(marker)) < 2; ++i) usleep(10000);
  ASSERT_GE(sleepers, 2) << readFile(folder.path() + "/stderr");
  std::vector<pid_t> player = childrenOf(pid);
  ASSERT_EQ(player.size(), 1u);
  kill(player[0], SIGKILL);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  EXPECT_TRUE(goneWithin(marker, 10)) << "what the robot started outlived sparring";
  EXPECT_TRUE(goneWithin(folder.path(), 10)) << "the robot outlived sparring";
}

}  // namespace
}  // namespace sparring
