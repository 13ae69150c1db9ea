#pragma once
// A robot program as a child process over pipes, the way a battle server
// runs it: with the words its command gives, its three standard streams on
// pipes of their own and nothing else open. Boxed (box.h), it runs in its
// own folder (dir=, or its program's), and the process sparring starts is
// the box's init, which reports how the robot ended; unboxed, in its
// folder or sparring's, with sparring's environment and its env= words, in
// a process group of its own (what it starts is ended with it by
// containment).
// Every descriptor on our side is non-blocking: what the robot has not read
// yet waits in `toSend`, and what it writes is taken as whole lines.

#include <sys/types.h>

#include <string>
#include <vector>

#include "sparring/box/groups.h"
#include "sparring/host/proc_watch.h"
#include "sparring/process/robot_command.h"

namespace sparring {

/// More lines or bytes than these in answer to one round of messages is a
/// flood; a line longer than kLongestLine is no command, and is dropped
/// whole however its bytes arrive; standard error, the robot's log, is kept
/// up to kMostErrorBytes as it costs escaped (keptCost). So what a robot writes holds at most
/// kMostRoundBytes and a chunk more here, whatever it writes.
constexpr size_t kMostLines = 100000;
constexpr size_t kMostRoundBytes = 1 << 20;
constexpr size_t kLongestLine = 65536;
constexpr size_t kMostErrorBytes = 1 << 20;

struct RobotLink {
  pid_t pid = -1;  ///< the robot's process; boxed, its box's init
  bool boxed = false;
  bool ownNetwork = false;            ///< boxed with a network namespace of its own
  int reports = -1;                   ///< boxed: the pipe init reports on
  BoxGroups groups;                   ///< boxed: its control groups
  int leftInBox = 0;                  ///< boxed: 1 if processes were still in its box when it ended
  int input = -1;                     ///< the robot's standard input
  int output = -1;                    ///< its standard output
  int errors = -1;                    ///< its standard error
  std::string toSend;                 ///< written to the robot but not yet taken by the pipe
  std::string partial;                ///< output after the last line feed
  std::vector<std::string> received;  ///< whole lines since the last `startRound`
  size_t roundBytes = 0;              ///< all it wrote since then, lines dropped or not
  std::vector<size_t> longLines;      ///< the length of each line dropped since then
  size_t skipping = 0;                ///< the bytes so far of a long line being dropped
  std::string errorOutput;            ///< what it wrote to standard error, up to kMostErrorBytes
  size_t errorBytes = 0;              ///< all it wrote there, kept or not
  size_t errorCost = 0;               ///< of what is kept, its cost escaped (keptCost)
  std::string errorPartial;           ///< kept log after its last line feed
  std::vector<std::string> logged;    ///< whole lines of its log since the last `takeLogLines`
  bool outputEnded = false;
  bool spoke = false;             ///< it has written to standard output
  unsigned long inputPipe = 0;    ///< the inode of its input pipe
  bool inputBroken = false;       ///< the robot closed its end of its input
  bool outOfDescriptors = false;  ///< its start failed for want of descriptors of ours
  bool reaped = false;            ///< it has ended and `status` says how
  bool endTold = false;           ///< boxed: its init has told how it ended
  pid_t initLeft = 0;  ///< boxed: its init, left ending once it ended alone in its box; 0: none
  int status = 0;
  RobotWatch watch;  ///< what the lockstep looks at and counts of it
};

struct BoxSeats;

/// Starts the robot's program with its words, in its folder, with all
/// three standard streams on pipes; boxed, in one of `seats` if it is given
/// (box_seats.h).
bool startRobot(const RobotCommand& robot, RobotLink* link, std::string* error,
                BoxSeats* seats = nullptr);

/// Queues `text` for the robot's input and writes as much of it as the pipe
/// takes now; the rest goes out as the robot reads (see `pumpInput`).
void sendToRobot(RobotLink* link, const std::string& text);

/// Writes more of `toSend`, as much as the pipe takes now.
void pumpInput(RobotLink* link);

/// Forgets the lines of the last round: what comes now answers the next.
void startRound(RobotLink* link);

/// Closes our end of the robot's input: what it reads next is its end.
void closeInput(RobotLink* link);

/// The length of each line dropped for its length since the last call.
std::vector<size_t> takeLongLines(RobotLink* link);

/// Reads what the robot has written to standard output so far, without
/// waiting, into `received` as whole lines. True if it brought anything.
bool drainOutput(RobotLink* link);

/// True once it has written more than a round may hold.
bool floods(const RobotLink& link);
/// The same for standard error, into `errorOutput` and, line by line, into
/// `logged`.
void drainErrors(RobotLink* link);
/// The lines of its log since the last call; with `all`, a last line that
/// has no line feed yet too.
std::vector<std::string> takeLogLines(RobotLink* link, bool all = false);
/// Takes what it wrote to its output and to its log, both.
void drainRobot(RobotLink* link);

/// Reaps the robot if it has ended; true if it has. Boxed, `status` is
/// the robot's own, as its init reported it. A box of a seat's (its
/// groups kept) is over once its init tells that the robot ended with
/// nothing else left in it: its init ends next, and is reaped later with
/// the strays, while the battle goes on.
bool checkExited(RobotLink* link);

/// Kills the robot and every process it started, in its process group or
/// not, and reaps it.
void killRobot(RobotLink* link);

/// The bound of its box that it ran into.
BoxBound boundReached(const RobotLink& link);

/// Bytes written to the pipe `fd` and not read yet, or -1.
int unreadBytes(int fd);

}  // namespace sparring
