// The JSON sparring reads (through nlohmann-json) and the strings it writes.
#include "sparring/common/json.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstring>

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
  // nlohmann-json escapes the string. Then < > & and DEL are escaped too,
  // so that it may stand in a page's script element and shows no control
  // byte, and every control byte as \u00XX, as sparring always wrote them.
  std::string escaped = nlohmann::json(validUtf8(text)).dump();
  std::string out;
  out.reserve(escaped.size());
  auto code = [&out](unsigned char c) {
    char text[8];
    snprintf(text, sizeof text, "\\u%04x", c);
    out += text;
  };
  for (size_t at = 0; at < escaped.size(); ++at) {
    char c = escaped[at];
    if (c == '\\' && at + 1 < escaped.size()) {
      char e = escaped[++at];
      const char* shortForms = "btnfr";
      const char* found = strchr(shortForms, e);
      if (found != nullptr && e != '\0') {
        code(static_cast<unsigned char>("\b\t\n\f\r"[found - shortForms]));
      } else {
        out += c;
        out += e;
      }
    } else if (c == '<' || c == '>' || c == '&' || c == '\x7f') {
      code(static_cast<unsigned char>(c));
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace sparring
