// The ladder's page: its answers, by address.
#include "sparring/ladder/page.h"

#include <sys/stat.h>

#include <cstdlib>
#include <map>

#include "sparring/common/files.h"
#include "sparring/common/json.h"
#include "sparring/ladder/battle_order.h"
#include "sparring/ladder/standings.h"
#include "sparring/records/battle_result.h"
#include "sparring/records/file_names.h"

namespace sparring {

namespace {

/// How many of an entry's battles its page lists.
constexpr int kEntryBattles = 20;

/// What every answer may load: only what this server serves.
const std::pair<std::string, std::string> kOwnOnly = {
    "Content-Security-Policy",
    "default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; connect-src 'self'; "
    "img-src 'self' data:; base-uri 'none'; form-action 'none'; frame-ancestors 'none'"};
/// A replay holds its script and data inline, and loads nothing at all.
const std::pair<std::string, std::string> kReplayOnly = {
    "Content-Security-Policy",
    "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src data:; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'"};
// Keeps a browser to the Content-Type sent, so that a log holding markup is shown as plain text
// and not guessed to be HTML.
const std::pair<std::string, std::string> kNoSniff = {"X-Content-Type-Options", "nosniff"};

// Every answer here is built through this one, so that each carries a content policy and nosniff.
// The policy is kOwnOnly unless the caller names another, as the replay does; a new kind of answer
// should come through here too.
PageAnswer answer(int status, std::string type, std::string body,
                  std::pair<std::string, std::string> policy = kOwnOnly) {
  return {status, std::move(type), std::move(body), {policy, kNoSniff}};
}

// For answers that succeeded, as the status is fixed at 200. jsonText writes robot text with its <
// > & escaped.
PageAnswer json(const Json& value) {
  return answer(200, "application/json; charset=utf-8", jsonText(value) + "\n");
}

// For an address or a thing that does not exist. It is plain text, so `why` needs no escaping.
PageAnswer notFound(const std::string& why) {
  return answer(404, "text/plain; charset=utf-8", why + "\n");
}

// For a store that could not be read or a replay that could not be made: the address was right, so
// it is a 500 and not a 404.
PageAnswer failed(const std::string& why) {
  return answer(500, "text/plain; charset=utf-8", why + "\n");
}

/// The number after `prefix` in `path`, up to the next "/" or its end:
/// `rest` is what follows. False where there is no such whole number.
bool numberAfter(const std::string& path, const std::string& prefix, long long* number,
                 std::string* rest) {
  // On each false return `number` and `rest` are left as they were, so a caller may use them only
  // after true.
  if (path.compare(0, prefix.size(), prefix) != 0) return false;
  size_t end = path.find('/', prefix.size());
  // With "/battle/12/log/0" and the prefix "/battle/", `end` is 10, the digits are the 2
  // characters from 8, "12", and the rest is "/log/0". With no further "/", the count is npos and
  // takes all that is left.
  std::string digits = path.substr(prefix.size(), end == std::string::npos ? end : end - prefix.size());
  // Twelve digits at most, up to 999999999999, so that atoll below cannot overflow. A sign, a
  // space or ".." is not a digit and is refused; leading zeros pass, so "007" is 7.
  if (digits.empty() || digits.size() > 12 ||
      digits.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  *number = std::atoll(digits.c_str());
  *rest = end == std::string::npos ? "" : path.substr(end);
  return true;
}

// False for a folder as well as for a missing path; a symbolic link counts as what it points to.
bool isFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Builds the path alone and creates nothing. The id is a number already, so no text of a request
// becomes part of a path.
std::string battleFolder(const PageHost& host, long long id) {
  return fileIn(fileIn(host.dir, kBattlesFolder), battleKey(id));
}

// The pointer is into `entries`, so it holds only while that vector is alive and unchanged. Null
// where no entry has the id.
const LadderEntry* entryOf(const std::vector<LadderEntry>& entries, long long id) {
  for (const LadderEntry& entry : entries) {
    if (entry.id == id) return &entry;
  }
  return nullptr;
}

/// What a battle's page and its lists tell of it.
Json battleJson(const PageHost& host, const EntryBattle& battle,
                const std::vector<LadderEntry>& entries, bool withCommand) {
  // Indexed by the battle state's own number, so the order here must follow that of
  // LadderBattle::State.
  static const char* const kStates[] = {"planned", "playing", "done"};
  std::vector<Json> robots;
  ResultLine line;
  // A battle with no line, or one that cannot be read, is still told of: it just goes without what
  // comes from the result, such as points, problems and games.
  bool read = !battle.line.empty() && readResultLine(battle.line, &line);
  std::string folder = battleFolder(host, battle.battle.id);
  // `place` counts from 0 and ties three things together: the entrant, its log's file name and its
  // robot in the result line.
  for (size_t place = 0; place < battle.battle.entrants.size(); ++place) {
    long long id = battle.battle.entrants[place];
    const LadderEntry* entry = entryOf(entries, id);
    std::vector<std::pair<std::string, Json>> fields = {
        {"entry", integerValue(id)},
        {"name", stringValue(entry != nullptr ? playingLabel(*entry) : "")},
        {"log", boolValue(isFile(fileIn(folder, logFileName(static_cast<int>(place)))))}};
    // The result may hold fewer robots than the battle has entrants; those beyond it keep only
    // their entry, name and log.
    if (read && place < line.result.robots.size()) {
      const RobotOutcome& robot = line.result.robots[place];
      fields.push_back({"said", stringValue(robot.name)});
      fields.push_back({"points", integerValue(robot.points)});
      fields.push_back({"problem", robot.problem.empty() ? nullValue() : stringValue(robot.problem)});
      fields.push_back({"problem_kind", robot.problemKind == ProblemKind::None
                                            ? nullValue()
                                            : stringValue(problemKindName(robot.problemKind))});
    }
    robots.push_back(objectValue(std::move(fields)));
  }
  // These are given in any state. Whether the replay is kept is asked of the disk each time, so it
  // turns true as soon as the file is there.
  std::vector<std::pair<std::string, Json>> fields = {
      {"battle", integerValue(battle.battle.id)},
      {"seed", unsignedValue(battle.battle.seed)},
      {"ticks", integerValue(battle.battle.ticks)},
      {"games", integerValue(battle.battle.games)},
      {"state", stringValue(kStates[static_cast<int>(battle.battle.state)])},
      {"robots", arrayValue(std::move(robots))},
      {"replay_kept", boolValue(isFile(fileIn(folder, kReplayFile)))},
  };
  if (read) {
    std::vector<Json> games;
    for (const GameOutcome& game : line.result.games) {
      std::vector<Json> points;
      for (int each : game.points) points.push_back(integerValue(each));
      games.push_back(objectValue({{"ticks", integerValue(game.ticks)},
                                   {"points", arrayValue(std::move(points))},
                                   {"outcome", stringValue(game.outcome)}}));
    }
    fields.push_back({"game_results", arrayValue(std::move(games))});
  }
  // Only a battle's own answer carries the command; lists pass false. The host may leave
  // `againCommand` unset, and calling an empty std::function would throw.
  if (withCommand && host.againCommand) {
    fields.push_back({"again", stringValue(host.againCommand(battle.battle, entries))});
  }
  return objectValue(std::move(fields));
}

PageAnswer tableAnswer(const LadderStore& store, const PageHost& host) {
  LadderStandings standings;
  std::string error;
  if (!readStandings(store, &standings, &error)) return failed(error);
  // Without each entry's record against each other: that is its own page's.
  Json table = standingsJson(standings, false);
  // Put in front of what standingsJson wrote, so that the ladder's name is the first field.
  table.fields.insert(table.fields.begin(), {"ladder", stringValue(host.name)});
  return json(table);
}

PageAnswer entryAnswer(const LadderStore& store, const PageHost& host, long long id) {
  LadderStandings standings;
  std::string error;
  // The standings of the whole ladder are read even for one entry, as its record against the
  // others comes from `standings.pairs`.
  if (!readStandings(store, &standings, &error)) return failed(error);
  const EntryStanding* standing = nullptr;
  std::vector<LadderEntry> entries;
  // One pass copies out every entry, for the versions and names below, and finds the one asked
  // for. `standing` points into `standings.entries`, which must not change from here on.
  for (const EntryStanding& each : standings.entries) {
    entries.push_back(each.entry);
    if (each.entry.id == id) standing = &each;
  }
  if (standing == nullptr) return notFound("the ladder has no entry " + std::to_string(id));
  Json self = entryJson(*standing, standings.pairs, true);
  std::vector<Json> versions;
  // Versions are the entries that share this one's label, itself included. A retired one stays
  // listed, with `in_play` false.
  for (const LadderEntry& entry : entries) {
    if (entry.label != standing->entry.label) continue;
    versions.push_back(objectValue({{"entry", integerValue(entry.id)},
                                    {"version", integerValue(entry.version)},
                                    {"hash", stringValue(entry.hash)},
                                    {"added_at", integerValue(entry.addedAt)},
                                    {"in_play", boolValue(!entry.retired)}}));
  }
  std::vector<RatingPoint> points;
  std::vector<EntryBattle> battles;
  // Asked only once the entry is known to exist, so an unknown id is a 404 and a failure here is
  // the store's own, a 500.
  if (!store.ratingsOf(id, &points, &error) ||
      !store.entryBattles(id, kEntryBattles, &battles, &error)) {
    return failed(error);
  }
  std::vector<Json> ratings;
  for (const RatingPoint& point : points) {
    // Points without a rating are left out, so the "after" numbers may have gaps. A rating without
    // bounds has null for both low and high, not zero.
    if (!point.rated) continue;
    ratings.push_back(objectValue(
        {{"after", integerValue(point.afterBattle)},
         {"elo", decimalValue(point.elo, "%.1f")},
         {"low", point.bounded ? decimalValue(point.low, "%.1f") : nullValue()},
         {"high", point.bounded ? decimalValue(point.high, "%.1f") : nullValue()}}));
  }
  std::vector<Json> last;
  // Each battle looks on the disk for its replay and for one log per robot: 20 battles of two
  // robots make 60 looks.
  for (const EntryBattle& battle : battles) last.push_back(battleJson(host, battle, entries, false));
  std::vector<Json> names;
  // Every entry is named, not just this one and its opponents, so an entry id elsewhere in the
  // answer can be looked up here.
  for (const LadderEntry& entry : entries) {
    names.push_back(
        objectValue({{"entry", integerValue(entry.id)}, {"name", stringValue(playingLabel(entry))}}));
  }
  return json(objectValue({{"ladder", stringValue(host.name)},
                           {"entry", self},
                           {"versions", arrayValue(std::move(versions))},
                           {"ratings", arrayValue(std::move(ratings))},
                           {"battles", arrayValue(std::move(last))},
                           {"names", arrayValue(std::move(names))}}));
}

/// Battle `id` from the store, with the entries it needs.
bool findBattle(const LadderStore& store, long long id, EntryBattle* battle,
                std::vector<LadderEntry>* entries, PageAnswer* missing) {
  bool found = false;
  std::string error;
  // The battle and the entries are read before `found` is looked at, so a store's failure is told
  // as a 500 even where the battle does not exist either.
  if (!store.battle(id, battle, &found, &error) || !store.entries(entries, &error)) {
    *missing = failed(error);
    return false;
  }
  if (!found) {
    *missing = notFound("the ladder has no battle " + std::to_string(id));
    return false;
  }
  return true;
}

// `rest` is what follows the battle's number in the address: empty for its JSON, "/log/N" for a
// robot's log, "/replay.html" for its replay. Anything else is a 404, though an unknown battle is
// answered first.
PageAnswer battleAnswer(const LadderStore& store, const PageHost& host, long long id,
                        const std::string& rest) {
  EntryBattle battle;
  std::vector<LadderEntry> entries;
  PageAnswer missing;
  if (!findBattle(store, id, &battle, &entries, &missing)) return missing;
  if (rest.empty()) return json(battleJson(host, battle, entries, true));
  std::string folder = battleFolder(host, id);
  long long robot = 0;
  std::string after;
  // `after` must be empty, so "/log/0/more" is not taken for a log and goes on to the 404 below.
  if (numberAfter(rest, "/log/", &robot, &after) && after.empty()) {
    std::string path = fileIn(folder, logFileName(static_cast<int>(robot)));
    // The bound is checked on the long long, not on the int the name was made from: 4294967296
    // would wrap to 0 and name the first robot's log, but is refused here as beyond the entrants.
    // Logs count from 0 and the message from 1, so "/log/0" is told of as robot 1.
    if (robot >= static_cast<long long>(battle.battle.entrants.size()) || !isFile(path)) {
      return notFound("battle " + std::to_string(id) + " kept no log of robot " +
                      std::to_string(robot + 1));
    }
    // Sent as it was written, markup and all: its plain-text type and nosniff are what keep it
    // from being read as a page.
    return answer(200, "text/plain; charset=utf-8", readWhole(path));
  }
  if (rest != "/replay.html") return notFound("no such page");
  std::string path = fileIn(folder, kReplayFile);
  if (!isFile(path)) {
    // Not kept: played again, it is the same battle to the byte.
    std::string error;
    // A battle still planned or playing has no outcome to repeat, so asking for its replay starts
    // nothing.
    if (battle.battle.state != LadderBattle::State::Done) {
      return notFound("battle " + std::to_string(id) + " is not done yet");
    }
    // In this order: the host can play again, it did, and the replay is now really there. The
    // first and last can fail with `error` empty, so the message adds its colon only where there
    // is a reason. The request waits while the battle is played; afterwards the file serves later
    // requests.
    if (!host.playAgain || !host.playAgain(battle.battle, entries, &error) || !isFile(path)) {
      return failed("battle " + std::to_string(id) + " could not be played again" +
                    (error.empty() ? std::string() : ": " + error));
    }
  }
  // The one answer with kReplayOnly: a replay's script is inline, which kOwnOnly would block.
  return answer(200, "text/html; charset=utf-8", readWhole(path), kReplayOnly);
}

/// The workers that play for the ladder elsewhere, as the page shows them.
PageAnswer workersAnswer(const LadderStore& store) {
  std::vector<LadderWorker> workers;
  std::string error;
  if (!store.workers(&workers, &error)) return failed(error);
  std::vector<Json> listed;
  for (const LadderWorker& worker : workers) {
    // At least 1, so that a worker seen just once, with both times equal, does not divide by zero.
    long long span = std::max(1LL, worker.seenAt - worker.firstAt);
    // The mean since the worker was first seen: 30 battles between 1000 and 1060 make 0.50.
    // Without a first time the span would count from zero and mean nothing, so the rate is 0.
    double rate = worker.firstAt > 0 ? static_cast<double>(worker.battles) / span : 0;
    listed.push_back(objectValue({{"name", stringValue(worker.name)},
                                  {"battles", integerValue(worker.battles)},
                                  {"per_second", decimalValue(rate, "%.2f")},
                                  {"seen_at", integerValue(worker.seenAt)},
                                  {"checks_passed", integerValue(worker.checksPassed)},
                                  {"checks_failed", integerValue(worker.checksFailed)},
                                  {"quarantined", boolValue(worker.quarantined)},
                                  {"proof", worker.proof > 0 ? integerValue(worker.proof)
                                                             : nullValue()}}));
  }
  return json(objectValue({{"workers", arrayValue(std::move(listed))}}));
}

}  // namespace

// Fixed addresses are matched whole, then those with a number by prefix. What fits none, ".."
// included, ends at the 404: no part of the address is used as a file name.
PageAnswer answerPage(const LadderStore& store, const PageHost& host, const std::string& target) {
  // The query is dropped, so "/index.html?x=1" is "/index.html". With no "?" find gives npos and
  // the whole target is kept.
  std::string path = target.substr(0, target.find('?'));
  long long id = 0;
  std::string rest;
  if (path == "/" || path == "/index.html") {
    return answer(200, "text/html; charset=utf-8", kLadderPage);
  }
  if (path == "/page.js") return answer(200, "text/javascript; charset=utf-8", kLadderScript);
  if (path == "/api/table") return tableAnswer(store, host);
  if (path == "/api/workers") return workersAnswer(store);
  // An address with more after the number, such as "/api/entry/1/more", falls through to the tests
  // below. `id` and `rest` may then hold its values, but numberAfter sets both again before they
  // are used.
  if (numberAfter(path, "/api/entry/", &id, &rest) && rest.empty()) {
    return entryAnswer(store, host, id);
  }
  if (numberAfter(path, "/api/battle/", &id, &rest) && rest.empty()) {
    return battleAnswer(store, host, id, "");
  }
  // Needs something after the number: "/battle/7" alone is a 404, while "/api/battle/7" above is
  // the battle's JSON.
  if (numberAfter(path, "/battle/", &id, &rest) && !rest.empty()) {
    return battleAnswer(store, host, id, rest);
  }
  return notFound("no such page");
}

}  // namespace sparring
