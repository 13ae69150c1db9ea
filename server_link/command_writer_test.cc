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

std::string real(double value) {
  char text[kRealTextCapacity];
  return std::string(text, formatReal(value, text));
}

TEST(RealFormat, WritesSixSignificantDigitsInGeneralNotation) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {2.1, "2.1"},
      {1.7, "1.7"},
      {1.0, "1"},
      {-0.5, "-0.5"},
      {0.00001, "1e-05"},
      {0.0001, "0.0001"},
      {0.000123456, "0.000123456"},
      {3.14159265, "3.14159"},
      {0.123456789, "0.123457"},
      {123456.0, "123456"},
      {1234567.0, "1.23457e+06"},
      {999999.4, "999999"},
      {999999.5, "1e+06"},
      {1e100, "1e+100"},
      {-0.0, "-0"},
      {0.0, "0"},
      {inf, "inf"},
      {-inf, "-inf"},
      {30 / (0.001 * 0.001) + 1, "3e+07"},
      {30 / (0.002 * 0.002) + 1, "7.5e+06"},
      {30 / (0.1 * 0.1) + 1, "3001"},
      {30 / (3.0 * 3.0) + 1, "4.33333"},
      {30 / (7.0 * 7.0) + 1, "1.61224"},
      {30 / (12.5 * 12.5) + 1, "1.192"},
      {30 / (1000.0 * 1000.0) + 1, "1.00003"},
      {30 / (10000.0 * 10000.0) + 1, "1"},
      {-1.5e-300, "-1.5e-300"},
      {1.7976931348623157e308, "1.79769e+308"},
  };
  for (const auto& c : cases) EXPECT_EQ(real(c.value), c.text) << c.text;
}

/// The fast formatter against printf's own "%g" over values of every scale.
TEST(RealFormat, AgreesWithPrintf) {
  uint64_t seed = 99;
  for (int i = 0; i < 300000; ++i) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    double value;
    if (i % 2) {
      uint64_t bits = seed;
      std::memcpy(&value, &bits, sizeof value);
      if (std::isnan(value)) continue;
    } else {  // short decimals, like the protocol's own numbers
      value = static_cast<double>(static_cast<int64_t>(seed >> 40) - (1 << 23)) /
              std::pow(10.0, static_cast<int>(seed % 12));
    }
    char expected[64];
    snprintf(expected, sizeof expected, "%g", value);
    ASSERT_EQ(real(value), expected);
  }
}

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
  int slot = fcntl(fds[1], F_DUPFD, 100);
  close(slot);  // the writer's descriptor is not open: its first write fails
  CommandWriter writer(slot);
  writer.writeCommand("Print GO!");
  EXPECT_TRUE(writer.failed());

  // The descriptor works again, but the writer stays failed and sends nothing.
  ASSERT_EQ(dup2(fds[1], slot), slot);
  writer.writeCommand("Print GIR!");
  EXPECT_TRUE(writer.failed());
  fcntl(fds[0], F_SETFL, O_NONBLOCK);
  char byte;
  EXPECT_EQ(read(fds[0], &byte, 1), -1) << "no line may reach the pipe";
  close(slot);
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
}  // namespace vormak
