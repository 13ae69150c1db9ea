// The names of a battle folder's files.
#include "sparring/records/file_names.h"

namespace sparring {

std::string logFileName(int robot) { return "robot-" + std::to_string(robot + 1) + ".stderr.txt"; }

std::string fileIn(const std::string& dir, const std::string& name) { return dir + "/" + name; }

}  // namespace sparring
