#pragma once
// Which descriptors a child process keeps of its parent's.

#include <vector>

namespace sparring {

/// Closes every descriptor but the three standard ones and `kept`: what a
/// process holds of its parent's other robots, battles and files stays out
/// of a child that is to have none of them.
void keepOnlyDescriptors(std::vector<int> kept);

}  // namespace sparring
