// The battle protocol over games and ticks: the handshake, the rounds in
// lockstep, the commands applied, the points, the farewell.
#include "sparring/battle/battle.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "sparring/battle/palette.h"
#include "sparring/battle/process_host.h"
#include "sparring/battle/protocol.h"
#include "sparring/battle/robot_lines.h"
#include "sparring/battle/scoring.h"
#include "sparring/battle/wait_problem.h"
#include "sparring/common/text_safety.h"
#include "sparring/common/wait_status.h"
#include "sparring/host/cpus.h"

namespace sparring {

namespace {

/// Room for a tick's messages to a robot, with a warning or two, so that
/// its text is made in one allocation.
constexpr size_t kTickTextBytes = 192;

/// When in the battle a round is, as a robot's problem in it says:
/// "before the battle", "at the start of game 1", "in tick 5 of game 1",
/// "at the end of game 1".
std::string whenOf(const RoundId& id) {
  std::string game = "game " + std::to_string(id.game);
  switch (id.phase) {
    case RoundId::Phase::GameStart:
      return "at the start of " + game;
    case RoundId::Phase::Tick:
      return "in tick " + std::to_string(id.tick) + " of " + game;
    case RoundId::Phase::GameEnd:
      return "at the end of " + game;
    case RoundId::Phase::Handshake:
    case RoundId::Phase::Farewell:
      break;
  }
  return "before the battle";
}

/// A battle in progress: its host, the world of the current game and the
/// record.
struct Battle {
  const BattleConfig& config;
  const BattleHost& host;
  BattleRecord record{};
  std::vector<bool> connected{};                     ///< started and not taken out
  std::vector<std::vector<std::string>> warnings{};  ///< for each robot's next tick
  std::vector<size_t> kept{};                        ///< of each robot's output, in the record
  Arena arena{};
  GameRecord* game = nullptr;  ///< the game being played, if one is
  bool interrupted = false;
  std::vector<int> who{};               ///< the robots sent something in the round being played
  std::vector<WaitOutcome> outcomes{};  ///< how the wait on each of them ended
  Round unkeptTick{};                   ///< the round of a tick the record does not keep

  int count() const { return static_cast<int>(connected.size()); }

  /// "1024 MiB of memory", "256 tasks".
  std::string describeBound(int i, BoxBound bound) const {
    const BoxBounds& bounds = config.robots[i].bounds;
    if (bound == BoxBound::Memory) return std::to_string(bounds.memoryMb) + " MiB of memory";
    return std::to_string(bounds.tasks) + " processes and threads";
  }

  /// A robot that ran into a bound of its box and lives on is taken out all
  /// the same, at the end of the game.
  void takeOutOverBounds() {
    for (int i = 0; i < count(); ++i) {
      if (connected[i] && host.bound(i) != BoxBound::None) {
        takeOut(i, ProblemKind::Bound, "it lived on, taken out at the end of the game");
      }
    }
  }

  /// Takes robot `i` out of the battle: its process ends, and in a game it
  /// counts as dead from this tick.
  void takeOut(int i, ProblemKind kind, const std::string& problem) {
    RobotResult& result = record.robots[i];
    result.problem = problem;
    result.problemKind = kind;
    // What it did may have come of a bound of its box: that is its problem.
    BoxBound bound = host.bound(i);
    if (bound != BoxBound::None) {
      result.problem = "it ran into its box's bound of " + describeBound(i, bound) + ": " + problem;
      result.problemKind = ProblemKind::Bound;
    }
    connected[i] = false;
    result.waitStatus = host.end(i);
    if (game != nullptr) result.outGame = static_cast<int>(record.games.size());
    if (game != nullptr && arena.robots[i].alive) {
      arena.robots[i].alive = false;
      game->deathTick[i] = arena.tick + 1;
      result.outTick = game->deathTick[i];
    }
  }

  /// Applies one command line of robot `i`; lines it does not understand
  /// are answered with a warning in its next tick, if it is still in play.
  void apply(int i, const std::string& line) {
    if (applyCommand(&arena, i, line)) return;
    if (i < static_cast<int>(arena.robots.size()) && !arena.robots[i].alive) return;
    warnings[i].push_back(unknownMessageWarning(line));
    RobotResult& result = record.robots[i];
    if (result.notUnderstood++ == 0) result.firstNotUnderstood = line;
  }

