#pragma once
// The sparring partners by name: `@still`, `@patrol` and `@hunter`, of
// graded strength, built with sparring and kept beside it, and `@vormak`,
// the robot of this project. Any command takes them where it takes a
// robot's path.

#include <string>
#include <vector>

namespace sparring {

/// The partners' names, weakest first, without their "@".
std::vector<std::string> partnerNames();

/// The program of partner `name` (without its "@"), beside sparring's own
/// (or, for vormak, one folder up, as in a build); false if there is no
/// such partner or it is not there.
bool partnerProgram(const std::string& name, std::string* path);

}  // namespace sparring
