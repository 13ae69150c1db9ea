// A robot checked: a short battle alone against the target, read for what
// a new robot gets wrong, and a probe of its output, its end and its
// leftovers.
#include "sparring/check/check.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "sparring/battle/battle.h"
#include "sparring/battle/process_host.h"
#include "sparring/battle/robot_lines.h"
#include "sparring/common/clock.h"
#include "sparring/common/files.h"
#include "sparring/common/text_safety.h"
#include "sparring/common/wait_status.h"
#include "sparring/host/lockstep.h"
#include "sparring/host/robot_link.h"
#include "sparring/partners/partner_names.h"
#include "sparring/process/containment.h"
#include "sparring/records/play.h"

namespace sparring {

namespace {

// These endings start with a space because they are appended straight to a sentence. Where a
// finding joins only literals, one of them is wrapped in std::string, as two character pointers
// cannot be added.
constexpr const char* kFirstRobot = " (README: Your first robot)";
constexpr const char* kFlushing = " (README: Your first robot, Flushing)";

const char kBuffered[] =
    "its output is buffered: nothing it wrote arrived while it waited for input, and its "
    "lines came only as it exited. Write each line whole and flush it at once: Python "
    "print(line, flush=True), or run it as python3 -u; Node.js process.stdout.write(line + "
    "'\\n'), never holding lines back; Java System.out.println(line) then System.out.flush(); "
    "C printf then fflush(stdout), or setvbuf(stdout, NULL, _IOLBF, 0) first";

// The cut to 60 comes first, so it limits the robot's own text and not what plainText makes of it.
// A robot's output goes through here before it is put in a finding, so a huge line cannot swamp
// the report.
std::string quoted(const std::string& line) {
  return "\"" + plainText(cutBetweenCharacters(line, 60)) + "\"";
}

std::string quotedList(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += (out.empty() ? "" : ", ") + quoted(line);
  return out;
}

/// The lines the robot (robot 1) wrote in the record's `index`-th round,
/// if it had one.
std::vector<std::string> receivedIn(const BattleRecord& record, size_t index) {
  // A round that does not exist and a round in which the robot stayed silent both give an empty
  // list; callers cannot tell them apart. Round 0 holds the option lines and round 1 the answer to
  // Initialize 1.
  if (index >= record.rounds.size()) return {};
  for (const Exchange& exchange : record.rounds[index].exchanges) {
    if (exchange.robot == 0) return exchange.received;
  }
  return {};
}

/// The last few lines of the robot's log, for a finding that it failed.
std::string logTail(const std::string& log) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < log.size()) {
    size_t end = log.find('\n', at);
    if (end == std::string::npos) end = log.size();
    lines.push_back(log.substr(at, end - at));
    at = end + 1;
  }
  size_t from = lines.size() > 6 ? lines.size() - 6 : 0;
  std::string tail;
  for (size_t i = from; i < lines.size(); ++i) {
    tail += "\n             | " + terminalText(cutBetweenCharacters(lines[i], 200));
  }
  return tail;
}

std::string logTail(const RobotResult& robot) { return logTail(robot.errorOutput); }

/// What to say of lines that end in a carriage return, as a program
/// written for Windows ends them; "" for lines that do not.
std::string carriageReturns(const std::vector<std::string>& lines) {
  bool any = std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return !line.empty() && line.back() == '\r';
  });
  return any ? ": its lines end in a carriage return (CRLF, as on Windows); end each with a "
               "line feed alone"
             : "";
}

/// What to say of a line that is no command but names one in other
/// letters: commands are written as the README writes them.
std::string caseHint(const std::string& line) {
  std::string word = line.substr(0, line.find(' '));
  for (const char* command :
       {"Accelerate", "Brake", "RotateAmount", "Shoot", "Print", "Name", "Colour", "RobotOption"}) {
    std::string name = command;
    if (word.size() == name.size() && word != name &&
        std::equal(word.begin(), word.end(), name.begin(),
                   [](char a, char b) { return tolower(a) == tolower(b); })) {
      return ". Commands are case-sensitive: " + name + ", not " + word;
    }
  }
  return "";
}

