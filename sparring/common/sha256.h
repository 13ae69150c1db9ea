#pragma once
// SHA-256 (FIPS 180-4): the name of a thing by its content, which no two
// different things share in practice, and which anyone can compute again
// to check what they were given.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sparring {

/// A hash being computed over bytes given in pieces.
struct Sha256 {
  uint32_t state[8];
  uint64_t bytes = 0;  ///< given so far
  unsigned char block[64];
  size_t filled = 0;  ///< of `block`
};

/// A hash of nothing yet.
Sha256 sha256Start();

/// Adds `size` bytes at `data` to `hash`.
void sha256Add(Sha256* hash, const void* data, size_t size);

/// The hash of all that was added, as 64 lowercase hexadecimal digits.
std::string sha256Hex(Sha256 hash);

/// The hash of `text`, in hexadecimal.
std::string sha256Of(std::string_view text);

}  // namespace sparring
