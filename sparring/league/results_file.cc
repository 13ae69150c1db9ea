// A league's results file: its lines read, made, appended and put in order.
#include "sparring/league/results_file.h"

#include <unistd.h>

#include <map>
#include <sstream>

#include "sparring/common/files.h"

namespace sparring {

std::vector<ResultLine> readResults(const std::string& path, int* skipped) {
  std::vector<ResultLine> lines;
  if (skipped != nullptr) *skipped = 0;
  std::istringstream text(readWhole(path));
  std::string line;
  while (std::getline(text, line)) {
    if (line.empty()) continue;
    ResultLine result;
    if (!parseJson(line, &result.value) || result.value["battle"].kind != Json::Kind::String) {
      if (skipped != nullptr) ++*skipped;
      continue;
    }
    result.key = result.value["battle"].text;
    result.seed = static_cast<uint64_t>(result.value["seed"].number);
    result.text = std::move(line);
    lines.push_back(std::move(result));
  }
  return lines;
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

bool appendResult(int fd, const std::string& line) {
  return write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
}

bool sortResults(const std::string& path) {
  std::map<std::string, std::string> byKey;
  for (ResultLine& line : readResults(path)) byKey[line.key] = std::move(line.text);
  std::string text;
  for (const auto& entry : byKey) text += entry.second + "\n";
  return writeWhole(path, text);
}

}  // namespace sparring
