// The battle host's calls made on child processes.
#include "sparring/battle/process_host.h"

#include <signal.h>
#include <unistd.h>

#include <string>

#include "sparring/box/filter.h"
#include "sparring/box/seats.h"
#include "sparring/common/clock.h"
#include "sparring/process/containment.h"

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
  host.exitWithin = [&p](int robot, long long seconds, bool closing) {
    RobotLink& link = p.links[robot];
    if (closing) closeInput(&link);
    long long until = monotonicUs() + seconds * 1000000LL;
    while (!checkExited(&link) && monotonicUs() < until) {
      drainRobot(&link);
      pumpInput(&link);
      usleep(2000);
    }
    drainRobot(&link);
    return checkExited(&link);
  };
  host.leftRunning = [&p](int robot) {
    const RobotLink& link = p.links[robot];
    // Orphans come to us; the rest of its group; in a box, what its init
    // counted as the robot ended.
    return !childrenOf(getpid()).empty() || link.leftInBox > 0 ||
           (!link.boxed && link.pid > 0 && kill(-link.pid, 0) == 0);
  };
  host.log = [&p](int robot) {
    return RobotLog{p.links[robot].errorOutput, p.links[robot].errorBytes};
  };
  return host;
}

}  // namespace sparring
