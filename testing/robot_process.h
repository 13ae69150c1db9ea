#pragma once
// Test support: the robot as a real child process over pipes, the way a
// battle server runs it. Every wait has a deadline, so a robot that hangs
// fails its test instead of stalling the suite.

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace vormak::testing {

enum class StdoutMode {
  Pipe,        ///< standard output is a pipe the test reads
  Closed,      ///< standard output is not open at all
  ReaderGone,  ///< a pipe whose reading end is already closed
};

/// How the robot's standard input and output are handed to it: as plain
/// pipes, one of them with O_NONBLOCK set (as some servers hand them), or
/// with standard input not open at all.
enum class Handover { Plain, NonBlockingInput, NonBlockingOutput, InputClosed };

struct RobotProcess {
  pid_t pid = -1;
  int input = -1;       ///< the robot's standard input
  int output = -1;      ///< its standard output, when it is a pipe
  int errors = -1;      ///< its standard error
  std::string pending;  ///< output read but not yet taken as lines
};

/// Starts `program` with the default action for SIGPIPE.
bool startRobot(RobotProcess* robot, const char* program, StdoutMode mode = StdoutMode::Pipe,
                Handover handover = Handover::Plain);
/// Writes all of `bytes` to the robot's input; false if it cannot.
bool sendBytes(RobotProcess* robot, std::string_view bytes);
/// Waits for `count` whole lines, each without its line feed. False as
/// soon as the robot has ended or sleeps in a read of its input with all
/// of it read and fewer lines written (it holds lines back), however busy
/// the machine; where that cannot be told, after `backstopMs` of the clock.
bool readLines(RobotProcess* robot, size_t count, std::vector<std::string>* lines,
               int backstopMs = 120000);
/// True if the robot reads all it was sent and waits for more with nothing
/// more written.
bool staysSilent(RobotProcess* robot);
/// Closes the robot's input, collects everything it still writes, and waits
/// for it to end. Returns the raw wait status, or -1 after a kill at the
/// backstop of `backstopMs` of the clock.
int finishRobot(RobotProcess* robot, std::string* restOfOutput, std::string* errorText,
                int backstopMs = 120000);

/// The whole exchange at once: `input` is written (by a helper thread, so a
/// large input cannot deadlock) and the input is then closed. With
/// `measurePeak`, the input stays open until the robot has read all of it,
/// and its peak resident memory is taken then, before it exits.
struct RunResult {
  std::string output;
  std::string errors;
  int status = -1;
  long peakMemoryKb = -1;
};
RunResult runRobot(const char* program, const std::string& input,
                   StdoutMode mode = StdoutMode::Pipe, bool measurePeak = false);

/// A peer that takes its time: the input goes out in bursts of `burstBytes`
/// with `pauseUs` between them, and the output is read with the same pause
/// after every read, so that a robot on non-blocking pipes meets both an
/// empty input and a full output.
struct Pacing {
  size_t burstBytes = 0;  ///< 0: all at once
  int pauseUs = 0;
};
RunResult runRobotPaced(const char* program, const std::string& input, Handover handover,
                        Pacing pacing);

/// The robot's whole output for `input`, played in this process by the
/// message loop on memory, as the entry routine would play it.
std::string playInProcess(std::string_view input);

/// The whole of a file's bytes; empty if it cannot be read.
std::string readFile(const char* path);

/// True if `status` says the process exited normally with `code`.
bool exitedWith(int status, int code);

}  // namespace vormak::testing
