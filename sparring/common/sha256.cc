// SHA-256 as FIPS 180-4 states it.
#include "sparring/common/sha256.h"

#include <cstring>

namespace sparring {

namespace {

// Input of any length is gathered into 64-byte blocks, and each block is mixed into eight 32-bit
// words as soon as it is full, so memory does not grow with the input. A hash begins with
// sha256Start, takes any number of sha256Add calls and ends in sha256Hex, which pads through
// sha256Add itself. Between calls `filled` stays below 64, and both the copying and the padding
// rely on that.
constexpr uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

uint32_t rotateRight(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

/// Mixes one block of 64 bytes into `state`.
void mixBlock(uint32_t* state, const unsigned char* block) {
  uint32_t w[64];
  for (int i = 0; i < 16; ++i) {
    // Shifts read the bytes big-endian on any host. The casts come first because a byte of 0x80 or
    // more, promoted to int, would not fit once shifted by 24.
    w[i] = static_cast<uint32_t>(block[4 * i]) << 24 |
           static_cast<uint32_t>(block[4 * i + 1]) << 16 |
           static_cast<uint32_t>(block[4 * i + 2]) << 8 | static_cast<uint32_t>(block[4 * i + 3]);
  }
  for (int i = 16; i < 64; ++i) {
    uint32_t s0 = rotateRight(w[i - 15], 7) ^ rotateRight(w[i - 15], 18) ^ (w[i - 15] >> 3);
    uint32_t s1 = rotateRight(w[i - 2], 17) ^ rotateRight(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
  for (int i = 0; i < 64; ++i) {
    uint32_t s1 = rotateRight(e, 6) ^ rotateRight(e, 11) ^ rotateRight(e, 25);
    uint32_t choice = (e & f) ^ (~e & g);
    uint32_t t1 = h + s1 + choice + kRound[i] + w[i];
    uint32_t s0 = rotateRight(a, 2) ^ rotateRight(a, 13) ^ rotateRight(a, 22);
    uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
    uint32_t t2 = s0 + majority;
    // Moved from h down, so that each value is copied before it is overwritten; t1 and t2 already
    // hold what is needed of the old ones.
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
  state[5] += f;
  state[6] += g;
  state[7] += h;
}

}  // namespace

Sha256 sha256Start() {
  return Sha256{{0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab,
                 0x5be0cd19},
                0,
                {},
                0};
}

void sha256Add(Sha256* hash, const void* data, size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  hash->bytes += size;
  while (size > 0) {
    // With 60 bytes held and 10 given, 4 complete the block and the other 6 begin the next.
    size_t take = sizeof hash->block - hash->filled;
    if (take > size) take = size;
    memcpy(hash->block + hash->filled, bytes, take);
    hash->filled += take;
    bytes += take;
    size -= take;
    if (hash->filled == sizeof hash->block) {
      mixBlock(hash->state, hash->block);
      hash->filled = 0;
    }
  }
}

// Works on a copy, so the caller's hash is not padded and can still be added to.
std::string sha256Hex(Sha256 hash) {
  // Taken before the padding, which sha256Add counts in `bytes` too.
  uint64_t bits = hash.bytes * 8;
  unsigned char pad = 0x80;
  sha256Add(&hash, &pad, 1);
  // Zeros run up to byte 56, leaving 8 for the length. With 55 bytes held, the 0x80 byte already
  // reaches 56; with 56 held, they fill this block and go on into another.
  unsigned char zero = 0;
  while (hash.filled != 56) sha256Add(&hash, &zero, 1);
  unsigned char length[8];
  for (int i = 0; i < 8; ++i) length[i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
  // These 8 bytes fill the block exactly, so the last mixing happens here and `state` is final.
  sha256Add(&hash, length, 8);
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (uint32_t word : hash.state) {
    for (int shift = 28; shift >= 0; shift -= 4) hex += kDigits[(word >> shift) & 0xf];
  }
  return hex;
}

std::string sha256Of(std::string_view text) {
  Sha256 hash = sha256Start();
  sha256Add(&hash, text.data(), text.size());
  return sha256Hex(hash);
}

}  // namespace sparring
