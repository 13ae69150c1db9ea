// The JSON sparring reads (through nlohmann-json) and the strings it writes.
#include "sparring/common/json.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

#include "sparring/common/numbers.h"
#include "sparring/common/text_safety.h"

namespace sparring {

namespace {

/// Builds our plain tree as nlohmann-json's parser reads, in the order the
/// members were written; a number keeps the text it was written as.
struct TreeBuilder {
  Json* root;
  std::vector<Json*> open = {};  ///< the arrays and objects being read, innermost last
  std::string pendingKey = {};
  bool started = false;

  /// A new value where the next one goes: the root, the next item, the
  /// member named by the last key (the vectors it lives in grow only
  /// while it is closed); nullptr after the root.
  Json* put(Json::Kind kind) {
    Json* value = nullptr;
    if (open.empty()) {
      if (started) return nullptr;
      started = true;
      value = root;
    } else if (open.back()->kind == Json::Kind::Array) {
      open.back()->items.emplace_back();
      value = &open.back()->items.back();
    } else {
      open.back()->fields.push_back({pendingKey, Json{}});
      value = &open.back()->fields.back().second;
    }
    value->kind = kind;
    return value;
  }
  template <typename Number>
  bool number(Number value, std::string text) {
    Json* at = put(Json::Kind::Number);
    if (at == nullptr) return false;
    at->number = static_cast<double>(value);
    at->raw = std::move(text);
    return true;
  }
  bool start(Json::Kind kind) {
    if (open.size() >= 64) return false;  // deeper than anything sparring writes
    Json* at = put(kind);
    if (at == nullptr) return false;
    open.push_back(at);
    return true;
  }

