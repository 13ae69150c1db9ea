// A result line packed for the store: read back as it was, small, and never
// taken for a line where it is damaged or read against other entrants.
#include "sparring/ladder/line_coding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sparring {
namespace {

/// A line as a ladder's battle of @still and vormak wrote it.
const char* const kRealLine =
    R"LINE({"battle": "battle-0000000001", "entrants": [1, 4], "format": 2, "seed": 1, "games": 1, "ticks": 434, "target": true, "stopped": null, "robots": [{"number": 1, "program": "LADDER/robots/f75be8a26ea64233c89708eb0bdd8c2966847f22b7f1ba38d0bdc3c9a1b79019/sparring-still", "args": [], "dir": "", "label": "@still", "name": "STILL", "colour": "999999", "points": 0, "wins": 0, "damage_dealt": 14.0000, "damage_taken": 110.2879, "shots": 0, "hits": 0, "energy": 0.0000, "exit_status": 0, "problem": null, "problem_kind": null, "backstop": false, "warnings": 0, "stderr_bytes": 0, "box": {"memory_mb": 1024, "memory_by": "cgroup v1, all its processes", "tasks": 256, "tasks_by": "cgroup v1 and RLIMIT_NPROC", "files": 1024, "files_by": "RLIMIT_NOFILE, each process", "tmp_mb": 256, "tmp_by": "tmpfs size", "network": "none: Unix sockets alone, kept in the box by Landlock"}, "think_us": {"mean": 2.8, "p99": 5, "max": 5}}, {"number": 2, "program": "LADDER/robots/19d09690390fe8d2e0f97562ebcc5fb5883295d69293eecdb62018055cde3203/vormak", "args": [], "dir": "", "label": "vormak", "name": "VORMAK", "colour": "ABEEBB", "points": 1, "wins": 0, "damage_dealt": 98.2879, "damage_taken": 130.0000, "shots": 34, "hits": 6, "energy": 0.0000, "exit_status": 0, "problem": null, "problem_kind": null, "backstop": false, "warnings": 0, "stderr_bytes": 0, "box": {"memory_mb": 1024, "memory_by": "cgroup v1, all its processes", "tasks": 256, "tasks_by": "cgroup v1 and RLIMIT_NPROC", "files": 1024, "files_by": "RLIMIT_NOFILE, each process", "tmp_mb": 256, "tmp_by": "tmpfs size", "network": "none: Unix sockets alone, kept in the box by Landlock"}, "think_us": {"mean": 3.1, "p99": 9, "max": 10}}], "game_results": [{"game": 1, "ticks": 434, "winner": null, "points": [0, 1], "outcome": "0 robots and the target survived"}]})LINE";

// Fills the three fields that entrantWords reads: label, hash and command. The command is joined
// by hand with no escaping, so `program` must hold no quote or backslash, or the command would not
// parse and the words would lack the program.
LadderEntry entryOf(const std::string& label, const std::string& hash, const std::string& program) {
  LadderEntry entry;
  entry.label = label;
  entry.hash = hash;
  entry.command = "{\"program\": \"" + program + "\", \"program_kept\": true, \"args\": []}";
  return entry;
}

TEST(LineCoding, ALineIsReadBackAsItWasAndSmall) {
  // Labels, hashes and programs are those of kRealLine, so that the dictionary made from them
  // holds the long hex text a general dictionary could not.
  LadderEntry still = entryOf("@still", "f75be8a26ea64233c89708eb0bdd8c2966847f22b7f1ba38d0bdc3c9a1b79019",
                              "sparring-still");
  LadderEntry vormak = entryOf("vormak", "19d09690390fe8d2e0f97562ebcc5fb5883295d69293eecdb62018055cde3203",
                               "vormak");
  // The order given is the order of play: still becomes number 1 and vormak number 2, by place in
  // the list and not by entry id (the line's entrants are 1 and 4).
  std::string words = entrantWords({&still, &vormak});
  std::string games;
  // 31 bytes repeated 200 times, 6200 in all. The trailing comma makes the line invalid JSON,
  // which does not matter here: packing works on bytes and parses only the entrants' commands.
  for (int game = 0; game < 200; ++game) games += "{\"game\": 1, \"points\": [0, 1]}, ";
  const std::string lines[] = {
      kRealLine,
      "{}",
      "{\"name\": \"\u00e9t\u00e9 \u2603 <b>&amp;\"}",
      "{\"game_results\": [" + games + "]}",
  };
  for (const std::string& line : lines) {
    SCOPED_TRACE(line.substr(0, 40));
    std::string packed = packLine(line, words), back;
    // packLine hands the line back as it is when zlib fails, and each of these starts with "{", so
    // a first byte of 1 shows that it was really packed.
    EXPECT_EQ(packed[0], 1);
    ASSERT_TRUE(unpackLine(packed, words, &back));
    EXPECT_EQ(back, line);
    // Damaged anywhere, or cut short, it is no line.
    for (size_t at = 1; at < packed.size(); at += 7) {
      // Starts at 1 to leave the packing's byte alone. Offset 1 falls in the four CRC bytes, and
      // 8, 15 and so on fall in the DEFLATE data, which starts at 5.
      std::string damaged = packed;
      // Flipping two bits gives a different byte whatever was there, so no round tests an
      // undamaged line.
      damaged[at] = static_cast<char>(damaged[at] ^ 0x21);
      EXPECT_FALSE(unpackLine(damaged, words, &back)) << "a byte changed at " << at;
    }
    // A half is either under the five bytes of the head, or a stream that runs out of input before
    // its end, so inflate never reports Z_STREAM_END.
    EXPECT_FALSE(unpackLine(packed.substr(0, packed.size() / 2), words, &back));
  }
  std::string packed = packLine(kRealLine, words), back;
  // The 200 bytes include the five of the head.
  EXPECT_LT(packed.size(), 200u) << "of " << std::string(kRealLine).size() << " bytes";
  // The same two entrants swapped: the dictionary has the same length but other bytes at the
  // places the packed line points back to.
  EXPECT_FALSE(unpackLine(packed, entrantWords({&vormak, &still}), &back))
      << "read against other words";
  // A line a store of before kept as it is reads as it is; what is neither is nothing.
  ASSERT_TRUE(unpackLine(kRealLine, words, &back));
  EXPECT_EQ(back, kRealLine);
  // Empty input fails the length check before its first byte would be looked at.
  EXPECT_FALSE(unpackLine("", words, &back));
  // Seven bytes, long enough for the length check, so it is the unknown first byte, 2, that has it
  // refused.
  EXPECT_FALSE(unpackLine(std::string(1, 2) + "abcdef", words, &back));
}

}  // namespace
}  // namespace sparring
