// What a battle's files say, read back the way a user reads them and
// checked against the battle itself: the totals against the transcript,
// the exit statuses against what each robot did, the picture by its
// elements, not its pixels.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "sparring/common/json.h"
#include "sparring/test_support.h"

namespace sparring {
namespace {

using testing::kTestRobots;
using testing::readFile;
using testing::runSparring;
using testing::ScriptFolder;

/// The battle in `out`, as result.json has it.
Json resultOf(const std::string& out) {
  Json result;
  EXPECT_TRUE(parseJson(readFile(out + "/result.json"), &result));
  return result;
}

/// A row of summary.txt's robot table: its exit and program columns as
/// they stand, and the words before them.
struct SummaryRow {
  std::vector<std::string> words;  ///< number, name (if any), wins ... energy
  std::string exit, program;
};

std::vector<SummaryRow> summaryRows(const std::string& out) {
  std::istringstream summary(readFile(out + "/summary.txt"));
  std::vector<SummaryRow> rows;
  size_t exitAt = std::string::npos, programAt = 0;
  for (std::string line; std::getline(summary, line);) {
    if (line.rfind("  #  name", 0) == 0) {
      exitAt = line.find(" exit") + 1;
      programAt = line.find(" program") + 1;
      continue;
    }
    if (exitAt == std::string::npos) continue;
    if (line.size() < programAt) break;
    SummaryRow row;
    row.exit = line.substr(exitAt, programAt - exitAt);
    row.exit.erase(row.exit.find_last_not_of(' ') + 1);
    row.program = line.substr(programAt);
    std::istringstream words(line.substr(0, exitAt));
    for (std::string word; words >> word;) row.words.push_back(word);
    rows.push_back(row);
  }
  return rows;
}

TEST(Results, ExitStatusesAsAShellGivesThem) {
  ScriptFolder folder;
  const std::string options = "printf 'RobotOption 3 0\\nRobotOption 1 2\\n'\nread a\n";
  const struct {
    const char* name;
    std::string body;
    const char* summaryExit;
    const char* jsonExit;  ///< as result.json writes it
    const char* problem;   ///< how its problem begins, or nullptr
    const char* kind;      ///< its problem_kind, or nullptr
  } cases[] = {
      {"plays",
       options + "echo 'Name PLAYS'\nwhile read m r; do [ \"$m\" = ExitRobot ] && exit 0; done\n",
       "0", "0", nullptr, nullptr},
      {"exits-3", options + "echo 'Name THREE'\nread b\nexit 3\n", "3", "3", "it ended early",
       "crash"},
      // Its own child keeps its output open after it has gone.
      {"leaves-child", "sleep 30 &\nexit 3\n", "3", "3", "it ended early", "crash"},
      {"segfaults", options + "echo 'Name SEGV'\nkill -SEGV $$\n", "signal 11", "139",
       "it ended early", "crash"},
      {"hangs", options + "echo 'Name HANG'\nwhile :; do :; done\n", "killed", "null",
       "it did not answer", "hang"},
      {"nameless", options + "while read m r; do [ \"$m\" = ExitRobot ] && exit 0; done\n",
       "killed", "null", "it gave no name", "protocol"},
      {"optionless",
       "echo 'Name SILENT'\nwhile read m r; do [ \"$m\" = ExitRobot ] && exit 0; done\n", "killed",
       "null", "it did not start with its option lines", "options"},
      {"exits-4-at-the-end",
       options + "echo 'Name FOUR'\nwhile read m r; do [ \"$m\" = ExitRobot ] && exit 4; done\n",
       "4", "4", "after ExitRobot it exited with status 4", "exit"},
  };
  std::vector<std::string> args = {"--deadline-ms",       "1000", "--ticks", "30", "--out",
                                   folder.path() + "/out"};
  for (const auto& c : cases) args.push_back(folder.script(c.name, c.body));
  ASSERT_EQ(runSparring(folder.path(), args), 0) << readFile(folder.path() + "/stderr");
  Json result = resultOf(folder.path() + "/out");
  std::vector<SummaryRow> rows = summaryRows(folder.path() + "/out");
  ASSERT_EQ(rows.size(), std::size(cases)) << readFile(folder.path() + "/out/summary.txt");
  ASSERT_EQ(result["robots"].items.size(), std::size(cases));
  std::string json = readFile(folder.path() + "/out/result.json");
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    const Json& robot = result["robots"].items[i];
    const SummaryRow& row = rows[i];
    ASSERT_GE(row.words.size(), 7u);
    EXPECT_EQ(row.words[0], std::to_string(i + 1));
    EXPECT_EQ(row.exit, cases[i].summaryExit);
    EXPECT_EQ(row.program, folder.path() + "/" + cases[i].name);
    if (std::string(cases[i].jsonExit) == "null") {
      EXPECT_EQ(robot["exit_status"].kind, Json::Kind::Null);
    } else {
      EXPECT_EQ(robot["exit_status"].kind, Json::Kind::Number);
      EXPECT_EQ(robot["exit_status"].number, std::stod(cases[i].jsonExit));
    }
    if (cases[i].kind == nullptr) {
      EXPECT_EQ(robot["problem_kind"].kind, Json::Kind::Null);
    } else {
      EXPECT_EQ(robot["problem_kind"].text, cases[i].kind);
    }
    if (cases[i].problem == nullptr) {
      EXPECT_EQ(robot["problem"].kind, Json::Kind::Null);
    } else {
      EXPECT_EQ(robot["problem"].text.rfind(cases[i].problem, 0), 0u) << robot["problem"].text;
    }
  }
  std::string summary = readFile(folder.path() + "/out/summary.txt");
  EXPECT_EQ(summary.rfind("battle:  seed 1, 1 game of at most 30 ticks, 8 robots, target off\n", 0),
            0u)
      << summary;
  EXPECT_NE(summary.find("\n  #  name              wins points    dealt    taken  shots  hits  "
                         "energy think us exit       program\n"),
            std::string::npos)
      << summary;
}

/// When each robot died in each game, from the rounds that sent it Dead.
std::map<int, std::map<int, int>> deathsIn(const std::string& transcript) {
  std::map<int, std::map<int, int>> deaths;  // game -> robot -> tick
  std::istringstream lines(transcript);
  int game = 0, tick = 0;
  for (std::string line; std::getline(lines, line);) {
    int number = 0, at = 0, robot = 0;
    char end[4] = {};
    if (sscanf(line.c_str(), "== game %d tick %d", &number, &at) == 2) {
      game = number;
      tick = at;
    } else if (sscanf(line.c_str(), "== game %d %3s", &number, end) == 2 &&
               std::string(end) == "end") {
      // The round after a game's last tick tells who died in that tick.
      game = number;
      tick = 1 << 29;
    } else if (sscanf(line.c_str(), "== game %d", &number) == 1) {
      game = number;
      tick = 0;
    } else if (line.size() > 6 && line.compare(line.size() - 6, 6, "> Dead") == 0 &&
               sscanf(line.c_str(), "%d>", &robot) == 1 && game > 0) {
      deaths[game].emplace(robot, tick);
    }
  }
  return deaths;
}

/// The totals of result.json and summary.txt are those of the battle the
/// transcript shows: points from who died before whom, wins from who was
/// left alone, shots no more than the Shoot lines, and damage never
/// negative nor more dealt than taken.
TEST(Results, TotalsAgreeWithTheTranscript) {
  ScriptFolder folder;
  std::string robots = kTestRobots, out = folder.path() + "/out";
  ASSERT_EQ(runSparring(folder.path(),
                        {"--games", "3", "--seed", "7", "--out", out, VORMAK_BINARY, VORMAK_BINARY,
                         robots + "/plain.py", robots + "/robot.js", robots + "/robot.sh"}),
            0);
  Json result = resultOf(out);
  std::string transcript = readFile(out + "/transcript.txt");
  const std::vector<Json>& fighters = result["robots"].items;
  const std::vector<Json>& games = result["game_results"].items;
  ASSERT_EQ(fighters.size(), 5u);
  ASSERT_EQ(games.size(), 3u);
  auto deaths = deathsIn(transcript);
  std::vector<int> points(5, 0), wins(5, 0);
  for (const Json& game : games) {
    int number = static_cast<int>(game["game"].number);
    SCOPED_TRACE("game " + std::to_string(number));
    auto tickOf = [&](int robot) {
      auto at = deaths[number].find(robot);
      return at == deaths[number].end() ? 1 << 30 : at->second;
    };
    int alive = 0;
    for (int i = 1; i <= 5; ++i) {
      int outlived = 0;
      for (int j = 1; j <= 5; ++j) outlived += j != i && tickOf(j) < tickOf(i);
      EXPECT_EQ(game["points"].items[i - 1].number, outlived) << "robot " << i;
      points[i - 1] += outlived;
      alive += tickOf(i) == 1 << 30;
    }
    if (alive == 1) {
      EXPECT_EQ(game["outcome"].text.find(" won"), game["outcome"].text.size() - 4);
      ++wins[static_cast<int>(game["winner"].number) - 1];
    } else {
      EXPECT_EQ(game["winner"].kind, Json::Kind::Null);
      EXPECT_EQ(game["outcome"].text, std::to_string(alive) + " robots survived");
    }
  }
  std::vector<SummaryRow> rows = summaryRows(out);
  ASSERT_EQ(rows.size(), 5u);
  double dealt = 0, taken = 0;
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE("robot " + std::to_string(i + 1));
    const Json& robot = fighters[i];
    EXPECT_EQ(robot["points"].number, points[i]);
    EXPECT_EQ(robot["wins"].number, wins[i]);
    EXPECT_GE(robot["damage_dealt"].number, 0);
    EXPECT_GE(robot["damage_taken"].number, 0);
    EXPECT_LE(robot["hits"].number, robot["shots"].number);
    std::string shoot = std::to_string(i + 1) + "< Shoot ";
    size_t shootLines = 0;
    for (size_t at = transcript.find(shoot); at != std::string::npos;
         at = transcript.find(shoot, at + 1)) {
      ++shootLines;
    }
    EXPECT_LE(robot["shots"].number, shootLines);
    EXPECT_GT(robot["shots"].number, 0);
    dealt += robot["damage_dealt"].number;
    taken += robot["damage_taken"].number;
    // The summary says the same: wins, points, dealt, taken, shots, hits.
    const std::vector<std::string>& row = rows[i].words;
    ASSERT_EQ(row.size(), 10u);
    EXPECT_EQ(std::stod(row[2]), robot["wins"].number);
    EXPECT_EQ(std::stod(row[3]), robot["points"].number);
    EXPECT_NEAR(std::stod(row[4]), robot["damage_dealt"].number, 0.051);
    EXPECT_NEAR(std::stod(row[5]), robot["damage_taken"].number, 0.051);
    EXPECT_EQ(std::stod(row[6]), robot["shots"].number);
    EXPECT_EQ(std::stod(row[7]), robot["hits"].number);
    EXPECT_NEAR(std::stod(row[8]), robot["energy"].number, 0.051);
    EXPECT_NEAR(std::stod(row[9]), robot["think_us"]["mean"].number, 0.51);
    EXPECT_EQ(rows[i].exit, "0");
  }
  // All that is dealt is taken by someone; walls and mines hurt too.
  EXPECT_LE(dealt, taken);
  EXPECT_GT(dealt, 0);
}

