#pragma once
// The sparring arena: a rectangle bounded by walls, the robot under test, a
// target that patrols a fixed path, cookies and mines, and the robot's
// shots. Everything is deterministic: the same seed gives the same arena,
// and the same commands give the same world, tick after tick.
//
// Units are arena units and ticks. Angles are radians, counter-clockwise,
// 0 pointing along +x. The rules:
//  - Accelerate A sets the robot's acceleration: each tick its speed grows by
//    A/10, up to 0.8 a tick. Brake B stops accelerating and takes the
//    fraction B (0 to 1) off the speed at once.
//  - RotateAmount 1 S A turns the robot's heading by A, S degrees a tick;
//    a new rotation replaces the rest of the old one. When a rotation is
//    complete the robot is told RotationReached 1.
//  - Shoot P fires one shot a tick along the heading (more in the same tick
//    are refused). Its power is P, at most 5; it costs P/2 energy and does
//    4P damage to the target. Shots fly 2 units a tick and end at a wall, a
//    cookie, a mine (both are destroyed) or the target.
//  - The robot (radius 0.5) stops at walls (1 energy), eats cookies (+8),
//    sets off mines (-10) and bumps into the target (-2). Each of these is
//    reported to it as Collision CODE ANGLE.
//  - The radar looks along the heading, 0.5 radians to either side, and
//    reports the nearest object in view: the target, a cookie or a mine by
//    its centre, or the wall straight ahead.

#include <cstdint>
#include <string>
#include <vector>

namespace sparring {

constexpr int kRobotCode = 0, kShotCode = 1, kWallCode = 2, kCookieCode = 3, kMineCode = 4;

struct Vec {
  double x = 0, y = 0;
};

struct Body {
  Vec position;
  double heading = 0;
  double speed = 0;
  double acceleration = 0;
  double energy = 100;
  double turnLeft = 0;  ///< the rest of the current rotation
  double turnRate = 0;  ///< radians a tick
};

struct Item {
  Vec position;
  int code = kCookieCode;  ///< a cookie or a mine
  bool alive = true;
};

struct Shot {
  Vec from, position;
  double heading = 0, power = 0;
  bool alive = true;
  bool hit = false;  ///< it ended on the target
};

struct Target {
  std::vector<Vec> path;  ///< patrolled in a loop
  size_t next = 1;
  Vec position;
  double energy = 30;
  bool alive = true;
};

/// What happened to the robot during one tick, for its messages.
struct TickEvents {
  std::vector<std::pair<int, double>> collisions;  ///< code and relative angle
  bool rotationReached = false;
};

struct Tally {
  int shotsFired = 0, shotsRefused = 0, hits = 0;
  double damageDealt = 0, damageTaken = 0;
  int cookies = 0, mines = 0, collisions = 0;
};

struct Arena {
  double width = 40, height = 30;
  Body robot;
  Target target;
  std::vector<Item> items;
  std::vector<Shot> shots;
  bool firedThisTick = false;
  Tally tally;
};

/// A new arena for `seed`: the robot in the middle, the target's path,
/// cookies and mines placed by a generator of our own.
Arena makeArena(uint64_t seed);

/// The robot's commands that change the world, as the rules above say.
void accelerate(Arena* arena, double amount);
void brake(Arena* arena, double fraction);
void rotate(Arena* arena, double degreesPerTick, double angle);
void shoot(Arena* arena, double power);

/// Moves everything by one tick and tells what the robot ran into.
TickEvents advance(Arena* arena);

struct RadarReport {
  double distance = 0;
  int code = kWallCode;
  double angle = 0;
};
RadarReport scanRadar(const Arena& arena);

/// An angle brought into (-pi, pi].
double normalizeAngle(double angle);

}  // namespace sparring
