#pragma once
// How a robot is started: a program, the words it is given, the folder it
// runs in, and what the arena's tables call it. A plain path on the command
// line is a program with no words, run where sparring runs; `--robot
// cmd=PROGRAM [args=ARGS] [dir=DIR] [label=TEXT]` says all of it, and ARGS
// is split into words as a shell splits them, quotes and backslashes
// honoured, but no shell runs: nothing in it is expanded. `box=no` runs
// that robot outside a box; `ro=PATH` shows it one more folder, read-only,
// and `env=NAME=VALUE` gives it one more variable (both may be repeated).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sparring {

/// What a boxed robot may take of the machine, all its processes together.
struct BoxBounds {
  long long memoryMb = 1024;  ///< its memory; 0: unbounded
  long long tasks = 256;      ///< its processes and threads
  long long files = 1024;     ///< open descriptors, in each process
  long long tmpMb = 256;      ///< what its private /tmp holds
};

struct RobotCommand {
  std::string program;            ///< a path; with --robot, a name without "/" is looked up on PATH
  std::vector<std::string> args;  ///< the words after the program's name
  std::string dir;                ///< the folder it runs in; "" for sparring's own
  std::string label;              ///< what tables call it; "" for its own name
  bool described = false;         ///< given with --robot, not as a plain path
  bool boxed = true;              ///< run in a box of its own
  /// net=loopback: its box has a network namespace of its own, with its
  /// loopback; by default it has no network at all (box_filter.h)
  bool loopback = false;
  std::vector<std::string> readOnly;     ///< more folders its box shows, read-only
  std::vector<std::string> environment;  ///< more NAME=VALUE for its environment
  BoxBounds bounds;
  /// What its box must not show where it would see it through its own
  /// folders: the output folder, the other robots' programs and folders.
  std::vector<std::string> hidden;
  /// The seed its battle gives it, which it reads as SPARRING_SEED unless
  /// its env= words give one of their own; none outside a battle.
  std::optional<uint64_t> seed;

  RobotCommand() = default;
  /// A plain path is a command with nothing else to say.
  RobotCommand(std::string path)
      : program(std::move(path)) {}                  // NOLINT(google-explicit-constructor)
  RobotCommand(const char* path) : program(path) {}  // NOLINT(google-explicit-constructor)
};

/// `environment` (NAME=VALUE) with each of `given` in place of what it
/// had under the same name, given last.
void overrideEnvironment(const std::vector<std::string>& given,
                         std::vector<std::string>* environment);

/// What `robot` adds to its environment: its seed as SPARRING_SEED, then
/// its env= words, which override it.
std::vector<std::string> robotVariables(const RobotCommand& robot);

/// Splits `text` into words as a POSIX shell would, without expanding
/// anything: blanks part words, '...' keeps everything, "..." keeps all but
/// \" \\ \$ \` (each its second byte), and a backslash outside quotes keeps
/// the byte after it. False, with `error` set, on a quote left open.
bool splitWords(const std::string& text, std::vector<std::string>* words, std::string* error);

/// `word` as a shell reads it back as one word: as it is if it holds only
/// characters a shell leaves alone, else in single quotes.
std::string shellWord(const std::string& word);

/// What to do about `path`, a robot's program that is not executable, in
/// parentheses: compile it, chmod it, or give its interpreter, by its name.
std::string notExecutableHint(const std::string& path);

/// The robot's program and its words, as a shell would read them back.
std::string commandText(const RobotCommand& robot);

/// Whether `word` is one of --robot's key=value words (cmd=, args=, dir=,
/// label=, box=, ro=, env=).
bool isRobotWord(const std::string& word);

/// Reads the key=value words of one --robot; false with `error` set on a
/// key it does not know, a key other than ro= and env= given twice, a value
/// that is wrong for its key, or no cmd.
bool readRobotWords(const std::vector<std::string>& words, RobotCommand* robot, std::string* error);

/// Whether the robot's program is there to be run: false with `error`
/// saying what it is instead ("is a directory, not a program", "does not
/// exist", "is not executable: chmod +x ...", "is not on PATH").
bool robotExists(const RobotCommand& robot, std::string* error);

/// How the robot was given, for messages: its path, or its command line.
std::string describeRobot(const RobotCommand& robot);

}  // namespace sparring
