// Scripted robots behind the battle's host calls.
#include "sparring/battle/scripted_host.h"

#include <signal.h>

namespace sparring::testing {

namespace {

// Plays a battle's host calls against scripted robots in memory. send gathers text in a robot's
// pending; wait, or a call that awaits its exit, splits that text into lines, hands them to the
// script and keeps the answer in last, from which collect and end read. Text after the last
// newline is dropped by the split, so a message must end in one to be heard.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    lines.push_back(text.substr(at, end - at));
  }
  return lines;
}

/// Plays `robot`'s script on what it was sent since its last round.
void play(ScriptedRobot* robot) {
  std::vector<std::string> lines = linesOf(robot->pending);
  robot->pending.clear();
  robot->heard.push_back(lines);
  robot->last = robot->script(lines);
}

}  // namespace

BattleHost scriptedHost(std::vector<ScriptedRobot>* robots) {
  std::vector<ScriptedRobot>& r = *robots;
  BattleHost host;
  // An empty startError means the robot starts: the error is copied out either way, and its
  // emptiness is the result.
  host.start = [&r](int robot, std::string* error, BoxEnforcement*, bool*) {
    *error = r[robot].startError;
    return error->empty();
  };
  host.send = [&r](int robot, const std::string& text) {
    r[robot].pending += text;
    // The last answer is cleared with new input, so a collect before the next wait cannot hand out
    // an earlier round's lines.
    r[robot].last = {};
  };
  host.wait = [&r](const std::vector<int>& who, std::vector<WaitOutcome>* outcomes) {
    outcomes->clear();
    for (int robot : who) {
      play(&r[robot]);
      outcomes->push_back(r[robot].last.outcome);
    }
  };
  // With text pending, the script runs on it and its exit outcome stands. With none, the script is
  // not run: the robot writes its atEndOfInput lines and exits 0.
  host.waitExit = [&r](int robot) {
    ScriptedRobot& it = r[robot];
    if (it.pending.empty()) {  // its input ended before it was told ExitRobot
      it.last = {.lines = it.atEndOfInput, .status = exitedStatus(0)};
      return ExitOutcome::Exited;
    }
    play(&it);
    return it.last.exit;
  };
  host.collect = [&r](int robot, bool) {
    ScriptedAnswer& last = r[robot].last;
    // The lines and logs are moved out, so a second collect finds them gone, while outcome and
    // status stay for end to read. A think time is given for a robot that waits for input;
    // otherwise it is -1.
    return Answer{std::move(last.lines), std::move(last.log), std::move(last.longLines),
                  last.outcome == WaitOutcome::Waiting ? last.thinkNs : -1, last.status};
  };
  host.bound = [&r](int robot) { return r[robot].bound; };
  host.end = [&r](int robot) {
    r[robot].ended = true;
    return r[robot].last.status;
  };
  host.exitWithin = [&r](int robot, long long, bool closing) {
    ScriptedRobot& it = r[robot];
    // Closing the input does not run the script, even with text pending; livesOnAfterInput alone
    // decides whether the robot is gone in time.
    if (closing) {
      it.last = {.lines = it.atEndOfInput, .status = exitedStatus(0)};
      return !it.livesOnAfterInput;
    }
    play(&it);  // what it was sent, ExitRobot, with its input open
    return it.last.exit == ExitOutcome::Exited;
  };
  host.leftRunning = [&r](int robot) { return r[robot].leavesProcesses; };
  host.log = [](int) { return RobotLog{}; };
  return host;
}

Script politeRobot(const std::string& name,
                   std::function<ScriptedAnswer(const std::vector<std::string>&)> onTick) {
  return [name, onTick](const std::vector<std::string>& lines) -> ScriptedAnswer {
    // A round with nothing sent is the start, where the option lines are due. The test also guards
    // the lines[0] reads below.
    if (lines.empty()) return {{"RobotOption 3 0", "RobotOption 1 2"}};
    if (lines[0] == "Initialize 1") return {{"Name " + name, "Colour 123456 654321"}};
    if (lines[0] == "ExitRobot") return {.status = exitedStatus(0)};
    if (onTick && lines[0].rfind("Radar ", 0) == 0) return onTick(lines);
    return {};
  };
}

// The exit code sits in the second byte of a wait status: 3 gives 768, and 256 wraps to 0. A
// signal sits in the low seven bits.
int exitedStatus(int code) { return (code & 0xff) << 8; }
int killedStatus(int signal) { return signal & 0x7f; }

}  // namespace sparring::testing
