/* The floor for the whole-process benchmark: what any robot must at least do.
 * It reads its standard input to the end in large blocks, then writes the
 * lines of the given file (the robot's recorded output) with one write(2)
 * per line.
 *
 *   floor RECORDED_OUTPUT < battle > out
 */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  int recorded = open(argv[1], O_RDONLY);
  struct stat info;
  if (recorded < 0 || fstat(recorded, &info) != 0) return 2;
  char* lines = malloc(info.st_size + 1);
  ssize_t size = 0, got;
  while (size < info.st_size && (got = read(recorded, lines + size, info.st_size - size)) > 0)
    size += got;
  close(recorded);

  static char block[1 << 20];
  while (read(0, block, sizeof block) > 0) {
  }
  for (char* line = lines; line < lines + size;) {
    char* end = memchr(line, '\n', lines + size - line);
    end = end ? end + 1 : lines + size;
    if (write(1, line, end - line) < 0) return 1;
    line = end;
  }
  return 0;
}
