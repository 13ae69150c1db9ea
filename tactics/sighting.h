#pragma once
// One radar sighting, as the Radar message reports it.

#include <cstdint>

namespace vormak {

/// The protocol's code for a kind of object, carried by Radar and Collision.
/// A sighting keeps whatever integer the server sent, also one outside these.
enum ObjectCode : int32_t { Robot = 0, Shot = 1, Wall = 2, Cookie = 3, Mine = 4 };

struct Sighting {
  int32_t code = 0;  ///< an ObjectCode, or any other integer the server sent
  double distance = 0;
  double angle = 0;
};

}  // namespace vormak
