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

/// The Elo a graded partner (`@still`, `@patrol`, `@hunter`, with its "@")
/// is held at where a league rates a robot of the user's against it: its
/// rating in the reference league, `sparring league --pairs --seeds 1-100
/// @still @patrol @hunter @vormak`, on that league's own scale. False for
/// any other name.
bool partnerAnchor(const std::string& label, double* elo);

/// The program of partner `name` (without its "@"), beside sparring's own
/// (or, for vormak, one folder up, as in a build); false if there is no
/// such partner or it is not there.
bool partnerProgram(const std::string& name, std::string* path);

}  // namespace sparring
