// A ladder's battle handed on.
#include "sparring/ladder/battle_order.h"

#include <cstdio>

#include "sparring/box/plan.h"
#include "sparring/common/files.h"
#include "sparring/common/json.h"
#include "sparring/ladder/robot_files.h"
#include "sparring/ladder/standings.h"
#include "sparring/records/file_names.h"

namespace sparring {

// The id is padded with zeros to ten digits, so names sort in id order up to that width: 42 gives
// "battle-0000000042". A longer id is written whole, and even the longest fits in the 32 bytes.
std::string battleKey(long long id) {
  char key[32];
  snprintf(key, sizeof key, "battle-%010lld", id);
  return key;
}

/// What a worker is told of a battle: its seed, and each entrant's
/// command, kept files and name, as JSON.
std::string battleOrder(const LadderBattle& battle, const std::vector<LadderEntry>& entries,
                    std::string* error) {
  std::vector<Json> robots;
  for (long long id : battle.entrants) {
    const LadderEntry* entry = nullptr;
    for (const LadderEntry& each : entries) {
      // The pointer is into `entries`, which stays unchanged while the order is built, so no entry
      // is copied.
      if (each.id == id) entry = &each;
    }
    // One unknown entrant fails the whole order. The empty text is what `playAgain` and
    // `againCommand` test for, as a finished order is a JSON object and so never empty.
    if (entry == nullptr) {
      *error = "the ladder has no entry " + std::to_string(id) + " of battle " +
               std::to_string(battle.id);
      return "";
    }
    robots.push_back(objectValue({{"command", stringValue(entry->command)},
                                  {"hash", stringValue(entry->hash)},
                                  {"label", stringValue(playingLabel(*entry))}}));
  }
  // Built from the same list in the same sequence as `robots`, so the two arrays match index by
  // index.
  std::vector<Json> entrants;
  for (long long id : battle.entrants) entrants.push_back(integerValue(id));
  return jsonText(objectValue({{"seed", unsignedValue(battle.seed)},
                               {"ticks", integerValue(battle.ticks)},
                               {"games", integerValue(battle.games)},
                               {"entrants", arrayValue(std::move(entrants))},
                               {"robots", arrayValue(std::move(robots))}}));
}

/// The battle `id` of `order`, as `play` plays it.
bool battleOfOrder(uint32_t id, const std::string& order, const std::string& dir,
                     const LadderPlay& play, const std::string& here, BattleOptions* options,
                     std::string* error) {
  Json told;
  if (!parseJson(order, &told) || told["robots"].kind != Json::Kind::Array) {
    *error = "its order cannot be read";
    return false;
  }
  options->config.seed = unsignedOf(told["seed"]);
  // As it was planned; a battle planned before its store said, as play says.
  int ticks = static_cast<int>(unsignedOf(told["ticks"]));
  int games = static_cast<int>(unsignedOf(told["games"]));
  // A count of 0 stands for none planned: with ticks 0 in the order and 5000 in `play`, the battle
  // runs 5000.
  options->config.ticks = ticks > 0 ? ticks : play.ticks;
  options->config.games = games > 0 ? games : play.games;
  // The secret comes from `play`, as `battleOrder` writes none into the order's text.
  options->config.secret = play.secret;
  // Two robots against each other, as a league's pairs play: no target.
  options->target = 0;
  options->config.target = false;
  options->outDir = fileIn(fileIn(dir, kBattlesFolder), battleKey(id));
  for (const Json& each : told["robots"].items) {
    RobotCommand robot;
    // Failing here leaves `options` partly filled, with the robots before this one already in it;
    // a caller must drop it on false.
    if (!keptRobotCommand(each["command"].text, keptRobotFolder(dir, each["hash"].text),
                          &robot)) {
      *error = each["label"].text + " cannot be run from its files";
      return false;
    }
    robot.label = each["label"].text;
    robot.boxed = !play.noBox;
    robot.bounds = play.bounds;
    options->config.robots.push_back(robot);
  }
  // This needs the full list of robots and the battle's folder, so it comes after the loop and
  // after `outDir` is set.
  hideFromEachOther(&options->config.robots, options->outDir, here);
  return true;
}

// Plays the battle in this process from the same order text a worker is told, so both read seed,
// counts and robots by one path. It returns once `playBattle` does.
bool playAgain(const LadderBattle& battle, const std::vector<LadderEntry>& entries,
               const std::string& dir, const LadderPlay& play, const std::string& here,
               const volatile sig_atomic_t* stop, std::string* error) {
  std::string order = battleOrder(battle, entries, error);
  BattleOptions options;
  if (order.empty() ||
      !battleOfOrder(static_cast<uint32_t>(battle.id), order, dir, play, here, &options, error)) {
    return false;
  }
  // Made only once the order has been read, so an order that fails leaves no new folder behind.
  if (!makeFolders(options.outDir)) {
    *error = "cannot make " + options.outDir;
    return false;
  }
  PlayedBattle played = playBattle(options, Keep::Transcripts, stop, false);
  if (!played.result) {
    *error = "the host could not play it";
    return false;
  }
  return true;
}

// Builds the options as `playAgain` does but plays nothing and makes no folder. On failure the
// result is "" and the reason is dropped.
std::string againCommand(const LadderBattle& battle, const std::vector<LadderEntry>& entries,
                         const std::string& dir, const LadderPlay& play, const std::string& here) {
  std::string error;
  std::string order = battleOrder(battle, entries, &error);
  BattleOptions options;
  if (order.empty() ||
      !battleOfOrder(static_cast<uint32_t>(battle.id), order, dir, play, here, &options, &error)) {
    return "";
  }
  // Cleared only now, since `battleOfOrder` has already used it to hide the robots from each
  // other; the command line is then made without this ladder's folder for the battle.
  options.outDir.clear();
  return "sparring " + shellLine(battleArguments(options));
}

}  // namespace sparring