/// The round of the last tick in which the robot wrote anything, how many
/// tick rounds it had after it, and whether it wrote to its log from then on.
struct LastWords {
  std::string heading;  ///< of the last tick it wrote in
  int after = 0;        ///< tick rounds it had after that one
  bool logged = false;  ///< it wrote to its log in that round or after
};
LastWords lastWords(const BattleRecord& record) {
  LastWords last;
  for (const Round& round : record.rounds) {
    if (round.id.phase != RoundId::Phase::Tick) continue;
    for (const Exchange& exchange : round.exchanges) {
      if (exchange.robot != 0) continue;
      if (exchange.received.empty()) {
        ++last.after;
      } else {
        last = {roundHeading(round.id), 0, false};
      }
      if (!exchange.logged.empty()) last.logged = true;
    }
  }
  return last;
}

/// The first round in which the robot answered otherwise in `again`, the
/// same battle played a second time; "" if it answered the same in each.
std::string firstDifference(const BattleRecord& first, const BattleRecord& again) {
  // Compares the rounds both battles have. If those agree but one battle had more rounds, there is
  // no single round to name, hence the general words at the end.
  for (size_t r = 0; r < first.rounds.size() && r < again.rounds.size(); ++r) {
    if (receivedIn(first, r) != receivedIn(again, r)) return roundHeading(first.rounds[r].id);
  }
  return first.rounds.size() == again.rounds.size() ? "" : "its last rounds";
}

/// What the battle tells of the robot.
void judgeBattle(const BattleRecord& record, std::vector<Finding>* findings) {
  const RobotResult& robot = record.robots[0];
  auto add = [&](Finding::Kind kind, const std::string& text) {
    findings->push_back({kind, text});
  };
  if (!record.playable) {
    add(Finding::Kind::Failure, robot.problem + logTail(robot));
    return;
  }
  std::vector<std::string> options = receivedIn(record, 0);
  if (robot.problemKind == ProblemKind::Options) {
    if (options.empty()) {
      bool named = robot.problem.find(kFlushing) != std::string::npos;
      add(Finding::Kind::Failure, robot.problem + (named ? "" : kFlushing) + logTail(robot));
      return;
    }
    add(Finding::Kind::Failure,
        "it did not start with its two option lines, RobotOption 3 0 and RobotOption 1 2; its "
        "first line was " +
            quoted(options[0]) + carriageReturns(options) + kFirstRobot + logTail(robot));
    return;
  }
  if (options.empty()) {  // it ended, or failed, before it wrote anything
    add(Finding::Kind::Failure,
        robot.problem + ", before it wrote anything" + kFirstRobot + logTail(robot));
    return;
  }
  if (options.size() < 2 || options[0] != "RobotOption 3 0" || options[1] != "RobotOption 1 2") {
    add(Finding::Kind::Warning, "its option lines " + quotedList(options) +
                                    " are not RobotOption 3 0 then RobotOption 1 2, as the "
                                    "arena expects them" +
                                    carriageReturns(options) + kFirstRobot);
  } else {
    add(Finding::Kind::Ok, "its option lines: " + quotedList(options));
  }
  if (problemKindRow(robot.problemKind).inPlay) {
    add(Finding::Kind::Failure, robot.problem + kFirstRobot + logTail(robot));
    return;
  }
  Introduction said = readIntroduction(receivedIn(record, 1));
  add(Finding::Kind::Ok, "its name on Initialize 1: " + quoted(robot.name));
  if (!said.gaveColour) {
    add(Finding::Kind::Warning,
        "it gave no colour on Initialize 1 (Colour RRGGBB RRGGBB: its body, its cannon); it is "
        "given " +
            robot.colour + kFirstRobot);
  } else if (!isColour(said.colour)) {
    add(Finding::Kind::Warning, "its colour " + quoted(said.colourText) +
                                    " is not six hexadecimal digits; it is given " + robot.colour +
                                    kFirstRobot);
  }
  int ticks = 0;
  std::string died;
  for (size_t g = 0; g < record.games.size(); ++g) {
    ticks += record.games[g].ticks;
    if (died.empty() && record.games[g].deathTick[0] > 0) {
      died = " (it died in tick " + std::to_string(record.games[g].deathTick[0]) + " of game " +
             std::to_string(g + 1) + ")";
    }
  }
  add(Finding::Kind::Ok, "it answered " + std::to_string(record.games.size()) +
                             (record.games.size() == 1 ? " game" : " games") + " of " +
                             std::to_string(ticks) + " ticks in all" + died);
  // A robot that goes quiet and reads on is within its rights (it drives
  // on); one that went quiet as it wrote to its log, a stack trace as its
  // main thread died, may have stopped answering.
  LastWords last = lastWords(record);
  if (!last.heading.empty() && last.after >= 20 && last.logged) {
    add(Finding::Kind::Warning,
        "it wrote nothing after " + last.heading + ", " + std::to_string(last.after) +
            " ticks before the end: has it stopped answering? A robot whose main thread has "
            "died must exit, not wait on in another thread or process" +
            kFirstRobot + logTail(robot));
  }
  if (robot.notUnderstood > 0) {
    add(
        Finding::Kind::Warning,
        std::to_string(robot.notUnderstood) +
            " of its lines are no command, "
            "the first " +
            quoted(robot.firstNotUnderstood) + "; the arena answers each with a Warning" +
            [&] {
              std::string hint = caseHint(robot.firstNotUnderstood);
              std::string crlf = carriageReturns({robot.firstNotUnderstood});
              if (!crlf.empty()) return crlf;
              if (!hint.empty()) return hint;
              return std::string(
                  ". Everything on standard output is taken as a "
                  "command: write remarks to standard error, or as "
                  "Print lines");
            }() +
            kFirstRobot);
  }
  if (robot.errorBytes > 0) {
    std::string first = robot.errorOutput.substr(0, robot.errorOutput.find('\n'));
    add(Finding::Kind::Note, "it wrote " + std::to_string(robot.errorBytes) +
                                 " bytes to its log (standard error), first " + quoted(first) +
                                 "; a battle keeps it in robot-1.stderr.txt and the "
                                 "transcript's 1! lines");
  }
  // Its exit on ExitRobot is told by the probe of it, with its input open.
  if (!robot.problem.empty()) add(Finding::Kind::Failure, robot.problem + kFirstRobot);
}

