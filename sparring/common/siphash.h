#pragma once
// SipHash-2-4, a keyed hash: without its 128-bit key, its value tells
// nothing of what was hashed, and what was hashed cannot be found from it.

#include <cstddef>
#include <cstdint>

namespace sparring {

struct SipKey {
  uint64_t k0 = 0, k1 = 0;
  bool operator==(const SipKey&) const = default;
};

/// SipHash-2-4 of the `size` bytes at `data` under `key`.
uint64_t sipHash24(const SipKey& key, const void* data, size_t size);

}  // namespace sparring
