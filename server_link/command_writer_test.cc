/*
 * Checks the text of the lines through a string, and their delivery through a real pipe. The pipe
 * tests read back from the other end in the same process, so a line must be written before the
 * read starts. The last test swaps what stands behind one descriptor number while the writer keeps
 * that number.
 */
#include "server_link/command_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

namespace vormak {
namespace {

TEST(CommandWriter, WritesWholeLines) {
  std::string out;
  CommandWriter writer(&out);
  writer.writeCommand("Print ATC!");
  writer.writeCommandWithReal("RotateAmount 1 50 ", -0.5);
  writer.writeCommandWithReal("RotateAmount 1 30 ", 0.00001);
  writer.writeCommandWithReal("Shoot ", std::numeric_limits<double>::infinity());
  writer.writeCommandWithText("Print Warning!!  ", " 2 Low energy");
  writer.writeCommandWithText("Print Warning!!  ", "");
  writer.writeCommandWithIntegers("RobotOption ", 3, 0);
  // The two ends of the int32_t range give the longest text, 23 characters.
  writer.writeCommandWithIntegers("X ", -2147483647 - 1, 2147483647);
  EXPECT_EQ(out,
            "Print ATC!\n"
            "RotateAmount 1 50 -0.5\n"
            "RotateAmount 1 30 1e-05\n"
            "Shoot inf\n"
            "Print Warning!!   2 Low energy\n"
            "Print Warning!!  \n"
            "RobotOption 3 0\n"
            "X -2147483648 2147483647\n");
}

TEST(CommandWriter, LongLineIsWrittenWhole) {
  std::string out;
  CommandWriter writer(&out);
  // Longer than the 256-byte stack buffer, so the heap path is taken.
  std::string text(1000, 't');
  writer.writeCommandWithText("Print ", text);
  EXPECT_EQ(out, "Print " + text + "\n");
}

TEST(CommandWriter, WritesEachLineToItsDescriptorAtOnce) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  CommandWriter writer(fds[1]);
  writer.writeCommandWithReal("Print Forza ", 1.192);
  char line[64];
  ssize_t got = read(fds[0], line, sizeof line);
  EXPECT_EQ(std::string(line, got > 0 ? got : 0), "Print Forza 1.192\n");
  EXPECT_FALSE(writer.failed());
  close(fds[0]);
  close(fds[1]);
}

TEST(CommandWriter, FailedWriteDropsEveryLaterLine) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // F_DUPFD takes the lowest free number from 100 up, away from the low ones new descriptors get.
  int slot = fcntl(fds[1], F_DUPFD, 100);
  close(slot);  // the writer's descriptor is not open: its first write fails
  CommandWriter writer(slot);
  writer.writeCommand("Print GO!");
  EXPECT_TRUE(writer.failed());

  // The descriptor works again, but the writer stays failed and sends nothing.
  ASSERT_EQ(dup2(fds[1], slot), slot);
  writer.writeCommand("Print GIR!");
  EXPECT_TRUE(writer.failed());
  // Without this the read would wait forever on the empty pipe, whose write ends are still open.
  fcntl(fds[0], F_SETFL, O_NONBLOCK);
  char byte;
  EXPECT_EQ(read(fds[0], &byte, 1), -1) << "no line may reach the pipe";
  close(slot);
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
}  // namespace vormak
