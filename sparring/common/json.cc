// The JSON sparring reads (through nlohmann-json) and the strings it writes.
#include "sparring/common/json.h"

#include <nlohmann/json.hpp>

#include <cstdio>

#include "sparring/common/text_safety.h"

namespace sparring {

namespace {

/// The value nlohmann's parser read, as our plain tree; false past a depth
/// of 64, which nothing sparring writes comes near.
bool convert(const nlohmann::ordered_json& from, Json* to, int depth) {
  if (depth > 64) return false;
  switch (from.type()) {
    case nlohmann::ordered_json::value_t::null:
    case nlohmann::ordered_json::value_t::discarded:
      to->kind = Json::Kind::Null;
      return true;
    case nlohmann::ordered_json::value_t::boolean:
      to->kind = Json::Kind::Bool;
      to->flag = from.get<bool>();
      return true;
    case nlohmann::ordered_json::value_t::number_integer:
    case nlohmann::ordered_json::value_t::number_unsigned:
    case nlohmann::ordered_json::value_t::number_float:
      to->kind = Json::Kind::Number;
      to->number = from.get<double>();
      return true;
    case nlohmann::ordered_json::value_t::string:
      to->kind = Json::Kind::String;
      to->text = from.get_ref<const std::string&>();
      return true;
    case nlohmann::ordered_json::value_t::array:
      to->kind = Json::Kind::Array;
      to->items.resize(from.size());
      for (size_t i = 0; i < from.size(); ++i) {
        if (!convert(from[i], &to->items[i], depth + 1)) return false;
      }
      return true;
    case nlohmann::ordered_json::value_t::object:
      to->kind = Json::Kind::Object;
      for (const auto& [name, value] : from.items()) {
        to->fields.push_back({name, Json{}});
        if (!convert(value, &to->fields.back().second, depth + 1)) return false;
      }
      return true;
    case nlohmann::ordered_json::value_t::binary:
      return false;
  }
  return false;
}

}  // namespace

const Json& Json::operator[](const std::string& key) const {
  static const Json kNull;
  for (const auto& [name, value] : fields) {
    if (name == key) return value;
  }
  return kNull;
}

bool parseJson(std::string_view text, Json* value) {
  *value = Json{};
  // The order of an object's members as written, which tables follow.
  nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(text, nullptr, false);
  if (parsed.is_discarded()) return false;
  return convert(parsed, value, 0);
}

std::string jsonString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : validUtf8(text)) {
    if (c == '<' || c == '>' || c == '&') {
      // So that the string may stand in a page's script element, too.
      char code[8];
      snprintf(code, sizeof code, "\\u%04x", c);
      out += code;
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f) {
      char code[8];
      snprintf(code, sizeof code, "\\u%04x", c);
      out += code;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace sparring
