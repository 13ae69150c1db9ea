/* The quietest robot a battle can have: its option lines, a name on
 * Initialize, and nothing more; it reads its input, a line at a time as it
 * comes, to the end. What the arena does for it each tick is all the
 * arena's own. */
#define _GNU_SOURCE
#include <string.h>
#include <unistd.h>

int main(void) {
  static const char options[] = "RobotOption 3 0\nRobotOption 1 2\n", name[] = "Name SILENT\n";
  if (write(1, options, sizeof options - 1) < 0) return 1;
  char block[4096];
  int named = 0;
  ssize_t got;
  while ((got = read(0, block, sizeof block)) > 0) {
    if (!named && memmem(block, (size_t)got, "Initialize", 10) != NULL) {
      if (write(1, name, sizeof name - 1) < 0) return 1;
      named = 1;
    }
  }
  return 0;
}
