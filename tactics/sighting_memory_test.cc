/*
 * Pins down how the memory orders, recycles and copies its sightings, and how a Radar message
 * fills it. Order is read back through the distances, reuse through node addresses, and the intake
 * through both the stored fields and the text left in the reader. The last test drives the ageing
 * tick over two full rounds and part of a third.
 */
#include "tactics/sighting_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "server_link/server_reader.h"

namespace vormak {
namespace {

std::vector<double> distances(const SightingMemory& memory) {
  std::vector<double> out;
  for (const Sighting& s : memory.sightings) out.push_back(s.distance);
  return out;
}

TEST(SightingMemory, NewestIsAtTheFrontAndClearedNodesAreReused) {
  SightingMemory memory;
  for (double d : {1.0, 2.0, 3.0}) pushFront(&memory, {Robot, d, 0});
  EXPECT_EQ(distances(memory), (std::vector<double>{3, 2, 1}));
  std::vector<const Sighting*> nodes;
  for (const Sighting& s : memory.sightings) nodes.push_back(&s);

  clear(&memory);
  EXPECT_TRUE(memory.sightings.empty());
  pushFront(&memory, {Wall, 7, 0.5});
  pushFront(&memory, {Mine, 8, 0.5});
  EXPECT_EQ(distances(memory), (std::vector<double>{8, 7}));
  // The memory reuses its own nodes instead of allocating.
  for (const Sighting& s : memory.sightings) {
    // Two sightings follow a clear of three, so both must sit at addresses noted before it.
    EXPECT_NE(std::find(nodes.begin(), nodes.end(), &s), nodes.end());
  }
}

TEST(SightingMemory, StoredSightingIsACopy) {
  SightingMemory memory;
  Sighting working{Cookie, 4, 0.1};
  pushFront(&memory, working);
  working.distance = 99;
  EXPECT_EQ(memory.sightings.front().distance, 4);
}

struct IntakeCase {
  std::string arguments;
  Sighting stored;
  std::string unread;
};

TEST(RadarIntake, StoresOneSightingWhateverTheArguments) {
  // These values occur in none of the argument strings, so a field that kept its old value can be
  // told from one that was read.
  const Sighting before{9, 99.5, -9.5};  // what the working record held
  const IntakeCase cases[] = {
      {" 12.5 0 0.3\n", {Robot, 12.5, 0.3}, "\n"},
      {" -2 7 -0.4\n", {7, -2, -0.4}, "\n"},
      {" 1 -1 0\n", {-1, 1, 0}, "\n"},
      {" 3.5", {9, 3.5, -9.5}, ""},                  // ends after the distance
      {" x 2 1\n", {9, 99.5, -9.5}, "x 2 1\n"},      // the first read fails
      {" 4 99999999999 1\n", {9, 4, -9.5}, " 1\n"},  // code out of range
      {" 4 2 1e\n", {Wall, 4, -9.5}, "\n"},          // a broken angle
  };
  for (const IntakeCase& c : cases) {
    SCOPED_TRACE(c.arguments);
    SightingMemory memory;
    Sighting working = before;
    ServerReader reader{std::string_view(c.arguments)};
    storeRadarSighting(&reader, &working, &memory);
    // An ASSERT, since front() on an empty list is undefined.
    ASSERT_EQ(std::distance(memory.sightings.begin(), memory.sightings.end()), 1);
    const Sighting& s = memory.sightings.front();
    EXPECT_EQ(s.code, c.stored.code);
    EXPECT_EQ(s.distance, c.stored.distance);
    EXPECT_EQ(s.angle, c.stored.angle);
    // Shows where reading stopped. With the code out of range, its digits are consumed but " 1"
    // stays unread and the angle keeps -9.5: once a read has failed, the later ones take nothing.
    EXPECT_EQ(reader.buffered(), c.unread);
  }
}

TEST(AgeingTick, EmptiesTheMemoryOnEveryFifthStep) {
  SightingMemory memory;
  int ageCounter = 0;
  for (int step = 1; step <= 12; ++step) {
    pushFront(&memory, {Robot, static_cast<double>(step), 0});
    size_t held = std::distance(memory.sightings.begin(), memory.sightings.end());
    // Counted before the tick: step 5 holds 5, and step 6 holds (6 - 1) % 5 + 1 = 1.
    EXPECT_EQ(held, static_cast<size_t>((step - 1) % 5 + 1)) << "step " << step;
    ageingTick(&memory, &ageCounter);
    EXPECT_EQ(ageCounter, step % 5);
    EXPECT_EQ(memory.sightings.empty(), step % 5 == 0) << "step " << step;
  }
}

}  // namespace
}  // namespace vormak
