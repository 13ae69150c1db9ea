// The ladder at scale: a store of 200 entries and a million battles, filled
// directly with the result lines of real battles (taken from a ladder that
// played them, their entrants and keys made over), then asked what the
// table, an entry's page and the schedule ask of it. Prints what a battle
// costs the database, and how long each answer takes (medians).
//
//   ladder_scale SAMPLE_LADDER_DB OUT_DIR [ENTRIES [BATTLES]]
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "sparring/common/sha256.h"
#include "sparring/ladder/line_coding.h"
#include "sparring/ladder/page.h"
#include "sparring/ladder/schedule.h"
#include "sparring/ladder/sqlite_store.h"
#include "sparring/ladder/standings.h"
#include "sparring/ladder/tally.h"
#include "sparring/records/battle_result.h"

namespace {

using namespace sparring;

// Times each run of the body on its own with the monotonic clock, sorts the times and returns the
// middle one, so a few slow runs don't move the figure. With 9 rounds that is index 4, the fifth
// smallest; an even count would give the upper of the two middle times. There must be at least one
// round.
double medianMs(int rounds, const std::function<void()>& body) {
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    auto start = std::chrono::steady_clock::now();
    body();
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Runs SQL that returns no rows of interest and reports a failure on stderr. SQLite allocates the
// message, so it is released with sqlite3_free, which accepts the null left when there was no
// message.
bool exec(sqlite3* db, const char* sql) {
  char* said = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &said) == SQLITE_OK) return true;
  fprintf(stderr, "ladder_scale: %s: %s\n", sql, said != nullptr ? said : "failed");
  sqlite3_free(said);
  return false;
}

