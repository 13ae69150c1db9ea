// SHA-256 against the published test vectors (FIPS 180-4's examples and
// the NIST vectors), whole and given in pieces of every size.
#include "sparring/common/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace sparring {
namespace {

// Each text is hashed once in a single call and again through separate sha256Add calls, and both
// must give the same known digest. Pieces of 63 and 65 bytes make the block boundary fall at a
// shifting place within a piece, while 64 keeps the two aligned. The empty text adds no piece at
// all, so it checks a hash finished straight after its start.
TEST(Sha256, MatchesThePublishedVectors) {
  const std::string million(1000000, 'a');
  const struct {
    std::string text;
    const char* hex;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrl"
       "mnopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {million, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      // 55, 56 and 64 bytes: the padding's edges.
      {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
      {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
  };
  for (const auto& c : cases) {
    // Names the failing case by its length, as the text itself may be a million characters long.
    SCOPED_TRACE(c.text.size());
    EXPECT_EQ(sha256Of(c.text), c.hex);
    for (size_t piece : {1u, 7u, 63u, 64u, 65u}) {
      // The longest text skips pieces of 1 and 7 bytes, which would take a million and some
      // 143,000 calls.
      if (c.text.size() > 100000 && piece < 63) continue;
      Sha256 hash = sha256Start();
      for (size_t at = 0; at < c.text.size(); at += piece) {
        sha256Add(&hash, c.text.data() + at, std::min(piece, c.text.size() - at));
      }
      EXPECT_EQ(sha256Hex(hash), c.hex) << "in pieces of " << piece;
    }
  }
}

}  // namespace
}  // namespace sparring
