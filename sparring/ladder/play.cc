// A ladder played, battle after battle, and its table.
#include "sparring/ladder/play.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <map>

#include "sparring/box/plan.h"
#include "sparring/common/exit_codes.h"
#include "sparring/common/files.h"
#include "sparring/common/text_safety.h"
#include "sparring/ladder/robot_files.h"
#include "sparring/league/league_table.h"
#include "sparring/league/league_text.h"
#include "sparring/records/battle_result.h"
#include "sparring/records/file_names.h"

namespace sparring {

namespace {

/// The player that holds the battles this machine plays.
constexpr const char* kPlayer = "local";
/// How long a battle is held for: longer than any battle plays.
constexpr long long kLeaseSeconds = 24 * 3600;

std::string battleKey(long long id) {
  char key[32];
  snprintf(key, sizeof key, "battle-%010lld", id);
  return key;
}

/// The name an entry plays under: its label, with its version after the first.
std::string playingLabel(const LadderEntry& entry) {
  return entry.version == 1 ? entry.label : entry.label + " v" + std::to_string(entry.version);
}

/// Adds what `line` tells of its pair to `state`.
void addResult(const ResultLine& line, ScheduleState* state) {
  if (line.entrants.size() != 2 || hostFailed(line)) return;
  long long a = line.entrants[0], b = line.entrants[1];
  bool turned = a > b;
  PairRecord& record = state->pairs[turned ? std::make_pair(b, a) : std::make_pair(a, b)];
  ++record.battles;
  for (const GameOutcome& game : line.result.games) {
    if (game.points.size() != 2) continue;
    int first = game.points[turned ? 1 : 0], second = game.points[turned ? 0 : 1];
    record.games += 1;
    record.firstWins += first > second ? 1 : first == second ? 0.5 : 0;
  }
}

bool resultLines(const LadderStore& store, std::vector<ResultLine>* lines, std::string* error) {
  std::vector<std::string> texts;
  if (!store.results(&texts, error)) return false;
  lines->clear();
  for (const std::string& text : texts) {
    ResultLine line;
    if (readResultLine(text, &line)) lines->push_back(std::move(line));
  }
  return true;
}

}  // namespace

bool ladderSeed(const LadderStore& store, uint64_t* seed, std::string* error) {
  std::string value;
  if (!store.readSetting("seed", &value, error)) return false;
  if (value.empty()) {
    uint64_t drawn = 0;
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0 || read(fd, &drawn, sizeof drawn) != sizeof drawn) drawn = 1;
    if (fd >= 0) close(fd);
    value = std::to_string(drawn % 1000000000);
    if (!store.writeSetting("seed", value, error)) return false;
  }
  *seed = std::stoull(value);
  return true;
}

bool scheduleState(const LadderStore& store, ScheduleState* state, std::string* error) {
  *state = ScheduleState{};
  std::vector<LadderEntry> entries;
  std::vector<ResultLine> lines;
  if (!store.entries(&entries, error) || !resultLines(store, &lines, error)) return false;
  for (const LadderEntry& entry : entries) {
    if (!entry.retired) state->entries.push_back(entry.id);
  }
  state->battles = static_cast<long long>(lines.size());
  for (const ResultLine& line : lines) addResult(line, state);
  return true;
}

