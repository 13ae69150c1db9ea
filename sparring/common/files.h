#pragma once
// Whole files: read at once, and written so that they are either whole or
// not there (through a temporary file that takes their name when done), so
// that a run that is stopped never leaves half a file behind; and the
// folders they go in, made with those above them. A large file is written
// whole the same way a block at a time.

#include <cstddef>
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

/// A file written whole as writeWhole writes it, but made a piece at a
/// time: what is added to `pending` is written out in blocks, so that a
/// large file is never held whole in memory.
struct WholeFile {
  std::string path, temporary;
  int fd = -1;
  int code = 0;         ///< the errno of its first failure; 0 while all is well
  std::string pending;  ///< added, not yet written
};

/// What such a file gathers before it is written out.
constexpr size_t kWholeFileBlock = 1 << 16;

/// Makes `path`.tmp anew for `file`; false if it cannot, with `error` told why.
bool openWhole(const std::string& path, WholeFile* file, std::string* error);
/// Writes out what `file` holds once it is a block or more.
void writeSome(WholeFile* file);
/// Writes out the rest and gives the file its name; false if any of it
/// failed, with `error` told why and no temporary file left.
bool closeWhole(WholeFile* file, std::string* error);
/// Gives up on `file`: its temporary file is removed.
void dropWhole(WholeFile* file);

}  // namespace sparring
