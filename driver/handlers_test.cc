/*
 * Runs each handler alone on bytes held in memory and checks three things: the lines written, the
 * loop state left behind and the input still unread. The fixture ties a reader and a writer to its
 * own strings, and table-driven tests reload the input and clear the output before each case. The
 * loop state carries over between cases unless a test sets it.
 */
#include "driver/handlers.h"

#include <gtest/gtest.h>

#include <string>

#include "server_link/command_writer.h"

namespace vormak {
namespace {

/// A handler's view of the world: the bytes behind its word, and what it wrote.
struct HandlerFixture : ::testing::Test {
  // The reader is given a view of inputBytes, not of the parameter, which is gone when this
  // returns; the assignment must therefore come first.
  void input(std::string bytes) {
    inputBytes = std::move(bytes);
    reader = ServerReader(std::string_view(inputBytes));
  }
  std::string inputBytes;
  ServerReader reader{std::string_view()};
  // Declared before the writer that takes its address, so it is constructed first and destroyed
  // last.
  std::string out;
  CommandWriter writer{&out};
  LoopState state;
};

TEST_F(HandlerFixture, InitializeAnswersOnlyOne) {
  const struct {
    const char* arguments;
    int32_t before;
    const char* lines;
    int32_t after;
  } cases[] = {
      {" 1\n", 0, "Name VORMAK\nColour ABEEBB EE3050\n", 1},
      {" 0\n", 1, "", 0},
      {" 2\n", 1, "", 2},
      {" x\n", 1, "Name VORMAK\nColour ABEEBB EE3050\n", 1},  // keeps the last argument
      {" x\n", 0, "", 0},
      {"", 1, "Name VORMAK\nColour ABEEBB EE3050\n", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    input(c.arguments);
    out.clear();
    // Set before each call so that a failed read shows what it keeps: " x" answers with 1 stored
    // and stays silent with 0.
    state.initializeArgument = c.before;
    handleInitialize(&reader, &writer, &state);
    EXPECT_EQ(out, c.lines);
    EXPECT_EQ(state.initializeArgument, c.after);
  }
}

TEST_F(HandlerFixture, CollisionFillsTheWorkingRecordAndWritesNothing) {
  input(" 2 0.5\nDead");
  // Every field starts different from its expected value, so a field the handler forgot would
  // show.
  state.working = {Robot, 12, 0.1};
  handleCollision(&reader, &state);
  EXPECT_EQ(state.working.code, Wall);
  EXPECT_EQ(state.working.distance, 0);
  EXPECT_EQ(state.working.angle, 0.5);
  EXPECT_EQ(out, "");
  EXPECT_EQ(reader.buffered(), "\nDead");
}

TEST_F(HandlerFixture, WarningEchoesTheRestOfItsLine) {
  const std::string line79(79, 'w');
  const struct {
    std::string arguments;
    std::string line;
    std::string unread;
  } cases[] = {
      {" 2 Low energy\nDead", "Print Warning!!   2 Low energy\n", "Dead"},
      {"\nDead", "Print Warning!!  \n", "Dead"},
      {" 1 Dead\n", "Print Warning!!   1 Dead\n", ""},
      {" cut", "Print Warning!!   cut\n", ""},
      {"", "Print Warning!!  \n", ""},
      {line79 + "\nDead", "Print Warning!!  " + line79 + "\n", "Dead"},
      // Longer: the first 79 bytes are echoed and the rest of the line dropped.
      {line79 + " Dead GameStarts\nInfo", "Print Warning!!  " + line79 + "\n", "Info"},
      {line79 + "xx", "Print Warning!!  " + line79 + "\n", ""},
  };
  // The warning text stays in state between cases, so the empty input after " cut" also shows that
  // old text is not echoed again.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    input(c.arguments);
    out.clear();
    handleWarning(&reader, &writer, &state);
    EXPECT_EQ(out, c.line);
    EXPECT_EQ(reader.buffered(), c.unread);
  }
}

TEST_F(HandlerFixture, GameStartsAndDeadWriteTheirLines) {
  handleDead(&writer);
  handleGameStarts(&writer);
  EXPECT_EQ(out, "Print BYE BYE.. x)\nAccelerate 1\n");
}

}  // namespace
}  // namespace vormak
