/*
 * Holds the table, the enum and the lookup to one another. Two tests walk the rows until the empty
 * name that ends the table. The last one feeds near misses to the lookup.
 */
#include "server_link/message_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace vormak {
namespace {

TEST(MessageTable, EveryNameLooksUpToItsRow) {
  int rows = 0;
  for (; kMessageTable[rows].name[0] != '\0'; ++rows) {
    EXPECT_EQ(lookupMessage(kMessageTable[rows].name), rows) << kMessageTable[rows].name;
  }
  // The enum counts from 0, so ExitRobot is 16 and the walk must see 17 rows.
  EXPECT_EQ(rows, ExitRobot + 1);
  EXPECT_EQ(kMessageTable[rows].argumentCount, 0);
}

TEST(MessageTable, ArgumentKindsMatchTheirCount) {
  for (int row = 0; kMessageTable[row].name[0] != '\0'; ++row) {
    const MessageSpec& message = kMessageTable[row];
    for (int slot = 0; slot < 4; ++slot) {
      // Used slots come first: Radar has 3 arguments, so only its slot 3 is None.
      EXPECT_EQ(message.argumentKinds[slot] == ArgKind::None, slot >= message.argumentCount)
          << message.name << " slot " << slot;
    }
  }
  EXPECT_EQ(kMessageTable[Radar].argumentKinds[1], ArgKind::Integer);
  EXPECT_EQ(kMessageTable[Warning].argumentKinds[1], ArgKind::Text);
}

TEST(MessageTable, LookupIsExactOverTheWholeWord) {
  const struct {
    std::string word;
    ServerMessage expected;
  } cases[] = {
      {"Radar", Radar},
      {"ExitRobot", ExitRobot},
      {"Info", Info},
      {"RobotInfo", RobotInfo},
      {"RotationReached", RotationReached},
      {"radar", Unknown},
      {"RADAR", Unknown},
      {"Radar2", Unknown},
      {"Rada", Unknown},
      {"", Unknown},
      {"12.5", Unknown},
      {" Radar", Unknown},
      {std::string("Radar\0", 6), Unknown},
      {std::string("Dead\0x", 6), Unknown},
      {"RotationReachedX", Unknown},
      {"ExitRobotExitRobot", Unknown},
      {"Wadar", Unknown},
      {"Xnitialize", Unknown},
  };
  // Wadar passes the first-byte filter, since Warning starts with W, and fails in the comparison;
  // RotationReachedX has 16 bytes, one more than the longest name.
  for (const auto& c : cases) EXPECT_EQ(lookupMessage(c.word), c.expected) << c.word;
}

}  // namespace
}  // namespace vormak
