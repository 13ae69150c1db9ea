#pragma once
// The sparring arena: a rectangle bounded by walls, any number of robots, a
// target that patrols a fixed path (when it is on), cookies and mines, and
// the robots' shots. Everything is deterministic: the same seed, game and
// number of robots give the same arena, and the same commands in the same
// order give the same world, tick after tick.
//
// Units are arena units and ticks. Angles are radians, counter-clockwise,
// 0 pointing along +x. The rules, for each robot:
//  - Accelerate A sets its acceleration: each tick its speed grows by A/10,
//    up to 0.8 a tick. Brake B stops accelerating and takes the fraction B
//    (0 to 1) off the speed at once.
//  - RotateAmount 1 S A turns its heading by A, S degrees a tick; a new
//    rotation replaces the rest of the old one. When a rotation is complete
//    the robot is told RotationReached 1.
//  - Shoot P fires one shot a tick along the heading (more in the same tick
//    are refused). Its power is P, at most 5; it costs P/2 energy and does
//    4P damage to whatever robot or target it reaches, the shooter excepted.
//    Shots fly 2 units a tick and end at a wall, a cookie, a mine (both are
//    destroyed), a robot or the target.
//  - A robot (radius 0.5, 100 energy) stops at walls (-1), eats cookies (+8),
//    sets off mines (-10) and bumps into other robots and the target (-2 to
//    both). Each of these is reported to it as Collision CODE ANGLE.
//  - The radar looks along the heading, 0.5 radians to either side, and
//    reports the nearest object in view: another robot, the target, a
//    cookie or a mine by its centre, or the wall straight ahead.
//  - A robot whose energy reaches 0 is dead: it leaves the world at once.
// Within a tick the target moves first, then the shots in the order they
// were fired, then the robots in the order of their numbers.

#include <cstdint>
#include <string>
#include <vector>

namespace sparring {

constexpr int kRobotCode = 0, kShotCode = 1, kWallCode = 2, kCookieCode = 3, kMineCode = 4;
/// Who a shot ended on, besides a robot's number.
constexpr int kNobody = -1, kTheTarget = -2;

struct Vec {
  double x = 0, y = 0;
};

/// What a robot did and suffered over a game.
struct Tally {
  int shotsFired = 0, shotsRefused = 0, hits = 0;
  double damageDealt = 0, damageTaken = 0;
  int cookies = 0, mines = 0, collisions = 0;
};

struct Body {
  Vec position;
  double heading = 0;
  double speed = 0;
  double acceleration = 0;
  double energy = 100;
  double turnLeft = 0;  ///< the rest of the current rotation
  double turnRate = 0;  ///< radians a tick
  bool alive = true;
  bool firedThisTick = false;
  Tally tally;
};

struct Item {
  Vec position;
  int code = kCookieCode;  ///< a cookie or a mine
  bool alive = true;
};

struct Shot {
  Vec from, position;
  double heading = 0, power = 0;
  int shooter = 0;
  int tick = 0;      ///< the ticks advanced when it was fired
  int endTick = -1;  ///< the ticks advanced when it ended; -1 while it flies
  bool alive = true;
  int struck = kNobody;  ///< the robot or target it ended on
};

struct Target {
  std::vector<Vec> path;  ///< patrolled in a loop
  size_t next = 1;
  Vec position;
  double energy = 30;
  bool alive = false;  ///< off, or destroyed
};

/// What happened to one robot during one tick, for its messages.
struct TickEvents {
  std::vector<std::pair<int, double>> collisions;  ///< code and relative angle
  bool rotationReached = false;
};

struct Arena {
  double width = 40, height = 30;
  std::vector<Body> robots;
  Target target;
  std::vector<Item> items;
  std::vector<Shot> shots;
  int tick = 0;  ///< ticks advanced so far
};

/// A new arena for game `game` of the battle with `seed`: `robots` robots
/// (one in the middle, more on a ring around it), the target's path if
/// `withTarget`, and cookies and mines, placed by a generator of our own.
Arena makeArena(uint64_t seed, int game, int robots, bool withTarget);

/// A robot's commands that change the world, as the rules above say. A dead
/// robot's commands change nothing.
void accelerate(Arena* arena, int robot, double amount);
void brake(Arena* arena, int robot, double fraction);
void rotate(Arena* arena, int robot, double degreesPerTick, double angle);
void shoot(Arena* arena, int robot, double power);

/// Moves everything by one tick and tells each robot what it ran into.
std::vector<TickEvents> advance(Arena* arena);
/// The same, what happened to each robot into `events`, whose room is kept.
void advance(Arena* arena, std::vector<TickEvents>* events);

struct RadarReport {
  double distance = 0;
  int code = kWallCode;
  double angle = 0;
  int robot = kNobody;  ///< the robot seen, kTheTarget, or kNobody
  double energy = 0;    ///< of the robot or target seen
};
RadarReport scanRadar(const Arena& arena, int robot);

/// Robots alive, and the target if it is.
int fightersLeft(const Arena& arena);

/// An angle brought into (-pi, pi].
double normalizeAngle(double angle);

}  // namespace sparring
