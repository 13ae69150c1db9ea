// Sparring partners found beside sparring.
#include "sparring/partners/partner_names.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>

namespace sparring {

// Resolves a partner's name to the program to run, and its label to a fixed Elo. partnerProgram
// refuses a name missing from partnerNames before it builds any path, then takes the first
// candidate that is executable.
std::vector<std::string> partnerNames() { return {"still", "patrol", "hunter", "vormak"}; }

bool partnerAnchor(const std::string& label, double* elo) {
  // Played again whenever a partner changes, as the README's table is.
  static const std::pair<const char*, double> kAnchors[] = {
      {"@still", -392.2}, {"@patrol", 80.1}, {"@hunter", 358.1}};
  for (const auto& [name, value] : kAnchors) {
    if (label == name) {
      *elo = value;
      return true;
    }
  }
  // No anchor matched, as for @vormak: `elo` keeps what the caller had in it.
  return false;
}

bool partnerProgram(const std::string& name, std::string* path) {
  std::vector<std::string> names = partnerNames();
  if (std::find(names.begin(), names.end(), name) == names.end()) return false;
  char self[PATH_MAX];
  // readlink writes no terminator, so one byte is held back for it.
  ssize_t got = readlink("/proc/self/exe", self, sizeof self - 1);
  if (got <= 0) return false;
  self[got] = '\0';
  std::string folder(self);
  folder = folder.substr(0, folder.rfind('/'));
  std::vector<std::string> places = {folder + "/sparring-" + name};
  if (name == "vormak") places = {folder + "/vormak", folder + "/../vormak"};
  for (const std::string& place : places) {
    char real[PATH_MAX];
    // realpath also takes the ".." out of vormak's second place.
    if (access(place.c_str(), X_OK) == 0 && realpath(place.c_str(), real) != nullptr) {
      *path = real;
      return true;
    }
  }
  return false;
}

}  // namespace sparring
