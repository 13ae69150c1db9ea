// Test support for the arena: battles in process, robots as scripts, sparring
// as a process.
#include "sparring/test_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "sparring/common/files.h"

namespace sparring::testing {

// Gives tests a way to play battles in process or run programs as child processes, and to read
// back what they left. A run of sparring goes from runSparring through startSparring to
// startCommand, which forks, points output at the files stdout and stderr in the folder and runs
// the program. Both files are written afresh by each run, so a test must read them before it
// starts another in the same folder. The process lookups know a process only by text in its
// command line, for which a ScriptFolder's unique path serves well.
const char* const kTestRobots = SPARRING_TEST_ROBOTS;
const char* const kGoRobot = SPARRING_GO_ROBOT;
const char* const kJavaRobot = SPARRING_JAVA_ROBOT;
const char* const kJavaThrowingRobot = SPARRING_JAVA_THROWING_ROBOT;
const char* const kJavaParallelRobot = SPARRING_JAVA_PARALLEL_ROBOT;
const char* const kSparring = SPARRING_BINARY;

BattleRecord battle(const std::vector<RobotCommand>& robots, uint64_t seed, int ticks, int games,
                    int deadlineMs, int backstopMs) {
  BattleConfig config;
  config.robots = robots;
  config.seed = seed;
  config.ticks = ticks;
  config.games = games;
  config.target = robots.size() == 1;
  config.deadlineMs = deadlineMs;
  config.backstopMs = backstopMs;
  return runBattle(config, [](int, int) {});
}

std::vector<std::string> sentIn(const BattleRecord& record, const std::string& heading, int robot) {
  // A round under this heading without an exchange for the robot is passed over, and the first
  // exchange found is the answer. Empty if there is none.
  for (const Round& round : record.rounds) {
    if (roundHeading(round.id) != heading) continue;
    for (const Exchange& exchange : round.exchanges) {
      if (exchange.robot == robot) return linesOf(exchange.sent);
    }
  }
  return {};
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  forEachLine(text, [&](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

bool contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::vector<std::string> ordinaryUserWords() {
#ifdef SPARRING_SANITIZED
  return {"--memory-mb", "0"};
#else
  return {};
#endif
}

PublicCopies copyForAnyone(const ScriptFolder& folder) {
  PublicCopies copies;
  std::string bin = folder.path() + "/bin";
  copies.sparring = bin + "/sparring";
  copies.vormak = bin + "/vormak";
  copies.robots = folder.path() + "/robots";
  // The robots folder must not exist yet, or cp -r would put its copy inside it. The capital X
  // opens folders and programs to all without making plain files executable.
  std::string copy = "mkdir -p '" + bin + "' && cp '" + kSparring + "' '" + VORMAK_PROGRAM + "' '" +
                     bin + "' && cp -r '" + kTestRobots + "' '" + copies.robots +
                     "' && chmod -R a+rX '" + folder.path() + "'";
  if (system(copy.c_str()) != 0) copies = PublicCopies();
  return copies;
}

// "/tmp/a/b" gives "/tmp/a"; a path with no slash comes back whole.
std::string parentOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

ScriptFolder::ScriptFolder() {
  char pattern[] = "/tmp/sparring-test-XXXXXX";
  // mkdtemp writes the name it chose into the array. On failure path_ stays empty, which the
  // destructor checks.
  if (mkdtemp(pattern) != nullptr) path_ = pattern;
  // Open to all, as robots' folders are: a root user's boxed robot is
  // nobody, and tests run sparring as an ordinary user too.
  if (!path_.empty()) chmod(path_.c_str(), 0755);
}

ScriptFolder::~ScriptFolder() {
  if (path_.empty()) return;
  std::string command = "rm -rf '" + path_ + "'";
  if (system(command.c_str()) != 0) return;
}

std::string ScriptFolder::script(const std::string& name, const std::string& body) {
  std::string path = path_ + "/" + name;
  // The stream is a temporary, closed at the end of this statement, so the script is complete
  // before anyone runs it.
  std::ofstream(path) << "#!/bin/sh\n" << body;
  chmod(path.c_str(), 0755);
  return path;
}

std::string ScriptFolder::wrapper(const std::string& name, const std::string& program) {
  return script(name, "'" + program + "'\n");
}

int countRunning(const std::string& marker) {
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return 0;
  int found = 0;
  pid_t self = getpid();
  while (dirent* entry = readdir(proc)) {
    // Names that are not numbers give 0 and are skipped. The test itself is too, as its own words
    // may hold the marker.
    if (atoi(entry->d_name) <= 0 || atoi(entry->d_name) == self) continue;
    std::string here = std::string("/proc/") + entry->d_name;
    if (readWhole(here + "/cmdline").find(marker) == std::string::npos) continue;
    // A shell's fork shows its parent's words until it has run its exec:
    // it is counted with its parent.
    std::string stat = readWhole(here + "/stat");
    // The program's name stands in parentheses and may itself hold spaces or a ")", so fields are
    // read after the last one: "42 (a) b) S 7" gives parent 7.
    size_t end = stat.rfind(')');
    int parent = 0;
    if (end == std::string::npos || sscanf(stat.c_str() + end + 1, " %*c %d", &parent) != 1)
      continue;
    // Only the parent's words are looked at, so a child past its exec is also left out while its
    // parent shows the marker.
    if (readWhole("/proc/" + std::to_string(parent) + "/cmdline").find(marker) == std::string::npos)
      ++found;
  }
  closedir(proc);
  return found;
}

bool stillRunning(const std::string& marker) { return countRunning(marker) > 0; }

bool goneWithin(const std::string& marker, double seconds) {
  // Looks are 10 ms apart, so 0.5 seconds means 50 of them; the time the looks take comes on top.
  for (int look = 0; look < seconds * 100; ++look) {
    if (!stillRunning(marker)) return true;
    usleep(10000);
  }
  return !stillRunning(marker);
}

CpuHogs::CpuHogs() {
  for (long i = 0; i < sysconf(_SC_NPROCESSORS_ONLN) + 1; ++i) {
    pid_t hog = fork();
    if (hog == 0) {
      // volatile keeps the compiler from dropping the loop.
      volatile unsigned spin = 0;
      for (;;) spin = spin + 1u;
    }
    // A failed fork gives -1, which must not be kept: kill(-1) would signal every process it may.
    if (hog > 0) hogs_.push_back(hog);
  }
}

CpuHogs::~CpuHogs() {
  for (pid_t hog : hogs_) {
    kill(hog, SIGKILL);
    waitpid(hog, nullptr, 0);
  }
}

std::string readFile(const std::string& path) { return readWhole(path); }

std::string withoutThinkTimes(const std::string& results) {
  std::string out = results;
  for (size_t at; (at = out.find(", \"think_us\": {")) != std::string::npos;) {
    // Cuts through the first "}", so the object must hold no other: {"a": 1, "think_us": {"b": 3}}
    // becomes {"a": 1}.
    out.erase(at, out.find('}', at) + 1 - at);
  }
  size_t block = out.find("\nthink time, ");
  // The block runs to the next blank line, or to the end of the text if there is none.
  if (block != std::string::npos) out.erase(block, out.find("\n\n", block + 1) - block);
  return out;
}

std::string withoutBoxes(const std::string& results) {
  std::string out = withoutThinkTimes(results);
  for (size_t at; (at = out.find(", \"box\": ")) != std::string::npos;) {
    // The key with its comma and spaces is 9 characters, so the value starts at 9 and a null ends
    // at 13.
    size_t end = out.compare(at + 9, 4, "null") == 0 ? at + 13 : out.find('}', at) + 1;
    out.erase(at, end - at);
  }
  return out;
}

pid_t startSparring(const std::string& folder, std::vector<std::string> arguments,
                    const std::vector<std::string>& through) {
  arguments.insert(arguments.begin(), SPARRING_BINARY);
  // Put in last to stand first: the words of `through`, then sparring, then its arguments.
  arguments.insert(arguments.begin(), through.begin(), through.end());
  return startCommand(folder, arguments);
}

int runCommand(const std::string& folder, const std::vector<std::string>& command) {
  int status = -1;
  waitpid(startCommand(folder, command), &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

pid_t startCommand(const std::string& folder, std::vector<std::string> arguments) {
  pid_t pid = fork();
  if (pid == 0) {
    std::string out = folder + "/stdout", err = folder + "/stderr";
    // _exit leaves the test's copied output buffers and exit handlers alone. 120 means the files
    // could not be opened, 121 that the program could not be run.
    if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(120);
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    // execv does not search PATH, so the first word must be a path.
    execv(argv[0], argv.data());
    _exit(121);
  }
  return pid;
}

int runSparring(const std::string& folder, const std::vector<std::string>& arguments,
                const std::vector<std::string>& through) {
  int status = -1;
  waitpid(startSparring(folder, arguments, through), &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace sparring::testing
