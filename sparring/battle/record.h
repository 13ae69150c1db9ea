#pragma once
// The record of a battle, as the battle keeps it for its files, a league
// and the check: each round's exchanges with every robot, each game's
// frames, items and points, and each robot's result and problem, with the
// kinds of problem a robot can have.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "sparring/box/groups.h"
#include "sparring/process/robot_command.h"
#include "sparring/world/arena.h"

namespace sparring {

/// What one robot was sent and answered in one round, and the lines it
/// wrote to its log (standard error) meanwhile.
struct Exchange {
  int robot = 0;
  std::string sent;  ///< the lines it was sent as they were written to it, each ending in "\n"
  std::vector<std::string> received;
  std::vector<std::string> logged;
  long long thinkUs = -1;  ///< its CPU time in the round, if it was seen waiting at its end
  /// What the host notes on it: a line dropped for its length, output past
  /// what the record keeps.
  std::vector<std::string> notes;
};

/// Calls `each` with every line of `text`, lines each ending in "\n" (the
/// last may not), without their line feeds: the lines of an `Exchange`'s
/// `sent`.
template <typename Each>
void forEachLine(std::string_view text, Each each) {
  for (size_t at = 0, end; at < text.size(); at = end + 1) {
    end = std::min(text.find('\n', at), text.size());
    each(text.substr(at, end - at));
  }
}

/// Of each robot's output the record keeps this much over a battle (each
/// line costing its bytes and kLineCost); what comes after is still played,
/// and noted as dropped. So however much a robot writes, its transcript and
/// replay stay within some megabytes.
constexpr size_t kMostKeptBytes = 2 << 20;
constexpr size_t kLineCost = 32;

/// Which round of a battle: the handshake, a game's start, one of its ticks
/// or its end, the farewell.
struct RoundId {
  enum class Phase { Handshake, GameStart, Tick, GameEnd, Farewell };
  Phase phase = Phase::Handshake;
  int game = 0;  ///< from 1, in a game's rounds
  int tick = 0;  ///< from 1, in a tick's
};

/// A round's heading as the transcript and the replay show it:
/// "handshake", "game 1", "game 1 tick 5", "game 1 end", "farewell".
std::string roundHeading(const RoundId& id);
/// The same, added to the end of `out`.
void appendRoundHeading(std::string* out, const RoundId& id);

/// A round of messages: the handshake's, a tick's, a game's start or end.
struct Round {
  RoundId id;
  std::vector<Exchange> exchanges;
};

/// A robot or the target as it was at the start of a tick.
struct BodyFrame {
  Vec position;
  double heading = 0, energy = 0;
  bool alive = false;
};

struct GameRecord {
  Arena start, end;
  /// Each robot at the start of each tick, and at the end of the game.
  std::vector<std::vector<BodyFrame>> frames;
  std::vector<BodyFrame> targetFrames;
  std::vector<int> itemGone;   ///< the frame from which each item is gone; -1 if never
  std::vector<int> deathTick;  ///< for each robot; -1 if it survived
  int targetDeathTick = -1;
  std::vector<int> points;
  int winner = -1;  ///< the robot left alone, or -1
  int ticks = 0;
  std::string outcome;
};

/// The kinds of problem a robot can have. result.json and a league's table
/// know each by one word (`problemKindName`).
enum class ProblemKind {
  None,
  Start,     ///< "start": it could not be started
  Crash,     ///< "crash": it ended early
  Hang,      ///< "hang": it used up its CPU time, or the backstop passed
  Flood,     ///< "flood": it wrote too much in one round
  Options,   ///< "options": it did not start with its option lines
  Protocol,  ///< "protocol": no name, or it closed its output and lived on
  Limit,     ///< "limit": it thought past --think-limit-ms
  Exit,      ///< "exit": it did not exit 0 after ExitRobot
  Bound,     ///< "bound": it ran into a bound of its box (memory, tasks)
};

/// How many kinds there are, None among them.
inline constexpr int kProblemKinds = static_cast<int>(ProblemKind::Bound) + 1;

/// What the arena says of a kind of problem: the one table of them, which
/// every list of kinds is made from.
struct ProblemKindRow {
  ProblemKind kind;
  const char* word;    ///< in result.json, results.jsonl and the tables
  const char* plural;  ///< as a league's table counts more than one
  /// Met while its battle played, after a start that went well: the check
  /// fails a robot for it at once, with its log.
  bool inPlay;
};

/// Every kind but None, in the order a league's table tells them: the
/// kinds a robot's author meets most first.
const std::vector<ProblemKindRow>& problemKindRows();

/// The row of `kind`; None has the word "".
const ProblemKindRow& problemKindRow(ProblemKind kind);

/// The word for `kind`; "" for None.
const char* problemKindName(ProblemKind kind);

struct RobotResult {
  RobotCommand command;      ///< how it was started
  std::string name, colour;  ///< what it said it is
  int points = 0, wins = 0;
  Tally tally;            ///< over all games
  double energy = 0;      ///< at the end of the last game played
  int warnings = 0;       ///< sent for lines it wrote that were not understood, or not right
  int notUnderstood = 0;  ///< of its lines, those that were no command
  std::string firstNotUnderstood;               ///< the first of them
  int waitStatus = -1;                          ///< the raw wait status; -1 if it had to be killed
  std::string problem;                          ///< what it did wrong, if anything
  ProblemKind problemKind = ProblemKind::None;  ///< which kind of problem that is
  bool backstop = false;  ///< the wall-clock backstop, not the robot, decided that problem
  /// Where it was taken out: the game, from 1 (0: before the first, or
  /// after the last), and the tick it counts as dead from in it (-1: it
  /// was dead already, or the game was over).
  int outGame = 0, outTick = -1;
  BoxEnforcement enforced;  ///< boxed: what held each bound of its box
  /// The CPU time its threads and processes used in each round of a game
  /// it answered, in microseconds. It varies from run to run, and goes into
  /// no transcript.
  std::vector<unsigned> thinkUs;
  std::string errorOutput;  ///< its log: what it wrote to standard error, up to 1 MiB
  size_t errorBytes = 0;    ///< all it wrote there, kept or not
};

struct BattleRecord {
  std::vector<Round> rounds;
  std::vector<GameRecord> games;
  std::vector<RobotResult> robots;
  int ticksPlayed = 0;   ///< over all games
  std::string stopped;   ///< why the battle ended before its end, if it did
  bool playable = true;  ///< false if no robot could be started
  /// Why sparring itself could not play the battle on (it ran out of
  /// descriptors to watch a robot with): no robot's fault, and its results
  /// are not to be written.
  std::string hostFailure;
};

/// About how many bytes the record's lines take, each with up to `eachLine`
/// (16) bytes more and each exchange with `eachExchange`: room for a
/// transcript or replay to be made in without growing.
size_t recordBytes(const BattleRecord& record, size_t eachLine, size_t eachExchange);

/// True if any robot did something wrong.
bool anyProblem(const BattleRecord& record);

}  // namespace sparring
