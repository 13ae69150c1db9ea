/*
 * Simulates the sparring world one tick at a time, with all state held in the Arena that callers
 * pass in. Between ticks the commands set the robot's acceleration and rotation, cut its speed or
 * add a shot; advance then moves the target, the shots and the robot, in that order, and returns
 * what happened to the robot. Items and shots are marked dead rather than erased, so loops over
 * them must test the alive flag. scanRadar only reads the arena.
 */
#include "sparring/arena.h"

#include <algorithm>
#include <cmath>

namespace sparring {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRobotRadius = 0.5;
constexpr double kMaxSpeed = 0.8;
constexpr double kTargetSpeed = 0.3;
constexpr double kTouch = 0.7;        ///< robot centre to a cookie or mine
constexpr double kTargetTouch = 1.0;  ///< robot centre to the target
constexpr double kShotReach = 0.6;    ///< shot to the target's centre
constexpr double kShotItemReach = 0.4;
constexpr double kShotSpeed = 2;
constexpr double kMaxPower = 5;
constexpr double kRadarHalfAngle = 0.5;
constexpr double kRadarRange = 60;

double distance(Vec a, Vec b) { return std::hypot(a.x - b.x, a.y - b.y); }
double bearing(Vec from, Vec to) { return std::atan2(to.y - from.y, to.x - from.x); }

/// A small generator of our own, so that arenas are the same everywhere.
struct Random {
  uint64_t state;
  double uniform(double low, double high) {
    // The multiplication and addition wrap modulo 2^64, which is well defined for unsigned
    // integers. The top 53 bits divided by 2^53 then give a fraction from 0 up to but not
    // including 1.
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return low + (high - low) * static_cast<double>(state >> 11) / 9007199254740992.0;
  }
};

bool inside(const Arena& arena, Vec p, double margin) {
  return p.x >= margin && p.y >= margin && p.x <= arena.width - margin &&
         p.y <= arena.height - margin;
}

/// How far the ray from `from` along `heading` runs before it leaves the arena.
double distanceToWall(const Arena& arena, Vec from, double heading) {
  double dx = std::cos(heading), dy = std::sin(heading);
  // Only walls the ray is heading towards are considered, and the 1e-12 limits avoid dividing by
  // almost zero. From (20, 15) with heading 0 in a 40 by 30 arena, only the right wall counts: (40
  // - 20) / 1 = 20.
  double best = 1e300;
  if (dx > 1e-12) best = std::min(best, (arena.width - from.x) / dx);
  if (dx < -1e-12) best = std::min(best, -from.x / dx);
  if (dy > 1e-12) best = std::min(best, (arena.height - from.y) / dy);
  if (dy < -1e-12) best = std::min(best, -from.y / dy);
  return best;
}

void moveTarget(Arena* arena) {
  Target& target = arena->target;
  if (!target.alive || target.path.size() < 2) return;
  Vec goal = target.path[target.next];
  double left = distance(target.position, goal);
  // Snapping to a corner within one step keeps the target from overshooting it and swinging back
  // and forth. The rest of that step is dropped, and the modulo leads from the last corner back to
  // the first.
  if (left <= kTargetSpeed) {
    target.position = goal;
    target.next = (target.next + 1) % target.path.size();
    return;
  }
  double direction = bearing(target.position, goal);
  target.position.x += kTargetSpeed * std::cos(direction);
  target.position.y += kTargetSpeed * std::sin(direction);
}

void moveShots(Arena* arena) {
  for (Shot& shot : arena->shots) {
    // Two half steps, so that a shot cannot jump over the target.
    for (int half = 0; half < 2 && shot.alive; ++half) {
      double step = kShotSpeed / 2;
      double wall = distanceToWall(*arena, shot.position, shot.heading);
      if (wall <= step) {  // it ends on the wall
        step = wall;
        shot.alive = false;
      }
      shot.position.x += step * std::cos(shot.heading);
      shot.position.y += step * std::sin(shot.heading);
      // A shot that reached the wall in this half step is finished before the target and the items
      // are tested.
      if (!shot.alive) break;
      if (arena->target.alive && distance(shot.position, arena->target.position) < kShotReach) {
        double damage = 4 * shot.power;
        arena->target.energy -= damage;
        arena->tally.hits++;
        arena->tally.damageDealt += damage;
        if (arena->target.energy <= 0) arena->target.alive = false;
        shot.alive = false;
        shot.hit = true;
        break;
      }
      // The target was tested first, so a shot that hits it spares any item nearby. A shot
      // destroys one item at most, the first within reach in list order.
      for (Item& item : arena->items) {
        if (item.alive && distance(shot.position, item.position) < kShotItemReach) {
          item.alive = false;
          shot.alive = false;
          break;
        }
      }
    }
  }
}

void turnRobot(Body* robot, TickEvents* events) {
  if (robot->turnLeft == 0) return;
  double step = std::min(std::fabs(robot->turnLeft), robot->turnRate);
  double turn = robot->turnLeft > 0 ? step : -step;
  robot->heading = normalizeAngle(robot->heading + turn);
  robot->turnLeft -= turn;
  // Repeated subtraction can leave a tiny rounding residue, which would otherwise take one more
  // tick to turn away before the end is reported.
  if (std::fabs(robot->turnLeft) < 1e-12) {
    robot->turnLeft = 0;
    events->rotationReached = true;
  }
}

// The energy is signed: a gain is positive, and only losses add to damageTaken. The reported angle
// is measured from the robot's current position and heading, so callers must correct the position
// first.
void collide(Arena* arena, TickEvents* events, int code, Vec toward, double energy) {
  Body& robot = arena->robot;
  robot.energy += energy;
  if (energy < 0) arena->tally.damageTaken -= energy;
  arena->tally.collisions++;
  events->collisions.push_back(
      {code, normalizeAngle(bearing(robot.position, toward) - robot.heading)});
}

void moveRobot(Arena* arena, TickEvents* events) {
  Body& robot = arena->robot;
  // Turning comes before moving, so this tick's step already follows the new heading.
  turnRobot(&robot, events);
  robot.speed = std::clamp(robot.speed + robot.acceleration / 10, 0.0, kMaxSpeed);
  Vec before = robot.position;
  robot.position.x += robot.speed * std::cos(robot.heading);
  robot.position.y += robot.speed * std::sin(robot.heading);

  // The margin is inclusive: a robot resting at exactly 0.5 from a wall is inside and doesn't
  // collide again until it pushes further.
  if (!inside(*arena, robot.position, kRobotRadius)) {
    Vec wall{std::clamp(robot.position.x, 0.0, arena->width),
             std::clamp(robot.position.y, 0.0, arena->height)};
    // These tests need the position as it was before the clamping below, which would make them all
    // false. In a corner both coordinates snap, so one collision is reported, pointing at the
    // corner.
    if (robot.position.x < kRobotRadius) wall.x = 0;
    if (robot.position.x > arena->width - kRobotRadius) wall.x = arena->width;
    if (robot.position.y < kRobotRadius) wall.y = 0;
    if (robot.position.y > arena->height - kRobotRadius) wall.y = arena->height;
    robot.position.x = std::clamp(robot.position.x, kRobotRadius, arena->width - kRobotRadius);
    robot.position.y = std::clamp(robot.position.y, kRobotRadius, arena->height - kRobotRadius);
    robot.speed = 0;
    collide(arena, events, kWallCode, wall, -1);
  }
  for (Item& item : arena->items) {
    if (item.alive && distance(robot.position, item.position) < kTouch) {
      item.alive = false;
      if (item.code == kCookieCode) {
        arena->tally.cookies++;
        collide(arena, events, kCookieCode, item.position, +8);
      } else {
        arena->tally.mines++;
        collide(arena, events, kMineCode, item.position, -10);
      }
    }
  }
  if (arena->target.alive && distance(robot.position, arena->target.position) < kTargetTouch) {
    // The move is undone before collide runs, so the angle is taken from where the robot really
    // stays. Both sides lose 2 energy, but the target's loss isn't added to damageDealt.
    robot.position = before;
    robot.speed = 0;
    arena->target.energy -= 2;
    if (arena->target.energy <= 0) arena->target.alive = false;
    collide(arena, events, kRobotCode, arena->target.position, -2);
  }
}

}  // namespace

