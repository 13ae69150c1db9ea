// The arena's rules: bodies, shots, the radar, deaths.
#include "sparring/world/arena.h"

#include <algorithm>
#include <cmath>

namespace sparring {

namespace {

// Plays a small two-dimensional world one tick at a time. makeArena lays it out from a seed, the
// four commands change one robot between ticks, and advance moves target, shots and robots in that
// order before it settles deaths. Damage goes straight into the energies during a tick, so a body
// at or below zero still acts and can be hit until advance clears its alive flag. Dead robots,
// spent shots and eaten items stay in their vectors with alive false, which keeps a robot's number
// valid as its index. scanRadar and fightersLeft read the world without changing it.
constexpr double kPi = 3.14159265358979323846;
constexpr double kRobotRadius = 0.5;
constexpr double kMaxSpeed = 0.8;
constexpr double kTargetSpeed = 0.3;
constexpr double kTouch = 0.7;      ///< robot centre to a cookie or mine
constexpr double kBodyTouch = 1.0;  ///< robot centre to another robot or the target
constexpr double kShotReach = 0.6;  ///< shot to a robot's or the target's centre
constexpr double kShotItemReach = 0.4;
constexpr double kShotSpeed = 2;
constexpr double kMaxPower = 5;
constexpr double kRadarHalfAngle = 0.5;
constexpr double kRadarRange = 60;
constexpr double kRingRadius = 9;  ///< where several robots start, around the middle

double distance(Vec a, Vec b) { return std::hypot(a.x - b.x, a.y - b.y); }

/// Whether `distance(a, b) < reach`, decided as it decides. The squared
/// distance is within a few units in the last place of the true one, so a
/// pair clearly farther apart is told without hypot; the rest, by it.
bool nearerThan(Vec a, Vec b, double reach) {
  double dx = a.x - b.x, dy = a.y - b.y;
  if (dx * dx + dy * dy > reach * reach * (1 + 1e-9)) return false;
  return std::hypot(dx, dy) < reach;
}
double bearing(Vec from, Vec to) { return std::atan2(to.y - from.y, to.x - from.x); }

/// A small generator of our own, so that arenas are the same everywhere.
struct Random {
  // The sequence depends on this value alone, so the order of the draws in makeArena is part of
  // the layout: a draw added or dropped there shifts whatever is placed after it.
  uint64_t state;
  double uniform(double low, double high) {
    // Unsigned arithmetic wraps modulo 2^64 by definition, which the recurrence relies on; a
    // signed type would overflow here.
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // The shift keeps the top 53 bits, as many as a double holds exactly, and the division by 2^53
    // gives a fraction from 0 up to but not including 1.
    return low + (high - low) * static_cast<double>(state >> 11) / 9007199254740992.0;
  }
};

// The edges count as inside. With a margin of 0.5 and a width of 40, x = 39.5 passes, so a robot
// resting against a wall is not reported again until it pushes further.
bool inside(const Arena& arena, Vec p, double margin) {
  return p.x >= margin && p.y >= margin && p.x <= arena.width - margin &&
         p.y <= arena.height - margin;
}

/// How far the ray from `from` along `heading` runs before it leaves the arena.
double distanceToWall(const Arena& arena, Vec from, double heading) {
  double dx = std::cos(heading), dy = std::sin(heading);
  double best = 1e300;
  // (dx, dy) has length 1, so each quotient is a distance along the ray, and the nearest wall
  // wins. The thresholds skip walls the ray runs almost parallel to: at pi/2 the cosine comes out
  // tiny instead of zero. Sine and cosine cannot both be tiny, so 1e300 is always replaced.
  if (dx > 1e-12) best = std::min(best, (arena.width - from.x) / dx);
  if (dx < -1e-12) best = std::min(best, -from.x / dx);
  if (dy > 1e-12) best = std::min(best, (arena.height - from.y) / dy);
  if (dy < -1e-12) best = std::min(best, -from.y / dy);
  return best;
}

void moveTarget(Arena* arena) {
  Target& target = arena->target;
  // A path of fewer than two points gives nowhere to go, and `next` starts at 1, so this check
  // also guards the index below.
  if (!target.alive || target.path.size() < 2) return;
  Vec goal = target.path[target.next];
  double left = distance(target.position, goal);
  // Within one step of the corner the target lands exactly on it instead of overshooting, and the
  // rest of the step is not carried round the corner. The modulo leads from the last corner back
  // to the first.
  if (left <= kTargetSpeed) {
    target.position = goal;
    target.next = (target.next + 1) % target.path.size();
    return;
  }
  double direction = bearing(target.position, goal);
  target.position.x += kTargetSpeed * std::cos(direction);
  target.position.y += kTargetSpeed * std::sin(direction);
}

/// `damage` from `from` (a robot's number, or kNobody) to `to` (a robot's
/// number or kTheTarget).
void harm(Arena* arena, int from, int to, double damage) {
  // kTheTarget is negative, so it must be sorted out before `to` is used as an index.
  if (to == kTheTarget) {
    arena->target.energy -= damage;
  } else {
    arena->robots[to].energy -= damage;
    arena->robots[to].tally.damageTaken += damage;
  }
  // The whole damage is credited even if the victim had less energy left; energies may go below
  // zero until the tick ends.
  if (from >= 0) arena->robots[from].tally.damageDealt += damage;
}

/// What `shot` reaches where it is now: a robot, the target, or kNobody.
int struckBy(const Arena& arena, const Shot& shot) {
  if (arena.target.alive && nearerThan(shot.position, arena.target.position, kShotReach)) {
    return kTheTarget;
  }
  for (size_t i = 0; i < arena.robots.size(); ++i) {
    const Body& body = arena.robots[i];
    if (static_cast<int>(i) != shot.shooter && body.alive &&
        nearerThan(shot.position, body.position, kShotReach)) {
      return static_cast<int>(i);
    }
  }
  return kNobody;
}

void moveShots(Arena* arena) {
  for (Shot& shot : arena->shots) {
    if (!shot.alive) continue;
    // Two half steps, so that a shot cannot jump over a robot.
    for (int half = 0; half < 2 && shot.alive; ++half) {
      double step = kShotSpeed / 2;
      double wall = distanceToWall(*arena, shot.position, shot.heading);
      if (wall <= step) {  // it ends on the wall
        step = wall;
        shot.alive = false;
        shot.endTick = arena->tick + 1;
      }
      shot.position.x += step * std::cos(shot.heading);
      shot.position.y += step * std::sin(shot.heading);
      if (!shot.alive) break;
      int struck = struckBy(*arena, shot);
      if (struck != kNobody) {
        harm(arena, shot.shooter, struck, 4 * shot.power);
        arena->robots[shot.shooter].tally.hits++;
        shot.alive = false;
        shot.struck = struck;
        shot.endTick = arena->tick + 1;
        break;
      }
      for (Item& item : arena->items) {
        if (item.alive && nearerThan(shot.position, item.position, kShotItemReach)) {
          item.alive = false;
          shot.alive = false;
          shot.endTick = arena->tick + 1;
          break;
        }
      }
    }
  }
}

void turnRobot(Body* robot, TickEvents* events) {
  if (robot->turnLeft == 0) return;
  // The last step is cut to what is left. An angle of 1.2 at 30 degrees (0.5236) a tick turns
  // 0.5236, 0.5236 and then 0.1528.
  double step = std::min(std::fabs(robot->turnLeft), robot->turnRate);
  double turn = robot->turnLeft > 0 ? step : -step;
  robot->heading = normalizeAngle(robot->heading + turn);
  robot->turnLeft -= turn;
  // Repeated subtraction can leave a rounding remnant; treating it as zero keeps it from costing
  // another tick and delaying the report.
  if (std::fabs(robot->turnLeft) < 1e-12) {
    robot->turnLeft = 0;
    events->rotationReached = true;
  }
}

/// Tells `robot` it ran into something of `code` at `toward`, and changes its
/// energy by `energy`.
void collide(Body* robot, TickEvents* events, int code, Vec toward, double energy) {
  robot->energy += energy;
  // Subtracting a negative energy adds to the damage taken; a cookie's gain leaves that tally
  // alone.
  if (energy < 0) robot->tally.damageTaken -= energy;
  robot->tally.collisions++;
  // The angle is measured from where the robot stands at the call, so callers put it back in its
  // place first.
  events->collisions.push_back(
      {code, normalizeAngle(bearing(robot->position, toward) - robot->heading)});
}

void moveRobot(Arena* arena, int number, std::vector<TickEvents>* allEvents) {
  Body& robot = arena->robots[number];
  TickEvents* events = &(*allEvents)[number];
  turnRobot(&robot, events);
  robot.speed = std::clamp(robot.speed + robot.acceleration / 10, 0.0, kMaxSpeed);
  Vec before = robot.position;
  robot.position.x += robot.speed * std::cos(robot.heading);
  robot.position.y += robot.speed * std::sin(robot.heading);

  if (!inside(*arena, robot.position, kRobotRadius)) {
    Vec wall{std::clamp(robot.position.x, 0.0, arena->width),
             std::clamp(robot.position.y, 0.0, arena->height)};
    if (robot.position.x < kRobotRadius) wall.x = 0;
    if (robot.position.x > arena->width - kRobotRadius) wall.x = arena->width;
    if (robot.position.y < kRobotRadius) wall.y = 0;
    if (robot.position.y > arena->height - kRobotRadius) wall.y = arena->height;
    robot.position.x = std::clamp(robot.position.x, kRobotRadius, arena->width - kRobotRadius);
    robot.position.y = std::clamp(robot.position.y, kRobotRadius, arena->height - kRobotRadius);
    robot.speed = 0;
    collide(&robot, events, kWallCode, wall, -1);
  }
  for (Item& item : arena->items) {
    if (item.alive && nearerThan(robot.position, item.position, kTouch)) {
      item.alive = false;
      if (item.code == kCookieCode) {
        robot.tally.cookies++;
        collide(&robot, events, kCookieCode, item.position, +8);
      } else {
        robot.tally.mines++;
        collide(&robot, events, kMineCode, item.position, -10);
      }
    }
  }
  if (arena->target.alive && nearerThan(robot.position, arena->target.position, kBodyTouch)) {
    robot.position = before;
    robot.speed = 0;
    harm(arena, number, kTheTarget, 2);
    collide(&robot, events, kRobotCode, arena->target.position, -2);
  }
  for (size_t i = 0; i < arena->robots.size(); ++i) {
    Body& other = arena->robots[i];
    if (static_cast<int>(i) == number || !other.alive ||
        !nearerThan(robot.position, other.position, kBodyTouch)) {
      continue;
    }
    robot.position = before;
    robot.speed = 0;
    robot.tally.damageDealt += 2;
    other.tally.damageDealt += 2;
    collide(&robot, events, kRobotCode, other.position, -2);
    collide(&other, &(*allEvents)[i], kRobotCode, robot.position, -2);
  }
}

}  // namespace

double normalizeAngle(double angle) {
  angle = std::fmod(angle, 2 * kPi);
  // fmod leaves a value strictly between -2 pi and 2 pi, so one correction is enough: 3 pi / 2
  // becomes -pi / 2, and -pi itself becomes pi.
  if (angle <= -kPi) angle += 2 * kPi;
  if (angle > kPi) angle -= 2 * kPi;
  return angle;
}

Arena makeArena(uint64_t seed, int game, int robots, bool withTarget) {
  Arena arena;
  // Game 1 of a battle is laid out as a battle of one game always was.
  Random random{(seed * 2654435761ULL + 12345) ^
                (static_cast<uint64_t>(game - 1) * 0x9E3779B97F4A7C15ULL)};
  arena.robots.resize(robots);
  Vec middle{arena.width / 2, arena.height / 2};
  if (robots == 1) {
    arena.robots[0].position = middle;
    arena.robots[0].heading = random.uniform(-kPi, kPi);
  } else {
    double turn = random.uniform(-kPi, kPi);
    for (int i = 0; i < robots; ++i) {
      // Robots stand at equal angles after one random turn of the ring: two are 18 units apart,
      // eight about 6.9 from their neighbours.
      double angle = turn + 2 * kPi * i / robots;
      arena.robots[i].position = {middle.x + kRingRadius * std::cos(angle),
                                  middle.y + kRingRadius * std::sin(angle)};
      arena.robots[i].heading = random.uniform(-kPi, kPi);
    }
  }

  // The target patrols a rectangle in one corner of the arena. Its path is
  // drawn even when it is off, so that the items lie where they would.
  double left = random.uniform(4, 14), bottom = random.uniform(4, 10);
  double right = left + random.uniform(10, 20), top = bottom + random.uniform(8, 14);
  if (random.uniform(0, 1) < 0.5) {  // the other side
    double wide = right - left;
    // Mirrors the rectangle across the arena's width: from 5 to 20 becomes from 20 to 35.
    left = arena.width - left - wide;
    right = left + wide;
  }
  right = std::min(right, arena.width - 3);
  top = std::min(top, arena.height - 3);
  arena.target.path = {{left, bottom}, {right, bottom}, {right, top}, {left, top}};
  // The target starts on corner 0, which fits the default `next` of 1.
  arena.target.position = arena.target.path[0];
  arena.target.alive = withTarget;

  auto nearARobot = [&](Vec p) {
    for (const Body& body : arena.robots) {
      if (distance(p, body.position) < 3) return true;
    }
    return false;
  };
  for (int i = 0; i < 12; ++i) {
    Item item;
    item.code = i < 7 ? kCookieCode : kMineCode;
    // A place within 3 units of a robot is drawn again, so robots must be placed before items.
    // Braces evaluate left to right, which fixes x before y on every compiler.
    do {
      item.position = {random.uniform(2, arena.width - 2), random.uniform(2, arena.height - 2)};
    } while (nearARobot(item.position));
    arena.items.push_back(item);
  }
  return arena;
}

// The acceleration stays in force over later ticks until replaced or braked; hitting a wall zeroes
// the speed but not this.
void accelerate(Arena* arena, int robot, double amount) {
  Body& body = arena->robots[robot];
  if (body.alive) body.acceleration = amount;
}

void brake(Arena* arena, int robot, double fraction) {
  Body& body = arena->robots[robot];
  if (!body.alive) return;
  body.acceleration = 0;
  body.speed *= 1 - std::clamp(fraction, 0.0, 1.0);
}

void rotate(Arena* arena, int robot, double degreesPerTick, double angle) {
  Body& body = arena->robots[robot];
  if (!body.alive) return;
  // The rate loses its sign, so the direction comes from `angle` alone. A rate of 0 drops the
  // current rotation without a report.
  body.turnRate = std::fabs(degreesPerTick) * kPi / 180;
  body.turnLeft = body.turnRate > 0 ? angle : 0;
}

void shoot(Arena* arena, int robot, double power) {
  Body& body = arena->robots[robot];
  if (!body.alive) return;
  double p = std::min(power, kMaxPower);
  // Written as !(p > 0) so that NaN is refused too. Energy must exceed the cost, so firing cannot
  // kill: with energy 1, power 2 is refused.
  if (body.firedThisTick || !(p > 0) || body.energy <= p / 2) {
    body.tally.shotsRefused++;
    return;
  }
  body.firedThisTick = true;
  body.energy -= p / 2;
  body.tally.shotsFired++;
  Shot shot;
  shot.from = shot.position = body.position;
  shot.heading = body.heading;
  shot.power = p;
  shot.shooter = robot;
  shot.tick = arena->tick;
  arena->shots.push_back(shot);
}

std::vector<TickEvents> advance(Arena* arena) {
  std::vector<TickEvents> events;
  advance(arena, &events);
  return events;
}

void advance(Arena* arena, std::vector<TickEvents>* events) {
  events->resize(arena->robots.size());
  for (TickEvents& each : *events) {
    each.collisions.clear();
    each.rotationReached = false;
  }
  moveTarget(arena);
  moveShots(arena);
  for (size_t i = 0; i < arena->robots.size(); ++i) {
    if (arena->robots[i].alive) moveRobot(arena, static_cast<int>(i), events);
  }
  // Deaths take effect together, at the end of the tick.
  if (arena->target.alive && arena->target.energy <= 0) arena->target.alive = false;
  for (Body& body : arena->robots) {
    body.firedThisTick = false;
    if (body.alive && body.energy <= 0) body.alive = false;
  }
  arena->tick++;
}

RadarReport scanRadar(const Arena& arena, int robot) {
  const Body& self = arena.robots[robot];
  RadarReport report;
  report.distance = distanceToWall(arena, self.position, self.heading);
  report.code = kWallCode;
  report.angle = 0;
  auto consider = [&](Vec where, int code, int who, double energy) {
    // The squared distance is within a few units in the last place of the
    // true one, so one clearly past what the beam can still see is left out
    // before hypot and atan2 are spent on it; what is left is decided
    // exactly as ever.
    double dx = where.x - self.position.x, dy = where.y - self.position.y;
    // The reach shrinks with each nearer find, starting from the wall straight ahead, even for
    // objects off to the side.
    double reach = std::min(report.distance, kRadarRange);
    if (dx * dx + dy * dy > reach * reach * (1 + 1e-9)) return;
    double d = distance(self.position, where);
    // The strict comparison lets the earlier candidate win a tie: wall, target, robots by number,
    // then items.
    if (!(d < report.distance && d <= kRadarRange)) return;
    double angle = normalizeAngle(bearing(self.position, where) - self.heading);
    if (std::fabs(angle) <= kRadarHalfAngle) report = {d, code, angle, who, energy};
  };
  if (arena.target.alive) {
    consider(arena.target.position, kRobotCode, kTheTarget, arena.target.energy);
  }
  for (size_t i = 0; i < arena.robots.size(); ++i) {
    const Body& other = arena.robots[i];
    // The robot itself is at distance 0 and would otherwise hide everything else.
    if (static_cast<int>(i) != robot && other.alive) {
      consider(other.position, kRobotCode, static_cast<int>(i), other.energy);
    }
  }
  for (const Item& item : arena.items) {
    if (item.alive) consider(item.position, item.code, kNobody, 0);
  }
  return report;
}

int fightersLeft(const Arena& arena) {
  int left = arena.target.alive ? 1 : 0;
  for (const Body& body : arena.robots) left += body.alive ? 1 : 0;
  return left;
}

}  // namespace sparring
