#pragma once
// How a robot is started: a program, the words it is given, the folder it
// runs in, and what the arena's tables call it. A plain path on the command
// line is a program with no words, run where sparring runs; `--robot
// cmd=PROGRAM [args=ARGS] [dir=DIR] [label=TEXT]` says all of it, and ARGS
// is split into words as a shell splits them, quotes and backslashes
// honoured, but no shell runs: nothing in it is expanded.

#include <string>
#include <vector>

namespace sparring {

struct RobotCommand {
  std::string program;            ///< a path; with --robot, a name without "/" is looked up on PATH
  std::vector<std::string> args;  ///< the words after the program's name
  std::string dir;                ///< the folder it runs in; "" for sparring's own
  std::string label;              ///< what tables call it; "" for its own name
  bool described = false;         ///< given with --robot, not as a plain path

  RobotCommand() = default;
  /// A plain path is a command with nothing else to say.
  RobotCommand(std::string path)
      : program(std::move(path)) {}                  // NOLINT(google-explicit-constructor)
  RobotCommand(const char* path) : program(path) {}  // NOLINT(google-explicit-constructor)
};

/// Splits `text` into words as a POSIX shell would, without expanding
/// anything: blanks part words, '...' keeps everything, "..." keeps all but
/// \" \\ \$ \` (each its second byte), and a backslash outside quotes keeps
/// the byte after it. False, with `error` set, on a quote left open.
bool splitWords(const std::string& text, std::vector<std::string>* words, std::string* error);

/// Whether `word` is one of --robot's key=value words (cmd=, args=, dir=,
/// label=).
bool isRobotWord(const std::string& word);

/// Reads the key=value words of one --robot; false with `error` set on a
/// key it does not know, a key given twice, or no cmd.
bool readRobotWords(const std::vector<std::string>& words, RobotCommand* robot, std::string* error);

/// Whether the robot's program is there to be run: false with `error`
/// saying what it is instead ("is a directory, not a program", "does not
/// exist", "is not executable: chmod +x ...", "is not on PATH").
bool robotExists(const RobotCommand& robot, std::string* error);

/// How the robot was given, for messages: its path, or its command line.
std::string describeRobot(const RobotCommand& robot);

}  // namespace sparring
