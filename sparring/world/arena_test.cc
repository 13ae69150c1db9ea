// The arena's rules: motion, walls, shots, the radar, collisions, deaths,
// placement.
#include "sparring/world/arena.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

namespace sparring {
namespace {

// Plays out small scenes and checks the numbers that come back. Most tests start from a cleared
// arena, write positions, headings, speeds or energies straight into its structs, give commands,
// call advance for a known number of ticks and then read the state or the returned events. The
// placement tests call makeArena directly and compare arenas across seeds and game numbers.
// Because the world is deterministic, the expected values are worked out by hand from the rules,
// and a change to a rule's constant shows up here as a wrong number.
constexpr double kPi = 3.14159265358979323846;

/// An arena with nothing in it but `robots` robots, the first at (20, 15)
/// facing +x and the others out of its way until a test places them.
Arena emptyArena(int robots = 1) {
  // The seed hardly matters here: the items it placed are cleared and the robots' positions and
  // headings are overwritten below.
  Arena arena = makeArena(1, 1, robots, false);
  arena.items.clear();
  for (int i = 0; i < robots; ++i) {
    arena.robots[i].position = {5.0 + 5 * i, 3};
    arena.robots[i].heading = 0;
  }
  arena.robots[0].position = {20, 15};
  return arena;
}

TEST(Arena, AccelerationBuildsSpeedUpToItsLimit) {
  Arena arena = emptyArena();
  accelerate(&arena, 0, 1);
  advance(&arena);
  EXPECT_NEAR(arena.robots[0].speed, 0.1, 1e-12);
  EXPECT_NEAR(arena.robots[0].position.x, 20.1, 1e-12);
  // Uncapped, 21 ticks of acceleration would give 2.1. The cap is reached on the eighth, and the
  // whole drive covers 3.6 + 13 * 0.8 = 14 units, ending at x = 34, so no wall interferes by
  // setting the speed to 0.
  for (int i = 0; i < 20; ++i) advance(&arena);
  EXPECT_NEAR(arena.robots[0].speed, 0.8, 1e-12);
  brake(&arena, 0, 0.5);
  EXPECT_NEAR(arena.robots[0].speed, 0.4, 1e-12);
  advance(&arena);
  EXPECT_NEAR(arena.robots[0].speed, 0.4, 1e-12) << "braking stops the acceleration";
}

TEST(Arena, RotationTurnsAtItsRateAndReportsTheEnd) {
  Arena arena = emptyArena();
  rotate(&arena, 0, 30, 1.2);  // 30 degrees a tick: two whole ticks and a part
  EXPECT_FALSE(advance(&arena)[0].rotationReached);
  EXPECT_NEAR(arena.robots[0].heading, kPi / 6, 1e-12);
  EXPECT_FALSE(advance(&arena)[0].rotationReached);
  // 30 degrees is about 0.5236 radians, so two ticks cover 1.0472 and the third turns only the
  // remaining 0.1528. The heading must land on 1.2, not overshoot to 1.57.
  EXPECT_TRUE(advance(&arena)[0].rotationReached);
  EXPECT_NEAR(arena.robots[0].heading, 1.2, 1e-12);
  // The sign of the angle gives the direction while the rate stays positive. 0.2 is less than one
  // tick's turn, so the end is reported on the first tick.
  rotate(&arena, 0, 30, -0.2);
  EXPECT_TRUE(advance(&arena)[0].rotationReached);
  EXPECT_NEAR(arena.robots[0].heading, 1.0, 1e-12);
}

TEST(Arena, WallsStopTheRobot) {
  Arena arena = emptyArena();
  // A full step would put the centre at 40.0. It is held at 39.5, the width less the robot's
  // radius.
  arena.robots[0].position = {39.2, 15};
  arena.robots[0].speed = 0.8;
  TickEvents events = advance(&arena)[0];
  EXPECT_EQ(arena.robots[0].position.x, 39.5);
  EXPECT_EQ(arena.robots[0].speed, 0);
  ASSERT_EQ(events.collisions.size(), 1u);
  EXPECT_EQ(events.collisions[0].first, kWallCode);
  EXPECT_NEAR(events.collisions[0].second, 0, 1e-12) << "the wall is straight ahead";
  EXPECT_EQ(arena.robots[0].energy, 99);
}

TEST(Arena, ARobotHeldAtOneWallMeetsTheNextStraightAhead) {
  // Held exactly at a wall and driving along it into the next one: the
  // wall it meets is the one ahead, not the corner.
  Arena arena = emptyArena();
  // Each start is exactly 0.5 from the wall it is held at and 0.6 from the next, so a step of 0.8
  // crosses only the second limit. Exactly one collision at angle 0 shows that the held wall is
  // not reported too and that the two are not merged into a diagonal.
  const double w = arena.width, h = arena.height;
  const struct {
    const char* wall;
    Vec position;
    double heading;
  } cases[] = {
      {"right, then the top", {w - 0.5, h - 0.6}, kPi / 2},
      {"left, then the bottom", {0.5, 0.6}, -kPi / 2},
      {"bottom, then the left", {0.6, 0.5}, kPi},
      {"top, then the right", {w - 0.6, h - 0.5}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wall);
    // A fresh arena for each case, as the previous collision has cost energy and stopped the
    // robot.
    arena = emptyArena();
    arena.robots[0].position = c.position;
    arena.robots[0].heading = c.heading;
    arena.robots[0].speed = 0.8;
    TickEvents events = advance(&arena)[0];
    ASSERT_EQ(events.collisions.size(), 1u);
    EXPECT_EQ(events.collisions[0].first, kWallCode);
    EXPECT_NEAR(events.collisions[0].second, 0, 1e-12);
  }
}

TEST(Arena, ShotHitsTheTargetOnce) {
  Arena arena = emptyArena();
  // Both path points are the same, so the patrolling target stands still, 10 units ahead of the
  // robot.
  arena.target = Target{{{30, 15}, {30, 15}}, 1, {30, 15}, 30, true};
  shoot(&arena, 0, 2);
  shoot(&arena, 0, 2);  // a second shot in the same tick is refused
  EXPECT_EQ(arena.robots[0].tally.shotsFired, 1);
  EXPECT_EQ(arena.robots[0].tally.shotsRefused, 1);
  EXPECT_EQ(arena.robots[0].energy, 99);
  // Six ticks carry a shot up to 12 units, enough for the 10 to the target. Power 2 does 8 damage,
  // leaving 22 of 30; the capped shot below does 20 and leaves 2.
  for (int i = 0; i < 6; ++i) advance(&arena);
  EXPECT_EQ(arena.robots[0].tally.hits, 1);
  EXPECT_EQ(arena.target.energy, 22);
  EXPECT_EQ(arena.shots[0].struck, kTheTarget);
  shoot(&arena, 0, 100);  // the power is capped at 5
  for (int i = 0; i < 6; ++i) advance(&arena);
  EXPECT_EQ(arena.target.energy, 2);
}

TEST(Arena, CookiesAndMinesChangeEnergy) {
  Arena arena = emptyArena();
  // The first step ends at 20.4, beside the cookie but still 0.9 from the mine; the second ends at
  // 20.8 and reaches the mine. The energies 108 and then 98 show that a cookie may lift a robot
  // above its starting 100.
  arena.items = {{{20.5, 15}, kCookieCode, true}, {{21.3, 15}, kMineCode, true}};
  arena.robots[0].speed = 0.4;
  advance(&arena);
  EXPECT_EQ(arena.robots[0].energy, 108);
  advance(&arena);
  EXPECT_EQ(arena.robots[0].energy, 98);
  EXPECT_EQ(arena.robots[0].tally.cookies, 1);
  EXPECT_EQ(arena.robots[0].tally.mines, 1);
  EXPECT_FALSE(arena.items[0].alive);
  EXPECT_FALSE(arena.items[1].alive);
}

TEST(Arena, RadarReportsTheNearestObjectInView) {
  // The robot stands at (20, 15) facing +x, so the wall ahead is 20 away and anything farther or
  // outside 0.5 radians must lose to it. The mine at (23, 16) is about 3.16 away at 0.32 radians,
  // in view and nearer than the cookie at 5.
  const struct {
    const char* name;
    std::vector<Item> items;
    int code;
    double distance;
    double angle;
  } cases[] = {
      {"only the wall ahead", {}, kWallCode, 20, 0},
      {"a cookie ahead", {{{25, 15}, kCookieCode, true}}, kCookieCode, 5, 0},
      {"the nearer of two",
       {{{25, 15}, kCookieCode, true}, {{23, 16}, kMineCode, true}},
       kMineCode,
       std::hypot(3, 1),
       std::atan2(1, 3)},
      {"out of view", {{{20, 20}, kCookieCode, true}}, kWallCode, 20, 0},
      {"behind", {{{15, 15}, kMineCode, true}}, kWallCode, 20, 0},
      {"gone", {{{25, 15}, kCookieCode, false}}, kWallCode, 20, 0},
      // What stands just before the wall is seen, what stands at it is not.
      {"just before the wall", {{{40 - 1e-12, 15}, kMineCode, true}}, kMineCode, 20 - 1e-12, 0},
      {"at the wall", {{{40, 15}, kMineCode, true}}, kWallCode, 20, 0},
  };
  for (const auto& c : cases) {
    Arena arena = emptyArena();
    arena.items = c.items;
    RadarReport report = scanRadar(arena, 0);
    // The last two cases differ in distance by less than the tolerance below, so only this check
    // of the code tells them apart.
    EXPECT_EQ(report.code, c.code) << c.name;
    EXPECT_NEAR(report.distance, c.distance, 1e-9) << c.name;
    EXPECT_NEAR(report.angle, c.angle, 1e-9) << c.name;
  }
  Arena arena = emptyArena();
  // The offset (4, -2) lies at about -0.46 radians, just inside the view. The target shares the
  // robots' code.
  arena.target = Target{{{24, 13}, {24, 13}}, 1, {24, 13}, 30, true};
  RadarReport report = scanRadar(arena, 0);
  EXPECT_EQ(report.code, kRobotCode);
  EXPECT_NEAR(report.angle, std::atan2(-2, 4), 1e-9) << "angles are relative to the heading";
}

TEST(Arena, AShotHurtsAnyRobotButItsShooter) {
  Arena arena = emptyArena(3);
  arena.robots[1].position = {26, 15};  // in the line of fire
  arena.robots[2].position = {20, 20};  // beside it
  shoot(&arena, 0, 2);
  // The shot needs to cover 6 units at 2 a tick, so five ticks leave room to spare.
  for (int i = 0; i < 5; ++i) advance(&arena);
  EXPECT_EQ(arena.robots[1].energy, 92);
  EXPECT_EQ(arena.robots[1].tally.damageTaken, 8);
  EXPECT_EQ(arena.robots[0].tally.hits, 1);
  EXPECT_EQ(arena.robots[0].tally.damageDealt, 8);
  EXPECT_EQ(arena.robots[0].energy, 99) << "the shot cost half its power, and did not hurt it";
  EXPECT_EQ(arena.robots[2].energy, 100);
  EXPECT_EQ(arena.shots[0].struck, 1);
  // A shot fired inside its own shooter's reach passes it by.
  arena.robots[1].position = {20, 25};
  // Robot 1 now fires downwards at robot 2, 5 units below it. Power 1 does 4 damage, hence 96.
  arena.robots[1].heading = -kPi / 2;
  shoot(&arena, 1, 1);
  for (int i = 0; i < 3; ++i) advance(&arena);
  EXPECT_EQ(arena.robots[1].tally.hits, 1);
  EXPECT_EQ(arena.robots[2].energy, 96);
}

TEST(Arena, RobotsThatCollideAreBothHurtAndBothTold) {
  Arena arena = emptyArena(2);
  // The centres are 1.2 apart and two robots touch at 1.0, so a step of 0.5 would overlap them.
  arena.robots[1].position = {21.2, 15};
  arena.robots[1].heading = kPi / 2;
  arena.robots[0].speed = 0.5;  // drives into the other from its left
  // Robot 1 is updated after robot 0 in the same tick, yet the bump must be charged and reported
  // once to each.
  std::vector<TickEvents> events = advance(&arena);
  EXPECT_EQ(arena.robots[0].position.x, 20) << "it stays where it was";
  EXPECT_EQ(arena.robots[0].speed, 0);
  EXPECT_EQ(arena.robots[0].energy, 98);
  EXPECT_EQ(arena.robots[1].energy, 98);
  ASSERT_EQ(events[0].collisions.size(), 1u);
  ASSERT_EQ(events[1].collisions.size(), 1u);
  EXPECT_EQ(events[0].collisions[0].first, kRobotCode);
  EXPECT_NEAR(events[0].collisions[0].second, 0, 1e-12) << "straight ahead of the first";
  EXPECT_EQ(events[1].collisions[0].first, kRobotCode);
  // Robot 0 lies towards -x, at angle pi; less the heading of pi/2, that leaves pi/2.
  EXPECT_NEAR(events[1].collisions[0].second, kPi / 2, 1e-12) << "to the left of the second";
}

TEST(Arena, ARobotAtNoEnergyLeavesTheWorld) {
  Arena arena = emptyArena(2);
  arena.robots[1].position = {26, 15};
  // Exactly the damage of one shot of power 2, so the energy ends at 0 and not below, which must
  // already count as dead.
  arena.robots[1].energy = 8;
  RadarReport seen = scanRadar(arena, 0);
  EXPECT_EQ(seen.code, kRobotCode);
  EXPECT_EQ(seen.robot, 1);
  EXPECT_EQ(seen.energy, 8) << "for its RobotInfo";
  EXPECT_EQ(fightersLeft(arena), 2);
  shoot(&arena, 0, 2);
  for (int i = 0; i < 5; ++i) advance(&arena);
  EXPECT_FALSE(arena.robots[1].alive);
  EXPECT_EQ(fightersLeft(arena), 1);
  EXPECT_EQ(scanRadar(arena, 0).code, kWallCode) << "the dead are not seen";
  accelerate(&arena, 1, 1);
  advance(&arena);
  EXPECT_EQ(arena.robots[1].position.x, 26) << "nor do they move";
}

TEST(Arena, EveryGamePlacesEveryoneAnew) {
  for (int robots : {1, 2, 8}) {
    Arena first = makeArena(3, 1, robots, false), second = makeArena(3, 2, robots, false);
    EXPECT_NE(first.items[0].position.x, second.items[0].position.x);
    for (int i = 0; i < robots; ++i) {
      // Only j below i, so each pair is compared once; a lone robot has no pair to check.
      for (int j = 0; j < i; ++j) {
        EXPECT_GT(std::hypot(first.robots[i].position.x - first.robots[j].position.x,
                             first.robots[i].position.y - first.robots[j].position.y),
                  3)
            << "robots " << i << " and " << j << " of " << robots;
      }
      for (const Item& item : first.items) {
        EXPECT_GE(std::hypot(item.position.x - first.robots[i].position.x,
                             item.position.y - first.robots[i].position.y),
                  3);
      }
    }
  }
  EXPECT_FALSE(makeArena(3, 1, 2, false).target.alive);
  EXPECT_TRUE(makeArena(3, 1, 2, true).target.alive);
}

TEST(Arena, SameSeedSameArena) {
  Arena a = makeArena(7, 1, 1, true), b = makeArena(7, 1, 1, true), c = makeArena(8, 1, 1, true);
  // This must stop the test on failure, since the loop indexes both lists by the size of the
  // first.
  ASSERT_EQ(a.items.size(), b.items.size());
  for (size_t i = 0; i < a.items.size(); ++i) {
    EXPECT_EQ(a.items[i].position.x, b.items[i].position.x);
    EXPECT_EQ(a.items[i].position.y, b.items[i].position.y);
  }
  EXPECT_NE(a.items[0].position.x, c.items[0].position.x);
}

/// The text a robot's author is told, docs/game.md, beside the arena: each
/// of its numbers that the arena can show is read from the text and
/// checked against the arena over many seeds.
TEST(Arena, DoesWhatItsTextSays) {
  std::ifstream file(std::string(SPARRING_SOURCE_DIR) + "/../docs/game.md");
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(text.empty());
  // The match is literal, line breaks and indentation included, so rewrapping a quoted sentence in
  // the text fails the test even if its numbers stay the same.
  auto says = [&](const std::string& words) {
    EXPECT_NE(text.find(words), std::string::npos) << "docs/game.md no longer says: " << words;
  };
  says("A robot alone starts in the middle, at (20, 15).");
  says("10 to 20 units wide and 8 to 14 high");
  says("4 to 10 units above the bottom wall");
  says("4 to 14 units\n  from the left wall, or as often from the right");
  says("It costs P/2 energy, P taken after its cap (`Shoot 10` costs 2.5)");
  int mirrored = 0;
  for (uint64_t seed = 1; seed <= 200; ++seed) {
    SCOPED_TRACE(seed);
    Arena alone = makeArena(seed, 1, 1, true);
    EXPECT_EQ(alone.robots[0].position.x, 20);
    EXPECT_EQ(alone.robots[0].position.y, 15);
    const std::vector<Vec>& path = alone.target.path;
    ASSERT_EQ(path.size(), 4u);
    // This relies on the order of the path: from the lower left corner to the right, then up.
    // Another order would make these differences zero or negative and fail the ranges.
    double wide = path[1].x - path[0].x, high = path[2].y - path[1].y;
    EXPECT_GE(wide, 10);
    EXPECT_LE(wide, 20);
    EXPECT_GE(high, 8);
    EXPECT_LE(high, 14);
    EXPECT_GE(path[0].y, 4);
    EXPECT_LE(path[0].y, 10);
    double fromLeft = path[0].x, fromRight = alone.width - path[1].x;
    // The nearer wall is taken as the side measured from. A path 14 from the left and 20 wide
    // leaves 6 on the right, so it counts as right, and 6 still lies within 4 to 14.
    bool right = fromRight < fromLeft;
    mirrored += right;
    EXPECT_GE(right ? fromRight : fromLeft, 4);
    EXPECT_LE(right ? fromRight : fromLeft, 14);
  }
  // About 100 of the 200 seeds are expected on the right. The seeds are fixed, so the count
  // changes only when the placement does, never from run to run.
  EXPECT_GT(mirrored, 60) << "as often from the right";
  EXPECT_LT(mirrored, 140);
  // A shot's cost is its power once capped.
  Arena arena = emptyArena();
  // Without the cap the cost would be 5, leaving 95.
  shoot(&arena, 0, 10);
  EXPECT_EQ(arena.robots[0].energy, 100 - 2.5);
}

}  // namespace
}  // namespace sparring
