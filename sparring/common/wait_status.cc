// Wait statuses told as sentences, shell codes and words.
#include "sparring/common/wait_status.h"

#include <string.h>
#include <sys/wait.h>

namespace sparring {

// Each of these sets -1 apart before the W macros are asked, since it is no status from waitpid
// but the mark of a process that had to be killed.
std::string describeStatus(int status) {
  if (status == -1) return "did not end and was killed";
  if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    return "was killed by signal " + std::to_string(WTERMSIG(status)) + " (" +
           strsignal(WTERMSIG(status)) + ")";
  }
  return "ended with wait status " + std::to_string(status);
}

int shellStatus(int status) {
  if (status == -1) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // Signal 9 gives 137, just as an exit with status 137 does, so a caller that must tell the two
  // apart needs the status itself.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

std::string shortStatus(int status) {
  if (status != -1 && WIFEXITED(status)) return std::to_string(WEXITSTATUS(status));
  if (status != -1 && WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
  return "?";
}

bool exitedWith(int status, int code) {
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == code;
}

}  // namespace sparring
