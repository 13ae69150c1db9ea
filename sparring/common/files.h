#pragma once
// Whole files: read at once, and written so that they are either whole or
// not there (through a temporary file that takes their name when done), so
// that a run that is stopped never leaves half a file behind; and the
// folders they go in, made with those above them.

#include <string>

namespace sparring {

/// Makes the folder `path` and those above it that are missing; false if
/// one of them cannot be made (errno tells why).
bool makeFolders(const std::string& path);

/// The bytes of the file at `path`; empty if it cannot be read.
std::string readWhole(const std::string& path);

/// Writes `text` into the file `path` that is already there, at once, as
/// the kernel's files (/proc, /sys) take it; false if it cannot.
bool writeInto(const std::string& path, const std::string& text);

/// Writes `text` to `path` through `path`.tmp, made anew (never through a
/// file or symlink already there); false if it cannot, with
/// `error` told why ("No space left on device") and no temporary file left.
bool writeWhole(const std::string& path, const std::string& text, std::string* error = nullptr);

}  // namespace sparring
