/*
 * Picks at most one action per step from the remembered sightings and writes it as command lines.
 * The wall cooldown ties steps together: acting on a wall sets it, and while it is positive rule()
 * passes walls over, so older sightings behind them can decide instead. Ageing and the countdown
 * run at the end of each step, whatever the state.
 */
#include "tactics/tactical_step.h"

#include <cstdint>

#include "server_link/command_writer.h"
#include "tactics/sighting_memory.h"

namespace vormak {

namespace {

constexpr double kVeerWallDistance = 6.5;
constexpr double kRecoilWallDistance = 1.0;
constexpr double kNearMineDistance = 4.0;
constexpr double kPowerNumerator = 30;
constexpr double kRecoilTurn = 2.1;
constexpr double kVeerTurn = 1.7;
// The same step already counts this down to 499, so the next 499 steps pass walls over and the one
// after them sees 0.
constexpr int32_t kWallCooldownReset = 500;
constexpr int32_t kReaccelerateAt = 5;

/// The state that `sighting` settles, or Idle when it is passed over. A near
/// mine is shot at here, before any line of the action.
TacticState rule(const Sighting& sighting, int32_t wallCooldown, CommandWriter* writer) {
  switch (sighting.code) {
    case Robot:
      return Attack;
    case Wall:
      if (wallCooldown > 0) return Idle;
      // Must be tested before the veer distance, which covers these distances too. A NaN distance
      // fails both comparisons and ends as Idle.
      if (sighting.distance < kRecoilWallDistance) return Recoil;
      if (sighting.distance < kVeerWallDistance) return Veer;
      return Idle;
    case Cookie:
      return Approach;
    case Mine:
      if (sighting.distance < kNearMineDistance) {
        writer->writeCommand("Shoot 1");
        return Veer;
      }
      return Attack;
    default:  // shots, and codes the protocol does not define
      return Idle;
  }
}

double shotPower(const Sighting& target) {
  if (target.code == Mine) return 1;
  // At distance 3 this is 30 / 9 + 1 = 4.33333; at 10 it is 1.3. Squaring drops the sign, and
  // distance 0 gives infinity.
  return kPowerNumerator / (target.distance * target.distance) + 1;
}

}  // namespace

void TacticalStep(SightingMemory* memory, StepCounters* counters, CommandWriter* writer) {
  TacticState state = Idle;
  // Points into the memory's own list and is set whenever the state is not Idle, so the actions
  // may use it without a null check until they clear the memory.
  const Sighting* chosen = nullptr;
  for (const Sighting& sighting : memory->sightings) {
    state = rule(sighting, counters->wallCooldown, writer);
    if (state != Idle) {
      chosen = &sighting;
      break;
    }
  }

  switch (state) {
    case Idle:
      break;
    case Recoil:
      counters->wallCooldown = kWallCooldownReset;
      writer->writeCommand("Print COL!");
      clear(memory);
      writer->writeCommand("Brake 0");
      writer->writeCommand("Accelerate 0.2");
      writer->writeCommandWithReal("RotateAmount 1 40 ", kRecoilTurn);
      break;
    case Attack: {
      writer->writeCommand("Print ATC!");
      writer->writeCommandWithReal("RotateAmount 1 50 ", chosen->angle);
      double power = shotPower(*chosen);
      writer->writeCommandWithReal("Print Forza ", power);
      writer->writeCommandWithReal("Shoot ", power);
      break;
    }
    case Veer:
      // A near mine veers too but leaves the cooldown alone. The code has to be looked at before
      // the clear.
      if (chosen->code == Wall) counters->wallCooldown = kWallCooldownReset;
      writer->writeCommand("Print GIR!");
      clear(memory);  // `chosen` is gone from here on
      writer->writeCommand("Accelerate 0.5");
      writer->writeCommandWithReal("RotateAmount 1 30 ", kVeerTurn);
      break;
    case Approach:
      writer->writeCommand("Print GO!");
      writer->writeCommandWithReal("RotateAmount 1 30 ", chosen->angle);
      break;
  }

  ageingTick(memory, &counters->ageCounter);
  if (counters->wallCooldown == kReaccelerateAt) {
    writer->writeCommand("Accelerate 1");
    writer->writeCommand("Print Accelerant!");
  }
  // Decrementing INT32_MIN would be signed overflow, which is undefined.
  if (counters->wallCooldown > INT32_MIN) --counters->wallCooldown;
}

}  // namespace vormak
