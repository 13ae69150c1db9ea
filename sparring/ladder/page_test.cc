// The ladder's page answered in memory over a real SQLite store: each
// address gives what it should, a wrong one a plain 404, robot text only
// ever as escaped JSON or plain text, and a battle's replay from its kept
// files or played again when it has none.
#include "sparring/ladder/page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sparring/common/files.h"
#include "sparring/common/json.h"
#include "sparring/ladder/battle_order.h"
#include "sparring/ladder/sqlite_store.h"
#include "sparring/ladder/tally.h"
#include "sparring/records/battle_result.h"
#include "sparring/records/file_names.h"
#include "sparring/test_support.h"

namespace sparring {
namespace {

/// A ladder of two entries, one of them named to break a page, and one
/// battle between them in which that one had a problem.
struct Fixture {
  // Declared before the store, so destroyed after it: the folder outlives the database open inside
  // it.
  testing::ScriptFolder folder;
  LadderStore store;
  PageHost host;
  // Counts the calls of `playAgain`, by which a test tells a replay just made from one read off
  // the disk.
  int playedAgain = 0;

  // Checks here are EXPECT, as googletest's ASSERT cannot be used in a constructor; a step that
  // fails is reported and the rest still runs.
  Fixture() {
    std::string error;
    EXPECT_TRUE(openSqliteStore(folder.path() + "/ladder.db", true, &store, &error)) << error;
    LadderEntry entry, stored;
    bool known = false;
    // `entry` is used for both, with its label, hash and command all set anew in each round.
    for (const char* label : {"plain", "<script>alert('label')</script>"}) {
      entry.label = label;
      // "plain" is 5 characters and gets "aaaa"; the longer label gets "bbbb", so the two entries
      // differ in hash as well.
      entry.hash = std::string(label).size() > 5 ? "bbbb" : "aaaa";
      entry.command = "{\"program\": \"robot\", \"args\": []}";
      EXPECT_TRUE(store.addEntry(entry, &stored, &known, &error)) << error;
    }
    LadderBattle plan, battle;
    plan.seed = 5;
    // Ids as a new store gives them, from 1 in the order added: entry 2 is the one whose label is
    // markup, and the tests' addresses rely on it.
    plan.entrants = {1, 2};
    plan.ticks = 100;
    plan.games = 1;
    bool found = false;
    EXPECT_TRUE(store.planBattle(plan, &battle, &error)) << error;
    // The battle is planned, then taken, then reported under the same name, "local". It has to end
    // up done, or asking for its replay would be a 404 and not play it again.
    EXPECT_TRUE(store.takeBattle("local", 1, 2, &battle, &found, &error)) << error;
    BattleResult result;
    result.seed = 5;
    for (int number : {1, 2}) {
      RobotOutcome robot;
      robot.number = number;
      robot.program = "robot";
      robot.points = number == 1 ? 1 : 0;
      // Markup in each text a robot controls, here its name and below its problem, to show that
      // both come out escaped.
      robot.name = number == 1 ? "PLAIN" : "<img src=x onerror=alert('name')>";
      if (number == 2) {
        robot.problem = "it wrote <b>this</b> & crashed";
        robot.problemKind = ProblemKind::Crash;
      }
      result.robots.push_back(robot);
    }
    result.games.push_back(GameOutcome{40, 1, {1, 0}, "one robot survived"});
    // The line names the same battle and entrants as the plan, in the same order, so place 1 in
    // the page's answer is entry 2.
    ResultLine line = makeResultLine(battleKey(1), {1, 2}, result);
    Reported reported;
    EXPECT_TRUE(store.reportBattle(reportOf(1, "local", line.text, tallyOf(line)), &reported, &error))
        << error;
    // A worker that has played nothing, for the case of "/api/workers" that expects 0 battles.
    EXPECT_TRUE(store.addWorker("far-1", std::string(64, 'a'), &error)) << error;
    host.dir = folder.path();
    // The ladder's name has markup too, so the search for "<" in the answers covers it as well.
    host.name = "the <ladder>";
    host.againCommand = [](const LadderBattle& each, const std::vector<LadderEntry>&) {
      return "sparring --seed " + std::to_string(each.seed);
    };
    // Writes to the very path the page looks at, or the page would answer that it could not be
    // played again. It holds `this`, so a Fixture must not be copied or moved.
    host.playAgain = [this](const LadderBattle& each, const std::vector<LadderEntry>&,
                            std::string* why) {
      ++playedAgain;
      std::string folder = fileIn(fileIn(host.dir, kBattlesFolder), battleKey(each.id));
      // The folder is made first, as nothing else in this fixture makes it.
      return makeFolders(folder) &&
             writeWhole(fileIn(folder, kReplayFile), "<html>played again</html>", why);
    };
  }

