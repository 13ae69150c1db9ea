/*
 * Checks the hash against known values for one key and growing prefixes of one message. The
 * lengths reach each path: nothing at all, a tail alone, a whole word without a tail, and a word
 * with seven bytes after it.
 */
#include "sparring/common/siphash.h"

#include <cstdint>

#include "gtest/gtest.h"

namespace sparring {
namespace {

TEST(SipHash, GivesTheAuthorsTestVectors) {
  // The key 00 01 ... 0f, the message 00 01 ... of each length.
  SipKey key = {0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL};
  unsigned char message[16];
  for (int i = 0; i < 16; ++i) message[i] = static_cast<unsigned char>(i);
  struct {
    size_t length;
    uint64_t hash;
  } vectors[] = {
      {0, 0x726fdb47dd0e0e31ULL},
      {1, 0x74f839c593dc67fdULL},
      {8, 0x93f5f5799a932462ULL},
      {15, 0xa129ca6149be45e5ULL},
  };
  for (const auto& v : vectors) {
    SCOPED_TRACE(v.length);
    EXPECT_EQ(sipHash24(key, message, v.length), v.hash);
  }
}

}  // namespace
}  // namespace sparring
