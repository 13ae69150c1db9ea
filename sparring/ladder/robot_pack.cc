// A robot's files packed, and unpacked where they hash right.
#include "sparring/ladder/robot_pack.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "sparring/common/files.h"

namespace sparring {

namespace {

// Starts each pack. unpackRobot wants it at the very first byte and then skips exactly its length,
// so writer and reader must go on sharing this one constant.
constexpr const char* kPackHead = "sparring pack 1\n";

/// Whether `path` is a plain path below a folder: no empty, "." or ".."
/// part, not absolute, no byte that a path cannot hold.
bool plainPath(const std::string& path) {
  // These checks on the ends leave the loop below to judge only what stands between slashes.
  if (path.empty() || path.size() > 4096 || path.front() == '/' || path.back() == '/') {
    return false;
  }
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    // "lib/../x" is refused at its second part, and "a//b" at the empty part between its slashes.
    if (part.empty() || part == "." || part == ".." || part.size() > 255) return false;
    start = end + 1;
  }
  // A std::string can hold a zero byte, but c_str() ends there for the system: the file opened
  // would not be the path checked.
  return path.find('\0') == std::string::npos;
}

/// The line of `pack` at `*at`, moving past it; false where there is none.
bool lineAt(const std::string& pack, size_t* at, std::string* line) {
  // On failure neither `*at` nor `*line` is changed.
  size_t end = pack.find('\n', *at);
  if (end == std::string::npos) return false;
  *line = pack.substr(*at, end - *at);
  *at = end + 1;
  return true;
}

}  // namespace

bool packRobot(const RobotFiles& files, std::string* pack, std::string* error) {
  *pack = kPackHead;
  for (const std::string& path : files.paths) {
    std::string source = files.root + "/" + path;
    struct stat info;
    if (stat(source.c_str(), &info) != 0) {
      *error = "cannot read " + source + ": " + strerror(errno);
      return false;
    }
    std::string bytes = readWhole(source);
    // Catches a read that failed or came short, and a file whose size changed after stat: the size
    // written must match the bytes that follow it, or each later file is misread.
    if (static_cast<long long>(bytes.size()) != static_cast<long long>(info.st_size)) {
      *error = "cannot read " + source + " whole";
      return false;
    }
    *pack += path + "\n" + ((info.st_mode & S_IXUSR) != 0 ? "*" : "-") + "\n" +
             std::to_string(bytes.size()) + "\n" + bytes;
  }
  return true;
}

bool unpackRobot(const std::string& pack, const std::string& command, const std::string& hash,
                 const std::string& dir, std::string* error) {
  std::string folder = keptRobotFolder(dir, hash);
  struct stat there;
  if (stat(folder.c_str(), &there) == 0) return true;  // checked as it was kept
  auto refuse = [&](const std::string& why) {
    *error = "the ladder's files of robot " + hash.substr(0, 12) + " " + why;
    return false;
  };
  if (pack.rfind(kPackHead, 0) != 0) return refuse("are not a pack of robot files");
  // The process id keeps two workers that share a cache out of each other's half-written files;
  // what an earlier process of the same id left is cleared first.
  std::string unpacking = folder + ".unpacking-" + std::to_string(getpid());
  removeTree(unpacking);
  RobotFiles files;
  files.root = unpacking;
  files.command = command;
  size_t at = strlen(kPackHead);
  while (at < pack.size()) {
    std::string path, mode, size;
    // Digits alone, since strtoull would also take a sign, and at most 12 of them, so that the
    // number cannot overflow.
    if (!lineAt(pack, &at, &path) || !lineAt(pack, &at, &mode) || !lineAt(pack, &at, &size) ||
        (mode != "*" && mode != "-") || size.empty() ||
        size.find_first_not_of("0123456789") != std::string::npos || size.size() > 12) {
      removeTree(unpacking);
      return refuse("are not a pack of robot files");
    }
    size_t bytes = static_cast<size_t>(strtoull(size.c_str(), nullptr, 10));
    // Judged before any folder or file is made from the path.
    if (!plainPath(path)) {
      removeTree(unpacking);
      return refuse("name a path outside the robot's folder: " + path);
    }
    // Compared with what is left, not as at + bytes, which could wrap around. A size of 10 with 4
    // bytes left is refused here; otherwise substr would quietly return the 4.
    if (bytes > pack.size() - at) {
      removeTree(unpacking);
      return refuse("are cut short");
    }
    std::string target = unpacking + "/" + path;
    std::string why;
    if (!makeFolders(target.substr(0, target.rfind('/'))) ||
        !writeWhole(target, pack.substr(at, bytes), &why) ||
        chmod(target.c_str(), mode == "*" ? 0755 : 0644) != 0) {
      removeTree(unpacking);
      return refuse("cannot be written to " + dir + ": " + (why.empty() ? strerror(errno) : why));
    }
    files.paths.push_back(path);
    at += bytes;
  }
  // Hashed as the ladder hashed them: another byte is another robot.
  std::string why;
  // Hashes the files as written to disk together with files.command, so the right bytes under
  // another command are refused too. It also sets files.hash, which keepRobot files them under.
  if (!hashRobot(&files, &why) || files.hash != hash) {
    removeTree(unpacking);
    return refuse(why.empty() ? "hash to another robot: they are not the robot's" : why);
  }
  // keepRobot copies out of the unpacking folder, so that folder goes whether or not it succeeded.
  bool kept = keepRobot(files, dir, error);
  removeTree(unpacking);
  return kept;
}

bool fetchRobot(const LadderStore& store, const LadderEntry& entry, const std::string& dir,
                std::string* error) {
  struct stat there;
  // The store is asked only when the folder is not here, so a robot already fetched costs no
  // transfer.
  if (stat(keptRobotFolder(dir, entry.hash).c_str(), &there) == 0) return true;
  std::string pack;
  bool found = false;
  if (!store.robotPack(entry.hash, &pack, &found, error)) return false;
  if (!found) {
    *error = "the ladder holds no files of robot " + entry.hash.substr(0, 12);
    return false;
  }
  return unpackRobot(pack, entry.command, entry.hash, dir, error);
}

}  // namespace sparring
