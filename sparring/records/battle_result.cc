// A battle's result made, written and read: result.json and the lines of
// a league's results.jsonl. Each object's members are a table of fields,
// each with its key, how it is written and how it is read, so that the two
// cannot part.
#include "sparring/records/battle_result.h"

#include <algorithm>
#include <climits>
#include <optional>

#include "sparring/common/json.h"
#include "sparring/common/wait_status.h"

namespace sparring {

namespace {

/// A member of an object of type T: written unless `write` gives nothing,
/// read when it is there.
template <typename T>
struct Field {
  // readObject picks a member by this key, and writeObject emits the members in the order of their
  // table, so moving a row changes the text written.
  const char* key;
  // Nothing and a null Json differ: nothing leaves the key out altogether, while nullValue()
  // writes the key with null.
  std::optional<Json> (*write)(const T&);
  // Called only when the key is in the text, so a missing key leaves the target as its initialiser
  // or its caller set it.
  void (*read)(const Json&, T*);
};

// Anything but a number in int's range reads as 0, null among them. The range is tested before the
// cast because converting a floating value outside it is undefined, and the test is written as a
// negation so that a NaN, which fails both comparisons, is turned away too.
int intOf(const Json& value) {
  if (value.kind != Json::Kind::Number || !(value.number >= INT_MIN && value.number <= INT_MAX)) {
    return 0;
  }
  return static_cast<int>(value.number);
}

// The same for unsigned: a negative number, one above UINT_MAX or a value that is no number gives
// 0 and never reaches the cast.
unsigned countOf(const Json& value) {
  return value.kind == Json::Kind::Number && value.number >= 0 && value.number <= UINT_MAX
             ? static_cast<unsigned>(value.number)
             : 0;
}

/// A text, or null when it is empty.
Json textOrNull(const std::string& text) { return text.empty() ? nullValue() : stringValue(text); }

// N is deduced from the table, so a row added to it is written, and read by readObject, with no
// count to keep in step.
template <typename T, size_t N>
Json writeObject(const T& value, const Field<T> (&fields)[N]) {
  std::vector<std::pair<std::string, Json>> members;
  for (const Field<T>& field : fields) {
    // A field whose write gives nothing is skipped here, which is how a robot's words or a line's
    // error stay out of the text.
    if (std::optional<Json> written = field.write(value)) members.emplace_back(field.key, *written);
  }
  return objectValue(std::move(members));
}

/// The members of `object` that `fields` know, read into `value`; others
/// (a newer file's) are passed over.
template <typename T, size_t N>
void readObject(const Json& object, const Field<T> (&fields)[N], T* value) {
  // The walk follows the text's order, not the table's, so no reader may count on another member
  // having been read before it. Readers of lists append to the target, which therefore has to
  // start with its lists empty.
  for (const auto& [key, member] : object.fields) {
    for (const Field<T>& field : fields) {
      if (key == field.key) field.read(member, value);
    }
  }
}

// A word that no row holds gives None. For a robot that has a problem, the reader of "robots" then
// falls back on the problem's sentence.
ProblemKind kindNamed(const std::string& name) {
  for (const ProblemKindRow& row : problemKindRows()) {
    if (name == row.word) return row.kind;
  }
  return ProblemKind::None;
}

// Each bound is followed by a "_by" member telling what held it, null where that text is empty;
// the network has only the latter. The table stands ahead of kRobotFields because the "box" row
// there writes and reads through it.
const Field<BoxRecord> kBoxFields[] = {
    {"memory_mb",
     [](const BoxRecord& b) -> std::optional<Json> { return integerValue(b.bounds.memoryMb); },
     [](const Json& v, BoxRecord* b) { b->bounds.memoryMb = intOf(v); }},
    {"memory_by",
     [](const BoxRecord& b) -> std::optional<Json> { return textOrNull(b.enforced.memory); },
     [](const Json& v, BoxRecord* b) { b->enforced.memory = v.text; }},
    {"tasks",
     [](const BoxRecord& b) -> std::optional<Json> { return integerValue(b.bounds.tasks); },
     [](const Json& v, BoxRecord* b) { b->bounds.tasks = intOf(v); }},
    {"tasks_by",
     [](const BoxRecord& b) -> std::optional<Json> { return textOrNull(b.enforced.tasks); },
     [](const Json& v, BoxRecord* b) { b->enforced.tasks = v.text; }},
    {"files",
     [](const BoxRecord& b) -> std::optional<Json> { return integerValue(b.bounds.files); },
     [](const Json& v, BoxRecord* b) { b->bounds.files = intOf(v); }},
    {"files_by",
     [](const BoxRecord& b) -> std::optional<Json> { return textOrNull(b.enforced.files); },
     [](const Json& v, BoxRecord* b) { b->enforced.files = v.text; }},
    {"tmp_mb",
     [](const BoxRecord& b) -> std::optional<Json> { return integerValue(b.bounds.tmpMb); },
     [](const Json& v, BoxRecord* b) { b->bounds.tmpMb = intOf(v); }},
    {"tmp_by", [](const BoxRecord& b) -> std::optional<Json> { return textOrNull(b.enforced.tmp); },
     [](const Json& v, BoxRecord* b) { b->enforced.tmp = v.text; }},
    {"network",
     [](const BoxRecord& b) -> std::optional<Json> { return textOrNull(b.enforced.network); },
     [](const Json& v, BoxRecord* b) { b->enforced.network = v.text; }},
};

// The mean is kept to one decimal, so a mean of 12.34 comes back as 12.3, while the other two are
// whole numbers and come back exactly.
const Field<ThinkTime> kThinkFields[] = {
    {"mean", [](const ThinkTime& t) -> std::optional<Json> { return decimalValue(t.mean, "%.1f"); },
     [](const Json& v, ThinkTime* t) { t->mean = v.number; }},
    {"p99", [](const ThinkTime& t) -> std::optional<Json> { return integerValue(t.p99); },
     [](const Json& v, ThinkTime* t) { t->p99 = countOf(v); }},
    {"max", [](const ThinkTime& t) -> std::optional<Json> { return integerValue(t.max); },
     [](const Json& v, ThinkTime* t) { t->max = countOf(v); }},
};

/// Its words, its folder and its label are written for a robot given with
/// --robot alone.
std::optional<Json> ifDescribed(const RobotOutcome& r, Json value) {
  // The key is left out, not written as null: the reader takes the presence of "args" as the sign
  // that a robot was described.
  if (!r.described) return std::nullopt;
  return value;
}

// The damages and the energy are written with four decimals, so a result read back can differ from
// the one in memory beyond the fourth. Texts that may be missing go out as null through
// textOrNull; the others are written even when empty.
const Field<RobotOutcome> kRobotFields[] = {
    {"number", [](const RobotOutcome& r) -> std::optional<Json> { return integerValue(r.number); },
     [](const Json& v, RobotOutcome* r) { r->number = intOf(v); }},
    {"program", [](const RobotOutcome& r) -> std::optional<Json> { return stringValue(r.program); },
     [](const Json& v, RobotOutcome* r) { r->program = v.text; }},
    {"args",
     [](const RobotOutcome& r) -> std::optional<Json> {
       std::vector<Json> words;
       for (const std::string& arg : r.args) words.push_back(stringValue(arg));
       return ifDescribed(r, arrayValue(std::move(words)));
     },
     [](const Json& v, RobotOutcome* r) {
       // There is no key for described itself. An empty "args" list is still written for a robot
       // that was described, so meeting the key is enough, whether or not it holds words.
       r->described = true;
       for (const Json& word : v.items) r->args.push_back(word.text);
     }},
    {"dir", [](const RobotOutcome& r) { return ifDescribed(r, stringValue(r.dir)); },
     [](const Json& v, RobotOutcome* r) { r->dir = v.text; }},
    {"label", [](const RobotOutcome& r) { return ifDescribed(r, stringValue(r.label)); },
     [](const Json& v, RobotOutcome* r) { r->label = v.text; }},
    {"name", [](const RobotOutcome& r) -> std::optional<Json> { return stringValue(r.name); },
     [](const Json& v, RobotOutcome* r) { r->name = v.text; }},
    {"colour", [](const RobotOutcome& r) -> std::optional<Json> { return stringValue(r.colour); },
     [](const Json& v, RobotOutcome* r) { r->colour = v.text; }},
    {"points", [](const RobotOutcome& r) -> std::optional<Json> { return integerValue(r.points); },
     [](const Json& v, RobotOutcome* r) { r->points = intOf(v); }},
    {"wins", [](const RobotOutcome& r) -> std::optional<Json> { return integerValue(r.wins); },
     [](const Json& v, RobotOutcome* r) { r->wins = intOf(v); }},
    {"damage_dealt",
     [](const RobotOutcome& r) -> std::optional<Json> {
       return decimalValue(r.damageDealt, "%.4f");
     },
     [](const Json& v, RobotOutcome* r) { r->damageDealt = v.number; }},
    {"damage_taken",
     [](const RobotOutcome& r) -> std::optional<Json> {
       return decimalValue(r.damageTaken, "%.4f");
     },
     [](const Json& v, RobotOutcome* r) { r->damageTaken = v.number; }},
    {"shots", [](const RobotOutcome& r) -> std::optional<Json> { return integerValue(r.shots); },
     [](const Json& v, RobotOutcome* r) { r->shots = intOf(v); }},
    {"hits", [](const RobotOutcome& r) -> std::optional<Json> { return integerValue(r.hits); },
     [](const Json& v, RobotOutcome* r) { r->hits = intOf(v); }},
    {"energy",
     [](const RobotOutcome& r) -> std::optional<Json> { return decimalValue(r.energy, "%.4f"); },
     [](const Json& v, RobotOutcome* r) { r->energy = v.number; }},
    {"exit_status",
     [](const RobotOutcome& r) -> std::optional<Json> {
       // A negative status means there is none and is written as null, which keeps it apart from a
       // real exit status of 0.
       return r.exitStatus >= 0 ? integerValue(r.exitStatus) : nullValue();
     },
     [](const Json& v, RobotOutcome* r) {
       // Tested here because intOf alone would turn null into 0, and a robot without a status
       // would then seem to have exited with success.
       r->exitStatus = v.kind == Json::Kind::Number ? intOf(v) : -1;
     }},
    {"problem", [](const RobotOutcome& r) -> std::optional<Json> { return textOrNull(r.problem); },
     [](const Json& v, RobotOutcome* r) { r->problem = v.text; }},
    {"problem_kind",
     [](const RobotOutcome& r) -> std::optional<Json> {
       // A kind whose name is empty is written as null.
       return textOrNull(problemKindName(r.problemKind));
     },
     [](const Json& v, RobotOutcome* r) { r->problemKind = kindNamed(v.text); }},
    {"backstop", [](const RobotOutcome& r) -> std::optional<Json> { return boolValue(r.backstop); },
     [](const Json& v, RobotOutcome* r) { r->backstop = v.kind == Json::Kind::Bool && v.flag; }},
    {"warnings",
     [](const RobotOutcome& r) -> std::optional<Json> { return integerValue(r.warnings); },
     [](const Json& v, RobotOutcome* r) { r->warnings = intOf(v); }},
    {"stderr_bytes",
     [](const RobotOutcome& r) -> std::optional<Json> { return unsignedValue(r.stderrBytes); },
     [](const Json& v, RobotOutcome* r) { r->stderrBytes = unsignedOf(v); }},
    {"box",
     [](const RobotOutcome& r) -> std::optional<Json> {
       // The key is written for an unboxed robot too, with null, so that only a line without the
       // key leaves the matter unknown.
       return r.box ? writeObject(*r.box, kBoxFields) : nullValue();
     },
     [](const Json& v, RobotOutcome* r) {
       // Set before the kind is looked at: null is an answer as well, and says that the robot ran
       // unboxed.
       r->boxKnown = true;
       r->box.reset();
       if (v.kind != Json::Kind::Object) return;
       // The new record starts from BoxBounds' defaults, so a bound missing from the object reads
       // as its default, for instance 1024 for memory_mb, and not as 0.
       r->box.emplace();
       readObject(v, kBoxFields, &*r->box);
     }},
    {"think_us",
     [](const RobotOutcome& r) -> std::optional<Json> {
       return r.think ? writeObject(*r.think, kThinkFields) : nullValue();
     },
     [](const Json& v, RobotOutcome* r) {
       // With null the think time stays none, as it does when the key is absent.
       if (v.kind != Json::Kind::Object) return;
       r->think.emplace();
       readObject(v, kThinkFields, &*r->think);
     }},
};

/// A game's number is its place, from 1: written, and not read back.
struct NumberedGame {
  // Filled from the game's index when written and dropped after reading, since GameOutcome has no
  // number and its place in the list says the same.
  int number;
  GameOutcome game;
};

const Field<NumberedGame> kGameFields[] = {
    {"game", [](const NumberedGame& g) -> std::optional<Json> { return integerValue(g.number); },
     [](const Json&, NumberedGame*) {}},
    {"ticks",
     [](const NumberedGame& g) -> std::optional<Json> { return integerValue(g.game.ticks); },
     [](const Json& v, NumberedGame* g) { g->game.ticks = intOf(v); }},
    {"winner",
     [](const NumberedGame& g) -> std::optional<Json> {
       // A winner of 0 means that no robot won and goes out as null; intOf turns the null back
       // into 0, so the two directions agree.
       return g.game.winner > 0 ? integerValue(g.game.winner) : nullValue();
     },
     [](const Json& v, NumberedGame* g) { g->game.winner = intOf(v); }},
    {"points",
     [](const NumberedGame& g) -> std::optional<Json> {
       std::vector<Json> points;
       for (int each : g.game.points) points.push_back(integerValue(each));
       return arrayValue(std::move(points));
     },
     [](const Json& v, NumberedGame* g) {
       // An entry that is not a number is kept as 0 and not skipped, so the entries after it stay
       // at their places.
       for (const Json& each : v.items) g->game.points.push_back(intOf(each));
     }},
    {"outcome",
     [](const NumberedGame& g) -> std::optional<Json> { return stringValue(g.game.outcome); },
     [](const Json& v, NumberedGame* g) { g->game.outcome = v.text; }},
};

// Shared by result.json and the lines of results.jsonl. In a line these members lie in one flat
// object with those of kLineFields, so no key may stand in both tables.
const Field<BattleResult> kBattleFields[] = {
    {"seed", [](const BattleResult& b) -> std::optional<Json> { return unsignedValue(b.seed); },
     [](const Json& v, BattleResult* b) { b->seed = unsignedOf(v); }},
    {"games",
     [](const BattleResult& b) -> std::optional<Json> {
       return integerValue(static_cast<long long>(b.games.size()));
     },
     [](const Json&, BattleResult*) {}},  // as many as its game_results
    {"ticks", [](const BattleResult& b) -> std::optional<Json> { return integerValue(b.ticks); },
     [](const Json& v, BattleResult* b) { b->ticks = intOf(v); }},
    {"target", [](const BattleResult& b) -> std::optional<Json> { return boolValue(b.target); },
     [](const Json& v, BattleResult* b) { b->target = v.kind == Json::Kind::Bool && v.flag; }},
    {"stopped", [](const BattleResult& b) -> std::optional<Json> { return textOrNull(b.stopped); },
     [](const Json& v, BattleResult* b) { b->stopped = v.text; }},
    {"robots",
     [](const BattleResult& b) -> std::optional<Json> {
       std::vector<Json> robots;
       for (const RobotOutcome& robot : b.robots)
         robots.push_back(writeObject(robot, kRobotFields));
       return arrayValue(std::move(robots));
     },
     [](const Json& v, BattleResult* b) {
       for (const Json& each : v.items) {
         RobotOutcome robot;
         // RobotOutcome starts with boxKnown true, which suits a result just made; a robot being
         // read starts from false, and the reader of "box" sets it when the key is met.
         robot.boxKnown = false;  // unless it says
         readObject(each, kRobotFields, &robot);
         // Done after the whole object is read, as "problem" and "problem_kind" may come in either
         // order. It also covers a kind whose word is unknown here: a problem beginning with
         // "cannot" and read with no usable kind becomes Start.
         if (!robot.problem.empty() && robot.problemKind == ProblemKind::None) {
           robot.problemKind = kindFromSentence(robot.problem);
         }
         b->robots.push_back(std::move(robot));
       }
     }},
    {"game_results",
     [](const BattleResult& b) -> std::optional<Json> {
       std::vector<Json> games;
       for (size_t g = 0; g < b.games.size(); ++g) {
         // Numbers run from 1: the game at index 0 is written as game 1.
         games.push_back(
             writeObject(NumberedGame{static_cast<int>(g) + 1, b.games[g]}, kGameFields));
       }
       return arrayValue(std::move(games));
     },
     [](const Json& v, BattleResult* b) {
       for (const Json& each : v.items) {
         // The number is a placeholder, for the reader of "game" does nothing; only the inner
         // outcome is kept.
         NumberedGame game{0, {}};
         readObject(each, kGameFields, &game);
         b->games.push_back(std::move(game.game));
       }
     }},
};

/// The members of a line that are its own, ahead of its battle's.
struct LineHead {
  // Stays empty when "battle" is missing or is no string, and readResultLine then refuses the
  // line.
  std::string key;
  // The default serves reading only; both functions that make a line pass kResultFormat.
  int format = 1;  ///< older lines say none
  std::vector<int> entrants;
  std::string error;
};

// These rows come first in a line's text, so it opens with its battle's key. A failed battle's
// line consists of these members alone.
const Field<LineHead> kLineFields[] = {
    {"battle", [](const LineHead& h) -> std::optional<Json> { return stringValue(h.key); },
     [](const Json& v, LineHead* h) { h->key = v.kind == Json::Kind::String ? v.text : ""; }},
    {"entrants",
     [](const LineHead& h) -> std::optional<Json> {
       std::vector<Json> numbers;
       for (int entrant : h.entrants) numbers.push_back(integerValue(entrant));
       return arrayValue(std::move(numbers));
     },
     [](const Json& v, LineHead* h) {
       for (const Json& each : v.items) h->entrants.push_back(intOf(each));
     }},
    {"format", [](const LineHead& h) -> std::optional<Json> { return integerValue(h.format); },
     [](const Json& v, LineHead* h) { h->format = intOf(v); }},
    {"error",
     [](const LineHead& h) -> std::optional<Json> {
       // Left out and not null, so a line with results has no "error" member.
       if (h.error.empty()) return std::nullopt;
       return stringValue(h.error);
     },
     [](const Json& v, LineHead* h) {
       // A null counts as no error, just as a missing member does.
       if (v.kind == Json::Kind::Null) return;
       // Whatever else stands there marks the battle as failed, even an empty text or a number. It
       // gets a sentence of its own, since hostFailed looks only at whether the error is empty.
       h->error =
           v.kind == Json::Kind::String && !v.text.empty() ? v.text : "the battle left no results";
     }},
};

}  // namespace

// Takes the figures from a copy of the robot's times, because finding the percentile reorders
// them.
ThinkTime thinkTime(const RobotResult& robot) {
  ThinkTime think;
  // With no times the zeros stand. Going on would divide by zero and read through the end of an
  // empty vector.
  if (robot.thinkUs.empty()) return think;
  // Whole numbers, summed exactly in any order; of the order only the
  // 99th percentile's place is needed.
  std::vector<unsigned> times = robot.thinkUs;
  double sum = 0;
  for (unsigned us : times) sum += us;
  think.mean = sum / times.size();
  think.max = *std::max_element(times.begin(), times.end());
  // The place is 99% of the count rounded up, less one for indexes from 0. For 150 times, (14850 +
  // 99) / 100 is 149, so index 148; for a single time, 198 / 100 is 1, so index 0. With at least
  // one time the index is always within the vector.
  auto p99 = times.begin() + static_cast<long>((times.size() * 99 + 99) / 100 - 1);
  // Puts at p99 the value a full sort would put there, without sorting the rest.
  std::nth_element(times.begin(), p99, times.end());
  think.p99 = *p99;
  return think;
}

// Copies out of the record what the files keep, and turns places counted from 0 into numbers
// counted from 1, for the robots and the winners alike.
BattleResult resultOf(const BattleConfig& config, const BattleRecord& record) {
  BattleResult result;
  result.seed = config.seed;
  result.ticks = record.ticksPlayed;
  result.target = config.target;
  result.stopped = record.stopped;
  for (size_t i = 0; i < record.robots.size(); ++i) {
    const RobotResult& robot = record.robots[i];
    const RobotCommand& command = robot.command;
    RobotOutcome outcome;
    outcome.number = static_cast<int>(i) + 1;
    outcome.program = command.program;
    outcome.described = command.described;
    outcome.args = command.args;
    outcome.dir = command.dir;
    outcome.label = command.label;
    outcome.name = robot.name;
    outcome.colour = robot.colour;
    outcome.points = robot.points;
    outcome.wins = robot.wins;
    outcome.damageDealt = robot.tally.damageDealt;
    outcome.damageTaken = robot.tally.damageTaken;
    outcome.shots = robot.tally.shotsFired;
    outcome.hits = robot.tally.hits;
    outcome.energy = robot.energy;
    // The raw wait status is turned into the status a shell would report; a negative one is later
    // written as null.
    outcome.exitStatus = shellStatus(robot.waitStatus);
    outcome.problem = robot.problem;
    outcome.problemKind = robot.problemKind;
    outcome.backstop = robot.backstop;
    outcome.warnings = robot.warnings;
    outcome.stderrBytes = robot.errorBytes;
    // For an unboxed robot box stays none while boxKnown keeps its default of true, which together
    // say that it surely ran without a box.
    if (command.boxed) outcome.box = BoxRecord{command.bounds, robot.enforced};
    // Set for every robot, so one that never answered has a think time of zeros, where an older
    // line read back has none.
    outcome.think = thinkTime(robot);
    result.robots.push_back(std::move(outcome));
  }
  for (const GameRecord& game : record.games) {
    // The record counts its winner from 0: a winner of 2 becomes robot 3, and -1 becomes 0, which
    // stands for no winner.
    result.games.push_back({game.ticks, game.winner + 1, game.points, game.outcome});
  }
  return result;
}

// Builds the same members a results line has and lays them out by hand, since jsonText is used
// here only for single values and list items.
std::string resultFileText(const BattleResult& result) {
  // On one line but for the robots and the games, each on a line of its own;
  // first its format, as a results line says it.
  Json value = writeObject(result, kBattleFields);
  // The format is no row of kBattleFields, so it is put in front here, and readResultFile passes
  // over it as a key it does not know.
  value.fields.insert(value.fields.begin(), {"format", integerValue(kResultFormat)});
  std::string text = "{";
  for (size_t i = 0; i < value.fields.size(); ++i) {
    const auto& [key, member] = value.fields[i];
    // In kBattleFields only "robots" and "game_results" are arrays, so the kind is enough to tell
    // which members get lines of their own.
    bool listed = member.kind == Json::Kind::Array;
    if (i > 0) text += listed ? ",\n " : ", ";
    text += jsonString(key) + ": ";
    if (!listed) {
      text += jsonText(member);
      continue;
    }
    text += "[";
    for (size_t k = 0; k < member.items.size(); ++k) {
      // Each item starts on a new line, indented by two spaces, and the closing bracket follows
      // the last one directly. An empty list comes out as a bare pair of brackets.
      text += (k > 0 ? ",\n  " : "\n  ") + jsonText(member.items[k]);
    }
    text += "]";
  }
  return text + "}\n";
}

// The result is reset before parsing, so on false it holds defaults and nothing of its earlier
// contents, and the readers that append to lists start from empty ones.
bool readResultFile(std::string_view text, BattleResult* result) {
  *result = BattleResult{};
  Json value;
  if (!parseJson(text, &value) || value.kind != Json::Kind::Object) return false;
  readObject(value, kBattleFields, result);
  return true;
}

// Joins the line's own members and the battle's into one flat object, which readResultLine takes
// apart again with the same two tables.
ResultLine makeResultLine(const std::string& key, const std::vector<int>& entrants,
                          BattleResult result) {
  ResultLine line;
  line.key = key;
  line.entrants = entrants;
  // The empty error keeps the "error" member out, so the line reads back as a battle with results.
  Json value = writeObject(LineHead{key, kResultFormat, entrants, ""}, kLineFields);
  Json battle = writeObject(result, kBattleFields);
  value.fields.insert(value.fields.end(), battle.fields.begin(), battle.fields.end());
  line.text = jsonText(value);
  // Moved only now, after the battle's members were written from it above.
  line.result = std::move(result);
  return line;
}

// The error must not be empty: an empty one would be left out of the text, and hostFailed would be
// false for the line.
ResultLine failedResultLine(const std::string& key, const std::vector<int>& entrants,
                            const std::string& error) {
  ResultLine line;
  line.key = key;
  line.entrants = entrants;
  line.error = error;
  line.text = jsonText(writeObject(LineHead{key, kResultFormat, entrants, error}, kLineFields));
  return line;
}

// Reads the same object twice, once with each table, and each pass skips the keys of the other. A
// failed battle's line has no battle members, so its result stays at the defaults.
bool readResultLine(std::string_view text, ResultLine* line) {
  *line = ResultLine{};
  Json value;
  if (!parseJson(text, &value) || value.kind != Json::Kind::Object) return false;
  LineHead head;
  readObject(value, kLineFields, &head);
  // Without a key the line belongs to no battle, even if it is a good JSON object.
  if (head.key.empty()) return false;
  readObject(value, kBattleFields, &line->result);
  line->key = std::move(head.key);
  line->format = head.format;
  line->entrants = std::move(head.entrants);
  line->error = std::move(head.error);
  // Kept as it was given, not written anew, so an older line keeps its own form and its own
  // format.
  line->text = std::string(text);
  return true;
}

// The first test that matches decides, so their order matters: a sentence with both "hangs" and
// "killed by signal" is a Hang, not a Crash.
ProblemKind kindFromSentence(const std::string& problem) {
  // Searching backwards from position 0 can match only at the very start, so a "cannot" later in
  // the sentence does not count.
  if (problem.rfind("cannot", 0) == 0) return ProblemKind::Start;
  if (problem.find("floods") != std::string::npos) return ProblemKind::Flood;
  if (problem.find("hangs") != std::string::npos) return ProblemKind::Hang;
  if (problem.find("ended early") != std::string::npos ||
      problem.find("killed by signal") != std::string::npos) {
    return ProblemKind::Crash;
  }
  if (problem.find("ExitRobot") != std::string::npos) return ProblemKind::Exit;
  // Whatever matched nothing above ends here, even an empty sentence, which is why the reader of
  // "robots" asks only when there is a problem.
  return ProblemKind::Protocol;
}

}  // namespace sparring