double normalizeAngle(double angle) {
  // fmod keeps the sign and leaves less than a full turn, so a single correction is enough: 3 pi /
  // 2 becomes -pi / 2, and -pi becomes pi.
  angle = std::fmod(angle, 2 * kPi);
  if (angle <= -kPi) angle += 2 * kPi;
  if (angle > kPi) angle -= 2 * kPi;
  return angle;
}

Arena makeArena(uint64_t seed) {
  Arena arena;
  // Every placement below draws from this one sequence, so adding, removing or reordering a draw
  // changes what each seed produces from there on.
  Random random{seed * 2654435761ULL + 12345};
  arena.robot.position = {arena.width / 2, arena.height / 2};
  arena.robot.heading = random.uniform(-kPi, kPi);

  // The target patrols a rectangle in one corner of the arena.
  double left = random.uniform(4, 14), bottom = random.uniform(4, 10);
  double right = left + random.uniform(10, 20), top = bottom + random.uniform(8, 14);
  if (random.uniform(0, 1) < 0.5) {  // the other side
    double wide = right - left;
    // Mirrors the rectangle across the arena's width: 4 to 16 becomes 24 to 36.
    left = arena.width - left - wide;
    right = left + wide;
  }
  right = std::min(right, arena.width - 3);
  top = std::min(top, arena.height - 3);
  arena.target.path = {{left, bottom}, {right, bottom}, {right, top}, {left, top}};
  arena.target.position = arena.target.path[0];

  for (int i = 0; i < 12; ++i) {
    Item item;
    item.code = i < 7 ? kCookieCode : kMineCode;
    // Draws again until the item is at least 3 from the robot, so that none is touched at the
    // start. The braces guarantee that x is drawn before y.
    do {
      item.position = {random.uniform(2, arena.width - 2), random.uniform(2, arena.height - 2)};
    } while (distance(item.position, arena.robot.position) < 3);
    arena.items.push_back(item);
  }
  return arena;
}

