// The little JSON sparring reads and writes.
#include "sparring/common/json.h"

#include <cstdio>
#include <cstdlib>

#include "sparring/common/text_safety.h"

namespace sparring {

namespace {

struct Reader {
  std::string_view text;
  size_t at = 0;
  int depth = 0;

  void skipBlanks() {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' ||
                                text[at] == '\r')) {
      ++at;
    }
  }
  bool take(char c) {
    skipBlanks();
    if (at < text.size() && text[at] == c) {
      ++at;
      return true;
    }
    return false;
  }
  bool word(std::string_view w) {
    if (text.substr(at, w.size()) != w) return false;
    at += w.size();
    return true;
  }

  bool string(std::string* out) {
    if (!take('"')) return false;
    while (at < text.size() && text[at] != '"') {
      char c = text[at++];
      if (c != '\\') {
        *out += c;
        continue;
      }
      if (at >= text.size()) return false;
      char e = text[at++];
      if (e == 'u') {
        if (at + 4 > text.size()) return false;
        unsigned code = static_cast<unsigned>(strtoul(std::string(text.substr(at, 4)).c_str(), nullptr, 16));
        at += 4;
        if (code < 0x80) {
          *out += static_cast<char>(code);
        } else if (code < 0x800) {
          *out += static_cast<char>(0xC0 | (code >> 6));
          *out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
          *out += static_cast<char>(0xE0 | (code >> 12));
          *out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
          *out += static_cast<char>(0x80 | (code & 0x3F));
        }
      } else {
        const char* from = "\"\\/bfnrt";
        const char* to = "\"\\/\b\f\n\r\t";
        const char* found = std::char_traits<char>::find(from, 8, e);
        if (found == nullptr) return false;
        *out += to[found - from];
      }
    }
    return take('"');
  }

  bool value(Json* out) {
    if (++depth > 64) return false;
    skipBlanks();
    bool ok = false;
    if (at >= text.size()) {
    } else if (text[at] == '{') {
      out->kind = Json::Kind::Object;
      ++at;
      ok = take('}');
      while (!ok) {
        std::pair<std::string, Json> field;
        if (!string(&field.first) || !take(':') || !value(&field.second)) break;
        out->fields.push_back(std::move(field));
        if (take('}')) ok = true;
        else if (!take(',')) break;
      }
    } else if (text[at] == '[') {
      out->kind = Json::Kind::Array;
      ++at;
      ok = take(']');
      while (!ok) {
        Json item;
        if (!value(&item)) break;
        out->items.push_back(std::move(item));
        if (take(']')) ok = true;
        else if (!take(',')) break;
      }
    } else if (text[at] == '"') {
      out->kind = Json::Kind::String;
      ok = string(&out->text);
    } else if (word("null")) {
      ok = true;
    } else if (word("true")) {
      out->kind = Json::Kind::Bool;
      out->flag = ok = true;
    } else if (word("false")) {
      out->kind = Json::Kind::Bool;
      ok = true;
    } else {
      std::string number(text.substr(at, text.find_first_of(",]} \n", at) - at));
      char* end = nullptr;
      out->number = strtod(number.c_str(), &end);
      ok = !number.empty() && end == number.c_str() + number.size();
      out->kind = Json::Kind::Number;
      at += number.size();
    }
    --depth;
    return ok;
  }
};

}  // namespace

const Json& Json::operator[](const std::string& key) const {
  static const Json kNull;
  for (const auto& [name, value] : fields) {
    if (name == key) return value;
  }
  return kNull;
}

bool parseJson(std::string_view text, Json* value) {
  Reader reader{text};
  *value = Json{};
  if (!reader.value(value)) return false;
  reader.skipBlanks();
  return reader.at == text.size();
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