// Gives 0 for a file that can't be examined, so a missing file reads the same as an empty one.
long long fileBytes(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 ? static_cast<long long>(info.st_size) : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: ladder_scale SAMPLE_LADDER_DB OUT_DIR [ENTRIES [BATTLES]]\n");
    return 2;
  }
  std::string sampleFile = argv[1], dir = argv[2];
  int entryCount = argc > 3 ? atoi(argv[3]) : 200;
  long long battleCount = argc > 4 ? atoll(argv[4]) : 1000000;
  std::string error;
  LadderStore sample;
  std::vector<std::string> sampleLines;
  if (!openSqliteStore(sampleFile, false, &sample, &error) ||
      !sample.results(&sampleLines, &error) || sampleLines.empty()) {
    fprintf(stderr, "ladder_scale: no sample lines in %s: %s\n", sampleFile.c_str(),
            error.c_str());
    return 1;
  }
  std::vector<ResultLine> samples;
  for (const std::string& text : sampleLines) {
    ResultLine line;
    // The fill below puts exactly two entries into each battle, so lines that don't parse or have
    // another number of entrants are passed over.
    if (readResultLine(text, &line) && line.entrants.size() == 2) samples.push_back(line);
  }
  std::string file = dir + "/ladder.db";
  // The write-ahead log and shared-memory files go along with the database: SQLite finds them by
  // name, and a log left from an earlier run could be taken for the new file's. Results are
  // ignored because the files are usually absent.
  remove(file.c_str());
  remove((file + "-wal").c_str());
  remove((file + "-shm").c_str());
  LadderStore store;
  if (!openSqliteStore(file, true, &store, &error)) {
    fprintf(stderr, "ladder_scale: %s\n", error.c_str());
    return 1;
  }
  // Entries as `ladder add` keeps them: a hash each, a kept program.
  std::vector<LadderEntry> entries(1);
  for (int i = 0; i < entryCount; ++i) {
    LadderEntry entry, stored;
    bool known = false;
    entry.label = "robot-" + std::to_string(i + 1);
    entry.hash = sha256Of(entry.label);
    entry.command = "{\"program\": \"robot-" + std::to_string(i + 1) +
                    "\", \"program_kept\": true, \"args\": [], \"environment\": [], "
                    "\"read_only\": [], \"loopback\": false, \"dir\": false}";
    if (!store.addEntry(entry, &stored, &known, &error)) {
      fprintf(stderr, "ladder_scale: %s\n", error.c_str());
      return 1;
    }
    // Entries are pushed in the order they are added, behind the placeholder at index 0, so
    // entries[7] is robot-7. The inserts below use the same numbers as entry ids and so rely on
    // the store numbering from 1 in that order.
    entries.push_back(stored);
  }
  // Filled as play fills it, a battle's rows and its counts, in one
  // transaction; a round of ratings after every ENTRIES battles.
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  exec(db, "PRAGMA journal_mode = WAL");
  // One transaction spans the whole fill up to the COMMIT, which spares a commit for each battle.
  exec(db, "BEGIN");
  sqlite3_stmt *battle, *entrant, *result, *rating;
  sqlite3_prepare_v2(db,
                     "INSERT INTO battles (id, seed, state, planned_at, done_at, ticks, games) "
                     "VALUES (?1, ?1, 'done', 1767225600, 1767225601, 1000, 1)",
                     -1, &battle, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO battle_entrants (battle, place, entry) VALUES (?1, ?2, ?3)",
                     -1, &entrant, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO results (battle, line) VALUES (?1, ?2)", -1, &result,
                     nullptr);
  sqlite3_prepare_v2(db,
                     "INSERT INTO ratings (after_battle, entry, elo, low, high) "
                     "VALUES (?1, ?2, ?3, ?4, ?5)",
                     -1, &rating, nullptr);
  // The fixed seed gives the same pairings on every run with the same arguments. The ratings draw
  // from this generator too, so an added or moved draw changes all that follow.
  std::mt19937_64 random(1);
  PairCounts pairs;
  long long lineBytes = 0;
  for (long long id = 1; id <= battleCount; ++id) {
    long long a = 1 + static_cast<long long>(random() % entryCount);
    // Draws from one number fewer than there are entries, then steps over a, so that no entry
    // meets itself and the others stay equally likely. With 200 entries and a = 7, a draw of 6
    // stays 6, 7 becomes 8 and 199 becomes 200.
    long long b = 1 + static_cast<long long>(random() % (entryCount - 1));
    if (b >= a) ++b;
    // A copy, since the seed, programs and labels are overwritten below while the sample is used
    // again for later battles.
    ResultLine line = samples[static_cast<size_t>(id) % samples.size()];
    line.result.seed = static_cast<uint64_t>(id);
    // Its robots are the entries it is of, run from their kept files.
    for (size_t place = 0; place < line.result.robots.size() && place < 2; ++place) {
      const LadderEntry& entry = entries[static_cast<size_t>(place == 0 ? a : b)];
      line.result.robots[place].program =
          dir + "/robots/" + entry.hash + "/robot-" + std::to_string(place == 0 ? a : b);
      line.result.robots[place].label = entry.label;
    }
    char key[32];
    snprintf(key, sizeof key, "battle-%010lld", id);
    ResultLine made = makeResultLine(key, {static_cast<int>(a), static_cast<int>(b)}, line.result);
    sqlite3_bind_int64(battle, 1, id);
    sqlite3_step(battle);
    // A reset is needed before the statement can be bound and stepped again. It keeps the old
    // bindings, so each pass binds every parameter anew.
    sqlite3_reset(battle);
    for (int place = 0; place < 2; ++place) {
      sqlite3_bind_int64(entrant, 1, id);
      sqlite3_bind_int64(entrant, 2, place);
      sqlite3_bind_int64(entrant, 3, place == 0 ? a : b);
      sqlite3_step(entrant);
      sqlite3_reset(entrant);
    }
    // The entries are given in place order, a then b, the same order as in the line being packed.
    std::string packed = packLine(made.text, entrantWords({&entries[static_cast<size_t>(a)],
                                                           &entries[static_cast<size_t>(b)]}));
    lineBytes += static_cast<long long>(packed.size());
    sqlite3_bind_int64(result, 1, id);
    // SQLITE_TRANSIENT makes SQLite take its own copy, as the binding outlives the string, which
    // ends with this iteration.
    sqlite3_bind_blob(result, 2, packed.data(), static_cast<int>(packed.size()), SQLITE_TRANSIENT);
    sqlite3_step(result);
    sqlite3_reset(result);
    // Counts gather in memory and are written after the loop, one row per pair.
    addTally(tallyOf(made), &pairs);
    // A million battles among 200 entries make 5,000 rounds of 200 ratings, a million rows.
    if (id % entryCount == 0) {
      for (long long entry = 1; entry <= entryCount; ++entry) {
        sqlite3_bind_int64(rating, 1, id);
        sqlite3_bind_int64(rating, 2, entry);
        for (int k = 3; k <= 5; ++k) {
          // The remainder is unsigned, so it becomes a double before 400 is taken off; a draw of
          // 100 gives -300.
          sqlite3_bind_double(rating, k, static_cast<double>(random() % 800) - 400);
        }
        sqlite3_step(rating);
        sqlite3_reset(rating);
      }
    }
  }
  sqlite3_stmt* count;
  sqlite3_prepare_v2(db,
                     "INSERT INTO pair_counts (first, second, battles, first_wins, draws, "
                     "second_wins) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                     -1, &count, nullptr);
  for (const auto& [key, pair] : pairs) {
    long long values[] = {pair.first,     pair.second, pair.battles,
                          pair.firstWins, pair.draws,  pair.secondWins};
    // The values stand in the order of the columns; SQLite numbers parameters from 1, hence k + 1.
    for (int k = 0; k < 6; ++k) sqlite3_bind_int64(count, k + 1, values[k]);
    sqlite3_step(count);
    sqlite3_reset(count);
  }
  // sqlite3_close refuses to close a connection that still has unfinalized statements.
  for (sqlite3_stmt* statement : {battle, entrant, result, rating, count}) {
    sqlite3_finalize(statement);
  }
  // rated_after is the last battle that closed a full round: 1,050 battles among 200 entries give
  // 1,000.
  std::string meta = "INSERT INTO ladder_meta (name, value) VALUES ('battles_done', '" +
                     std::to_string(battleCount) + "'), ('rated_after', '" +
                     std::to_string(battleCount - battleCount % entryCount) + "')";
  exec(db, meta.c_str());
  // The commit has to come first, because VACUUM can't run inside a transaction.
  exec(db, "COMMIT");
  exec(db, "PRAGMA wal_checkpoint(TRUNCATE)");
  exec(db, "VACUUM");
  sqlite3_close(db);
  long long bytes = fileBytes(file);
  printf("store: %d entries, %lld battles, %lld pairs: %.1f MB, %.0f bytes a battle "
         "(goal at most 300), of which its packed result line %.0f\n",
         entryCount, battleCount, static_cast<long long>(pairs.size()), bytes / 1e6,
         static_cast<double>(bytes) / static_cast<double>(battleCount),
         static_cast<double>(lineBytes) / static_cast<double>(battleCount));

  store = LadderStore();
  if (!openSqliteStore(file, false, &store, &error)) {
    fprintf(stderr, "ladder_scale: %s\n", error.c_str());
    return 1;
  }
  // As the page answers them, whole: the table, and an entry's page (its
  // standing, versions, ratings over time, last battles, records).
  PageHost host;
  host.dir = dir;
  host.name = "scale";
  PageAnswer answer;
  // The answer is captured by reference, so the size printed next is that of the last round's
  // body.
  double table = medianMs(9, [&] { answer = answerPage(store, host, "/api/table"); });
  printf("the table, as the page answers it (%zu bytes):  %8.2f ms (goal at most 50)\n",
         answer.body.size(), table);
  double entryPage = medianMs(9, [&] { answer = answerPage(store, host, "/api/entry/7"); });
  printf("an entry's page, as the page answers it (%zu bytes, %lld ratings over time): %8.2f ms "
         "(goal at most 50)\n",
         answer.body.size(), battleCount / entryCount, entryPage);
  LadderStandings standings;
  double text = medianMs(9, [&] { readStandings(store, &standings, &error); });
  printf("the table alone, as ladder table reads it:      %8.2f ms\n", text);
  ScheduleState state;
  for (long long entry = 1; entry <= entryCount; ++entry) state.entries.push_back(entry);
  std::vector<PairCount> counted;
  store.pairCounts(&counted, &error);
  // The schedule's state is built from the stored counts, not from the map kept during the fill.
  state.pairs = pairCountsOf(counted);
  // Rates before any pairing is chosen, since nextPairing is handed the state this leaves behind.
  double rate = medianMs(5, [&] { rateForSchedule(&state); });
  Pairing pairing;
  long long number = battleCount;
  // Each round asks for a new battle number, starting one past the last stored, but no choice is
  // added to the pair counts.
  double choose = medianMs(101, [&] { nextPairing(state, 1, ++number, &pairing); });
  printf("choosing the next battle:                       %8.3f ms (goal at most 1)\n", choose);
  // One rating serves a whole round, so its cost is spread over it: 10 ms with 200 entries is 0.05
  // ms a battle.
  printf("the schedule's ratings, made again once a round (%d battles): %8.3f ms, %.3f ms a battle\n",
         entryCount, rate, rate / entryCount);
  return 0;
}
