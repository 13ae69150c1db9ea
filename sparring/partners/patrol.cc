// @patrol, the middling sparring partner: it drives round the arena,
// turning away from walls and mines, and turns to whatever robot it sees
// and fires at it.
#include "sparring/partners/partner_io.h"

using namespace sparring::partners;

int main() {
  greet();
  bool turning = false;  ///< away from a wall or a mine, not yet round again
  for (std::string line; readLine(&line);) {
    std::vector<std::string> w = wordsOf(line);
    if (w.empty()) continue;
    if (w[0] == "Initialize") {
      send("Name PATROL");
      send("Colour 3399FF 113355");
    } else if (w[0] == "GameStarts") {
      send("Accelerate 1");
      send("RotateAmount 1 3 1000");  // round in wide circles, its radar sweeping
    } else if (w[0] == "Radar" && w.size() == 4) {
      if (w[2] == "0") {
        // A robot: fire when it is straight ahead, else turn to it, and go
        // round again once turned.
        double angle = number(w[3]);
        if (angle > -0.15 && angle < 0.15) {
          send("Shoot 2");
        } else {
          send("RotateAmount 1 30 " + w[3]);
          turning = true;
        }
      } else if (w[2] == "2" && number(w[1]) < 5) {
        send("RotateAmount 1 45 1.5");  // a wall ahead: turn away
        turning = true;
      } else if (w[2] == "4" && number(w[1]) < 4) {
        send("RotateAmount 1 45 0.8");  // a mine ahead: round it
        turning = true;
      }
    } else if (w[0] == "RotationReached" && turning) {
      send("RotateAmount 1 3 1000");
      turning = false;
    } else if (w[0] == "Collision") {
      send("RotateAmount 1 45 2");
      send("Accelerate 1");
      turning = true;
    } else if (w[0] == "ExitRobot") {
      break;
    }
  }
  return 0;
}
