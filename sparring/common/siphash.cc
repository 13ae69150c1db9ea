// SipHash-2-4, as its authors define it.
#include "sparring/common/siphash.h"

#include <cstring>

namespace sparring {

namespace {

// `b` must lie between 1 and 63, since a shift by 64 is undefined; the callers here pass constants
// from 13 to 32.
uint64_t rotate(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

void round(uint64_t v[4]) {
  v[0] += v[1];
  v[1] = rotate(v[1], 13);
  v[1] ^= v[0];
  v[0] = rotate(v[0], 32);
  v[2] += v[3];
  v[3] = rotate(v[3], 16);
  v[3] ^= v[2];
  v[0] += v[3];
  v[3] = rotate(v[3], 21);
  v[3] ^= v[0];
  v[2] += v[1];
  v[1] = rotate(v[1], 17);
  v[1] ^= v[2];
  v[2] = rotate(v[2], 32);
}

/// Eight bytes as a little-endian number, whatever the machine's order.
uint64_t littleEndian(const unsigned char* bytes, size_t count) {
  uint64_t value = 0;
  // The cast comes before the shift because an int cannot be shifted by 32 or more. A `count` of 0
  // reads nothing and gives 0.
  for (size_t i = 0; i < count; ++i) value |= static_cast<uint64_t>(bytes[i]) << (8 * i);
  return value;
}

}  // namespace

uint64_t sipHash24(const SipKey& key, const void* data, size_t size) {
  const unsigned char* in = static_cast<const unsigned char*>(data);
  uint64_t v[4] = {key.k0 ^ 0x736f6d6570736575ULL, key.k1 ^ 0x646f72616e646f6dULL,
                   key.k0 ^ 0x6c7967656e657261ULL, key.k1 ^ 0x7465646279746573ULL};
  // For a size of 15 this is 15 - 7 = 8: one word for the loop, seven bytes for `last`.
  size_t whole = size - size % 8;
  for (size_t at = 0; at < whole; at += 8) {
    uint64_t m = littleEndian(in + at, 8);
    v[3] ^= m;
    round(v);
    round(v);
    v[0] ^= m;
  }
  // At most seven bytes are left, so they never reach the top byte, which holds the size modulo
  // 256. This word is mixed in even when no bytes are left.
  uint64_t last = (static_cast<uint64_t>(size) << 56) | littleEndian(in + whole, size % 8);
  v[3] ^= last;
  round(v);
  round(v);
  v[0] ^= last;
  v[2] ^= 0xff;
  for (int i = 0; i < 4; ++i) round(v);
  return v[0] ^ v[1] ^ v[2] ^ v[3];
}

}  // namespace sparring
