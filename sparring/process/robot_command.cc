// Robot commands: their words split as a shell splits them, read from
// --robot, and checked before anything is played.
#include "sparring/process/robot_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <set>

namespace sparring {

// Turns the words after --robot into a RobotCommand, checks that its program can be run, and
// writes it back as text. readRobotWords fills the command, handing args= to splitWords;
// robotExists then finds the program through programPath and, where it may not be executed, adds
// the advice of notExecutableHint. Those that can fail return false with a message in `error`.
// Separately, robotVariables lists what a robot's environment gains, and overrideEnvironment lays
// such a list over an existing environment.
void overrideEnvironment(const std::vector<std::string>& given,
                         std::vector<std::string>* environment) {
  for (const std::string& pair : given) {
    // The name keeps its "=", so that FOO=1 replaces FOO=0 but leaves FOOD=2 alone. Each pair must
    // hold an "=", since an empty prefix would match every entry.
    std::string name = pair.substr(0, pair.find('=') + 1);
    std::erase_if(*environment, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
    environment->push_back(pair);
  }
}

std::vector<std::string> robotVariables(const RobotCommand& robot) {
  std::vector<std::string> variables;
  // The seed goes first: overrideEnvironment applies a list in order, so an env=SPARRING_SEED=7 of
  // the user's wins over it.
  if (robot.seed) variables.push_back("SPARRING_SEED=" + std::to_string(*robot.seed));
  variables.insert(variables.end(), robot.environment.begin(), robot.environment.end());
  return variables;
}

bool splitWords(const std::string& text, std::vector<std::string>* words, std::string* error) {
  words->clear();
  std::string word;
  // Kept apart from `word` being empty, so that a quoted empty word counts: a '' b gives three
  // words, the middle one empty.
  bool inWord = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == ' ' || c == '\t' || c == '\n') {
      if (inWord) words->push_back(word);
      word.clear();
      inWord = false;
      continue;
    }
    inWord = true;
    if (c == '\\') {
      if (i + 1 < text.size()) word += text[++i];
    } else if (c == '\'') {
      size_t end = text.find('\'', i + 1);
      if (end == std::string::npos) {
        *error = "a ' is left open in: " + text;
        return false;
      }
      word += text.substr(i + 1, end - i - 1);
      // Left on the closing quote, which the loop then steps over. The word goes on after it: a'b
      // c'd is the one word ab cd.
      i = end;
    } else if (c == '"') {
      size_t j = i + 1;
      for (; j < text.size() && text[j] != '"'; ++j) {
        // Between double quotes a backslash escapes only these four characters; before any other
        // it stays in the word, so "\n" keeps both its characters.
        if (text[j] == '\\' && j + 1 < text.size() && strchr("\"\\$`", text[j + 1]) != nullptr) {
          ++j;
        }
        word += text[j];
      }
      if (j >= text.size()) {
        *error = "a \" is left open in: " + text;
        return false;
      }
      i = j;
    } else {
      word += c;
    }
  }
  // The last word has no blank after it to end it.
  if (inWord) words->push_back(word);
  return true;
}

// Goes by the prefix alone, so a key with an empty value passes too. The keys must match those
// readRobotWords handles: one added only here would be accepted and ignored.
bool isRobotWord(const std::string& word) {
  for (const char* key : {"cmd=", "args=", "dir=", "label=", "box=", "net=", "ro=", "env="}) {
    if (word.rfind(key, 0) == 0) return true;
  }
  return false;
}

bool readRobotWords(const std::vector<std::string>& words, RobotCommand* robot,
                    std::string* error) {
  *robot = RobotCommand();
  robot->described = true;
  std::set<std::string> seen;
  for (const std::string& word : words) {
    if (!isRobotWord(word)) {
      *error = "--robot " + word +
               ": cmd=PROGRAM, args=ARGS, dir=DIR, label=TEXT, box=no, net=loopback, ro=PATH or "
               "env=NAME=VALUE";
      return false;
    }
    // Split at the first "=", which isRobotWord has made sure of: env=A=B=C gives the key env and
    // the value A=B=C.
    size_t equals = word.find('=');
    std::string key = word.substr(0, equals), value = word.substr(equals + 1);
    bool repeats = key == "ro" || key == "env";
    if (!seen.insert(key).second && !repeats) {
      *error = "--robot: " + key + "= is given twice";
      return false;
    }
    if (key == "cmd") robot->program = value;
    if (key == "dir") robot->dir = value;
    if (key == "label") robot->label = value;
    if (key == "box") {
      if (value != "no" && value != "yes") {
        *error = "--robot box=" + value + ": box=no runs it unboxed, box=yes (the default) boxed";
        return false;
      }
      robot->boxed = value == "yes";
    }
    if (key == "net") {
      if (value != "loopback" && value != "none") {
        *error = "--robot net=" + value +
                 ": net=loopback gives its box a loopback of its own, net=none (the default) no "
                 "network";
        return false;
      }
      robot->loopback = value == "loopback";
    }
    if (key == "ro") {
      if (value.empty() || value[0] != '/') {
        *error = "--robot ro=" + value + ": give a folder's absolute path";
        return false;
      }
      robot->readOnly.push_back(value);
    }
    if (key == "env") {
      // "=x" has no name and is refused; "A=" passes, setting A to nothing.
      size_t name = value.find('=');
      if (name == 0 || name == std::string::npos) {
        *error = "--robot env=" + value + ": give NAME=VALUE";
        return false;
      }
      robot->environment.push_back(value);
    }
    // splitWords has put its own message in `error`, which here gets the key in front.
    if (key == "args" && !splitWords(value, &robot->args, error)) {
      *error = "--robot args=: " + *error;
      return false;
    }
  }
  // Asked only after the loop, as the words may come in any order. It refuses an empty cmd= too,
  // which programPath relies on when it reads the first character.
  if (robot->program.empty()) {
    *error = "--robot needs cmd=PROGRAM";
    return false;
  }
  return true;
}

