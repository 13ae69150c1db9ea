// The plan of a robot's box: its folders, its program and its environment.
#include "sparring/box/plan.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "sparring/box/filter.h"

extern char** environ;

namespace sparring {

const char* const kSystemFolders[] = {"/usr",   "/bin",    "/sbin", "/lib", "/lib32",
                                      "/lib64", "/libx32", "/etc",  "/opt", nullptr};

namespace {

/// The variables that name a runtime's root, passed on with the folder
/// they name bound; and those passed on as they are.
const char* const kRuntimeRoots[] = {"PYENV_ROOT", "VIRTUAL_ENV", "CONDA_PREFIX", "JAVA_HOME",
                                     "GOROOT",     "NVM_DIR",     "VOLTA_HOME",   "SDKMAN_DIR",
                                     "RBENV_ROOT", "NODENV_ROOT", nullptr};
const char* const kPassed[] = {"LANG",          "LC_ALL",       "LC_CTYPE", "TZ",
                               "PYENV_VERSION", "NODE_OPTIONS", nullptr};

/// A version manager's root, known by its folder's name, and its variable.
const char* rootVariable(const std::string& folder) {
  std::string name = folder.substr(folder.rfind('/') + 1);
  if (name == ".pyenv") return "PYENV_ROOT";
  if (name == ".rbenv") return "RBENV_ROOT";
  if (name == ".nodenv") return "NODENV_ROOT";
  return nullptr;
}

bool isSystem(const std::string& path) {
  for (int i = 0; kSystemFolders[i] != nullptr; ++i) {
    if (isUnder(path, kSystemFolders[i])) return true;
  }
  return false;
}

bool isFolder(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

/// The real path, symlinks followed; "" if there is none.
std::string realPath(const std::string& path) {
  char real[PATH_MAX];
  return realpath(path.c_str(), real) != nullptr ? real : "";
}

std::string parentOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == 0 ? "/" : path.substr(0, slash);
}

/// Adds `path` to the binds unless it is already seen through one, or is
/// the system's; never the home itself or the root.
void bind(const std::string& path, const std::string& home, BoxPlan* plan) {
  if (path.empty() || path == "/" || path == home || isSystem(path)) return;
  for (const std::string& bound : plan->binds) {
    if (isUnder(path, bound)) return;
  }
  plan->binds.erase(std::remove_if(plan->binds.begin(), plan->binds.end(),
                                   [&](const std::string& b) { return isUnder(b, path); }),
                    plan->binds.end());
  plan->binds.push_back(path);
}

/// Binds `path` as one of the robot's own folders: those above it may be
/// passed through on the way.
void bindOwn(const std::string& path, const std::string& home, BoxPlan* plan) {
  bind(path, home, plan);
  plan->own.push_back(path);
}

std::string valueOf(const std::map<std::string, std::string>& host, const char* name) {
  auto found = host.find(name);
  return found == host.end() ? "" : found->second;
}

}  // namespace

bool isUnder(const std::string& path, const std::string& folder) {
  if (folder == "/") return true;
  return path == folder || (path.rfind(folder, 0) == 0 && path[folder.size()] == '/');
}

std::string absolutePath(const std::string& path, const std::string& cwd) {
  std::string whole = !path.empty() && path[0] == '/' ? path : cwd + "/" + path;
  std::vector<std::string> parts;
  for (size_t at = 0; at <= whole.size();) {
    size_t end = whole.find('/', at);
    if (end == std::string::npos) end = whole.size();
    std::string part = whole.substr(at, end - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = end + 1;
  }
  std::string tidy;
  for (const std::string& part : parts) tidy += "/" + part;
  return tidy.empty() ? "/" : tidy;
}

std::map<std::string, std::string> currentEnvironment() {
  std::map<std::string, std::string> host;
  for (char** each = environ; each != nullptr && *each != nullptr; ++each) {
    std::string pair = *each;
    size_t equals = pair.find('=');
    if (equals != std::string::npos) host[pair.substr(0, equals)] = pair.substr(equals + 1);
  }
  return host;
}

bool planBox(const RobotCommand& robot, const std::string& cwd,
             const std::map<std::string, std::string>& host, BoxPlan* plan, std::string* error) {
  *plan = BoxPlan();
  for (int i = 0; kSystemFolders[i] != nullptr; ++i) {
    struct stat info;
    if (lstat(kSystemFolders[i], &info) != 0) continue;
    if (S_ISLNK(info.st_mode)) {
      char target[PATH_MAX];
      ssize_t n = readlink(kSystemFolders[i], target, sizeof target - 1);
      if (n > 0) plan->links.emplace_back(kSystemFolders[i], std::string(target, n));
    } else if (S_ISDIR(info.st_mode)) {
      plan->binds.push_back(kSystemFolders[i]);
    }
  }
  std::string home = valueOf(host, "HOME");
  std::vector<std::string> environment;
  std::map<std::string, std::string> roots;
  for (int i = 0; kRuntimeRoots[i] != nullptr; ++i) {
    std::string root = valueOf(host, kRuntimeRoots[i]);
    if (!root.empty() && root[0] == '/' && isFolder(root)) roots[kRuntimeRoots[i]] = root;
  }
  std::string path;
  std::string hostPath = host.count("PATH") ? valueOf(host, "PATH") : "/usr/bin:/bin";
  for (size_t at = 0; at <= hostPath.size();) {
    size_t end = hostPath.find(':', at);
    if (end == std::string::npos) end = hostPath.size();
    std::string entry = hostPath.substr(at, end - at);
    at = end + 1;
    if (entry.empty() || entry[0] != '/' || !isFolder(entry)) continue;
    entry = absolutePath(entry, "/");
    if (entry == home) continue;  // the home is never shown
    bool underRoot = false;
    for (const auto& [name, root] : roots) underRoot = underRoot || isUnder(entry, root);
    std::string shimsRoot = parentOf(entry);
    const char* variable = rootVariable(shimsRoot);
    if (!underRoot && entry.size() > 6 && entry.compare(entry.size() - 6, 6, "/shims") == 0 &&
        shimsRoot != home && shimsRoot != "/") {
      // A shim runs its manager, which needs all of its root.
      if (variable != nullptr && !roots.count(variable)) roots[variable] = shimsRoot;
      bind(shimsRoot, home, plan);
    } else if (!underRoot) {
      bind(entry, home, plan);
    }
    path += (path.empty() ? "" : ":") + entry;
  }
  for (const auto& [name, root] : roots) {
    bind(root, home, plan);
    environment.push_back(name + "=" + root);
  }

  // Its own folder: dir= if given, else the one its program is in. A
  // program found on PATH (an interpreter) runs where sparring does, which
  // its box has as an empty folder, so that the words naming its script
  // find it there.
  std::string dir = robot.dir.empty() ? "" : absolutePath(robot.dir, cwd);
  if (robot.program.find('/') != std::string::npos || !robot.described) {
    std::string program = absolutePath(robot.program, dir.empty() ? cwd : dir);
    std::string real = realPath(program);
    if (real.empty()) {
      *error = program + " does not exist";
      return false;
    }
    plan->program = program;
    bindOwn(parentOf(program), "", plan);
    if (real != program) bindOwn(parentOf(real), "", plan);  // a symlink to a program elsewhere
    if (dir.empty()) dir = parentOf(program);
  } else {
    plan->program = robot.program;
  }
  if (!dir.empty()) {
    if (!isFolder(dir)) {
      *error = "its folder " + dir + " is not a folder that exists";
      return false;
    }
    bind(dir, "", plan);
  }
  plan->workDir = dir.empty() ? cwd : dir;
  plan->own.push_back(plan->workDir);
  // The files its words name (a script, a class path) are its own too.
  for (const std::string& arg : robot.args) {
    if (arg.empty() || arg[0] == '-') continue;
    std::string named = absolutePath(arg, plan->workDir);
    struct stat info;
    if (stat(named.c_str(), &info) != 0) continue;
    std::string real = realPath(named);
    bindOwn(S_ISDIR(info.st_mode) ? named : parentOf(named), home, plan);
    if (!real.empty() && real != named) {
      bindOwn(S_ISDIR(info.st_mode) ? real : parentOf(real), home, plan);
    }
  }
  for (const std::string& folder : robot.readOnly) {
    std::string real = realPath(folder);
    if (real.empty()) {
      *error = "ro=" + folder + " does not exist";
      return false;
    }
    bindOwn(absolutePath(folder, "/"), "", plan);
    if (real != absolutePath(folder, "/")) bindOwn(real, "", plan);
  }
  plan->ownNetwork = robot.loopback || landlockAbi() < 6;
  // What it must not see, where a bind would show it; never what is its
  // own, or holds what is.
  for (const std::string& path : robot.hidden) {
    std::string real = realPath(path);
    for (const std::string& each : {path, real}) {
      if (each.empty() ||
          std::find(plan->masked.begin(), plan->masked.end(), each) != plan->masked.end()) {
        continue;
      }
      bool seen = std::any_of(plan->binds.begin(), plan->binds.end(),
                              [&](const std::string& b) { return isUnder(each, b) && each != b; });
      bool holdsOwn =
          std::any_of(plan->own.begin(), plan->own.end(),
                      [&](const std::string& o) { return isUnder(o, each); }) ||
          (plan->program.find('/') != std::string::npos && isUnder(plan->program, each));
      if (seen && !holdsOwn) plan->masked.push_back(each);
    }
  }

  plan->environment = {"PATH=" + (path.empty() ? std::string("/usr/bin:/bin") : path), "HOME=/tmp",
                       "TMPDIR=/tmp", "PWD=" + plan->workDir};
  for (int i = 0; kPassed[i] != nullptr; ++i) {
    if (host.count(kPassed[i]) == 0) continue;
    std::string pair = kPassed[i];
    pair.append("=").append(valueOf(host, kPassed[i]));
    plan->environment.push_back(pair);
  }
  if (!host.count("LANG")) plan->environment.push_back("LANG=C.UTF-8");
  plan->environment.insert(plan->environment.end(), environment.begin(), environment.end());
  overrideEnvironment(robotVariables(robot), &plan->environment);
  return true;
}

void hideFromEachOther(std::vector<RobotCommand>* robots, const std::string& outDir,
                       const std::string& cwd) {
  for (size_t i = 0; i < robots->size(); ++i) {
    RobotCommand& robot = (*robots)[i];
    if (!outDir.empty()) robot.hidden.push_back(absolutePath(outDir, cwd));
    for (size_t j = 0; j < robots->size(); ++j) {
      const RobotCommand& other = (*robots)[j];
      if (j == i) continue;
      std::string dir = other.dir.empty() ? "" : absolutePath(other.dir, cwd);
      if (other.program.find('/') != std::string::npos || !other.described) {
        robot.hidden.push_back(absolutePath(other.program, dir.empty() ? cwd : dir));
      }
      if (!dir.empty()) robot.hidden.push_back(dir);
    }
  }
}

}  // namespace sparring
