/*
 * Checks the arena's rules against numbers worked out by hand. Most tests start from an arena
 * stripped to the robot, set up just the objects they need, give commands and call advance, since
 * movement and its effects happen only there. The last one compares whole generated arenas.
 */
#include "sparring/arena.h"

#include <gtest/gtest.h>

#include <cmath>

namespace sparring {
namespace {

constexpr double kPi = 3.14159265358979323846;

/// An arena with nothing in it but the robot at (20, 15) facing +x.
Arena emptyArena() {
  Arena arena = makeArena(1);
  arena.items.clear();
  // A dead target is ignored by the radar, the shots and the robot's collisions, so its path can
  // stay.
  arena.target.alive = false;
  arena.robot.position = {20, 15};
  arena.robot.heading = 0;
  return arena;
}

TEST(Arena, AccelerationBuildsSpeedUpToItsLimit) {
  Arena arena = emptyArena();
  accelerate(&arena, 1);
  advance(&arena);
  EXPECT_NEAR(arena.robot.speed, 0.1, 1e-12);
  EXPECT_NEAR(arena.robot.position.x, 20.1, 1e-12);
  // Twenty more ticks at 0.1 each would reach 2.1 without the limit.
  for (int i = 0; i < 20; ++i) advance(&arena);
  EXPECT_NEAR(arena.robot.speed, 0.8, 1e-12);
  brake(&arena, 0.5);
  EXPECT_NEAR(arena.robot.speed, 0.4, 1e-12);
  advance(&arena);
  EXPECT_NEAR(arena.robot.speed, 0.4, 1e-12) << "braking stops the acceleration";
}

TEST(Arena, RotationTurnsAtItsRateAndReportsTheEnd) {
  Arena arena = emptyArena();
  // Each tick turns 0.5236 radians, so two make 1.0472 and the third turns the remaining 0.1528.
  rotate(&arena, 30, 1.2);  // 30 degrees a tick: two whole ticks and a part
  EXPECT_FALSE(advance(&arena).rotationReached);
  EXPECT_NEAR(arena.robot.heading, kPi / 6, 1e-12);
  EXPECT_FALSE(advance(&arena).rotationReached);
  EXPECT_TRUE(advance(&arena).rotationReached);
  EXPECT_NEAR(arena.robot.heading, 1.2, 1e-12);
  rotate(&arena, 30, -0.2);
  EXPECT_TRUE(advance(&arena).rotationReached);
  EXPECT_NEAR(arena.robot.heading, 1.0, 1e-12);
}

TEST(Arena, WallsStopTheRobot) {
  Arena arena = emptyArena();
  // The step would end at x = 40, past the limit of 39.5 that the robot's radius leaves.
  arena.robot.position = {39.2, 15};
  arena.robot.speed = 0.8;
  TickEvents events = advance(&arena);
  EXPECT_EQ(arena.robot.position.x, 39.5);
  EXPECT_EQ(arena.robot.speed, 0);
  ASSERT_EQ(events.collisions.size(), 1u);
  EXPECT_EQ(events.collisions[0].first, kWallCode);
  EXPECT_NEAR(events.collisions[0].second, 0, 1e-12) << "the wall is straight ahead";
  EXPECT_EQ(arena.robot.energy, 99);
}

TEST(Arena, ShotHitsTheTargetOnce) {
  Arena arena = emptyArena();
  // Two equal path points keep the target still: each tick it reaches its goal without moving.
  arena.target = Target{{{30, 15}, {30, 15}}, 1, {30, 15}, 30, true};
  shoot(&arena, 2);
  shoot(&arena, 2);  // a second shot in the same tick is refused
  EXPECT_EQ(arena.tally.shotsFired, 1);
  EXPECT_EQ(arena.tally.shotsRefused, 1);
  EXPECT_EQ(arena.robot.energy, 99);
  // The shot covers 10 units in five ticks and hits in the fifth. The sixth shows that a spent
  // shot does no more damage: 30 - 4 * 2 = 22.
  for (int i = 0; i < 6; ++i) advance(&arena);
  EXPECT_EQ(arena.tally.hits, 1);
  EXPECT_EQ(arena.target.energy, 22);
  EXPECT_TRUE(arena.shots[0].hit);
  shoot(&arena, 100);  // the power is capped at 5
  for (int i = 0; i < 6; ++i) advance(&arena);
  EXPECT_EQ(arena.target.energy, 2);
}

TEST(Arena, CookiesAndMinesChangeEnergy) {
  Arena arena = emptyArena();
  // At x = 20.4 the cookie is 0.1 away and the mine 0.9, beyond the touch distance of 0.7. At x =
  // 20.8 the mine is 0.5 away, so it goes off in the second tick.
  arena.items = {{{20.5, 15}, kCookieCode, true}, {{21.3, 15}, kMineCode, true}};
  arena.robot.speed = 0.4;
  advance(&arena);
  EXPECT_EQ(arena.robot.energy, 108);
  advance(&arena);
  EXPECT_EQ(arena.robot.energy, 98);
  EXPECT_EQ(arena.tally.cookies, 1);
  EXPECT_EQ(arena.tally.mines, 1);
  EXPECT_FALSE(arena.items[0].alive);
  EXPECT_FALSE(arena.items[1].alive);
}

TEST(Arena, RadarReportsTheNearestObjectInView) {
  // The mine at (23, 16) lies about 0.32 radians off the heading, within the 0.5 limit, and is
  // nearer than the cookie. The last three cases fall back to the wall because the item is too far
  // to the side, behind or already dead.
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
  };
  for (const auto& c : cases) {
    Arena arena = emptyArena();
    arena.items = c.items;
    RadarReport report = scanRadar(arena);
    EXPECT_EQ(report.code, c.code) << c.name;
    EXPECT_NEAR(report.distance, c.distance, 1e-9) << c.name;
    EXPECT_NEAR(report.angle, c.angle, 1e-9) << c.name;
  }
  Arena arena = emptyArena();
  // The target is about 0.46 radians clockwise of the heading, just inside the view, so the angle
  // must come out negative.
  arena.target = Target{{{24, 13}, {24, 13}}, 1, {24, 13}, 30, true};
  RadarReport report = scanRadar(arena);
  EXPECT_EQ(report.code, kRobotCode);
  EXPECT_NEAR(report.angle, std::atan2(-2, 4), 1e-9) << "angles are relative to the heading";
}

TEST(Arena, SameSeedSameArena) {
  Arena a = makeArena(7), b = makeArena(7), c = makeArena(8);
  ASSERT_EQ(a.items.size(), b.items.size());
  // Exact equality is right here, because both arenas come from the same sequence of operations.
  for (size_t i = 0; i < a.items.size(); ++i) {
    EXPECT_EQ(a.items[i].position.x, b.items[i].position.x);
    EXPECT_EQ(a.items[i].position.y, b.items[i].position.y);
  }
  EXPECT_NE(a.items[0].position.x, c.items[0].position.x);
}

}  // namespace
}  // namespace sparring
