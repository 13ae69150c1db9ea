#pragma once
// A realistic battle as a server would send it: the handshake, then per tick
// a radar report of any object kind and the robot's own state, now and then
// energy, collisions, rotations and warnings, and at the end the farewell
// messages. The same ticks and seed always give the same bytes.

#include <cstdint>
#include <string>

namespace vormak {

std::string makeBattle(long ticks, uint64_t seed);

}  // namespace vormak