/// A probe's start with its robot, robot 0 of `host`: its option lines,
/// then Initialize 1 and its answer, what it wrote meanwhile added to
/// `early`. True if it waited for input after each.
bool introduce(const BattleHost& host, std::vector<std::string>* early) {
  std::vector<WaitOutcome> outcomes;
  auto take = [&] {
    std::vector<std::string> lines = host.collect(0, false).received;
    early->insert(early->end(), lines.begin(), lines.end());
  };
  host.wait({0}, &outcomes);
  take();
  if (outcomes[0] != WaitOutcome::Waiting) return false;
  host.send(0, "Initialize 1\n");
  host.wait({0}, &outcomes);
  take();
  return outcomes[0] == WaitOutcome::Waiting;
}

/// Starts the robot again, answers its introduction and sends it ExitRobot
/// with its input left open: a robot exits there, within 10 s of the wall
/// clock (the one time the check keeps), not only when its input ends,
/// which the arena's farewell also does.
void probeExit(const BattleHost& host, std::vector<Finding>* findings) {
  std::string error;
  BoxEnforcement enforced;
  bool ours = false;
  if (!host.start(0, &error, &enforced, &ours)) return;  // the other probe says why
  std::vector<std::string> early;
  if (!introduce(host, &early)) return;
  host.send(0, "ExitRobot\n");
  if (host.exitWithin(0, 10, false)) {
    int status = host.collect(0, true).status;
    if (exitedWith(status, 0)) {
      findings->push_back({Finding::Kind::Ok, "it exited on ExitRobot, with status 0"});
    } else {
      findings->push_back({Finding::Kind::Failure, "on ExitRobot it " + describeStatus(status) +
                                                       "; a robot exits 0 there" + kFirstRobot});
    }
    return;
  }
  findings->push_back(
      {Finding::Kind::Failure,
       host.exitWithin(0, 2, true)
           ? "it did not exit on ExitRobot, only when its input ended; a robot exits on "
             "ExitRobot, at once" +
                 std::string(kFirstRobot)
           : "it did not exit within 10 s of ExitRobot; a robot exits there, at once" +
                 std::string(kFirstRobot)});
}