  /// Sends every connected robot its `texts`, its messages each ending in
  /// "\n" (robots with none are left out, unless `everyone`), waits for all
  /// of them in lockstep, records the round, takes out those that failed
  /// and applies the others' commands in the order of their numbers. False
  /// if interrupted.
  bool exchange(const RoundId& id, std::vector<std::string>&& texts, bool everyone = false) {
    // A tick that no transcript or replay will show is played in a round
    // kept from tick to tick, which keeps its room, and each robot's text
    // stays the caller's, to be made anew in its own room the next tick; a
    // kept tick's round takes a copy of each text, of the text's size.
    bool tick = id.phase == RoundId::Phase::Tick;
    bool keep = config.keepTicks || !tick;
    bool firstRound = record.rounds.empty();
    Round& round = keep ? record.rounds.emplace_back() : unkeptTick;
    round.id = id;
    round.exchanges.clear();
    who.clear();
    for (int i = 0; i < count(); ++i) {
      if (!connected[i] || (texts[i].empty() && !everyone)) continue;
      host.send(i, texts[i]);
      who.push_back(i);
    }
    host.wait(who, &outcomes);
    for (size_t k = 0; k < who.size(); ++k) {
      int i = who[k];
      if (outcomes[k] == WaitOutcome::Unwatched) unwatched(i);
      // A robot that goes leaves its last line of log whole or not.
      Answer answer = host.collect(i, outcomes[k] != WaitOutcome::Waiting);
      std::string sent = !tick ? std::move(texts[i]) : keep ? texts[i] : std::string();
      round.exchanges.push_back(
          {i, std::move(sent), std::move(answer.received), std::move(answer.logged), -1, {}});
      noteLongLines(i, answer.longLines, &round.exchanges.back());
      long long thinkNs = answer.thinkNs;
      if (outcomes[k] == WaitOutcome::Waiting) {
        if (thinkNs < 0) continue;
        round.exchanges.back().thinkUs = thinkNs / 1000;
        // Its start-up and its farewell are not its thinking.
        if (id.phase == RoundId::Phase::Handshake) continue;
        record.robots[i].thinkUs.push_back(static_cast<unsigned>(thinkNs / 1000));
        if (config.thinkLimitMs > 0 && thinkNs > config.thinkLimitMs * 1000000LL) {
          char thought[32];
          snprintf(thought, sizeof thought, "%.1f", thinkNs / 1e6);
          takeOut(i, ProblemKind::Limit,
                  "it thought for " + std::string(thought) + " ms of CPU in " + roundHeading(id) +
                      ", more than the limit of " + std::to_string(config.thinkLimitMs) + " ms");
        }
        continue;
      }
      // Every robot's first wait, that of the first round, is its start.
      WaitFacts facts{whenOf(id), round.exchanges.back().received.size(), answer.status,
                      firstRound ? config.startMs : config.deadlineMs, config.backstopMs};
      WaitProblem problem = problemOfWait(outcomes[k], facts);
      if (problem.kind == ProblemKind::None) continue;
      takeOut(i, problem.kind, problem.problem);
      if (problem.backstop) record.robots[i].backstop = true;
      if (outcomes[k] == WaitOutcome::Exited) record.robots[i].waitStatus = facts.waitStatus;
    }
    if ((config.stop != nullptr && *config.stop) || !record.hostFailure.empty()) {
      interrupted = true;
      return false;
    }
    for (Exchange& done : round.exchanges) {
      if (connected[done.robot]) {
        for (const std::string& line : done.received) apply(done.robot, line);
      }
      keepWithinBudget(&done);
    }
    return true;
  }

  /// Each line robot `i` wrote past kLongestLine in the round just ended
  /// was dropped whole: it is noted, and the robot warned in its next tick.
  void noteLongLines(int i, const std::vector<size_t>& longLines, Exchange* exchange) {
    for (size_t length : longLines) {
      exchange->notes.push_back(longLineNote(length));
      warnings[i].push_back(longLineWarning(length));
    }
  }

  /// Keeps in the record no more of a robot's output than kMostKeptBytes
  /// over the battle; the rest of what it wrote was played all the same.
  void keepWithinBudget(Exchange* exchange) {
    size_t& used = kept[exchange->robot];
    size_t at = 0, dropped = 0;
    for (; at < exchange->received.size(); ++at) {
      // What it costs written as the record's files escape it.
      size_t cost = keptCost(exchange->received[at]) + kLineCost;
      if (used + cost > kMostKeptBytes) break;
      used += cost;
    }
    for (size_t k = at; k < exchange->received.size(); ++k) {
      dropped += exchange->received[k].size() + 1;
    }
    if (at == exchange->received.size()) return;
    exchange->received.resize(at);
    exchange->received.shrink_to_fit();  // a round of many lines leaves no room behind
    used = kMostKeptBytes;               // from here on, nothing more of it is kept
    exchange->notes.push_back("the record keeps " + std::to_string(kMostKeptBytes >> 20) +
                              " MiB of a robot's output; " + std::to_string(dropped) +
                              " bytes more were dropped");
  }

