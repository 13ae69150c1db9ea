// Other people's text made safe for each kind of output.
#include "sparring/common/text_safety.h"

#include <cctype>

namespace sparring {

namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD";  // U+FFFD

/// The length of the UTF-8 character that starts at `at`, or 0 if none
/// does (a stray continuation byte, an overlong form, a surrogate, a code
/// beyond U+10FFFF, or one cut short).
size_t characterAt(const std::string& text, size_t at) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  // Leads from 0x80 to 0xC1 give 0: up to 0xBF they are continuation bytes, and 0xC0 and 0xC1
  // could only start overlong forms.
  size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  // The length is checked against the end of the text before the loop reads any continuation byte.
  if (length == 0 || lead > 0xF4 || at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
  }
  unsigned char second = byte(at + 1);
  if (lead == 0xE0 && second < 0xA0) return 0;   // overlong
  if (lead == 0xED && second >= 0xA0) return 0;  // a surrogate
  if (lead == 0xF0 && second < 0x90) return 0;   // overlong
  if (lead == 0xF4 && second >= 0x90) return 0;  // beyond U+10FFFF
  return length;
}

/// `text` as valid UTF-8, each control byte given to `control`.
template <typename Control>
std::string rewrite(const std::string& text, Control control) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    size_t length = characterAt(text, at);
    if (length == 0) {
      out += kReplacement;
      // Only one byte is skipped, so a good character right after a bad lead is kept: C3 28 gives
      // U+FFFD and then "(".
      ++at;
      continue;
    }
    unsigned char c = static_cast<unsigned char>(text[at]);
    // Only ASCII reaches `control`; longer characters are copied whole, so no callback can split
    // one.
    if (length == 1) {
      control(c, &out);
    } else {
      out.append(text, at, length);
    }
    at += length;
  }
  return out;
}

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

}  // namespace

std::string validUtf8(const std::string& text) {
  return rewrite(text, [](unsigned char c, std::string* out) { *out += static_cast<char>(c); });
}

std::string cutBetweenCharacters(const std::string& text, size_t bytes) {
  if (text.size() <= bytes) return text;
  // `text[at]` is the first byte to be dropped, and it exists because shorter texts have returned.
  // If it is a continuation byte, the cut moves back to its lead, which is dropped too: C3 A9 C3
  // A9 cut to 3 steps from 3 to 2 and keeps one character.
  size_t at = bytes;
  while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  return text.substr(0, at);
}

size_t characterCount(const std::string& text) {
  size_t count = 0;
  // Every byte but a continuation byte counts as one, so a stray continuation byte adds nothing to
  // the count.
  for (unsigned char c : text) count += (c & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

std::string padRight(const std::string& text, size_t width) {
  size_t count = characterCount(text);
  // The comparison comes first because `width - count` is unsigned and would wrap to a huge number
  // for a text wider than the column.
  return count >= width ? text : text + std::string(width - count, ' ');
}

std::string escapeMarkup(const std::string& text) {
  return rewrite(text, [](unsigned char c, std::string* out) {
    switch (c) {
      case '&':
        *out += "&amp;";
        break;
      case '<':
        *out += "&lt;";
        break;
      case '>':
        *out += "&gt;";
        break;
      case '"':
        *out += "&quot;";
        break;
      case '\'':
        *out += "&#39;";
        break;
      // Tabs and line feeds are control bytes here too, so they also become '?'.
      default:
        *out += isControl(c) ? '?' : static_cast<char>(c);
    }
  });
}

std::string plainText(const std::string& text) {
  return rewrite(text, [](unsigned char c, std::string* out) {
    *out += isControl(c) ? '?' : static_cast<char>(c);
  });
}

namespace {

/// Whether a byte needs more than itself in a terminal's line.
bool needsCare(unsigned char c) { return (c < 0x20 && c != '\t') || c >= 0x7f; }

}  // namespace

void appendTerminalText(std::string* out, std::string_view text) {
  // The leading run of plain ASCII and tabs is copied as it stands; only the rest, from the first
  // byte that needs care, is rewritten.
  size_t at = 0;
  while (at < text.size() && !needsCare(static_cast<unsigned char>(text[at]))) ++at;
  if (at == text.size()) {
    out->append(text);
    return;
  }
  out->append(text.substr(0, at));
  // Marks where the rewritten part begins, so that the pass for C1 controls leaves alone what
  // `out` held before.
  size_t start = out->size();
  std::string rest(text.substr(at));
  *out += rewrite(rest, [](unsigned char c, std::string* into) {
    // Adding 0x40 gives the caret's letter: ESC is 0x1b, and 0x5b is '['. DEL would go past ASCII
    // that way, so it has its own case.
    if (!isControl(c) || c == '\t') {
      *into += static_cast<char>(c);
    } else {
      *into += '^';
      *into += static_cast<char>(c == 0x7f ? '?' : c + 0x40);
    }
  });
  // A C1 control is a character of two bytes, C2 80 to C2 9F.
  for (size_t i = start; i + 1 < out->size(); ++i) {
    unsigned char first = static_cast<unsigned char>((*out)[i]);
    unsigned char second = static_cast<unsigned char>((*out)[i + 1]);
    // Two bytes become one, so the next `i` is already the start of the following character, and
    // the loop reads the shrunken size afresh.
    if (first == 0xC2 && second >= 0x80 && second <= 0x9F) out->replace(i, 2, "?");
  }
}

std::string terminalText(std::string_view text) {
  std::string out;
  appendTerminalText(&out, text);
  return out;
}

size_t keptCost(std::string_view text) {
  size_t cost = 0;
  for (unsigned char c : text) {
    bool escaped = c < 0x20 || c == 0x7f || c == '<' || c == '>' || c == '&';
    // Bytes from 0x80 up count three each, whether or not they form a character: a two-byte é
    // counts six.
    cost += escaped ? 6 : c >= 0x80 ? 3 : 1;
  }
  return cost;
}

std::string shownName(const std::string& name, const std::string& label) {
  // With the label "A", an empty name gives "A (no name)" and the name "R" gives "A (R)". Neither
  // is escaped here.
  if (name.empty()) return label.empty() ? "(no name)" : label + " (no name)";
  return label.empty() ? name : label + " (" + name + ")";
}

bool isColour(const std::string& text) {
  if (text.size() != 6) return false;
  for (char c : text) {
    // `isxdigit` is undefined for negative values, which a plain char from 0x80 up may be, hence
    // the cast.
    if (!isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

}  // namespace sparring
