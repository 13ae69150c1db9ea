/* The start-up floor: a C program that writes the robot's two option lines
 * with one write each and then reads its input to the end. */
#include <unistd.h>

int main(void) {
  static const char first[] = "RobotOption 3 0\n", second[] = "RobotOption 1 2\n";
  if (write(1, first, sizeof first - 1) < 0 || write(1, second, sizeof second - 1) < 0) return 1;
  char block[4096];
  while (read(0, block, sizeof block) > 0) {
  }
  return 0;
}