  const std::vector<std::string>& lastReceived(int i) const {
    static const std::vector<std::string> kNone;
    for (const Exchange& done : record.rounds.back().exchanges) {
      if (done.robot == i) return done.received;
    }
    return kNone;
  }

  /// Robot `i` wrote nothing before it waited for input. Its input is
  /// ended: a robot whose output is buffered writes it now, as it exits,
  /// and one that has nothing to say does not.
  std::string whySilent(int i) {
    host.waitExit(i);
    if (!host.collect(i, true).received.empty()) {
      return ": they arrived only as its input ended, so its output is buffered (README: Your "
             "first robot, Flushing)";
    }
    return ": it wrote nothing before it waited for input, nor as its input ended";
  }

  bool handshake() {
    if (!exchange({RoundId::Phase::Handshake}, std::vector<std::string>(count()), true)) {
      return false;
    }
    for (int i = 0; i < count(); ++i) {
      const std::vector<std::string>& options = lastReceived(i);
      if (connected[i] && !startsWithOptionLines(options)) {
        takeOut(i, ProblemKind::Options,
                "it did not start with its option lines" +
                    std::string(options.empty() ? whySilent(i) : ""));
      }
    }
    if (!exchange({RoundId::Phase::Handshake},
                  std::vector<std::string>(count(), "Initialize 1\n"))) {
      return false;
    }
    std::vector<std::string> texts(count());
    for (int i = 0; i < count(); ++i) {
      RobotResult& result = record.robots[i];
      Introduction said = readIntroduction(lastReceived(i));
      // A name is kept whole up to its longest, as valid UTF-8.
      result.name = validUtf8(cutBetweenCharacters(said.name, kLongestName));
      if (connected[i] && result.name.empty())
        takeOut(i, ProblemKind::Protocol, "it gave no name on Initialize 1");
      result.colour = isColour(said.colour) ? said.colour : paletteColour(i);
      texts[i] = welcomeText(result.name, result.colour);
      if (said.gaveColour && !isColour(said.colour)) {
        warnings[i].push_back(colourWarning(said.colour, result.colour));
      }
    }
    return exchange({RoundId::Phase::Handshake}, std::move(texts));
  }

  /// Adds to `text` the messages of tick `tick` for living robot `i`, with
  /// the warnings it has earned since its last.
  void appendTickText(std::string* text, int i, int tick, const TickEvents* events,
                      int robotsLeft) {
    appendTickMessages(text, arena, i, tick, events, robotsLeft);
    record.robots[i].warnings += static_cast<int>(warnings[i].size());
    for (const std::string& warning : warnings[i]) {
      *text += warning;
      *text += '\n';
    }
    warnings[i].clear();
  }

  void recordPositions() {
    for (int i = 0; i < count(); ++i) {
      const Body& body = arena.robots[i];
      game->frames[i].push_back({body.position, body.heading, body.energy, body.alive});
    }
    const Target& target = arena.target;
    game->targetFrames.push_back({target.position, 0, target.energy, target.alive});
    int frame = static_cast<int>(game->targetFrames.size()) - 1;
    for (size_t k = 0; k < arena.items.size(); ++k) {
      if (!arena.items[k].alive && game->itemGone[k] < 0) game->itemGone[k] = frame;
    }
  }

