// A league's results file: its lines read, appended and put in order.
#include "sparring/league/results_file.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "sparring/common/files.h"

namespace sparring {

// Turns the results file into lines and back: readResults parts the battles' lines from the bad
// ones, appendResult adds a line at the end, and sortResults rewrites the whole file from the
// lines in memory. A bad line is not among those lines, so sorting drops it from the file.
std::vector<ResultLine> readResults(const std::string& path, std::vector<BadLine>* bad) {
  std::vector<ResultLine> lines;
  if (bad != nullptr) bad->clear();
  std::istringstream text(readWhole(path));
  std::string line;
  // Blank lines are counted too, so the number matches the line's place in the file.
  for (int number = 1; std::getline(text, line); ++number) {
    if (line.empty()) continue;
    ResultLine result;
    if (!readResultLine(line, &result)) {
      if (bad != nullptr) bad->push_back({number, std::move(line)});
      continue;
    }
    lines.push_back(std::move(result));
  }
  return lines;
}

std::string describeBadLine(const std::string& path, const BadLine& line) {
  std::string start = line.text.substr(0, 40);
  // Works byte by byte, so a letter of two bytes shows as two question marks.
  for (char& c : start) {
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7f) c = '?';
  }
  return "line " + std::to_string(line.number) + " of " + path +
         " is no battle's result: " + start + (line.text.size() > start.size() ? "..." : "");
}

size_t tornTail(const std::string& text) {
  size_t last = text.rfind('\n');
  return last == std::string::npos ? text.size() : text.size() - last - 1;
}

std::set<std::string> keysOf(const std::vector<ResultLine>& lines) {
  std::set<std::string> keys;
  for (const ResultLine& line : lines) keys.insert(line.key);
  return keys;
}

bool appendResult(int fd, const std::string& line, std::string* error) {
  struct stat before;
  if (fstat(fd, &before) != 0) {
    *error = strerror(errno);
    return false;
  }
  ssize_t put = write(fd, line.data(), line.size());
  if (put == static_cast<ssize_t>(line.size())) return true;
  // Saved at once, since a later call may change errno.
  int code = errno;
  if (put >= 0) {  // a short write: the rest tells why
    // A short write sets no errno. Writing the rest usually brings the error out; if it does not,
    // ENOSPC is told, and the line is cut away either way.
    ssize_t more = write(fd, line.data() + put, line.size() - put);
    code = more < 0 ? errno : ENOSPC;
  }
  *error = strerror(code);
  if (ftruncate(fd, before.st_size) != 0) *error += "; and the half line could not be cut away";
  return false;
}

bool sortResults(const std::string& path, std::vector<ResultLine>* lines, std::string* error) {
  // The sort must be stable: lines with equal keys stay in the file's order, so the one kept below
  // is the last.
  std::stable_sort(lines->begin(), lines->end(),
                   [](const ResultLine& a, const ResultLine& b) { return a.key < b.key; });
  // A battle met twice is kept once: its last line.
  std::vector<ResultLine> kept;
  for (ResultLine& line : *lines) {
    if (!kept.empty() && kept.back().key == line.key) kept.pop_back();
    kept.push_back(std::move(line));
  }
  *lines = std::move(kept);
  std::string text;
  for (const ResultLine& line : *lines) text += line.text + "\n";
  return writeWhole(path, text, error);
}

}  // namespace sparring