  // What nlohmann-json's parser calls.
  bool null() { return put(Json::Kind::Null) != nullptr; }
  bool boolean(bool flag) {
    Json* at = put(Json::Kind::Bool);
    if (at != nullptr) at->flag = flag;
    return at != nullptr;
  }
  bool number_integer(int64_t value) { return number(value, std::to_string(value)); }
  bool number_unsigned(uint64_t value) { return number(value, std::to_string(value)); }
  bool number_float(double value, const std::string& text) { return number(value, text); }
  bool string(std::string& text) {
    Json* at = put(Json::Kind::String);
    if (at != nullptr) at->text = std::move(text);
    return at != nullptr;
  }
  bool binary(std::vector<uint8_t>&) { return false; }
  bool start_object(size_t) { return start(Json::Kind::Object); }
  bool start_array(size_t) { return start(Json::Kind::Array); }
  bool key(std::string& name) {
    pendingKey = std::move(name);
    return true;
  }
  bool end_object() {
    open.pop_back();
    return true;
  }
  bool end_array() {
    open.pop_back();
    return true;
  }
  bool parse_error(size_t, const std::string&, const nlohmann::detail::exception&) { return false; }
};

}  // namespace

const Json& Json::operator[](const std::string& key) const {
  static const Json kNull;
  for (const auto& [name, value] : fields) {
    if (name == key) return value;
  }
  return kNull;
}

Json nullValue() { return Json{}; }

Json boolValue(bool flag) {
  Json value;
  value.kind = Json::Kind::Bool;
  value.flag = flag;
  return value;
}

Json integerValue(long long number) {
  Json value;
  value.kind = Json::Kind::Number;
  value.number = static_cast<double>(number);
  value.raw = std::to_string(number);
  return value;
}

Json unsignedValue(uint64_t number) {
  Json value;
  value.kind = Json::Kind::Number;
  value.number = static_cast<double>(number);
  value.raw = std::to_string(number);
  return value;
}

Json decimalValue(double number, const char* pattern) {
  Json value;
  value.kind = Json::Kind::Number;
  value.number = number;
  value.raw = printed(pattern, number);
  return value;
}

Json stringValue(std::string text) {
  Json value;
  value.kind = Json::Kind::String;
  value.text = std::move(text);
  return value;
}

Json arrayValue(std::vector<Json> items) {
  Json value;
  value.kind = Json::Kind::Array;
  value.items = std::move(items);
  return value;
}

Json objectValue(std::vector<std::pair<std::string, Json>> fields) {
  Json value;
  value.kind = Json::Kind::Object;
  value.fields = std::move(fields);
  return value;
}

uint64_t unsignedOf(const Json& value) {
  if (value.kind != Json::Kind::Number) return 0;
  uint64_t whole = 0;
  const char* end = value.raw.data() + value.raw.size();
  auto [at, code] = std::from_chars(value.raw.data(), end, whole);
  if (code == std::errc() && at == end) return whole;
  return value.number > 0 && value.number < 1.8e19 ? static_cast<uint64_t>(value.number) : 0;
}

bool parseJson(std::string_view text, Json* value) {
  *value = Json{};
  TreeBuilder builder{value};
  if (nlohmann::json::sax_parse(text, &builder)) return true;
  *value = Json{};
  return false;
}

std::string jsonText(const Json& value) {
  switch (value.kind) {
    case Json::Kind::Null:
      return "null";
    case Json::Kind::Bool:
      return value.flag ? "true" : "false";
    case Json::Kind::Number:
      return value.raw.empty() ? nlohmann::json(value.number).dump() : value.raw;
    case Json::Kind::String:
      return jsonString(value.text);
    case Json::Kind::Array: {
      std::string out = "[";
      for (size_t i = 0; i < value.items.size(); ++i) {
        if (i > 0) out += ", ";
        out += jsonText(value.items[i]);
      }
      return out + "]";
    }
    case Json::Kind::Object: {
      std::string out = "{";
      for (size_t i = 0; i < value.fields.size(); ++i) {
        if (i > 0) out += ", ";
        out += jsonString(value.fields[i].first);
        out += ": ";
        out += jsonText(value.fields[i].second);
      }
      return out + "}";
    }
  }
  return "null";
}

std::string jsonLines(const std::vector<Json>& items) {
  std::string out = "[";
  for (size_t i = 0; i < items.size(); ++i) out += (i > 0 ? ",\n " : "\n ") + jsonText(items[i]);
  return out + "\n]\n";
}

namespace {

// Each byte stands as itself but the quote and the backslash, escaped, and
// every control byte, DEL and < > & as \u00xx: so that the string may
// stand in a page's script element and shows no control byte.
constexpr auto kAsItself = [] {
  std::array<bool, 256> table{};
  for (int c = 0x20; c < 0x80; ++c)
    table[c] = c != 0x7f &&
               std::string_view("\"\\<>&").find(static_cast<char>(c)) == std::string_view::npos;
  return table;
}();

/// Whether any of the 8 bytes of `word` is one to escape, or no ASCII;
/// eight bytes told in a few instructions.
bool anyToTell(uint64_t word) {
  constexpr uint64_t ones = 0x0101010101010101, highs = 0x8080808080808080;
  auto zeroIn = [](uint64_t v) { return (v - ones) & ~v; };
  uint64_t told = ((word - 0x20 * ones) & ~word) | word;  // below 0x20, or 0x80 and up
  told |= zeroIn((word | 0x04 * ones) ^ (0x26 * ones));   // " and &
  told |= zeroIn((word | 0x02 * ones) ^ (0x3e * ones));   // < and >
  told |= zeroIn(word ^ (0x5c * ones));                   // backslash
  told |= zeroIn(word ^ (0x7f * ones));                   // DEL
  return (told & highs) != 0;
}

/// Whether every byte of `text` is ASCII that stands as itself, as most
/// of what robots and the arena write is.
bool standsAsItIs(std::string_view text) {
  size_t at = 0;
  for (; at + 8 <= text.size(); at += 8) {
    uint64_t word;
    memcpy(&word, text.data() + at, 8);
    if (anyToTell(word)) return false;
  }
  for (; at < text.size(); ++at) {
    if (!kAsItself[static_cast<unsigned char>(text[at])]) return false;
  }
  return true;
}

}  // namespace

void appendJsonEscaped(std::string* out, std::string_view text) {
  if (standsAsItIs(text)) {
    out->append(text);
    return;
  }
  // Valid UTF-8 first; most text is ASCII, which is.
  std::string valid;
  if (std::any_of(text.begin(), text.end(), [](char c) { return (c & 0x80) != 0; })) {
    valid = validUtf8(std::string(text));
    text = valid;
  }
  const char* hex = "0123456789abcdef";
  size_t plain = 0;  // where the run of bytes that stand as themselves began
  for (size_t at = 0; at < text.size();) {
    uint64_t word;
    if (at + 8 <= text.size() && (memcpy(&word, text.data() + at, 8), !anyToTell(word))) {
      at += 8;  // eight that stand as themselves
      continue;
    }
    unsigned char c = static_cast<unsigned char>(text[at++]);
    if (c >= 0x80 || kAsItself[c]) continue;
    out->append(text.data() + plain, at - 1 - plain);
    plain = at;
    if (c == '"' || c == '\\') {
      char pair[2] = {'\\', static_cast<char>(c)};
      out->append(pair, 2);
    } else {
      char code[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
      out->append(code, 6);
    }
  }
  out->append(text.data() + plain, text.size() - plain);
}

void appendJsonString(std::string* out, const std::string& text) {
  *out += '"';
  appendJsonEscaped(out, text);
  *out += '"';
}

std::string jsonString(const std::string& text) {
  std::string out;
  appendJsonString(&out, text);
  return out;
}

}  // namespace sparring
