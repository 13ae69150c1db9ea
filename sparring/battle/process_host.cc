// The battle host's calls made on child processes.
#include "sparring/battle/process_host.h"

#include <string>

#include "sparring/box/filter.h"
#include "sparring/box/seats.h"

namespace sparring {

RobotProcesses::~RobotProcesses() {
  for (RobotLink& link : links) {
    killRobot(&link);
    // Ended by now (its pid forgotten), a robot that ended alone in its
    // box leaves its init to end by itself, off the battle's CPU.
    if (link.initLeft > 0 && seats != nullptr) boxEnding(seats, link.groups, link.initLeft);
  }
}

BattleHost processHost(RobotProcesses* processes) {
  RobotProcesses& p = *processes;
  p.links.resize(p.commands.size());
  BattleHost host;
  host.start = [&p](int robot, std::string* error, BoxEnforcement* enforced, bool* ours) {
    RobotLink& link = p.links[robot];
    if (!startRobot(p.commands[robot], &link, error, p.seats)) {
      *ours = link.outOfDescriptors;
      return false;
    }
    if (link.boxed) {
      *enforced = enforcementOf(link.groups, p.commands[robot].bounds);
      enforced->network = networkWords(link.ownNetwork, landlockAbi());
    }
    return true;
  };
  host.send = [&p](int robot, const std::string& text) {
    startRound(&p.links[robot]);
    sendToRobot(&p.links[robot], text);
  };
  host.wait = [&p](const std::vector<int>& robots, std::vector<WaitOutcome>* outcomes) {
    p.waiting.clear();
    for (int robot : robots) p.waiting.push_back(&p.links[robot]);
    awaitRobots(p.waiting, p.limits, p.stop, static_cast<long>(p.waiting.size()) < p.cores,
                outcomes);
  };
  host.waitExit = [&p](int robot) { return awaitExit(&p.links[robot], p.limits, p.stop); };
  host.collect = [&p](int robot, bool all) {
    RobotLink& link = p.links[robot];
    return Answer{std::move(link.received), takeLogLines(&link, all), takeLongLines(&link),
                  link.watch.thinkNs, link.status};
  };
  host.bound = [&p](int robot) { return boundReached(p.links[robot]); };
  host.end = [&p](int robot) {
    killRobot(&p.links[robot]);
    return p.links[robot].status;
  };
  host.log = [&p](int robot) {
    return RobotLog{p.links[robot].errorOutput, p.links[robot].errorBytes};
  };
  return host;
}

}  // namespace sparring
