#pragma once
// What a ladder's page answers, by address, as a function of its store:
// the page itself (HTML and its script, from the program, fetching
// nothing from anywhere else), the table, an entry's and a battle's JSON,
// a battle's replay and its robots' logs. Robot text reaches the page only
// as JSON (json.h writes no < > &) that its script shows as text, or as a
// plain-text log; every answer says so, and what a page may load.
// serve.h serves these answers over HTTP, with their live updates.

#include <functional>
#include <string>
#include <vector>

#include "sparring/ladder/store.h"

namespace sparring {

struct PageAnswer {
  int status = 200;
  std::string type;  ///< its Content-Type
  std::string body;
  /// Extra headers, (name, value): what the page may load, among them.
  std::vector<std::pair<std::string, std::string>> headers;
};

/// What the page needs beyond the store.
struct PageHost {
  std::string dir;   ///< the ladder's folder
  std::string name;  ///< the ladder's name, as the page heads itself
  /// The command that plays battle `battle` again, by itself.
  std::function<std::string(const LadderBattle& battle, const std::vector<LadderEntry>& entries)>
      againCommand;
  /// Plays battle `battle` again into its folder, for its replay and logs;
  /// false, saying why, where it cannot be.
  std::function<bool(const LadderBattle& battle, const std::vector<LadderEntry>& entries,
                     std::string* error)>
      playAgain;
};

/// The answer to a GET of `target` (a path, with any query after "?").
PageAnswer answerPage(const LadderStore& store, const PageHost& host, const std::string& target);

/// The page's HTML and its script, as the program holds them.
extern const char* const kLadderPage;
extern const char* const kLadderScript;

}  // namespace sparring
