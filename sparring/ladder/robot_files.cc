// A robot's files gathered, hashed and kept in a ladder.
#include "sparring/ladder/robot_files.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "sparring/box/plan.h"
#include "sparring/common/files.h"
#include "sparring/common/json.h"
#include "sparring/common/sha256.h"
#include "sparring/records/file_names.h"

namespace sparring {

namespace {

std::string absolutePathOf(const std::string& path) {
  char cwd[4096];
  // Relative paths count from the working folder, or from / where that cannot be read.
  return absolutePath(path, getcwd(cwd, sizeof cwd) != nullptr ? cwd : "/");
}

/// Opens every folder below and at `path` to all, to pass through and list;
/// 0, or -1 with errno set.
int openFolders(const std::string& path) {
  return nftw(
      path.c_str(),
      [](const char* each, const struct stat*, int kind, FTW*) {
        // A nonzero return ends the walk and becomes nftw's own result, so a failed chmod reaches
        // the caller as -1 with its errno. Files are passed over, and FTW_PHYS keeps the walk from
        // following links out of the tree.
        return kind == FTW_D ? chmod(each, 0755) : 0;
      },
      16, FTW_PHYS);
}

/// The paths of every file below `root`/`below`, into `paths`, sorted;
/// false, saying why, for one that is neither a file nor a folder.
bool listFiles(const std::string& root, const std::string& below, std::vector<std::string>* paths,
               std::string* error) {
  // `below` is empty for the root itself. Paths are given relative to `root`, so they stay the
  // same wherever the robot's folder lies.
  std::string folder = below.empty() ? root : root + "/" + below;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) {
    *error = "cannot read " + folder + ": " + strerror(errno);
    return false;
  }
  std::vector<std::string> names;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  // Closed before going deeper, so only one folder is open at a time however deep the tree is.
  closedir(dir);
  // readdir gives no fixed order, and the hash depends on it. Sorting goes folder by folder: with
  // a folder "a" holding "x" beside a file "a.txt", the order is "a/x", "a.txt", though a plain
  // sort of the whole paths would put "a.txt" first.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    std::string path = below.empty() ? name : below + "/" + name;
    struct stat info;
    // stat follows links, so a link to a file is listed as a file and a link to a folder is
    // walked.
    if (stat((root + "/" + path).c_str(), &info) != 0) {
      *error = "cannot read " + root + "/" + path + ": " + strerror(errno);
      return false;
    }
    if (S_ISDIR(info.st_mode)) {
      // A folder adds only the files within it; an empty one leaves no trace in the list, and so
      // none in the hash or the kept copy.
      if (!listFiles(root, path, paths, error)) return false;
    } else if (S_ISREG(info.st_mode)) {
      paths->push_back(path);
    } else {
      *error = root + "/" + path + " is neither a file nor a folder, and cannot be kept";
      return false;
    }
  }
  return true;
}

Json stringsValue(const std::vector<std::string>& words) {
  std::vector<Json> items;
  for (const std::string& word : words) items.push_back(stringValue(word));
  return arrayValue(std::move(items));
}

// Turns back into words, in the same order, the lists that gatherRobot() writes with
// stringsValue().
std::vector<std::string> stringsOf(const Json& value) {
  std::vector<std::string> words;
  for (const Json& item : value.items) words.push_back(item.text);
  return words;
}

/// Whether the file at `path` may be run by its owner.
bool runnable(const std::string& path) {
  struct stat info;
  // A file that cannot be looked at counts as not runnable.
  return stat(path.c_str(), &info) == 0 && (info.st_mode & S_IXUSR) != 0;
}

}  // namespace

void removeTree(const std::string& path) {
  // FTW_DEPTH gives a folder after its contents, as remove() takes only an empty one; FTW_PHYS
  // removes a link and not what it points to. A path that does not exist is no error, which
  // keepRobot() relies on when it clears its working folder beforehand.
  nftw(
      path.c_str(), [](const char* each, const struct stat*, int, FTW*) { return remove(each); },
      16, FTW_DEPTH | FTW_PHYS);
}