TEST(Results, ARobotAloneWinsNothing) {
  ScriptFolder folder;
  std::string out = folder.path() + "/out";
  ASSERT_EQ(runSparring(folder.path(), {"--no-target", "--ticks", "40", "--games", "2", "--out",
                                        out, VORMAK_BINARY}),
            0);
  Json result = resultOf(out);
  for (const Json& game : result["game_results"].items) {
    EXPECT_EQ(game["outcome"].text, "1 robot survived");
    EXPECT_EQ(game["winner"].kind, Json::Kind::Null);
  }
  EXPECT_EQ(result["robots"].items[0]["wins"].number, 0);
  EXPECT_EQ(result["robots"].items[0]["points"].number, 0);
}

/// Each robot's standard error is its log: kept whole up to 1 MiB in a
/// file of its own, each line in the transcript in the round it was
/// written, beside the messages it answers, the same every time; counted
/// in result.json and named in the summary. A league keeps logs where it
/// keeps transcripts, and its index links a misbehaving robot's log.
TEST(Results, ARobotsLogStandsBesideItsMessages) {
  ScriptFolder folder;
  std::string logger = folder.script("logger",
                                     "printf 'RobotOption 3 0\\nRobotOption 1 2\\n'\n"
                                     "while read m rest; do\n"
                                     "  echo \"got $m\" >&2\n"
                                     "  case \"$m\" in\n"
                                     "    ExitRobot) printf 'bye, no line feed' >&2; exit 0 ;;\n"
                                     "    Initialize) echo 'Name LOGGER' ;;\n"
                                     "  esac\n"
                                     "done\n");
  // 1.5 MiB of log at once, then it plays on, silently.
  std::string chatty =
      folder.script("chatty",
                    "printf 'RobotOption 3 0\\nRobotOption 1 2\\n'\nread a\n"
                    "head -c 1572864 /dev/zero | tr '\\0' x >&2\necho 'Name CHATTY'\n"
                    "while read m rest; do [ \"$m\" = ExitRobot ] && exit 0; done\n");
  auto play = [&](const std::string& name) {
    std::string out = folder.path() + "/" + name;
    EXPECT_EQ(
        runSparring(folder.path(), {"--ticks", "20", "--out", out, logger, VORMAK_BINARY, chatty}),
        0)
        << readFile(folder.path() + "/stderr");
    return out;
  };
  std::string out = play("first");
  std::string transcript = readFile(out + "/transcript.txt");
  EXPECT_NE(transcript.find("== handshake\n1> Initialize 1\n1< Name LOGGER\n1! got Initialize\n"),
            std::string::npos)
      << transcript.substr(0, 400);
  EXPECT_NE(transcript.find("== game 1 tick 1\n1> Radar "), std::string::npos);
  EXPECT_NE(transcript.find("1! got Radar\n1! got Info\n1! got Coordinates\n"), std::string::npos);
  EXPECT_NE(transcript.find("== farewell\n1> ExitRobot\n1! got ExitRobot\n1! bye, no line feed\n"),
            std::string::npos);
  EXPECT_EQ(transcript.find("2! "), std::string::npos) << "vormak writes no log";

  std::string log = readFile(out + "/robot-1.stderr.txt");
  EXPECT_EQ(log.rfind("got Initialize\ngot YourName\n", 0), 0u) << log.substr(0, 100);
  EXPECT_EQ(log.substr(log.size() - 31), "got ExitRobot\nbye, no line feed");
  EXPECT_NE(access((out + "/robot-2.stderr.txt").c_str(), F_OK), 0);
  std::string big = readFile(out + "/robot-3.stderr.txt");
  std::string dropped =
      "\nsparring: the log was kept up to 1 MiB; 524288 bytes more were dropped\n";
  EXPECT_EQ(big.size(), (1u << 20) + dropped.size());
  EXPECT_EQ(big.substr(1 << 20), dropped);

  Json result = resultOf(out);
  EXPECT_EQ(result["robots"].items[0]["stderr_bytes"].number, log.size());
  EXPECT_EQ(result["robots"].items[1]["stderr_bytes"].number, 0);
  EXPECT_EQ(result["robots"].items[2]["stderr_bytes"].number, 1572864);
  std::string summary = readFile(out + "/summary.txt");
  EXPECT_NE(summary.find("robot 1: wrote a log of " + std::to_string(log.size()) +
                         " bytes, in robot-1.stderr.txt\n"),
            std::string::npos)
      << summary;
  EXPECT_NE(summary.find("robot 3: wrote a log of 1572864 bytes, in robot-3.stderr.txt\n"),
            std::string::npos);
  EXPECT_EQ(summary.find("robot 2:"), std::string::npos);
  EXPECT_TRUE(readFile(play("again") + "/transcript.txt") == transcript) << "the same every time";

  // A league keeps a log where it keeps the transcript: here, where the
  // logger crashes.
  std::string crasher = folder.script("crasher",
                                      "printf 'RobotOption 3 0\\nRobotOption 1 2\\n'\nread a\n"
                                      "echo 'about to crash' >&2\nkill -SEGV $$\n");
  std::string league = folder.path() + "/league";
  ASSERT_EQ(runSparring(folder.path(), {"league", "--seeds", "1-2", "--ticks", "20", "--out",
                                        league, crasher, logger}),
            0);
  EXPECT_EQ(readFile(league + "/battles/seed-0000000001/robot-1.stderr.txt"), "about to crash\n");
  EXPECT_EQ(access((league + "/battles/seed-0000000001/robot-2.stderr.txt").c_str(), F_OK), 0);
  EXPECT_NE(readFile(league + "/index.html")
                .find("(<a href=\"battles/seed-0000000001/robot-1.stderr.txt\">its log</a>)"),
            std::string::npos);
  std::string calm = folder.path() + "/calm";
  ASSERT_EQ(runSparring(folder.path(), {"league", "--seeds", "1-2", "--ticks", "20", "--out", calm,
                                        logger, VORMAK_BINARY}),
            0);
  EXPECT_NE(access((calm + "/battles/seed-0000000001/robot-1.stderr.txt").c_str(), F_OK), 0)
      << "no log kept where no transcript is";
}

