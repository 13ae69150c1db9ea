// A league's results file: its lines read, made, appended and put in order.
#include "sparring/league/results_file.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <sstream>

#include "sparring/common/files.h"

namespace sparring {

std::vector<ResultLine> readResults(const std::string& path, std::vector<BadLine>* bad) {
  std::vector<ResultLine> lines;
  if (bad != nullptr) bad->clear();
  std::istringstream text(readWhole(path));
  std::string line;
  for (int number = 1; std::getline(text, line); ++number) {
    if (line.empty()) continue;
    ResultLine result;
    if (!parseJson(line, &result.value) || result.value["battle"].kind != Json::Kind::String) {
      if (bad != nullptr) bad->push_back({number, std::move(line)});
      continue;
    }
    result.key = result.value["battle"].text;
    result.seed = static_cast<uint64_t>(result.value["seed"].number);
    result.text = std::move(line);
    lines.push_back(std::move(result));
  }
  return lines;
}

std::string describeBadLine(const std::string& path, const BadLine& line) {
  std::string start = line.text.substr(0, 40);
  for (char& c : start) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) c = '?';
  }
  return "line " + std::to_string(line.number) + " of " + path +
         " is no battle's result: " + start + (line.text.size() > start.size() ? "..." : "");
}

bool hostFailed(const ResultLine& line) { return line.value["error"].kind != Json::Kind::Null; }

size_t tornTail(const std::string& text) {
  size_t last = text.rfind('\n');
  return last == std::string::npos ? text.size() : text.size() - last - 1;
}

std::set<std::string> keysOf(const std::vector<ResultLine>& lines) {
  std::set<std::string> keys;
  for (const ResultLine& line : lines) keys.insert(line.key);
  return keys;
}

std::string resultLine(const std::string& key, uint64_t seed, const std::vector<int>& entrants,
                       const std::string& resultJson) {
  std::string numbers;
  for (int entrant : entrants) {
    if (!numbers.empty()) numbers += ", ";
    numbers += std::to_string(entrant);
  }
  std::string line = "{\"battle\": " + jsonString(key) + ", \"entrants\": [" + numbers + "]";
  Json parsed;
  if (parseJson(resultJson, &parsed) && parsed.kind == Json::Kind::Object) {
    // The battle's own members, after its key and entrants, on one line,
    // each number as the battle wrote it.
    for (const auto& [name, value] : parsed.fields) {
      line += ", ";
      line += jsonString(name);
      line += ": ";
      line += jsonText(value);
    }
    line += "}";
  } else {
    line += ", \"seed\": " + std::to_string(seed) + ", \"error\": \"the battle left no results\"}";
  }
  return line + "\n";
}

bool appendResult(int fd, const std::string& line, std::string* error) {
  struct stat before;
  if (fstat(fd, &before) != 0) {
    *error = strerror(errno);
    return false;
  }
  ssize_t put = write(fd, line.data(), line.size());
  if (put == static_cast<ssize_t>(line.size())) return true;
  int code = errno;
  if (put >= 0) {  // a short write: the rest tells why
    ssize_t more = write(fd, line.data() + put, line.size() - put);
    code = more < 0 ? errno : ENOSPC;
  }
  *error = strerror(code);
  if (ftruncate(fd, before.st_size) != 0) *error += "; and the half line could not be cut away";
  return false;
}

bool sortResults(const std::string& path, std::string* error) {
  std::map<std::string, std::string> byKey;
  for (ResultLine& line : readResults(path)) byKey[line.key] = std::move(line.text);
  std::string text;
  for (const auto& entry : byKey) text += entry.second + "\n";
  return writeWhole(path, text, error);
}

}  // namespace sparring
