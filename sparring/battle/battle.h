#pragma once
// One battle in the sparring arena: one or more robot programs, each its own
// process, played over the battle protocol exactly as a server plays it.
// The handshake; then a sequence of games with the same processes, each a
// fresh placement, GameStarts, one round of messages a tick in lockstep
// with every robot, and GameFinishes; last ExitRobot and each exit status.
// Each tick every robot is sent its messages and its commands are applied
// in the order of the robots' numbers, so the same seed, games and programs
// give the same battle, byte for byte.
//
// One robot's fault is its own: a robot that cannot be started, crashes,
// exits early, floods, uses more CPU time than the deadline in one wait or
// never sends its option lines or name is taken out (dead from that tick
// on, in this game and the ones after it), and the others play on. Only a
// robot that neither runs nor waits is taken out by the wall clock, at the
// far backstop, and its result says that the clock decided.
//
// In lockstep a robot and the host never compute at the same time, and on
// many machines handing over between two CPUs costs more than the whole
// answer; so a battle of one robot runs it on sparring's own CPU. With more
// robots they think in parallel, and the system places them, unless told a
// CPU for the whole battle.
//
// How a game is scored is scoring.h's; what a battle leaves of itself,
// its record, is record.h's.

#include <signal.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "sparring/battle/record.h"
#include "sparring/common/siphash.h"
#include "sparring/process/robot_command.h"

namespace sparring {

struct BoxSeats;

/// Where a battle runs: on one CPU, or wherever the system puts it.
constexpr int kCpuAuto = -1;  ///< one robot: on the CPU sparring starts on; more: anywhere
constexpr int kCpuAny = -2;

struct BattleConfig {
  std::vector<RobotCommand> robots;  ///< how each robot is started
  uint64_t seed = 1;
  /// The user's battle secret (secret_file.h), the key of each robot's
  /// SPARRING_SEED; all zeros unless the command line loads it.
  SipKey secret;
  int ticks = 600;  ///< at most, for each game
  int games = 1;
  bool target = true;
  int deadlineMs = 5000;   ///< the CPU time a robot may use in any wait on it
  int startMs = 30000;     ///< in its start instead: until it first waits for input
  int backstopMs = 60000;  ///< the wall-clock time a robot may spend in a wait idle
  int cpu = kCpuAuto;      ///< a CPU's number, kCpuAuto or kCpuAny
  int thinkLimitMs = 0;    ///< a robot whose CPU time in one round passes it is taken out; 0: none
  bool keepTicks = true;   ///< each tick's round stays in the record, for a transcript or replay
  const volatile sig_atomic_t* stop = nullptr;  ///< set by a signal: stop now
  BoxSeats* seats = nullptr;  ///< a league worker's, to box its robots in (box_seats.h)
};

struct BattleHost;

/// Plays the battle with robots that `host` runs. `progress` is told the
/// game and tick after every tick.
BattleRecord playBattle(const BattleConfig& config, const BattleHost& host,
                        const std::function<void(int game, int tick)>& progress);

/// The number robot `place` (from 0) of a battle with `seed` is given as
/// SPARRING_SEED, for the randomness it wants: the same battle and secret,
/// the same number; another seed or place, another. A keyed hash under
/// `secret`, it tells a robot nothing of the seed or of another's number.
/// From 0 to 2^31 - 1.
uint32_t robotSeed(const SipKey& secret, uint64_t seed, int place);

/// Plays the battle with each robot a process, as its command says, each
/// with its SPARRING_SEED (unless its env= words give one).
BattleRecord runBattle(const BattleConfig& config,
                       const std::function<void(int game, int tick)>& progress);

}  // namespace sparring
