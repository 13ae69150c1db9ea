// Whole files, read at once and written whole or not at all.
#include "sparring/common/files.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace sparring {

std::string readWhole(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), {});
}

bool writeWhole(const std::string& path, const std::string& text) {
  std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    if (!out) return false;
  }
  return rename(temporary.c_str(), path.c_str()) == 0;
}

}  // namespace sparring