  // Passes the host as it is at the time of the call, so a test may swap `playAgain` between two
  // requests.
  PageAnswer get(const std::string& target) { return answerPage(store, host, target); }
};

// An absent header reads as "". A check that something is in it then fails as it should, but a
// check that something is not in it would pass, so the latter needs a check of the first kind
// beside it.
std::string header(const PageAnswer& answer, const std::string& name) {
  for (const auto& [each, value] : answer.headers) {
    if (each == name) return value;
  }
  return "";
}

TEST(LadderPage, EachAddressAnswersWhatItShould) {
  Fixture ladder;
  struct Case {
    std::string target;
    int status;
    std::string type;   ///< how its Content-Type starts
    std::string holds;  ///< what its body holds
  };
  // The fixture writes no logs, so log 0 is missing though robot 1 exists, while log 7 is beyond
  // the two entrants. The 20-digit id is over the 12 allowed, so it is no such page and not an
  // unknown entry.
  const Case cases[] = {
      {"/", 200, "text/html", "<script src=\"/page.js\"></script>"},
      {"/index.html?x=1", 200, "text/html", "id=\"view\""},
      {"/page.js", 200, "text/javascript", "EventSource('/api/events')"},
      {"/api/table", 200, "application/json", "\"battles\": 1"},
      {"/api/entry/2", 200, "application/json", "\"lost\": 1"},
      {"/api/battle/1", 200, "application/json", "\"again\": \"sparring --seed 5\""},
      {"/api/workers", 200, "application/json", "\"name\": \"far-1\", \"battles\": 0"},
      {"/api/entry/3", 404, "text/plain", "the ladder has no entry 3"},
      {"/api/battle/2", 404, "text/plain", "the ladder has no battle 2"},
      {"/api/entry/x", 404, "text/plain", "no such page"},
      {"/api/entry/1/more", 404, "text/plain", "no such page"},
      {"/api/entry/99999999999999999999", 404, "text/plain", "no such page"},
      {"/battle/1/log/0", 404, "text/plain", "kept no log of robot 1"},
      {"/battle/1/log/../../ladder.db", 404, "text/plain", "no such page"},
      {"/battle/1/log/7", 404, "text/plain", "kept no log"},
      {"/battle/1/transcript.txt", 404, "text/plain", "no such page"},
      {"/../ladder.db", 404, "text/plain", "no such page"},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.target);
    PageAnswer answer = ladder.get(each.target);
    EXPECT_EQ(answer.status, each.status);
    // Compares only the start of the type, so the charset after it is left out of the test.
    EXPECT_EQ(answer.type.compare(0, each.type.size(), each.type), 0) << answer.type;
    EXPECT_NE(answer.body.find(each.holds), std::string::npos) << answer.body;
    EXPECT_EQ(header(answer, "X-Content-Type-Options"), "nosniff");
    EXPECT_NE(header(answer, "Content-Security-Policy").find("default-src 'none'"),
              std::string::npos);
  }
}

TEST(LadderPage, RobotTextIsNeverMarkup) {
  Fixture ladder;
  // The three answers that carry entry 2's label, the last two with its robot's name and problem
  // as well.
  for (const char* target : {"/api/table", "/api/entry/2", "/api/battle/1"}) {
    SCOPED_TRACE(target);
    PageAnswer answer = ladder.get(target);
    // No raw angle bracket may stand anywhere in the body, which JSON's own syntax never needs.
    EXPECT_EQ(answer.body.find('<'), std::string::npos) << answer.body;
    EXPECT_EQ(answer.body.find('>'), std::string::npos) << answer.body;
    Json read;
    ASSERT_TRUE(parseJson(answer.body, &read)) << "it is JSON";
    // Escaped, it is still the robot's own text.
    EXPECT_NE(jsonText(read).find("\\u003cscript\\u003e"), std::string::npos);
  }
  Json battle;
  ASSERT_TRUE(parseJson(ladder.get("/api/battle/1").body, &battle));
  // Parsed again, the name is the robot's exact text: it was escaped for the way, not stripped or
  // changed.
  EXPECT_EQ(battle["robots"].items[1]["said"].text, "<img src=x onerror=alert('name')>");
  EXPECT_EQ(battle["robots"].items[1]["problem_kind"].text, "crash");
  // The page's own script sets text, never markup.
  std::string script = kLadderScript;
  // Looks through the script's source for the ways of turning a string into markup, so a mere
  // mention in a comment there would fail the test too.
  EXPECT_EQ(script.find("innerHTML"), std::string::npos);
  EXPECT_EQ(script.find("outerHTML"), std::string::npos);
  EXPECT_EQ(script.find("insertAdjacentHTML"), std::string::npos);
  EXPECT_EQ(std::string(kLadderPage).find("<script>"), std::string::npos) << "no inline script";
}

TEST(LadderPage, AReplayIsKeptOrPlayedAgain) {
  Fixture ladder;
  // The fixture leaves no replay behind, so this first request has to play the battle again.
  PageAnswer first = ladder.get("/battle/1/replay.html");
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(first.body, "<html>played again</html>");
  EXPECT_EQ(ladder.playedAgain, 1);
  EXPECT_NE(header(first, "Content-Security-Policy").find("default-src 'none'"), std::string::npos);
  // The check before this one has shown that the header is there, so a missing one cannot pass for
  // a policy without connect-src.
  EXPECT_EQ(header(first, "Content-Security-Policy").find("connect-src"), std::string::npos)
      << "a replay fetches nothing";
  PageAnswer again = ladder.get("/battle/1/replay.html");
  EXPECT_EQ(again.body, first.body);
  // Still 1: the second request was answered from the file the first one left.
  EXPECT_EQ(ladder.playedAgain, 1) << "kept once played";
  Json battle;
  ASSERT_TRUE(parseJson(ladder.get("/api/battle/1").body, &battle));
  EXPECT_TRUE(battle["replay_kept"].flag);
  // One that cannot be played again says so.
  ladder.host.playAgain = [](const LadderBattle&, const std::vector<LadderEntry>&,
                             std::string* why) {
    *why = "no box";
    return false;
  };
  // With the file still there the page would serve it and not call the `playAgain` that refuses.
  unlink(fileIn(fileIn(fileIn(ladder.host.dir, kBattlesFolder), battleKey(1)), kReplayFile).c_str());
  PageAnswer refused = ladder.get("/battle/1/replay.html");
  EXPECT_EQ(refused.status, 500);
  // The host's reason follows the colon, and the newline is the one `failed` adds.
  EXPECT_EQ(refused.body, "battle 1 could not be played again: no box\n");
}

}  // namespace
}  // namespace sparring
