#pragma once
// `sparring new LANGUAGE FOLDER`: a starter robot written into a folder of
// its own, a small real fighter that reads every message, flushes every
// line and writes its remarks to standard error, with how to build it, run
// it and try it.

#include <string>
#include <vector>

namespace sparring {

/// The languages there are starters in, as `sparring new` names them.
std::vector<std::string> starterLanguages();

/// What to do with a starter written into `folder`: the command that builds
/// it ("" if none is needed) and the robot's path to play and check.
struct StarterUse {
  std::string build;
  std::string robot;     ///< its path, the folder's with it
  std::string inFolder;  ///< its path within the folder
};

/// Writes the starter in `language` into `folder`, which is made and must
/// not hold anything yet, with a README.md that says how to build, check
/// and play it (with `sparring`, the command that runs this sparring,
/// against `partner`); false with `error` set if it cannot.
bool writeStarter(const std::string& language, const std::string& folder,
                  const std::string& sparring, const std::string& partner, StarterUse* use,
                  std::string* error);

/// That README's text.
std::string starterReadme(const std::string& language, const StarterUse& use,
                          const std::string& sparring, const std::string& partner);

/// What `sparring new` prints once it has written one: how to build it,
/// try it, and play it against `partner` (if not ""), with `sparring` the
/// command that runs the sparring that wrote it.
std::string starterText(const std::string& language, const std::string& folder,
                        const StarterUse& use, const std::string& partner,
                        const std::string& sparring);

}  // namespace sparring