  void playGame(int number) {
    record.games.emplace_back();
    game = &record.games.back();
    arena = makeArena(config.seed, number, count(), config.target);
    for (int i = 0; i < count(); ++i) arena.robots[i].alive = connected[i];
    game->frames.resize(count());
    game->itemGone.assign(arena.items.size(), -1);
    game->deathTick.assign(count(), -1);
    for (int i = 0; i < count(); ++i) {
      if (!connected[i]) game->deathTick[i] = 0;
    }
    game->start = arena;
    // A robot alone in a battle plays until it dies; otherwise the game is
    // over when at most one fighter is left, at once if the others are out.
    bool contest = count() + (config.target ? 1 : 0) >= 2;

    bool playing = exchange({RoundId::Phase::GameStart, number},
                            std::vector<std::string>(count(), "GameStarts\n"));
    std::vector<bool> toldDead(count(), false), aliveBefore(count());
    std::vector<TickEvents> events;
    // Kept from tick to tick, each with its room (a kept tick is copied into the record).
    std::vector<std::string> texts(count());
    int lastLeft = -1;
    for (int tick = 1; playing && tick <= config.ticks && fightersLeft(arena) > (contest ? 1 : 0);
         ++tick) {
      recordPositions();
      int left = fightersLeft(arena);
      for (int i = 0; i < count(); ++i) {
        int robotsLeft = left != lastLeft ? left : -1;
        texts[i].clear();
        if (arena.robots[i].alive) {
          texts[i].reserve(kTickTextBytes);  // once: a tick's text keeps its room
          appendTickText(&texts[i], i, tick, events.empty() ? nullptr : &events[i], robotsLeft);
          continue;
        }
        if (game->deathTick[i] > 0 && !toldDead[i]) texts[i] += "Dead\n";
        toldDead[i] = true;
        if (robotsLeft >= 0) texts[i] += "RobotsLeft " + std::to_string(robotsLeft) + "\n";
      }
      lastLeft = left;
      if (!exchange({RoundId::Phase::Tick, number, tick}, std::move(texts))) break;
      for (int i = 0; i < count(); ++i) aliveBefore[i] = arena.robots[i].alive;
      bool targetBefore = arena.target.alive;
      advance(&arena, &events);
      for (int i = 0; i < count(); ++i) {
        if (aliveBefore[i] && !arena.robots[i].alive) game->deathTick[i] = tick;
      }
      if (targetBefore && !arena.target.alive) game->targetDeathTick = tick;
      game->ticks = tick;
      record.ticksPlayed++;
      progress(number, tick);
    }
    recordPositions();
    game->end = arena;
    score();
    if (interrupted) return;

    int left = fightersLeft(arena);
    for (int i = 0; i < count(); ++i) {
      texts[i].clear();
      if (!arena.robots[i].alive && game->deathTick[i] > 0 && !toldDead[i]) texts[i] += "Dead\n";
      if (left != lastLeft) texts[i] += "RobotsLeft " + std::to_string(left) + "\n";
      texts[i] += "GameFinishes\n";
    }
    exchange({RoundId::Phase::GameEnd, number}, std::move(texts));
    game = nullptr;
    takeOutOverBounds();
  }

  /// We cannot watch robot `i` for want of descriptors: the battle is the
  /// host's failure, said once.
  void unwatched(int i) {
    if (!record.hostFailure.empty()) return;
    record.hostFailure = "too few file descriptors to watch robot " + std::to_string(i + 1) +
                         " with, so when it waits cannot be told (" + descriptorLimit() +
                         "): raise it";
  }

  /// Nor start it, `error` saying why: the same.
  void outOfDescriptors(int i, const std::string& error) {
    if (!record.hostFailure.empty()) return;
    record.hostFailure = "too few file descriptors to start robot " + std::to_string(i + 1) + " (" +
                         error + "; " + descriptorLimit() + "): raise it";
  }

  static std::string descriptorLimit() {
    struct rlimit files = {};
    getrlimit(RLIMIT_NOFILE, &files);
    return "the limit, ulimit -n, is " + std::to_string(files.rlim_cur);
  }

  /// Points, the winner and the outcome of the game just played.
  void score() { scoreGame(arena, config.target, interrupted, game, &record.robots); }

  void farewell() {
    Round round;
    round.id.phase = RoundId::Phase::Farewell;
    for (int i = 0; i < count(); ++i) {
      if (connected[i]) host.send(i, "ExitRobot\n");
    }
    for (int i = 0; i < count(); ++i) {
      if (!connected[i]) continue;
      ExitOutcome outcome = host.waitExit(i);
      Answer answer = host.collect(i, true);
      int status = outcome == ExitOutcome::Exited ? answer.status : -1;
      round.exchanges.push_back(
          {i, "ExitRobot\n", std::move(answer.received), std::move(answer.logged), -1, {}});
      noteLongLines(i, answer.longLines, &round.exchanges.back());
      keepWithinBudget(&round.exchanges.back());
      RobotResult& result = record.robots[i];
      result.waitStatus = status;
      connected[i] = false;
      if (outcome == ExitOutcome::Interrupted || outcome == ExitOutcome::Unwatched) {
        // A stop, or our want of descriptors, is ours, not the robot's fault.
        if (outcome == ExitOutcome::Unwatched) unwatched(i);
        interrupted = true;
        continue;
      }
      WaitProblem problem = problemOfExit(
          outcome, {"after ExitRobot", 0, status, config.deadlineMs, config.backstopMs});
      if (problem.kind == ProblemKind::None) continue;
      result.problemKind = problem.kind;
      result.problem = problem.problem;
      result.backstop = problem.backstop;
    }
    record.rounds.push_back(std::move(round));
  }

