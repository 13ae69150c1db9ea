// What robots say of themselves, written safely into every output and parsed
// back.
#include "sparring/common/text_safety.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "sparring/common/json.h"
#include "sparring/test_support.h"

namespace sparring {
namespace {

using testing::readFile;
using testing::runSparring;
using testing::ScriptFolder;

const std::string kBad = "\xEF\xBF\xBD";  // U+FFFD

TEST(TextSafety, EveryByteThatIsNoCharacterBecomesAReplacement) {
  const struct {
    std::string text, valid;
  } cases[] = {
      {"plain", "plain"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},  // été
      {"\xF0\x9F\x99\x82", "\xF0\x9F\x99\x82"},    // a four-byte character
      {"a\xFF"
       "b",
       "a" + kBad + "b"},                                // never in UTF-8
      {"\x80", kBad},                                    // a stray continuation
      {"\xC3", kBad},                                    // cut short at the end
      {"\xC3(", kBad + "("},                             // cut short inside
      {"\xC0\xAF", kBad + kBad},                         // overlong '/'
      {"\xE0\x80\xAF", kBad + kBad + kBad},              // overlong, three bytes
      {"\xED\xA0\x80", kBad + kBad + kBad},              // a surrogate
      {"\xF4\x90\x80\x80", kBad + kBad + kBad + kBad},   // beyond U+10FFFF
      {std::string("a\0b", 3), std::string("a\0b", 3)},  // NUL is a character
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(validUtf8(c.text), c.valid);
  }
}

TEST(TextSafety, EachOutputTakesTextItsOwnWay) {
  const std::string text = std::string("R&D <1> \"q\" 'a'\t\0\x7f\xFF", 19);
  EXPECT_EQ(escapeMarkup(text), "R&amp;D &lt;1&gt; &quot;q&quot; &#39;a&#39;???" + kBad);
  EXPECT_EQ(plainText(text), "R&D <1> \"q\" 'a'???" + kBad);
  EXPECT_EQ(jsonString(text),
            "\"R\\u0026D \\u003c1\\u003e \\\"q\\\" 'a'\\u0009\\u0000\\u007f" + kBad + "\"");
  EXPECT_EQ(jsonString("</script>"), "\"\\u003c/script\\u003e\"");
}

TEST(TextSafety, ATerminalsLineHoldsNoControl) {
  const struct {
    std::string text, shown;
  } cases[] = {
      {"plain words\tand a tab", "plain words\tand a tab"},
      {"\x1b[2J\x1b]0;title\x07", "^[[2J^[]0;title^G"},  // clear, title, bell
      {"a\rb", "a^Mb"},
      {std::string("nul\0", 4), "nul^@"},
      {"del\x7f", "del^?"},
      {"\xC2\x9B" "31m", "?31m"},   // CSI as one C1 character
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},  // été, kept
      {"\xFF\x1b", kBad + "^["},
      {"</script>&", "</script>&"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(terminalText(c.text), c.shown);
    std::string out = "kept> ";
    appendTerminalText(&out, c.text);
    EXPECT_EQ(out, "kept> " + c.shown);
    // Its cost bounds every form it is written in.
    EXPECT_GE(keptCost(c.text), terminalText(c.text).size());
    EXPECT_GE(keptCost(c.text), jsonString(c.text).size() - 2);
  }
}

TEST(TextSafety, AJsonStringShowsEveryByteOneWay) {
  for (int c = 0; c < 256; ++c) {
    SCOPED_TRACE(c);
    std::string expected;
    char code[8];
    snprintf(code, sizeof code, "\\u%04x", c);
    if (c >= 0x80) {
      expected = kBad;  // a byte alone is no character
    } else if (c == '"' || c == '\\') {
      expected = std::string("\\") + static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7f || c == '<' || c == '>' || c == '&') {
      expected = code;
    } else {
      expected = std::string(1, static_cast<char>(c));
    }
    // At every place of a text long enough to be read eight bytes at a time,
    // alone and after a line feed (the lines of a round), so that the text
    // is escaped in words of eight too.
    const std::string plain = "abcdefghijklmnopq";
    for (size_t at = 0; at <= plain.size(); ++at) {
      std::string text = plain.substr(0, at) + static_cast<char>(c) + plain.substr(at);
      std::string shown = plain.substr(0, at) + expected + plain.substr(at);
      ASSERT_EQ(jsonString(text), "\"" + shown + "\"") << "at " << at;
      ASSERT_EQ(jsonString("x\n" + text), "\"x\\u000a" + shown + "\"") << "at " << at;
    }
  }
  std::string out = "[";
  appendJsonString(&out, "\xC3\xA9t\xC3\xA9\n");  // été, whole characters kept
  EXPECT_EQ(out, "[\"\xC3\xA9t\xC3\xA9\\u000a\"");
}

TEST(TextSafety, CutsFallBetweenCharacters) {
  const std::string e = "\xC3\xA9";  // é, two bytes
  const struct {
    std::string text;
    size_t bytes;
    std::string cut;
  } cases[] = {
      {"abc", 5, "abc"}, {"abc", 3, "abc"}, {"abc", 2, "ab"},  {e + e, 3, e},
      {e + e, 4, e + e}, {e + e, 1, ""},    {"a" + e, 2, "a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text + " " + std::to_string(c.bytes));
    EXPECT_EQ(cutBetweenCharacters(c.text, c.bytes), c.cut);
  }
}

TEST(TextSafety, AColourIsSixHexadecimalDigits) {
  for (const char* colour : {"ABEEBB", "c0ffee", "000000"}) EXPECT_TRUE(isColour(colour)) << colour;
  for (const char* text : {"", "ABEEB", "ABEEBBB", "ABEEBG", "#ABEEB", "\"/><sc", "12 345"}) {
    EXPECT_FALSE(isColour(text)) << text;
  }
}

/// A robot whose Name and Colour lines are `name` and `colour`, byte for
/// byte, written as octal escapes so that any byte gets through the shell.
std::string robotNamed(ScriptFolder* folder, const std::string& file, const std::string& name,
                       const std::string& colour) {
  std::string bytes;
  for (unsigned char c : "Name " + name + "\nColour " + colour + " 000000\n") {
    char code[8];
    snprintf(code, sizeof code, "\\%03o", c);
    bytes += code;
  }
  return folder->script(file,
                        "printf 'RobotOption 3 0\\nRobotOption 1 2\\n'\nread a\nprintf '" + bytes +
                            "'\nwhile read m rest; do [ \"$m\" = ExitRobot ] && exit 0; done\n");
}

/// Names and colours that hold every character that matters to XML, HTML
/// and JSON, NUL and bytes that are no UTF-8, and more than a name may
/// hold, through a battle and a league that keeps everything: every
/// picture parses as XML, every page as HTML with none of the robots' text
/// made into elements, every JSON file as strict UTF-8 with the names as
/// sent, so far as they are kept, and the colours used.
TEST(TextSafety, WhatRobotsSayOfThemselvesIsShownSafely) {
  ScriptFolder folder;
  const std::string e = "\xC3\xA9";
  const struct {
    std::string name, colour, keptName, keptColour;
  } robots[] = {
      {"R&D <1>", "C0FFEE", "R&D <1>", "C0FFEE"},
      {"<img src=x onerror=alert(1)></script><script>alert(2)</script>",
       "\"/><script>alert(3)</script>",
       "<img src=x onerror=alert(1)></script><script>alert(2)</script>", "D62728"},
      {"\"quoted\" 'single' & \x7f\r", "ABCDEG", "\"quoted\" 'single' & \x7f\r", "2CA02C"},
      {std::string("a\0b\xFF\xFE ", 6) + e + "\nsecond line", "12345",
       std::string("a\0b", 3) + kBad + kBad + " " + e, "9467BD"},
      {std::string(100, 'N') + "<script>", "abcdef", std::string(64, 'N'), "abcdef"},
      {"x" + std::string(40, ' ') + e + e + e + e + e + e + e + e + e + e + e + e, "]]>",
       "x" + std::string(40, ' ') + e + e + e + e + e + e + e + e + e + e + e, "8C564B"},
  };
  std::vector<std::string> programs;
  std::string expected = "[";
  for (size_t i = 0; i < std::size(robots); ++i) {
    programs.push_back(robotNamed(&folder, "robot-" + std::to_string(i + 1) + "-<&\"'>",
                                  robots[i].name, robots[i].colour));
    expected += (i > 0 ? ", " : "") + std::string("{\"name\": ") + jsonString(robots[i].keptName) +
                ", \"colour\": " + jsonString(robots[i].keptColour) + "}";
  }
  std::ofstream(folder.path() + "/expected.json") << expected << "]";
  std::vector<std::string> battle = {"--ticks", "60", "--out", folder.path() + "/battle"};
  battle.insert(battle.end(), programs.begin(), programs.end());
  ASSERT_EQ(runSparring(folder.path(), battle), 0) << readFile(folder.path() + "/stderr");
  std::vector<std::string> league = {"league",      "--seeds", "1-2",
                                     "--ticks",     "60",      "--keep",
                                     "transcripts", "--out",   folder.path() + "/league"};
  league.insert(league.end(), programs.begin(), programs.end());
  ASSERT_EQ(runSparring(folder.path(), league), 0) << readFile(folder.path() + "/stderr");

  std::string command = "python3 '" SPARRING_SOURCE_DIR "/outputs_check.py' '" + folder.path() +
                        "/battle' '" + folder.path() + "/league' '" + folder.path() +
                        "/expected.json' > '" + folder.path() + "/check' 2>&1";
  EXPECT_EQ(system(command.c_str()), 0);
  EXPECT_EQ(readFile(folder.path() + "/check"), "ok\n");

  // A colour that is none is answered with ours, and a warning that says why.
  std::string transcript = readFile(folder.path() + "/battle/transcript.txt");
  EXPECT_NE(transcript.find("2> YourColour D62728\n"), std::string::npos);
  EXPECT_NE(transcript.find("2> Warning 1 Not a colour, which is six hexadecimal digits: "
                            "\"/><script>alert(3)</script>; D62728 is yours\n"),
            std::string::npos);
  EXPECT_NE(transcript.find("1> YourColour C0FFEE\n"), std::string::npos);
  EXPECT_EQ(transcript.find("1> Warning 1 Not a colour"), std::string::npos);
}

/// A table's column is counted in characters, so that names in any
/// script line up.
TEST(TextSafety, ColumnsCountCharactersNotBytes) {
  const struct {
    std::string text;
    size_t width;
    std::string padded;
  } cases[] = {
      {"VORMAK", 8, "VORMAK  "},
      {"\xC3\xA9t\xC3\xA9", 5, "\xC3\xA9t\xC3\xA9  "},  // été: 3 characters in 5 bytes
      {"a long name", 4, "a long name"},                // never cut
      {"", 2, "  "},
  };
  for (const auto& c : cases) EXPECT_EQ(padRight(c.text, c.width), c.padded) << c.text;
}

}  // namespace
}  // namespace sparring
