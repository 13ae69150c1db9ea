#pragma once
// What a robot says about itself (its name, its colour, its lines) and the
// program paths a user gives are other people's text. These are the one
// way each kind of output takes them in: for XML and HTML (every SVG and
// page), for plain text (the summary and the league's table), and for a
// colour. JSON takes them through `jsonString`. Each gives valid UTF-8
// whatever it was given: a byte that is not part of a UTF-8 character
// becomes U+FFFD.

#include <string>
#include <string_view>

namespace sparring {

/// The longest name a robot may give, in bytes; a longer one is cut there,
/// between two characters.
constexpr size_t kLongestName = 64;

/// `text` with every byte that is not part of a UTF-8 character replaced
/// by U+FFFD.
std::string validUtf8(const std::string& text);

/// `text` cut to at most `bytes`, never inside a character.
std::string cutBetweenCharacters(const std::string& text, size_t bytes);

/// How many characters `text` holds (a table's column counts them, not bytes).
size_t characterCount(const std::string& text);

/// `text` with blanks after it up to `width` characters, for a table's column.
std::string padRight(const std::string& text, size_t width);

/// Text for an element or an attribute value in XML or HTML: & < > " '
/// escaped, control bytes (which XML does not allow) shown as '?'.
std::string escapeMarkup(const std::string& text);

/// Text for a line of a plain table: control bytes shown as '?'.
std::string plainText(const std::string& text);

/// Text for a line of a file that a user reads in a terminal (the
/// transcript, a robot's log), added to `out`: valid UTF-8, with every
/// control byte but the tab shown as `cat -v` shows it (^[ for ESC, ^M for
/// a carriage return, ^? for DEL) and a C1 control (U+0080 to U+009F) as
/// '?', so that nothing in it moves the cursor, rings, or sets the
/// terminal's title or modes.
void appendTerminalText(std::string* out, std::string_view text);
std::string terminalText(std::string_view text);

/// The most bytes `text` can take in any file the arena writes, however it
/// is escaped there (a control byte, or < > &, is six in the replay's JSON,
/// a stray byte three as U+FFFD): what it costs against a cap on what is kept.
size_t keptCost(std::string_view text);

/// What a robot is called: its label with its own name beside it, or its
/// own name alone ("(no name)" if it gave none).
std::string shownName(const std::string& name, const std::string& label);

/// Whether `text` is a colour: six hexadecimal digits.
bool isColour(const std::string& text);

}  // namespace sparring