/// Starts the robot again, reads its option lines and its answer to
/// Initialize 1, then ends its input: what arrives only now was held
/// back, and what it leaves running is seen before anything ends it.
void probe(const BattleHost& host, std::vector<Finding>* findings) {
  auto add = [&](Finding::Kind kind, const std::string& text) {
    findings->push_back({kind, text});
  };
  std::string error;
  BoxEnforcement enforced;
  bool ours = false;
  if (!host.start(0, &error, &enforced, &ours)) {
    add(Finding::Kind::Failure, error);
    return;
  }
  std::vector<std::string> early;
  introduce(host, &early);
  bool exited = host.exitWithin(0, 10, true);
  Answer last = host.collect(0, true);
  const std::vector<std::string>& late = last.received;
  int status = last.status;
  bool left = exited && host.leftRunning(0);
  auto named = [](const std::vector<std::string>& lines) {
    return std::any_of(lines.begin(), lines.end(),
                       [](const std::string& line) { return line.rfind("Name ", 0) == 0; });
  };
  if (early.empty() && !late.empty()) {
    add(Finding::Kind::Failure, std::string(kBuffered) + kFlushing);
  } else if (!named(early) && named(late)) {
    add(Finding::Kind::Failure,
        "its output is buffered after its option lines: its answer to Initialize 1 arrived only "
        "as it exited. Flush every line, not only the first ones" +
            std::string(kFlushing));
  } else if (early.empty() && exited && !exitedWith(status, 0)) {
    // It ended, by itself, before it wrote anything: its log tells why.
    add(Finding::Kind::Failure, "it ended before it wrote anything: it " + describeStatus(status) +
                                    std::string(kFirstRobot) + logTail(host.log(0).kept));
  } else if (early.empty()) {
    add(Finding::Kind::Failure,
        "it wrote nothing while it waited for input, nor as it exited: it must start with its "
        "two option lines, each flushed" +
            std::string(kFlushing));
  }
  if (!exited) {
    add(Finding::Kind::Failure,
        "it did not exit within 10 s of its input ending; a robot ends "
        "when its input ends" +
            std::string(kFirstRobot));
  } else if (!exitedWith(status, 0)) {
    add(Finding::Kind::Warning, "when its input ended it " + describeStatus(status) +
                                    "; a robot exits 0 there" + kFirstRobot);
  } else {
    add(Finding::Kind::Ok, "it exited when its input ended, with status 0");
  }
  if (left) {
    add(Finding::Kind::Warning,
        "it left processes running after it exited; the arena ends them "
        "with it, but a robot should end what it starts" +
            std::string(kFirstRobot));
  } else if (exited) {
    add(Finding::Kind::Ok, "it left no process behind");
  }
}

}  // namespace

// Warnings and notes do not count against the robot, and a report without findings passes.
bool CheckReport::passed() const {
  for (const Finding& finding : findings) {
    if (finding.kind == Finding::Kind::Failure) return false;
  }
  return true;
}

/// Keeps the files of the check's battle `record` in `folder`, below the
/// check's folder; false, with `error` said, if it cannot.
bool keepBattle(const BattleOptions& options, const BattleRecord& record, std::string* error) {
  if (!makeFolders(options.outDir)) {
    *error = "cannot make " + options.outDir + ": " + strerror(errno);
    return false;
  }
  std::string summary;
  return writeBattleFiles(options, record, true, &summary, error);
}

CheckHost processCheckHost() {
  CheckHost host;
  host.battle = [](const BattleConfig& config) { return runBattle(config, [](int, int) {}); };
  host.probe = [](const RobotCommand& robot,
                  const std::function<void(const BattleHost& host)>& use) {
    {
      RobotProcesses processes;
      processes.commands = {robot};
      use(processHost(&processes));
    }  // its processes ended
    endStrays({});
  };
  return host;
}

