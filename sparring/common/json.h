#pragma once
// Just enough JSON for sparring's own files: a string written safely, and
// a plain tree of what nlohmann-json reads of what sparring wrote itself
// (result.json, the lines of a league's results.jsonl, a share's
// league.json), which may be cut short or edited by hand: a read that
// fails says so and gives nothing.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sparring {

struct Json {
  enum class Kind { Null, Bool, Number, String, Array, Object };
  Kind kind = Kind::Null;
  bool flag = false;
  double number = 0;
  std::string raw;  ///< a number as it was written ("95.0000"); empty if made here
  std::string text;
  std::vector<Json> items;
  std::vector<std::pair<std::string, Json>> fields;

  /// The member `key` of an object; a null value if there is none.
  const Json& operator[](const std::string& key) const;
};

/// Values to be written, each number with the text it is written as.
Json nullValue();
Json boolValue(bool flag);
Json integerValue(long long number);
Json unsignedValue(uint64_t number);
/// `number` as printf's `pattern` ("%.4f") writes it.
Json decimalValue(double number, const char* pattern);
Json stringValue(std::string text);
Json arrayValue(std::vector<Json> items);
Json objectValue(std::vector<std::pair<std::string, Json>> fields);

/// A whole number read: as written if it was written whole, else rounded
/// toward zero; 0 for what is no number.
uint64_t unsignedOf(const Json& value);

/// Reads one whole JSON value from `text`; false if it is not one.
bool parseJson(std::string_view text, Json* value);

/// `value` as JSON text on one line, members as ", " and ": " part them,
/// each number as it was written.
std::string jsonText(const Json& value);

/// `items` as a JSON array with each item on a line of its own:
/// "[\n {...},\n {...}\n]\n".
std::string jsonLines(const std::vector<Json>& items);

/// `text` as a JSON string, quotes and escapes included: valid UTF-8 (see
/// `validUtf8`), and with no < > & in it, so that it may stand in HTML.
std::string jsonString(const std::string& text);
/// The same, added to the end of `out`.
void appendJsonString(std::string* out, const std::string& text);
/// What stands between the quotes of `jsonString(text)`, added to the end of `out`.
void appendJsonEscaped(std::string* out, std::string_view text);

}  // namespace sparring
