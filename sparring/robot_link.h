#pragma once
// A robot program as a child process over pipes, the way a battle server
// runs it, in lockstep: after the server has written a tick's messages it
// waits until the robot has read all of them and is blocked reading its
// input again, and only then takes the lines that came back. On Linux the
// child's state tells this without any guess about timing: its input pipe
// is empty, its output pipe has been drained, and it sleeps in read(2) on
// standard input. Every wait has a deadline.

#include <sys/types.h>

#include <string>
#include <vector>

namespace sparring {

struct RobotLink {
  pid_t pid = -1;
  int input = -1;           ///< the robot's standard input
  int output = -1;          ///< its standard output
  int errors = -1;          ///< its standard error
  std::string partial;      ///< output after the last line feed
  std::string errorOutput;  ///< everything it wrote to standard error
  bool outputEnded = false;
  bool reaped = false;  ///< it has ended and `status` says how
  int status = 0;
};

enum class WaitOutcome { Blocked, Exited, TimedOut, Flooded };

/// More lines than this in answer to one round of messages is a flood; a
/// longer line than kLongestLine is cut there.
constexpr size_t kMostLines = 100000;
constexpr size_t kLongestLine = 65536;

/// Starts `program` (no arguments) with all three standard streams on pipes.
bool startRobot(const std::string& program, RobotLink* link, std::string* error);

/// Writes `text` to the robot's input; false if the robot is gone or does
/// not read it before the deadline.
bool sendToRobot(RobotLink* link, const std::string& text, int deadlineMs);

/// Collects the robot's output lines until it is blocked waiting for input,
/// has exited, has written kMostLines, or the deadline passes.
WaitOutcome collectUntilBlocked(RobotLink* link, std::vector<std::string>* lines, int deadlineMs);

/// Closes the robot's input and waits for it to end, killing it at the
/// deadline. Returns the wait status, or -1 if it had to be killed.
int finishRobot(RobotLink* link, std::vector<std::string>* lines, int deadlineMs);

/// Kills the robot and reaps it: nothing is left running.
void killRobot(RobotLink* link);

/// "exited with status 3", "killed by signal 11 (Segmentation fault)".
std::string describeStatus(int status);

}  // namespace sparring