/// A robot that works out each answer on a thread of its own, spending
/// `ms` of CPU on every Radar line, or `once` on the third only.
std::string thinker(ScriptFolder* folder, const std::string& name, double ms, bool once) {
  return folder->script(
      name,
      "exec /usr/bin/python3 -c 'import sys, threading, time\n"
      "def spin(ms):\n"
      "    end = time.thread_time() + ms / 1000\n"
      "    while time.thread_time() < end: pass\n"
      "print(\"RobotOption 3 0\\nRobotOption 1 2\", flush=True)\n"
      "radars = 0\n"
      "for line in sys.stdin:\n"
      "    if line.startswith(\"Initialize\"): print(\"Name THINKER\", flush=True)\n"
      "    if line.startswith(\"ExitRobot\"): break\n"
      "    if line.startswith(\"Radar\"):\n"
      "        radars += 1\n"
      "        if " +
          std::string(once ? "radars == 3" : "True") +
          ":\n"
          "            worker = threading.Thread(target=spin, args=(" +
          std::to_string(ms) +
          ",))\n"
          "            worker.start()\n"
          "            worker.join()'\n");
}

/// Think time is the CPU time a robot's threads use in a round, not the
/// wall time: in result.json and the summary for each robot, and, with
/// --think-limit-ms, a robot that thinks longer in one round is taken out,
/// told where and how long.
TEST(Results, ThinkTimeIsTheCpuARobotUses) {
  ScriptFolder folder;
  std::string out = folder.path() + "/out";
  ASSERT_EQ(runSparring(folder.path(), {"--no-target", "--ticks", "40", "--out", out, VORMAK_BINARY,
                                        thinker(&folder, "slow", 3, false)}),
            0)
      << readFile(folder.path() + "/stderr");
  Json result = resultOf(out);
  const Json& quick = result["robots"].items[0]["think_us"];
  const Json& slow = result["robots"].items[1]["think_us"];
  EXPECT_LT(quick["mean"].number, 1000) << "vormak thinks for microseconds";
  // 3 ms of CPU on every tick's round; the game's start and end rounds,
  // which have no Radar line, count in the mean too (40 ticks, 42 rounds).
  EXPECT_GE(slow["p99"].number, 3000) << "3 ms of CPU on every round with a Radar line";
  EXPECT_GE(slow["mean"].number, 3000.0 * 40 / 42);
  EXPECT_LT(slow["mean"].number, 30000);
  for (const Json* think : {&quick, &slow}) {
    EXPECT_LE(think->operator[]("mean").number, think->operator[]("max").number);
    EXPECT_LE(think->operator[]("p99").number, think->operator[]("max").number);
  }
  std::vector<SummaryRow> rows = summaryRows(out);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_NEAR(std::stod(rows[1].words[9]), slow["mean"].number, 0.51);

  std::string limited = folder.path() + "/limited";
  ASSERT_EQ(
      runSparring(folder.path(), {"--no-target", "--ticks", "40", "--think-limit-ms", "10", "--out",
                                  limited, VORMAK_BINARY, thinker(&folder, "once", 30, true)}),
      0);
  std::string problem = resultOf(limited)["robots"].items[1]["problem"].text;
  double thought = 0;
  int tick = 0;
  ASSERT_EQ(
      sscanf(problem.c_str(), "it thought for %lf ms of CPU in game 1 tick %d", &thought, &tick), 2)
      << problem;
  EXPECT_EQ(tick, 3) << "its third Radar";
  EXPECT_GE(thought, 30);
  EXPECT_NE(problem.find(", more than the limit of 10 ms"), std::string::npos) << problem;
  EXPECT_EQ(resultOf(limited)["robots"].items[0]["problem"].kind, Json::Kind::Null);
}

