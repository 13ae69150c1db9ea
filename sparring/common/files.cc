// Whole files, read at once and written whole or not at all; folders made.
#include "sparring/common/files.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace sparring {

bool makeFolders(const std::string& path) {
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at != path.size() && path[at] != '/') continue;
    std::string part = path.substr(0, at);
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return true;
}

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

bool writeWhole(const std::string& path, const std::string& text, std::string* error) {
  std::string temporary = path + ".tmp";
  // Made anew, never through what is already there: a planted symlink or a
  // stale file of that name is removed, not written through.
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  int fd = open(temporary.c_str(), flags, 0644);
  if (fd < 0 && errno == EEXIST && unlink(temporary.c_str()) == 0) {
    fd = open(temporary.c_str(), flags, 0644);
  }
  bool ok = fd >= 0;
  for (size_t done = 0; ok && done < text.size();) {
    ssize_t put = write(fd, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    ok = put > 0;
    if (ok) done += put;
  }
  int code = errno;
  if (fd >= 0 && close(fd) != 0 && ok) {  // a full disk may be told only here
    ok = false;
    code = errno;
  }
  if (ok && rename(temporary.c_str(), path.c_str()) != 0) {
    ok = false;
    code = errno;
  }
  if (!ok) {
    if (fd >= 0) unlink(temporary.c_str());
    if (error != nullptr) *error = strerror(code != 0 ? code : EIO);
  }
  return ok;
}

bool writeInto(const std::string& path, const std::string& text) {
  int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return ok;
}

}  // namespace sparring
