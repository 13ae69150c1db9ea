// Starter robots written out.
#include "sparring/starters/new_robot.h"

#include <dirent.h>
#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include "sparring/common/files.h"
#include "sparring/process/robot_command.h"
#include "sparring/starters/starter_files.h"

namespace sparring {

namespace {

/// How each language's starter is built and run, from inside its folder.
struct Language {
  const char* name;
  const char* build;  ///< "" if it runs as it is
  const char* robot;  ///< its path in the folder
};

// Each name does two jobs: it is what the caller must type, and, with a slash added, the prefix
// that picks this language's entries from kStarterFiles. A new row therefore needs files under the
// same name. The order here is the order in which starterLanguages lists them.
const Language kLanguages[] = {
    {"python", "", "robot.py"},
    {"node", "", "robot.js"},
    {"java", "javac Robot.java", "robot"},
    {"go", "go build -o robot .", "robot"},
    {"cpp", "g++ -O2 -o robot robot.cpp", "robot"},
    {"rust", "cargo build --release", "target/release/robot"},
};

// Matches the exact name, case included, and returns a pointer into the static table, or null when
// no row matches.
const Language* languageNamed(const std::string& name) {
  for (const Language& language : kLanguages) {
    if (name == language.name) return &language;
  }
  return nullptr;
}

bool isEmptyOrAbsent(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  // A missing folder is fine, since writeStarter makes it. Failing to open it for another reason,
  // such as a plain file of that name or no permission, counts as not empty, so nothing gets
  // written there.
  if (dir == nullptr) return errno == ENOENT;
  bool empty = true;
  while (dirent* entry = readdir(dir)) {
    // Every directory lists itself and its parent, so these two entries don't count as contents.
    if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) empty = false;
  }
  closedir(dir);
  return empty;
}

}  // namespace

std::vector<std::string> starterLanguages() {
  std::vector<std::string> names;
  for (const Language& language : kLanguages) names.push_back(language.name);
  return names;
}

std::string starterReadme(const std::string& language, const StarterUse& use,
                          const std::string& sparring, const std::string& partner) {
  // The README's commands run inside the folder, so this builds on inFolder, not use.robot: for
  // rust it gives ./target/release/robot. The leading ./ makes the shell run that file instead of
  // searching PATH.
  std::string robot = shellWord("./" + use.inFolder);
  std::string program = shellWord(sparring);
  std::string text = "# A starter robot in " + language +
                     "\n\nIt reads the arena's messages on its standard input, one a line, and "
                     "writes its commands on its standard output, one a line, each flushed; its "
                     "remarks go to standard error, its log.\n\n"
                     "Run these in this folder.\n\n";
  if (!use.build.empty()) text += "Build it:\n\n    " + use.build + "\n\n";
  text += "Try it as a league will play it:\n\n    " + program + " check " + robot + "\n\n";
  if (!partner.empty()) {
    text += "Play it against " + shellWord(partner) +
            ", and watch `sparring-out/replay.html`:\n\n    " + program + " " + robot + " " +
            shellWord(partner) + "\n\n";
  }
  text += "Rate it against the sparring partners:\n\n    " + program +
          " league --gauntlet --seeds 1-50 " + robot +
          " @still @patrol @hunter\n\n"
          "The messages, the commands and what they do are in sparring's README (\"Your first "
          "robot\"); the game's geometry, for aiming and moving, in its docs/game.md.\n";
  return text;
}

// Checks the language and folder before touching the disk. A failure later on returns at once and
// leaves the files already written, so a second try in the same folder is then refused. On false,
// *error holds the reason.
bool writeStarter(const std::string& language, const std::string& folder,
                  const std::string& sparring, const std::string& partner, StarterUse* use,
                  std::string* error) {
  const Language* chosen = languageNamed(language);
  if (chosen == nullptr) {
    std::string names;
    for (const std::string& name : starterLanguages()) names += (names.empty() ? "" : ", ") + name;
    *error = "there is no starter in " + language + "; there are: " + names;
    return false;
  }
  if (!isEmptyOrAbsent(folder)) {
    *error = folder + " holds files already: give a new folder";
    return false;
  }
  std::string prefix = std::string(chosen->name) + "/";
  for (size_t i = 0; i < kStarterFileCount; ++i) {
    std::string path = kStarterFiles[i].path;
    // True only for paths that start with the prefix; its slash keeps one language's name from
    // matching a longer one.
    if (path.rfind(prefix, 0) != 0) continue;
    // For example, with folder bots/a, an entry rust/src/main.rs would go to bots/a/src/main.rs,
    // and its parent bots/a/src is made first.
    std::string into = folder + "/" + path.substr(prefix.size());
    std::string parent = into.substr(0, into.rfind('/'));
    if (!makeFolders(parent)) {
      *error = "cannot make " + parent + ": " + strerror(errno);
      return false;
    }
    if (!writeWhole(into, kStarterFiles[i].text, error)) return false;
    // Scripts that run as they are, and launchers, are programs.
    std::string name = into.substr(into.rfind('/') + 1);
    bool program = name == chosen->robot || name == "robot.py" || name == "robot.js";
    if (program && chmod(into.c_str(), 0755) != 0) {
      *error = "cannot make " + into + " a program: " + strerror(errno);
      return false;
    }
  }
  // Filled in only once the starter's files are written, and before the README, whose text is made
  // from *use.
  use->build = chosen->build;
  use->robot = folder + "/" + chosen->robot;
  use->inFolder = chosen->robot;
  return writeWhole(folder + "/README.md", starterReadme(language, *use, sparring, partner), error);
}

// Unlike the README, these commands are for the directory the caller is in, so they use use.robot,
// which includes the folder.
std::string starterText(const std::string& language, const std::string& folder,
                        const StarterUse& use, const std::string& partner,
                        const std::string& sparring) {
  std::string out = "wrote a starter robot in " + language + " into " + folder + "\n";
  // The parentheses run cd in a subshell, so the user's own shell stays put and the next lines'
  // paths still hold. The build command goes in unquoted because it is several words.
  if (!use.build.empty()) out += "build it:  (cd " + shellWord(folder) + " && " + use.build + ")\n";
  out += "try it:    " + shellWord(sparring) + " check " + shellWord(use.robot) + "\n";
  if (!partner.empty()) {
    out += "play it:   " + shellWord(sparring) + " " + shellWord(use.robot) + " " +
           shellWord(partner) + "\n";
  }
  out += "read:      " + shellWord(folder + "/README.md") + ", how to build, try and play it\n";
  return out;
}

}  // namespace sparring