/// The number in attribute `name` of an SVG element's text, or -1.
double attribute(const std::string& element, const std::string& name) {
  size_t at = element.find(" " + name + "=\"");
  return at == std::string::npos ? -1 : strtod(element.c_str() + at + name.size() + 3, nullptr);
}

/// The text of an attribute's value, or empty.
std::string attributeText(const std::string& element, const std::string& name) {
  size_t at = element.find(" " + name + "=\"");
  if (at == std::string::npos) return "";
  size_t start = at + name.size() + 3;
  return element.substr(start, element.find('"', start) - start);
}

/// Every element's start tag in `svg`, with its name.
std::vector<std::pair<std::string, std::string>> elementsOf(const std::string& svg) {
  std::vector<std::pair<std::string, std::string>> elements;
  for (size_t at = svg.find('<'); at != std::string::npos; at = svg.find('<', at + 1)) {
    size_t end = svg.find('>', at);
    if (end == std::string::npos || svg[at + 1] == '/') continue;
    std::string text = svg.substr(at, end - at + 1);
    elements.push_back({text.substr(1, text.find_first_of(" />", 1) - 1), text});
  }
  return elements;
}

/// battle.svg read back: as large as what it holds, one arena of 40 by 30
/// units a game, one trail a robot and game in the robot's colour, and
/// nothing drawn outside the picture.
TEST(Results, ThePictureReadBack) {
  ScriptFolder folder;
  std::string robots = kTestRobots, out = folder.path() + "/out";
  ASSERT_EQ(runSparring(folder.path(), {"--games", "2", "--ticks", "200", "--out", out,
                                        VORMAK_BINARY, robots + "/plain.py", robots + "/robot.sh"}),
            0);
  std::string svg = readFile(out + "/battle.svg");
  Json result = resultOf(out);
  std::vector<std::pair<std::string, std::string>> elements = elementsOf(svg);
  ASSERT_FALSE(elements.empty());
  ASSERT_EQ(elements[0].first, "svg");
  double width = attribute(elements[0].second, "width");
  double height = attribute(elements[0].second, "height");
  std::vector<std::string> arenas, trails;
  double lowest = 0, rightmost = 0;
  for (const auto& [kind, text] : elements) {
    if (kind == "rect" && attribute(text, "width") > 100) arenas.push_back(text);
    if (kind == "polyline") trails.push_back(text);
    for (const char* x : {"x", "cx", "x1", "x2"})
      rightmost = std::max(rightmost, attribute(text, x));
    for (const char* y : {"y", "cy", "y1", "y2"}) lowest = std::max(lowest, attribute(text, y));
    if (kind == "rect") {
      lowest = std::max(lowest, attribute(text, "y") + attribute(text, "height"));
      rightmost = std::max(rightmost, attribute(text, "x") + attribute(text, "width"));
    }
  }
  ASSERT_EQ(arenas.size(), 2u) << "one arena a game";
  for (const std::string& arena : arenas) {
    EXPECT_NEAR(attribute(arena, "width") / attribute(arena, "height"), 40.0 / 30.0, 1e-6) << arena;
    EXPECT_GE(attribute(arena, "height"), 300) << arena;
  }
  EXPECT_LE(lowest, height) << "something is drawn below the picture's end";
  EXPECT_LE(rightmost, width);
  EXPECT_GE(height, attribute(arenas[1], "y") + attribute(arenas[1], "height"));
  ASSERT_EQ(trails.size(), 6u) << "one trail a robot and game";
  for (size_t i = 0; i < trails.size(); ++i) {
    std::string colour = result["robots"].items[i % 3]["colour"].text;
    for (char& c : colour) c = static_cast<char>(tolower(c));
    EXPECT_NE(trails[i].find("stroke=\"#" + colour + "\""), std::string::npos) << trails[i];
    std::string points = attributeText(trails[i], "points");
    EXPECT_GT(std::count(points.begin(), points.end(), ','), 10) << "a trail of a few points";
  }
}

}  // namespace
}  // namespace sparring
