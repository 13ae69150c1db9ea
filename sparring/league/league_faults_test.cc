// Leagues under faults, as their users meet them: a results file cut short
// or holding garbage, a resume of another league, two runs in one folder,
// a full disk, a battle that kills its worker, a table of nothing readable.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "sparring/common/files.h"
#include "sparring/common/json.h"
#include "sparring/league/league.h"
#include "sparring/process/containment.h"
#include "sparring/test_support.h"

namespace sparring {
namespace {

using testing::kTestRobots;
using testing::readFile;
using testing::runSparring;
using testing::ScriptFolder;
using testing::withoutThinkTimes;

/// A small league of three vormaks, a battle for every pair on every seed.
std::vector<std::string> smallLeague(const std::string& out, std::vector<std::string> extra = {}) {
  std::vector<std::string> args = {"league",  "--seeds", "1-3",   "--pairs",
                                   "--ticks", "60",      "--out", out};
  args.insert(args.end(), extra.begin(), extra.end());
  args.insert(args.end(), {VORMAK_BINARY, VORMAK_BINARY, VORMAK_BINARY});
  return args;
}

/// Every file below `dir` whose name ends in `ending`.
std::vector<std::string> filesEndingIn(const std::string& dir, const std::string& ending) {
  std::vector<std::string> found;
  DIR* listing = opendir(dir.c_str());
  if (listing == nullptr) return found;
  while (dirent* entry = readdir(listing)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::string path = dir + "/" + name;
    if (entry->d_type == DT_DIR) {
      for (std::string& inner : filesEndingIn(path, ending)) found.push_back(inner);
    } else if (name.size() >= ending.size() &&
               name.compare(name.size() - ending.size(), ending.size(), ending) == 0) {
      found.push_back(path);
    }
  }
  closedir(listing);
  return found;
}

/// Each line of a results file is one whole battle's, with one key.
void expectWholeLines(const std::string& text) {
  ASSERT_TRUE(text.empty() || text.back() == '\n') << "half a line at the end";
  size_t start = 0, end;
  while ((end = text.find('\n', start)) != std::string::npos) {
    std::string line = text.substr(start, end - start);
    Json value;
    EXPECT_TRUE(parseJson(line, &value)) << line;
    size_t first = line.find("\"battle\""), second = line.find("\"battle\"", first + 1);
    EXPECT_EQ(second, std::string::npos) << "two lines run into one: " << line;
    EXPECT_EQ(value["error"].kind, Json::Kind::Null) << line;
    start = end + 1;
  }
}

/// A results file cut short in its last line, or with a line of garbage in
/// it, is mended on --resume and told on standard error: the torn battle
/// is played again, every whole line is kept, and the file ends as one
/// played straight through.
volatile sig_atomic_t heldStop = 0;

TEST(LeagueFaults, AStopThatCameWhileSignalsWereHeldEndsThePlayAsAStop) {
  // A SIGINT while the league reaps its last worker, its stop signals held,
  // is seen as the play ends: a stop, with no table, never a league done.
  struct sigaction onStop = {}, was;
  onStop.sa_handler = [](int signal) { heldStop = signal; };
  sigemptyset(&onStop.sa_mask);
  sigaction(SIGINT, &onStop, &was);
  sigset_t held, before;
  sigemptyset(&held);
  sigaddset(&held, SIGINT);
  sigprocmask(SIG_BLOCK, &held, &before);
  raise(SIGINT);
  EXPECT_EQ(heldStop, 0) << "held till the play ends";
  EXPECT_EQ(endOfPlay(before, false, &heldStop), 128 + SIGINT);
  sigaction(SIGINT, &was, nullptr);
  heldStop = 0;
  EXPECT_EQ(endOfPlay(before, false, &heldStop), 0);
  EXPECT_EQ(endOfPlay(before, true, &heldStop), 1);
}

TEST(LeagueFaults, ATornOrSpoiltResultsFileIsMendedOnResume) {
  ScriptFolder folder;
  std::string straight = folder.path() + "/straight";
  ASSERT_EQ(runSparring(folder.path(), smallLeague(straight)), 0);
  std::string whole = readFile(straight + "/results.jsonl");
  const struct {
    const char* name;
    std::function<std::string(const std::string&)> spoil;
    const char* told;
  } cases[] = {
      {"torn", [](const std::string& text) { return text.substr(0, text.size() - 500); },
       "was cut short ("},
      {"garbage",
       [](const std::string& text) {
         return "disk sector noise\n" + text.substr(text.find('\n') + 1);
       },
       "line 1 of "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out = folder.path() + "/" + c.name;
    ASSERT_EQ(runSparring(folder.path(), smallLeague(out)), 0);
    ASSERT_TRUE(writeWhole(out + "/results.jsonl", c.spoil(whole)));
    ASSERT_EQ(runSparring(folder.path(), smallLeague(out, {"--resume"})), 0)
        << readFile(folder.path() + "/stderr");
    std::string said = readFile(folder.path() + "/stderr");
    EXPECT_NE(said.find(c.told), std::string::npos) << said;
    std::string mended = readFile(out + "/results.jsonl");
    expectWholeLines(mended);
    EXPECT_EQ(withoutThinkTimes(mended), withoutThinkTimes(whole));
  }
}

/// --resume of a folder that holds another league (other options, another
/// robot) refuses, names what differs, and leaves the folder as it was.
TEST(LeagueFaults, ResumeRefusesAnotherLeague) {
  ScriptFolder folder;
  std::string out = folder.path() + "/out";
  ASSERT_EQ(runSparring(folder.path(), smallLeague(out)), 0);
  std::string results = readFile(out + "/results.jsonl"), record = readFile(out + "/league.json");
  std::string other = folder.wrapper("other", VORMAK_BINARY);
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string told;
  } cases[] = {
      {"other ticks",
       {"league", "--seeds", "1-3", "--pairs", "--ticks", "50", "--out", out, "--resume",
        VORMAK_BINARY, VORMAK_BINARY, VORMAK_BINARY},
       "holds another league: it was played with `--ticks 60` where this one has `--ticks 50`"},
      {"another robot",
       {"league", "--seeds", "1-3", "--pairs", "--ticks", "60", "--out", out, "--resume",
        VORMAK_BINARY, VORMAK_BINARY, other},
       "where this one has `" + other + "`"},
      {"no pairs",
       {"league", "--seeds", "1-3", "--ticks", "60", "--out", out, "--resume", VORMAK_BINARY,
        VORMAK_BINARY, VORMAK_BINARY},
       "it was played with `--pairs` where this one has nothing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(runSparring(folder.path(), c.args), 1);
    std::string said = readFile(folder.path() + "/stderr");
    EXPECT_EQ(said.rfind("sparring: --resume: " + out + " holds another league: ", 0), 0u) << said;
    EXPECT_NE(said.find(c.told), std::string::npos) << said;
    EXPECT_NE(said.find("; nothing was changed\n"), std::string::npos) << said;
    EXPECT_EQ(readFile(out + "/results.jsonl"), results);
    EXPECT_EQ(readFile(out + "/league.json"), record);
  }
}

/// Two runs in one folder at once: the second refuses at once; and a run
/// killed outright leaves no lock behind.
TEST(LeagueFaults, OneRunAtATimeInAFolder) {
  ScriptFolder folder;
  std::string out = folder.path() + "/out";
  std::vector<std::string> longLeague = {"league", "--seeds",     "1-400",      "--ticks",
                                         "100000", "--jobs",      "1",          "--out",
                                         out,      VORMAK_BINARY, VORMAK_BINARY};
  std::string firstFolder = folder.path() + "/first";
  ASSERT_EQ(mkdir(firstFolder.c_str(), 0755), 0);
  pid_t first = testing::startSparring(firstFolder, longLeague);
  for (int i = 0; i < 12000 && access((out + "/league.json").c_str(), F_OK) != 0; ++i) {
    usleep(10000);
  }
  ASSERT_EQ(access((out + "/league.json").c_str(), F_OK), 0);
  std::vector<std::string> resume = longLeague;
  resume.insert(resume.begin() + 1, "--resume");
  EXPECT_EQ(runSparring(folder.path(), resume), 1);
  EXPECT_NE(
      readFile(folder.path() + "/stderr").find("sparring: another sparring is playing into " + out),
      std::string::npos)
      << readFile(folder.path() + "/stderr");
  // Killed outright, guard and player both.
  for (pid_t player : childrenOf(first)) kill(player, SIGKILL);
  kill(first, SIGKILL);
  waitpid(first, nullptr, 0);
  EXPECT_TRUE(testing::goneWithin(out, 60)) << "a battle outlived its league";
  std::string againFolder = folder.path() + "/again";
  ASSERT_EQ(mkdir(againFolder.c_str(), 0755), 0);
  auto lines = [&] {
    std::string text = readFile(out + "/results.jsonl");
    return std::count(text.begin(), text.end(), '\n');
  };
  long before = lines();
  pid_t again = testing::startSparring(againFolder, resume);
  // Playing, it adds a line; refused, it ends.
  for (int i = 0; i < 12000 && waitpid(again, nullptr, WNOHANG) == 0 && lines() == before; ++i) {
    usleep(10000);
  }
  EXPECT_EQ(readFile(againFolder + "/stderr").find("another sparring"), std::string::npos)
      << "the lock outlived the run that held it";
  EXPECT_GT(lines(), before) << readFile(againFolder + "/stderr");
  kill(again, SIGTERM);
  waitpid(again, nullptr, 0);
}

/// A full disk: the first write that fails stops the league with its
/// reason, keeps every whole line written before it, leaves no temporary
/// file, and blames no robot; once there is room, --resume plays the rest
/// and the league ends as one played straight through. A single battle on
/// a full disk says why too.
TEST(LeagueFaults, AFullDiskStopsTheLeagueAndLosesNothing) {
  if (geteuid() != 0) GTEST_SKIP() << "a small tmpfs of its own needs root";
  ScriptFolder folder;
  std::string disk = folder.path() + "/disk";
  ASSERT_EQ(mkdir(disk.c_str(), 0755), 0);
  if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=200k") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here: " << strerror(errno);
  }
  struct Unmount {
    std::string dir;
    ~Unmount() { umount2(dir.c_str(), MNT_DETACH); }
  } unmount{disk};
  std::string out = disk + "/league", straight = folder.path() + "/straight";
  std::vector<std::string> league = {"league", "--seeds", "1-60", "--ticks", "40", "--jobs", "2"};
  auto into = [&](const std::string& dir, bool resume) {
    std::vector<std::string> args = league;
    args.insert(args.end(), {"--out", dir});
    if (resume) args.push_back("--resume");
    args.insert(args.end(), {VORMAK_BINARY, VORMAK_BINARY});
    return args;
  };
  EXPECT_EQ(runSparring(folder.path(), into(out, false)), 1);
  std::string said = readFile(folder.path() + "/stderr");
  EXPECT_NE(said.find("No space left on device"), std::string::npos) << said;
  EXPECT_EQ(said.find(": sparring: "), std::string::npos)
      << "the battle's reason, as it is: " << said;
  EXPECT_NE(said.find("the league was stopped after "), std::string::npos) << said;
  EXPECT_LE(std::count(said.begin(), said.end(), '\n'), 3) << said;
  EXPECT_EQ(filesEndingIn(disk, ".tmp"), std::vector<std::string>{});
  expectWholeLines(readFile(out + "/results.jsonl"));

  // A single battle, on a disk full to the last byte.
  std::string filler = disk + "/filler";
  FILE* fill = fopen(filler.c_str(), "w");
  ASSERT_NE(fill, nullptr);
  std::string block(4096, 'x');
  while (fwrite(block.data(), 1, block.size(), fill) == block.size() && fflush(fill) == 0) {
  }
  fclose(fill);
  EXPECT_EQ(runSparring(folder.path(), {"--ticks", "20", "--out", disk + "/one", VORMAK_BINARY}),
            1);
  said = readFile(folder.path() + "/stderr");
  EXPECT_NE(said.find("sparring: cannot write the results to " + disk +
                      "/one: No space left on "
                      "device"),
            std::string::npos)
      << said;
  EXPECT_EQ(filesEndingIn(disk, ".tmp"), std::vector<std::string>{});
  unlink(filler.c_str());

  ASSERT_EQ(mount("tmpfs", disk.c_str(), "tmpfs", MS_REMOUNT, "size=64m"), 0);
  EXPECT_EQ(runSparring(folder.path(), into(out, true)), 0) << readFile(folder.path() + "/stderr");
  ASSERT_EQ(runSparring(folder.path(), into(straight, false)), 0);
  std::string resumed = readFile(out + "/results.jsonl");
  expectWholeLines(resumed);
  EXPECT_EQ(withoutThinkTimes(resumed), withoutThinkTimes(readFile(straight + "/results.jsonl")));
  EXPECT_EQ(readFile(out + "/league.txt").find("with no result"), std::string::npos)
      << "a host's failure was counted against a robot";
}

/// A robot, unboxed, that does `act` when it is first initialised in a
/// battle; its parent is the worker playing that battle.
std::string robotThat(ScriptFolder* folder, const std::string& name, const std::string& act) {
  return folder->script(name,
                        "printf 'RobotOption 3 0\\nRobotOption 1 2\\n'\n"
                        "while read m rest; do\n"
                        "  case \"$m\" in\n"
                        "    ExitRobot) exit 0 ;;\n"
                        "    Initialize) " +
                            act +
                            "; echo 'Name ACTOR' ;;\n"
                            "    GameStarts) echo 'Accelerate 0.5' ;;\n"
                            "  esac\n"
                            "done\n");
}

/// A battle that kills the worker playing it costs that battle alone: the
/// league goes on with a new worker, writes the battle down as the host's
/// failure (told on standard error and in the table, and counted against
/// no robot), fails, and leaves nothing running; --resume plays the
/// battle again and the league ends as one played straight through.
TEST(LeagueFaults, ABattleThatKillsItsWorkerCostsOnlyThatBattle) {
  ScriptFolder folder;
  // Made by the first battle to get there alone, as two play at once.
  std::string flag = folder.path() + "/killed";
  std::string killer = robotThat(
      &folder, "killer", "mkdir " + flag + " 2>/dev/null && { kill -KILL $PPID; sleep 5; }");
  auto league = [&](const std::string& out, bool resume) {
    std::vector<std::string> args = {"league", "--seeds", "1-6",      "--ticks", "30",
                                     "--jobs", "2",       "--no-box", "--out",   out};
    if (resume) args.push_back("--resume");
    args.insert(args.end(), {VORMAK_BINARY, killer});
    return args;
  };
  std::string out = folder.path() + "/league", straight = folder.path() + "/straight";
  EXPECT_EQ(runSparring(folder.path(), league(out, false)), 1);
  std::string said = readFile(folder.path() + "/stderr");
  EXPECT_NE(said.find("sparring: 1 battle was lost: the worker playing it died (results.jsonl "
                      "tells how); --resume plays it again\n"),
            std::string::npos)
      << said;
  std::string results = readFile(out + "/results.jsonl");
  EXPECT_EQ(std::count(results.begin(), results.end(), '\n'), 6) << results;
  size_t lost = results.find("\"error\": \"the worker that played it was killed by signal 9");
  EXPECT_NE(lost, std::string::npos) << results;
  EXPECT_EQ(results.find("\"error\"", lost + 1), std::string::npos) << results;
  EXPECT_NE(readFile(out + "/league.txt").find("1 battle was left out"), std::string::npos);
  EXPECT_EQ(readFile(out + "/league.txt").find("with no result"), std::string::npos)
      << "the host's failure was counted against a robot";
  EXPECT_TRUE(testing::goneWithin(folder.path(), 10)) << "something was left running";

  ASSERT_EQ(runSparring(folder.path(), league(straight, false)), 0)
      << readFile(folder.path() + "/stderr");
  EXPECT_EQ(runSparring(folder.path(), league(out, true)), 0)
      << readFile(folder.path() + "/stderr");
  EXPECT_EQ(withoutThinkTimes(readFile(out + "/results.jsonl")),
            withoutThinkTimes(readFile(straight + "/results.jsonl")));
}

/// A worker plays battle after battle and holds no more of them at the
/// last than at the first: the descriptors it has open, seen by its robot
/// at the same moment of each battle, are as many every time, leaving out
/// those of /proc files of processes still running (what the lockstep
/// looks at of this battle's robot is open as it happens to need it).
TEST(LeagueFaults, AWorkerHoldsNothingOfTheBattlesItPlayed) {
  if (geteuid() != 0) GTEST_SKIP() << "another's descriptors are root's to see";
  ScriptFolder folder;
  std::string counts = folder.path() + "/counts", source = folder.path() + "/counter.py";
  std::ofstream(source) << "import os, sys\n"
                           "sys.path.insert(0, '"
                        << kTestRobots
                        << "')\n"
                           "from answer import OPTIONS, answer\n"
                           "def held(pid):\n"
                           "    count = 0\n"
                           "    for fd in os.listdir(f'/proc/{pid}/fd'):\n"
                           "        try:\n"
                           "            target = os.readlink(f'/proc/{pid}/fd/{fd}')\n"
                           "        except OSError:\n"
                           "            continue\n"
                           "        owner = target[6:].split('/')[0]\n"
                           "        if target.startswith('/proc/') and owner.isdigit():\n"
                           "            try:\n"
                           "                os.kill(int(owner), 0)\n"
                           "                continue\n"
                           "            except OSError:\n"
                           "                pass\n"
                           "        count += 1\n"
                           "    return count\n"
                           "for option in OPTIONS:\n"
                           "    print(option, flush=True)\n"
                           "for line in sys.stdin:\n"
                           "    if line.startswith('Initialize'):\n"
                           "        with open('"
                        << counts
                        << "', 'a') as out:\n"
                           "            out.write(f'{held(os.getppid())}\\n')\n"
                           "    if line.strip() == 'ExitRobot':\n"
                           "        sys.exit(0)\n"
                           "    for command in answer(line, 'COUNTER'):\n"
                           "        print(command, flush=True)\n";
  std::string counter = folder.script("counter", "exec python3 " + source + "\n");
  ASSERT_EQ(runSparring(folder.path(),
                        {"league", "--seeds", "1-30", "--ticks", "5", "--jobs", "1", "--no-box",
                         "--keep", "transcripts", "--out", folder.path() + "/league", counter}),
            0)
      << readFile(folder.path() + "/stderr");
  std::vector<std::string> seen;
  std::string text = readFile(counts);
  for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    seen.push_back(text.substr(at, end - at));
  }
  ASSERT_EQ(seen.size(), 30u) << text;
  EXPECT_GT(std::stoi(seen.front()), 3) << text;
  EXPECT_EQ(std::count(seen.begin(), seen.end(), seen.front()), 30) << text;
}

/// A table asked of a file with no battle in it says where and what it
/// read, and fails.
TEST(LeagueFaults, ATableOfNothingReadableFails) {
  ScriptFolder folder;
  std::string dir = folder.path() + "/garbage";
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  ASSERT_TRUE(writeWhole(dir + "/results.jsonl", "no json here\n{\"battle\": 5}\n"));
  EXPECT_EQ(runSparring(folder.path(), {"league-table", dir}), 1);
  std::string said = readFile(folder.path() + "/stderr");
  EXPECT_NE(said.find("sparring: line 1 of " + dir +
                      "/results.jsonl is no battle's result: no "
                      "json here\n"),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("line 2 of "), std::string::npos) << said;
  EXPECT_NE(said.find("sparring: no battle's result could be read\n"), std::string::npos) << said;
}

}  // namespace
}  // namespace sparring