bool holdLadderPlay(const std::string& dir, Fd* lock, std::string* error) {
  std::string path = fileIn(dir, kLadderPlayLock);
  lock->reset(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
  if (!*lock) {
    *error = "cannot open " + path + ": " + strerror(errno);
    return false;
  }
  if (flock(lock->get(), LOCK_EX | LOCK_NB) != 0) {
    std::string holder = readWhole(path);
    *error = "another sparring" + (holder.empty() ? std::string() : " (pid " + holder + ")") +
             " plays " + dir + " now: a ladder is played by one play at a time";
    lock->reset();
    return false;
  }
  std::string pid = std::to_string(getpid());
  if (ftruncate(lock->get(), 0) != 0 || pwrite(lock->get(), pid.data(), pid.size(), 0) < 0) {
    // Who holds it is only for the message of another that asks.
  }
  return true;
}

int playLadder(const LadderStore& store, const std::string& dir, const LadderPlay& play,
               const volatile sig_atomic_t* stop, std::vector<std::string>* said,
               std::string* error) {
  // What a run that was stopped or killed held is played again.
  uint64_t seed = 0;
  if (!store.releaseBattles(kPlayer, error) || !ladderSeed(store, &seed, error)) {
    return kExitFailed;
  }
  char cwd[4096];
  std::string here = getcwd(cwd, sizeof cwd) != nullptr ? cwd : "/";
  for (int done = 0; play.battles == 0 || done < play.battles;) {
    if (stop != nullptr && *stop) break;
    long long now = static_cast<long long>(time(nullptr));
    LadderBattle battle;
    bool found = false;
    if (!store.takeBattle(kPlayer, now, now + kLeaseSeconds, &battle, &found, error)) {
      return kExitFailed;
    }
    if (!found) {  // none planned: the schedule's next
      // One play at a time, which plays what it took before it plans: every
      // battle of the ladder's is done by now, and this is the next.
      ScheduleState state;
      Pairing pairing;
      if (!scheduleState(store, &state, error)) return kExitFailed;
      long long number = state.battles + 1;
      if (!nextPairing(state, seed, number, &pairing)) {
        said->push_back("the ladder has fewer than two entries in play: nothing to play");
        break;
      }
      LadderBattle planned;
      if (!store.planBattle(static_cast<uint64_t>(number), {pairing.first, pairing.second},
                            &planned, error) ||
          !store.takeBattle(kPlayer, now, now + kLeaseSeconds, &battle, &found, error)) {
        return kExitFailed;
      }
    }
    std::vector<LadderEntry> entries;
    if (!store.entries(&entries, error)) return kExitFailed;
    std::map<long long, const LadderEntry*> byId;
    for (const LadderEntry& entry : entries) byId[entry.id] = &entry;
    BattleOptions options;
    options.config.seed = battle.seed;
    options.config.ticks = play.ticks;
    options.config.games = play.games;
    options.config.secret = play.secret;
    options.target = 0;
    options.outDir = fileIn(fileIn(dir, kBattlesFolder), battleKey(battle.id));
    std::vector<std::string> names;
    for (long long id : battle.entrants) {
      RobotCommand robot;
      if (byId.count(id) == 0 ||
          !keptRobotCommand(byId[id]->command, keptRobotFolder(dir, byId[id]->hash), &robot)) {
        *error = "the ladder's entry " + std::to_string(id) + " cannot be run from its files";
        return kExitFailed;
      }
      robot.label = playingLabel(*byId[id]);
      robot.boxed = !play.noBox;
      robot.bounds = play.bounds;
      names.push_back(plainText(robot.label));
      options.config.robots.push_back(robot);
    }
    hideFromEachOther(&options.config.robots, options.outDir, here);
    if (!makeFolders(options.outDir)) {
      *error = "cannot make " + options.outDir;
      return kExitFailed;
    }
    PlayedBattle played = playBattle(options, play.keep, stop, false);
    if (played.end == BattleEnd::Stopped || !played.result) {
      // Stopped, or the host's failure: no robot's; it is played again.
      std::string ignored;
      store.releaseBattles(kPlayer, &ignored);
      if (played.end == BattleEnd::Stopped) break;
      *error = "battle " + std::to_string(battle.id) +
               " could not be played by this host; it is played again at the next play";
      return kExitFailed;
    }
    std::vector<int> entrants(battle.entrants.begin(), battle.entrants.end());
    std::string line = makeResultLine(battleKey(battle.id), entrants, *played.result).text;
    Reported reported;
    if (!store.reportBattle(battle.id, kPlayer, line, &reported, error)) return kExitFailed;
    int points[2] = {0, 0};
    for (const GameOutcome& game : played.result->games) {
      for (size_t k = 0; k < 2 && k < game.points.size(); ++k) points[k] += game.points[k];
    }
    said->push_back("battle " + std::to_string(battle.id) + ": " + names[0] + " " +
                    std::to_string(points[0]) + ", " + names[1] + " " + std::to_string(points[1]));
    ++done;
  }
  return stop != nullptr && *stop ? exitForSignal(*stop) : kExitDone;
}

bool ladderTable(const LadderStore& store, std::string* text, std::string* error) {
  FolderResults results;
  if (!resultLines(store, &results.lines, error)) return false;
  *text = formatLeagueTable(makeLeagueTable({results}));
  return true;
}

}  // namespace sparring
