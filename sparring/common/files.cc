// Whole files, read at once and written whole or not at all; folders made.
#include "sparring/common/files.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "sparring/common/interrupted.h"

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

namespace {

/// Writes all of `bytes` to `file`, unless it has failed already.
void writeOut(WholeFile* file, const char* bytes, size_t size) {
  for (size_t done = 0; file->code == 0 && done < size;) {
    ssize_t put = retryInterrupted([&] { return write(file->fd, bytes + done, size - done); });
    if (put <= 0) {
      file->code = put < 0 && errno != 0 ? errno : EIO;
      break;
    }
    done += put;
  }
}

}  // namespace

bool openWhole(const std::string& path, WholeFile* file, std::string* error) {
  file->path = path;
  file->temporary = path + ".tmp";
  file->code = 0;
  file->pending.clear();
  // Made anew, never through what is already there: a planted symlink or a
  // stale file of that name is removed, not written through.
  const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
  file->fd = open(file->temporary.c_str(), flags, 0644);
  if (file->fd < 0 && errno == EEXIST && unlink(file->temporary.c_str()) == 0) {
    file->fd = open(file->temporary.c_str(), flags, 0644);
  }
  if (file->fd >= 0) return true;
  if (error != nullptr) *error = strerror(errno != 0 ? errno : EIO);
  return false;
}

void writeSome(WholeFile* file) {
  if (file->pending.size() < kWholeFileBlock) return;
  writeOut(file, file->pending.data(), file->pending.size());
  file->pending.clear();
}

bool closeWhole(WholeFile* file, std::string* error) {
  writeOut(file, file->pending.data(), file->pending.size());
  file->pending.clear();
  file->pending.shrink_to_fit();
  // A full disk may be told only at the close.
  if (close(file->fd) != 0 && file->code == 0) file->code = errno != 0 ? errno : EIO;
  file->fd = -1;
  if (file->code == 0 && rename(file->temporary.c_str(), file->path.c_str()) != 0) {
    file->code = errno != 0 ? errno : EIO;
  }
  if (file->code == 0) return true;
  unlink(file->temporary.c_str());
  if (error != nullptr) *error = strerror(file->code);
  return false;
}

void dropWhole(WholeFile* file) {
  if (file->fd < 0) return;
  close(file->fd);
  file->fd = -1;
  unlink(file->temporary.c_str());
}

bool writeWhole(const std::string& path, const std::string& text, std::string* error) {
  WholeFile file;
  if (!openWhole(path, &file, error)) return false;
  writeOut(&file, text.data(), text.size());
  return closeWhole(&file, error);
}

bool writeInto(const std::string& path, const std::string& text) {
  int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return ok;
}

}  // namespace sparring
