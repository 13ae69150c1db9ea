#pragma once
// A process's wait status, as waitpid(2) gives it, told in the forms the
// arena shows it: a sentence, a shell's exit code, a short word.

#include <string>

namespace sparring {

/// "exited with status 3", "was killed by signal 11 (Segmentation fault)";
/// -1 is a process that had to be killed: "did not end and was killed".
std::string describeStatus(int status);

/// The code a shell gives for it: the exit code, or 128 and the signal; -1
/// for -1.
int shellStatus(int status);

/// "3", "signal 11"; "?" for what is neither.
std::string shortStatus(int status);

/// Whether it exited, with `code`.
bool exitedWith(int status, int code);

}  // namespace sparring