namespace {

/// Where a robot's program is: its path, from its folder where it has one;
/// a name without "/" given with --robot is looked up on PATH.
std::string programPath(const RobotCommand& robot) {
  // A program not given with --robot is a path even without a slash. One that was, as a bare name,
  // skips this branch, so its dir= plays no part in the lookup.
  if (robot.program.find('/') != std::string::npos || !robot.described) {
    if (robot.program[0] == '/' || robot.dir.empty()) return robot.program;
    return robot.dir + "/" + robot.program;
  }
  const char* path = getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  // The "<=" lets an empty last entry count: "/bin:" tries /bin, then, with `at` equal to the
  // size, the current folder.
  for (size_t at = 0; at <= folders.size();) {
    size_t end = folders.find(':', at);
    if (end == std::string::npos) end = folders.size();
    std::string candidate = folders.substr(at, end - at);
    candidate = (candidate.empty() ? "." : candidate) + "/" + robot.program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    at = end + 1;
  }
  return "";
}

}  // namespace

bool robotExists(const RobotCommand& robot, std::string* error) {
  struct stat info;
  if (!robot.dir.empty() && (stat(robot.dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))) {
    *error = "its folder " + robot.dir + " is not a folder that exists";
    return false;
  }
  std::string path = programPath(robot);
  if (path.empty()) {
    *error = robot.program + " is not found on PATH";
    return false;
  }
  // Asked before access, so that a missing file is reported as missing rather than as not
  // executable.
  if (stat(path.c_str(), &info) != 0) {
    *error = path + " does not exist";
    return false;
  }
  if (S_ISDIR(info.st_mode)) {
    *error = path + " is a directory, not a program";
    return false;
  }
  if (access(path.c_str(), X_OK) != 0) {
    *error = path + " is not executable " + notExecutableHint(path);
    return false;
  }
  return true;
}

std::string notExecutableHint(const std::string& path) {
  size_t dot = path.rfind('.');
  // A dot in a folder's name is no ending: /a.b/run has none, /a.b/run.py has ".py".
  std::string ending =
      dot == std::string::npos || path.find('/', dot) != std::string::npos ? "" : path.substr(dot);
  // A source a compiler makes the program of, and the interpreters of scripts.
  for (const char* compiled : {".c", ".cc", ".cpp", ".cxx", ".rs", ".go", ".java", ".hs", ".ml"}) {
    if (ending == compiled) {
      return "(it is a source file: compile it first, and give the program it makes, as its "
             "starter's README says)";
    }
  }
  const char* interpreter = ending == ".py"   ? "python3"
                            : ending == ".js" ? "node"
                            : ending == ".rb" ? "ruby"
                            : ending == ".sh" ? "bash"
                                              : nullptr;
  if (interpreter == nullptr) return "(chmod +x " + path + ")";
  return "(chmod +x " + path + ", or give its interpreter: --robot cmd=" + interpreter +
         " args=" + path + ")";
}

std::string describeRobot(const RobotCommand& robot) {
  if (!robot.described) return robot.program;
  std::string text = robot.program;
  for (const std::string& arg : robot.args) text += " " + arg;
  if (!robot.dir.empty()) text += " (in " + robot.dir + ")";
  return text;
}

std::string shellWord(const std::string& word) {
  // An empty word is not plain: unquoted, it would vanish from the command.
  bool plain = !word.empty();
  for (unsigned char c : word) {
    if (!isalnum(c) && strchr("/._-+=:,@%", c) == nullptr) plain = false;
  }
  if (plain) return word;
  std::string quoted = "'";
  // Nothing can be escaped between single quotes, so a quote closes them, adds \' and opens them
  // again: it's becomes 'it'\''s'.
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Each word is quoted by itself, so splitWords gets the same program and arguments back from this
// text; describeRobot's is unquoted and cannot promise that.
std::string commandText(const RobotCommand& robot) {
  std::string text = shellWord(robot.program);
  for (const std::string& arg : robot.args) text += " " + shellWord(arg);
  return text;
}

}  // namespace sparring
