#pragma once
// What the sparring partners share: a message read as words, and commands
// written a line at a time, each flushed at once.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace sparring::partners {

/// The words of one line of the arena's.
inline std::vector<std::string> wordsOf(const std::string& line) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < line.size()) {
    size_t start = line.find_first_not_of(' ', at);
    if (start == std::string::npos) break;
    size_t end = line.find(' ', start);
    if (end == std::string::npos) end = line.size();
    words.push_back(line.substr(start, end - start));
    at = end;
  }
  return words;
}

/// Reads one line of standard input; false at its end.
inline bool readLine(std::string* line) {
  line->clear();
  for (int c; (c = getchar()) != EOF;) {
    if (c == '\n') return true;
    line->push_back(static_cast<char>(c));
  }
  return !line->empty();
}

inline void send(const std::string& line) {
  fputs((line + "\n").c_str(), stdout);
  fflush(stdout);
}

inline double number(const std::string& word) { return strtod(word.c_str(), nullptr); }

/// The greeting and the introduction every partner makes.
inline void greet() {
  send("RobotOption 3 0");
  send("RobotOption 1 2");
}

}  // namespace sparring::partners