CheckReport checkRobot(const RobotCommand& robot, const RobotCommand& partner,
                       const CheckSettings& settings, const CheckHost& host) {
  const SipKey& secret = settings.secret;
  CheckReport report;
  std::string error;
  if (!robotExists(robot, &error)) {
    report.findings.push_back({Finding::Kind::Failure, error});
    return report;
  }
  // Against a partner and the target, as a league would play it, over two
  // games, long enough to meet; then the same battle again.
  BattleConfig config;
  config.secret = secret;
  config.robots = {robot};
  if (!partner.program.empty()) config.robots.push_back(partner);
  config.ticks = settings.ticks;
  config.games = 2;
  config.target = true;
  config.seed = settings.seed;
  BattleOptions options;
  options.config = config;
  options.target = 1;
  options.noBox = !robot.boxed;
  options.bounds = robot.bounds;
  BattleRecord record = host.battle(config);
  judgeBattle(record, &report.findings);
  std::string alone = "sparring " + shellLine(battleArguments(options));
  report.findings.push_back({Finding::Kind::Note, "its battle, played alone: " + alone});
  auto keep = [&](const std::string& name, const BattleRecord& played) {
    if (settings.outDir.empty()) return;
    BattleOptions kept = options;
    kept.outDir = settings.outDir + "/" + name;
    kept.playedAlone = alone;
    std::string error;
    if (keepBattle(kept, played, &error)) {
      report.findings.push_back({Finding::Kind::Note, "its files: " + kept.outDir});
    } else {
      report.findings.push_back({Finding::Kind::Failure, error});
    }
  };
  keep("battle", record);
  // One that crashed or hung before it wrote anything is told so; one that
  // wrote nothing and waited may hold its lines in a buffer, as the probe
  // shows.
  if (!record.playable) return report;
  if (receivedIn(record, 0).empty() && record.robots[0].problemKind != ProblemKind::Options) {
    return report;
  }
  if (report.passed()) {
    BattleRecord again = host.battle(config);
    keep("again", again);
    std::string differs = firstDifference(record, again);
    if (!differs.empty()) {
      report.findings.push_back(
          {Finding::Kind::Warning,
           "it answered otherwise when the same battle was played again, first in " + differs +
               ": it uses randomness or the clock, so its battles and leagues cannot be played "
               "again. Seed its randomness from SPARRING_SEED (README: Your first robot; "
               "docs/game.md, Randomness)"});
    } else {
      report.findings.push_back(
          {Finding::Kind::Ok, "it answered the same when the same battle was played again"});
    }
  }
  // The probe's robot gets what a battle gives it, its SPARRING_SEED too.
  RobotCommand probed = robot;
  probed.seed = robotSeed(secret, config.seed, 0);
  host.probe(probed, [&](const BattleHost& probing) { probeExit(probing, &report.findings); });
  host.probe(probed, [&](const BattleHost& probing) { probe(probing, &report.findings); });
  return report;
}

// If the partner cannot be found, the result is an empty RobotCommand, which checkRobot takes to
// mean no partner. The check then goes on without one.
RobotCommand checkPartner() {
  std::string path;
  return partnerProgram("vormak", &path) ? RobotCommand(path) : RobotCommand();
}

std::string formatCheck(const RobotCommand& robot, const CheckReport& report) {
  std::string out = "sparring check: " + describeRobot(robot) + "\n";
  int failures = 0, warnings = 0;
  for (const Finding& finding : report.findings) {
    // The marks are padded to seven characters so that the texts of all findings start in the same
    // column.
    const char* mark = "ok     ";
    if (finding.kind == Finding::Kind::Note) mark = "note   ";
    if (finding.kind == Finding::Kind::Warning) {
      mark = "warning";
      ++warnings;
    }
    if (finding.kind == Finding::Kind::Failure) {
      mark = "FAILED ";
      ++failures;
    }
    out += "  " + std::string(mark) + "  " + finding.text + "\n";
  }
  // Uses the same rule as CheckReport::passed, so the words and the result agree. Two failures and
  // a warning end in "it fails: 2 failures, 1 warning"; a lone warning ends in "it passes, 1
  // warning".
  if (failures > 0) {
    out += "it fails: " + std::to_string(failures) + (failures == 1 ? " failure" : " failures");
  } else {
    out += "it passes";
  }
  if (warnings > 0)
    out += ", " + std::to_string(warnings) + (warnings == 1 ? " warning" : " warnings");
  return out + "\n";
}

}  // namespace sparring