// Fills `files` in three steps: which files belong to the robot, whether they fit within
// `mostBytes`, and the command as JSON, from which hashRobot() then makes the hash. With a folder
// given, every file in it belongs; without one, only the program itself.
bool gatherRobot(const RobotCommand& robot, long long mostBytes, RobotFiles* files,
                 std::string* error) {
  *files = RobotFiles{};
  std::string program;  // below its files, or a program on PATH that runs them
  bool kept = true;
  if (!robot.dir.empty()) {
    files->root = absolutePathOf(robot.dir);
    if (!listFiles(files->root, "", &files->paths, error)) return false;
    std::string absolute = absolutePathOf(robot.program);
    // With the folder /r/bot, the program /r/bot/run.py lies inside and is written as "run.py". A
    // bare "python3" has no slash, so it stays as given and is looked up where the robot runs.
    kept =
        robot.program.find('/') != std::string::npos && absolute.rfind(files->root + "/", 0) == 0;
    program = kept ? absolute.substr(files->root.size() + 1) : robot.program;
  } else if (robot.program.find('/') != std::string::npos) {
    std::string absolute = absolutePathOf(robot.program);
    files->root = absolute.substr(0, absolute.rfind('/'));
    program = absolute.substr(absolute.rfind('/') + 1);
    files->paths = {program};
  } else {
    *error = robot.program +
             " is a program on PATH, not a file of the robot's own: give the folder of the "
             "robot's files with dir=, for the ladder to keep";
    return false;
  }
  for (const std::string& path : files->paths) {
    struct stat info;
    std::string source = files->root + "/" + path;
    if (stat(source.c_str(), &info) != 0) {
      *error = "cannot read " + source + ": " + strerror(errno);
      return false;
    }
    files->bytes += info.st_size;
    // Checked after each file, so the message names the one that went over. A total of exactly
    // `mostBytes` still passes.
    if (files->bytes > mostBytes) {
      *error = "the robot's files come to more than the " + std::to_string(mostBytes >> 20) +
               " MiB a ladder keeps of a robot (--max-mb), at " + source;
      return false;
    }
  }
  // This text is hashed and later read by keptRobotCommand(), so a changed key gives every robot a
  // new hash and must be matched there. Of the robot's folder it says only whether one was given,
  // not where it was.
  files->command = jsonText(objectValue({{"program", stringValue(program)},
                                         {"program_kept", boolValue(kept)},
                                         {"args", stringsValue(robot.args)},
                                         {"environment", stringsValue(robot.environment)},
                                         {"read_only", stringsValue(robot.readOnly)},
                                         {"loopback", boolValue(robot.loopback)},
                                         {"dir", boolValue(!robot.dir.empty())}}));
  return hashRobot(files, error);
}

// Needs `root`, `paths` and `command` already set, and sets `hash` only on success. The same files
// in another order would give another hash.
bool hashRobot(RobotFiles* files, std::string* error) {
  Sha256 hash = sha256Start();
  std::string head = "sparring robot 1\n" + files->command + "\n";
  sha256Add(&hash, head.data(), head.size());
  for (const std::string& path : files->paths) {
    std::string source = files->root + "/" + path;
    int fd = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      *error = "cannot read " + source + ": " + strerror(errno);
      return false;
    }
    // The mark tells a runnable file from a plain one, so a change of that bit alone makes a
    // different robot. A runnable run.sh holding "hello" adds "run.sh\n*\nhello\n5\n".
    std::string name = path + (runnable(source) ? "\n*\n" : "\n-\n");
    sha256Add(&hash, name.data(), name.size());
    char chunk[65536];
    ssize_t got;
    long long size = 0;
    while ((got = read(fd, chunk, sizeof chunk)) > 0) {
      sha256Add(&hash, chunk, static_cast<size_t>(got));
      size += got;
    }
    // Saved before close(), which may set errno itself.
    int code = errno;
    close(fd);
    if (got < 0) {
      *error = "cannot read " + source + ": " + strerror(code);
      return false;
    }
    // The length is what was really read, and it marks where one file ends and the next begins.
    std::string end = "\n" + std::to_string(size) + "\n";
    sha256Add(&hash, end.data(), end.size());
  }
  files->hash = sha256Hex(hash);
  return true;
}

