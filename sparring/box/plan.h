#pragma once
// What a robot's box holds, worked out before it is made: the folders it
// sees, each read-only at its own path (the system's, its own folder, its
// runtime's, and those the user names), where it runs, the program it runs
// and the environment it gets. Nothing else of the machine is in it: not
// the user's home, not the output folder, not another robot's folder. The
// plan is plain data made from the robot's command and the environment
// sparring was started with, so that what a box shows is tested without
// making one.
//
// A runtime works in the box as outside: the folders on PATH that are not
// the system's are bound (a version manager's shims with the root they
// belong to), and so are the roots that a runtime's own variables name
// (PYENV_ROOT, VIRTUAL_ENV, JAVA_HOME and the like), which are passed on.
// A folder above a bind is made as the host has it (its mode, and its owner
// where the box maps it), with leave to pass through it, never to list it,
// on the way to the robot's own folders. Within its binds, the output
// folder and the other robots' programs and folders are covered.
//
// The rest of the environment stays out; the robot gets PATH, HOME and
// TMPDIR (both its private /tmp), LANG, PWD, those variables, and what
// the user gives it with env=.

#include <map>
#include <string>
#include <vector>

#include "sparring/process/robot_command.h"

namespace sparring {

struct BoxPlan {
  std::vector<std::string> binds;  ///< absolute paths, bound read-only where they are
  std::vector<std::pair<std::string, std::string>>
      links;            ///< a system path that is a symlink, and its target
  std::string workDir;  ///< absolute: where the robot runs; made empty if it is none of the binds
  std::string program;  ///< absolute, or a name looked up on the box's PATH
  std::vector<std::string> environment;  ///< NAME=VALUE
  /// Its own folders (where it runs, its program's, those it names or is
  /// given): the folders above them may be passed through on the way.
  std::vector<std::string> own;
  /// Paths within its binds that it must not see, each covered by an
  /// empty file or folder: the output folder, other robots' files.
  std::vector<std::string> masked;
  /// A network namespace of its own, with its loopback: asked for with
  /// net=loopback, or where the kernel has no Landlock scopes to keep its
  /// Unix sockets in the box without one.
  bool ownNetwork = false;
};

/// The folders of the system that a box shows, where they exist.
extern const char* const kSystemFolders[];

/// Plans the box of `robot`, started from the folder `cwd` with the
/// environment `host`. False with `error` set when a folder it must see
/// cannot be found.
bool planBox(const RobotCommand& robot, const std::string& cwd,
             const std::map<std::string, std::string>& host, BoxPlan* plan, std::string* error);

/// Gives each of `robots` the paths its box must hide: `outDir` (absolute
/// against `cwd`), and every other robot's program and folder.
void hideFromEachOther(std::vector<RobotCommand>* robots, const std::string& outDir,
                       const std::string& cwd);

/// The environment of this process as a map.
std::map<std::string, std::string> currentEnvironment();

/// Whether `path` is `folder` or lies below it (both absolute and tidy).
bool isUnder(const std::string& path, const std::string& folder);

/// `path` made absolute against `cwd` and tidied ("a/./b/../c" is "a/c"),
/// without looking at the file system.
std::string absolutePath(const std::string& path, const std::string& cwd);

}  // namespace sparring
