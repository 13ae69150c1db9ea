#pragma once
// The battle host over child processes: each robot a process over pipes
// (robot_link.h), boxed or not as its command says, waited for by the
// lockstep (lockstep.h) with the battle's limits.

#include <signal.h>

#include <vector>

#include "sparring/battle/battle_host.h"
#include "sparring/host/robot_link.h"
#include "sparring/process/robot_command.h"

namespace sparring {

/// The processes behind a battle's robots. It must outlive the host made
/// over it; whatever is still running when it goes is ended.
struct RobotProcesses {
  std::vector<RobotCommand> commands;
  WaitLimits limits;
  const volatile sig_atomic_t* stop = nullptr;  ///< set by a signal: every wait ends
  long cores = 1;  ///< the machine's: fewer robots than these may spin a moment in a wait
  BoxSeats* seats = nullptr;  ///< where boxes are kept from battle to battle; none: each made alone
  std::vector<RobotLink> links{};
  std::vector<RobotLink*> waiting{};  ///< those of the wait under way

  ~RobotProcesses();
};

/// The host whose calls run `processes`' robots.
BattleHost processHost(RobotProcesses* processes);

}  // namespace sparring