void accelerate(Arena* arena, double amount) { arena->robot.acceleration = amount; }

void brake(Arena* arena, double fraction) {
  arena->robot.acceleration = 0;
  arena->robot.speed *= 1 - std::clamp(fraction, 0.0, 1.0);
}

void rotate(Arena* arena, double degreesPerTick, double angle) {
  // The rate is in degrees but the angle in radians. The rate's sign is dropped, since the angle's
  // sign gives the direction. A zero rate cancels the rotation, which could otherwise never
  // finish.
  arena->robot.turnRate = std::fabs(degreesPerTick) * kPi / 180;
  arena->robot.turnLeft = arena->robot.turnRate > 0 ? angle : 0;
}

void shoot(Arena* arena, double power) {
  double p = std::min(power, kMaxPower);
  // Written as !(p > 0), the test also refuses a NaN. Energy must exceed the cost, so firing can't
  // bring the robot to zero: a shot of power 5 needs more than 2.5.
  if (arena->firedThisTick || !(p > 0) || arena->robot.energy <= p / 2) {
    arena->tally.shotsRefused++;
    return;
  }
  arena->firedThisTick = true;
  arena->robot.energy -= p / 2;
  arena->tally.shotsFired++;
  Shot shot;
  shot.from = shot.position = arena->robot.position;
  shot.heading = arena->robot.heading;
  shot.power = p;
  arena->shots.push_back(shot);
}

TickEvents advance(Arena* arena) {
  TickEvents events;
  moveTarget(arena);
  moveShots(arena);
  moveRobot(arena, &events);
  // Cleared last, so all commands given between two calls share one permitted shot.
  arena->firedThisTick = false;
  return events;
}

RadarReport scanRadar(const Arena& arena) {
  const Body& robot = arena.robot;
  RadarReport report;
  // The wall is the starting answer, and an object replaces it only if strictly nearer. At equal
  // distances the one considered first stays.
  report.distance = distanceToWall(arena, robot.position, robot.heading);
  report.code = kWallCode;
  report.angle = 0;
  auto consider = [&](Vec where, int code) {
    double d = distance(robot.position, where);
    double angle = normalizeAngle(bearing(robot.position, where) - robot.heading);
    if (d < report.distance && d <= kRadarRange && std::fabs(angle) <= kRadarHalfAngle) {
      report = {d, code, angle};
    }
  };
  if (arena.target.alive) consider(arena.target.position, kRobotCode);
  for (const Item& item : arena.items) {
    if (item.alive) consider(item.position, item.code);
  }
  return report;
}

}  // namespace sparring
