// Whole files, read at once and written whole or not at all.
#include "sparring/common/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

namespace sparring {

std::string readWhole(const std::string& path) {
  // With read(2): a /proc file whose process ends while it is read makes
  // the read fail, and what was read before stands.
  std::string text;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char chunk[65536];
  ssize_t got;
  while ((got = read(fd, chunk, sizeof chunk)) > 0) text.append(chunk, got);
  close(fd);
  return text;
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
