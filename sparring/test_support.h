#pragma once
// Test support for the arena host: a battle played in process, small robots
// written as shell scripts in a folder of their own, and a look for
// processes that were left running.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sparring/battle/battle.h"

namespace sparring::testing {

/// Where our small robots in Python, Node.js and bash are kept.
extern const char* const kTestRobots;
/// Our test robot in Go, built with the tests.
extern const char* const kGoRobot;
/// The Java test robot behind its one-line wrapper, with the default collector
/// and with the parallel one.
extern const char* const kJavaRobot;
extern const char* const kJavaParallelRobot;
/// The Java test robot, whose main thread throws at its 65th radar message.
extern const char* const kJavaThrowingRobot;
/// The sparring program under test.
extern const char* const kSparring;

/// A battle of `robots`; `deadlineMs` is the CPU time each may use in a
/// wait, `backstopMs` the wall-clock time a robot may spend in a wait idle.
BattleRecord battle(const std::vector<RobotCommand>& robots, uint64_t seed = 1, int ticks = 600,
                    int games = 1, int deadlineMs = 5000, int backstopMs = 60000);

/// The lines robot `robot` (from 0) was sent in the round headed `heading`.
std::vector<std::string> sentIn(const BattleRecord& record, const std::string& heading, int robot);

/// The lines of a text of lines, each ending in "\n" (the last may not).
std::vector<std::string> linesOf(const std::string& text);

/// Whether `lines` holds `line`.
bool contains(const std::vector<std::string>& lines, const std::string& line);

/// The folder a path is in.
std::string parentOf(const std::string& path);

/// A temporary folder for robots written as shell scripts; it goes with the
/// fixture.
class ScriptFolder {
 public:
  ScriptFolder();
  ~ScriptFolder();
  /// Writes an executable script `name` with `body` behind its #! line.
  std::string script(const std::string& name, const std::string& body);
  /// A script that runs `program` as its child, so that a look at /proc
  /// finds the script, by this folder's name, for as long as either runs.
  std::string wrapper(const std::string& name, const std::string& program);
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

/// sparring, vormak and our test robots copied into `folder`, where an
/// ordinary user can run them whatever folder the checkout is in (root's
/// home is closed to others).
struct PublicCopies {
  std::string sparring, vormak, robots;
};
PublicCopies copyForAnyone(const ScriptFolder& folder);

/// sparring's words for a run as an ordinary user: none; in a build with
/// the sanitizers, no bound on memory, which there only an rlimit on data
/// could hold, and no such limit admits their shadow memory.
std::vector<std::string> ordinaryUserWords();

/// True if a process whose command line holds `marker` is still running.
bool stillRunning(const std::string& marker);
/// How many such processes there are; a fork whose parent holds `marker`
/// too (not yet past its exec) is counted with its parent.
int countRunning(const std::string& marker);
/// Waits up to `seconds` for every process whose command line holds
/// `marker` to end; true if they did.
bool goneWithin(const std::string& marker, double seconds);

/// A busy loop on every core and one more, for as long as it lives.
class CpuHogs {
 public:
  CpuHogs();
  ~CpuHogs();

 private:
  std::vector<pid_t> hogs_;
};

std::string readFile(const std::string& path);

/// Results (result.json, results.jsonl, league.txt) without the robots'
/// think times, which vary from run to run: what the same battles must
/// give alike.
std::string withoutThinkTimes(const std::string& results);
/// The same, and without each robot's box (its bounds, what held them, or
/// null unboxed), which tells how it ran, not how it played.
std::string withoutBoxes(const std::string& results);

/// Starts `command` (a path and its words) with its standard output and
/// error going to the files stdout and stderr in `folder`.
pid_t startCommand(const std::string& folder, std::vector<std::string> command);
/// The same, waiting for it to end: its exit status, or -1 if a signal ended it.
int runCommand(const std::string& folder, const std::vector<std::string>& command);

/// Starts the sparring program with `arguments`, its standard output and
/// error going to the files stdout and stderr in `folder`, optionally
/// through a command that runs it (setpriv).
pid_t startSparring(const std::string& folder, std::vector<std::string> arguments,
                    const std::vector<std::string>& through = {});
/// The same, waiting for it to end: its exit status, or -1 if a signal ended it.
int runSparring(const std::string& folder, const std::vector<std::string>& arguments,
                const std::vector<std::string>& through = {});

}  // namespace sparring::testing
