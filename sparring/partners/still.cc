// @still, the weakest sparring partner: it stays where it starts and turns
// on the spot, and never fires: a first robot that can aim beats it.
#include "sparring/partners/partner_io.h"

using namespace sparring::partners;

int main() {
  greet();
  for (std::string line; readLine(&line);) {
    std::vector<std::string> w = wordsOf(line);
    if (w.empty()) continue;
    if (w[0] == "Initialize") {
      send("Name STILL");
      send("Colour 999999 555555");
    } else if (w[0] == "GameStarts") {
      send("RotateAmount 1 4 1000");
    } else if (w[0] == "ExitRobot") {
      break;
    }
  }
  return 0;
}