  std::function<void(int, int)> progress;
};

}  // namespace

BattleRecord playBattle(const BattleConfig& config, const BattleHost& host,
                        const std::function<void(int game, int tick)>& progress) {
  Battle battle{.config = config, .host = host, .progress = progress};
  int n = static_cast<int>(config.robots.size());
  battle.connected.assign(n, false);
  battle.warnings.resize(n);
  battle.kept.assign(n, 0);
  battle.record.robots.resize(n);
  for (int i = 0; i < n; ++i) battle.record.robots[i].command = config.robots[i];
  bool anyStarted = false;
  for (int i = 0; i < n && battle.record.hostFailure.empty(); ++i) {
    RobotResult& result = battle.record.robots[i];
    std::string error;
    bool ours = false;
    if (host.start(i, &error, &result.enforced, &ours)) {
      battle.connected[i] = anyStarted = true;
    } else if (ours) {
      battle.outOfDescriptors(i, error);
    } else {
      result.problem = error;
      result.problemKind = ProblemKind::Start;
    }
  }
  bool couldStart = battle.record.hostFailure.empty();
  if (!couldStart) {
    // Not played: no robot is to blame, and nothing is to be written.
  } else if (!anyStarted) {
    battle.record.playable = false;
    battle.record.stopped = "no robot could be started";
  } else if (battle.handshake()) {
    for (int number = 1; number <= config.games && !battle.interrupted; ++number) {
      battle.playGame(number);
    }
  }
  // A stop while the robots were taking their leave stops the battle too:
  // those not yet seen to go are killed, and none of them is blamed.
  if (!battle.interrupted && anyStarted && couldStart) battle.farewell();
  if (!battle.record.hostFailure.empty()) {
    battle.record.stopped = battle.record.hostFailure;
  } else if (battle.interrupted) {
    battle.record.stopped = "interrupted by signal " + std::to_string(*config.stop);
  }
  for (int i = 0; i < n; ++i) {
    RobotLog log = host.log(i);
    battle.record.robots[i].errorOutput = std::move(log.kept);
    battle.record.robots[i].errorBytes = log.bytes;
    host.end(i);
  }
  return std::move(battle.record);
}

uint32_t robotSeed(const SipKey& secret, uint64_t seed, int place) {
  unsigned char words[16];
  uint64_t placeWord = static_cast<uint64_t>(place);
  for (int i = 0; i < 8; ++i) {
    words[i] = static_cast<unsigned char>(seed >> (8 * i));
    words[8 + i] = static_cast<unsigned char>(placeWord >> (8 * i));
  }
  return static_cast<uint32_t>(sipHash24(secret, words, sizeof words) >> 33);
}

BattleRecord runBattle(const BattleConfig& config,
                       const std::function<void(int game, int tick)>& progress) {
  int n = static_cast<int>(config.robots.size());
  int cpu = config.cpu == kCpuAuto ? (n == 1 ? sched_getcpu() : kCpuAny) : config.cpu;
  CpuMask before;
  bool pinned = cpu >= 0 && keepToCpu(cpu, &before);  // the robots inherit it
  if (!pinned && config.cpu >= 0) {
    BattleRecord record;
    record.robots.resize(n);
    for (int i = 0; i < n; ++i) record.robots[i].command = config.robots[i];
    record.playable = false;
    record.stopped = "cannot run on CPU " + std::to_string(config.cpu);
    return record;
  }
  BattleRecord record;
  {
    RobotProcesses processes{.commands = config.robots,
                             .limits = {config.deadlineMs, config.backstopMs, config.startMs},
                             .stop = config.stop,
                             .cores = sysconf(_SC_NPROCESSORS_ONLN),
                             .seats = config.seats};
    for (size_t i = 0; i < processes.commands.size(); ++i) {
      processes.commands[i].seed = robotSeed(config.secret, config.seed, static_cast<int>(i));
    }
    record = playBattle(config, processHost(&processes), progress);
  }
  if (pinned) restoreCpus(before);
  return record;
}

}  // namespace sparring
