/* The round-trip floor: writes the option lines, then echoes every input
 * line back at once, one write(2) per line. */
#include <string.h>
#include <unistd.h>

int main(void) {
  static const char options[] = "RobotOption 3 0\nRobotOption 1 2\n";
  if (write(1, options, sizeof options - 1) < 0) return 1;
  char block[4096];
  size_t held = 0;
  ssize_t got;
  while ((got = read(0, block + held, sizeof block - held)) > 0) {
    held += got;
    char* start = block;
    char* end;
    while ((end = memchr(start, '\n', block + held - start)) != NULL) {
      if (write(1, start, end + 1 - start) < 0) return 1;
      start = end + 1;
    }
    held = block + held - start;
    memmove(block, start, held);
    if (held == sizeof block) held = 0;
  }
  return 0;
}