std::string keptRobotFolder(const std::string& ladder, const std::string& hash) {
  return fileIn(fileIn(ladder, kLadderRobotsFolder), hash);
}

// Copies the files into a folder of this process's own and renames it into place once it is whole,
// so a reader finds the kept folder complete or not at all.
bool keepRobot(const RobotFiles& files, const std::string& ladder, std::string* error) {
  std::string folder = keptRobotFolder(ladder, files.hash);
  struct stat there;
  if (stat(folder.c_str(), &there) == 0) return true;  // the same bytes, kept before
  std::string making = folder + ".making-" + std::to_string(getpid());
  // `why` is already a string when it gets here, so removeTree() changing errno does not change
  // the message.
  auto fail = [&](const std::string& why) {
    *error = "cannot keep the robot's files in " + ladder + ": " + why;
    removeTree(making);
    return false;
  };
  // Clears what an earlier process with the same number may have left half made.
  removeTree(making);
  for (const std::string& path : files.paths) {
    std::string target = making + "/" + path;
    if (!makeFolders(target.substr(0, target.rfind('/')))) return fail(strerror(errno));
    std::string source = files.root + "/" + path;
    std::string text = readWhole(source);
    std::string why;
    if (!writeWhole(target, text, &why)) return fail(why);
    // The bit that went into the hash is carried over, and all may read the files.
    if (chmod(target.c_str(), runnable(source) ? 0755 : 0644) != 0) return fail(strerror(errno));
  }
  // Needed for a robot with no files: the loop above then made no folder, and the rename would
  // have nothing to move.
  if (!makeFolders(making)) return fail(strerror(errno));
  // Its folders open to all, as a box's robot run by root is nobody.
  if (openFolders(making) != 0 || rename(making.c_str(), folder.c_str()) != 0) {
    // rename() does not replace a folder that has files in it. The name is the hash, so the folder
    // already there was kept for the same content and serves as well.
    if (errno == ENOTEMPTY || errno == EEXIST) {  // another kept them just now
      removeTree(making);
      return true;
    }
    return fail(strerror(errno));
  }
  return true;
}

// Turns the text gatherRobot() wrote back into a command to run from `folder`. False, with `robot`
// untouched, where it is not a JSON object with a program.
bool keptRobotCommand(const std::string& command, const std::string& folder, RobotCommand* robot) {
  Json json;
  if (!parseJson(command, &json) || json.kind != Json::Kind::Object ||
      json["program"].kind != Json::Kind::String) {
    return false;
  }
  // A missing "program_kept" counts as kept, while a missing "dir" counts as no folder.
  bool kept = json["program_kept"].kind != Json::Kind::Bool || json["program_kept"].flag;
  bool inFolder = json["dir"].kind == Json::Kind::Bool && json["dir"].flag;
  // A robot run in its kept folder names its program from there, as a
  // robot's command with dir= does.
  *robot = RobotCommand(!kept     ? json["program"].text
                        : inFolder ? "./" + json["program"].text
                                   : folder + "/" + json["program"].text);
  robot->described = true;
  robot->args = stringsOf(json["args"]);
  robot->environment = stringsOf(json["environment"]);
  robot->readOnly = stringsOf(json["read_only"]);
  robot->loopback = json["loopback"].kind == Json::Kind::Bool && json["loopback"].flag;
  if (inFolder) robot->dir = folder;
  return true;
}

}  // namespace sparring
