// The replay's record of a game: when each body died, or that it never did.
#include "sparring/records/replay.h"

#include <gtest/gtest.h>

#include <string>

namespace sparring {
namespace {

TEST(Replay, EachBodyDiesInItsFrameOrNever) {
  BattleConfig config;
  config.robots.resize(2);
  BattleRecord record;
  record.robots.resize(2);
  GameRecord game;
  BodyFrame alive, dead;
  alive.alive = true;
  game.frames = {{alive, alive, alive}, {alive, alive, dead}};
  game.deathTick = {-1, 2};
  game.points = {1, 0};
  game.winner = 0;
  game.ticks = 2;
  record.games = {game};
  std::string page = replayText(config, record);
  size_t first = page.find("\"dead\":");
  ASSERT_NE(first, std::string::npos);
  // Each robot in turn: the first lived on, the second died in frame 2.
  std::string deaths;
  for (size_t at = first; at != std::string::npos; at = page.find("\"dead\":", at + 1)) {
    deaths += page.substr(at + 7, page.find_first_of(",}", at + 7) - at - 7) + " ";
  }
  EXPECT_EQ(deaths, "-1 2 ");
}

}  // namespace
}  // namespace sparring
