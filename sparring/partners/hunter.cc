// @hunter, the strongest sparring partner: it sweeps its radar until it
// sees a robot, turns to where that robot will be when its shot arrives
// (from two sightings), fires hard when it is lined up, keeps its distance
// and keeps off the walls.
#include <cmath>

#include "sparring/partners/partner_io.h"

using namespace sparring::partners;

namespace {

struct Sighting {
  double x = 0, y = 0;
  int tick = -100;
};

}  // namespace

int main() {
  greet();
  double x = 0, y = 0, heading = 0;
  int tick = 0, lost = 0;
  Sighting last, before;
  std::vector<std::string> radar;
  for (std::string line; readLine(&line);) {
    std::vector<std::string> w = wordsOf(line);
    if (w.empty()) continue;
    if (w[0] == "Initialize") {
      send("Name HUNTER");
      send("Colour CC3333 330000");
    } else if (w[0] == "GameStarts") {
      tick = 0;
      last = before = Sighting();
      send("Accelerate 0.5");
    } else if (w[0] == "Radar" && w.size() == 4) {
      radar = w;  // acted on once its Coordinates, later in the tick, say where it is
    } else if (w[0] == "Coordinates" && w.size() == 4 && radar.size() == 4) {
      x = number(w[1]);
      y = number(w[2]);
      heading = number(w[3]);
      ++tick;
      double distance = number(radar[1]), angle = number(radar[3]);
      if (radar[2] == "0") {
        before = last;
        last = {x + distance * std::cos(heading + angle), y + distance * std::sin(heading + angle),
                tick};
        double aimX = last.x, aimY = last.y;
        if (last.tick - before.tick > 0 && last.tick - before.tick <= 4) {
          double flight = distance / 2;  // shots fly 2 a tick
          double steps = last.tick - before.tick;
          aimX += (last.x - before.x) / steps * flight;
          aimY += (last.y - before.y) / steps * flight;
        }
        double turn = std::remainder(std::atan2(aimY - y, aimX - x) - heading, 2 * M_PI);
        send("RotateAmount 1 60 " + std::to_string(turn));
        if (std::fabs(turn) < 0.08) send("Shoot " + std::string(distance < 8 ? "5" : "3"));
        send(distance < 6 ? "Brake 0.5" : "Accelerate 0.3");
        lost = 0;
      } else if (radar[2] == "2" && distance < 5) {
        send("RotateAmount 1 60 1.2");  // a wall close ahead: off it
      } else if (++lost > 40) {
        lost = 2;  // and sweep again, from elsewhere
      } else if (lost > 26) {
        // Two sweeps saw none (a cookie or a mine nearer may hide it): it
        // drives on, straight, to look from elsewhere.
        if (lost == 27) send("Accelerate 1");
      } else if (lost > 2) {
        send("RotateAmount 1 30 0.6");  // sweep to find one
      }
      radar.clear();
    } else if (w[0] == "Collision" && w.size() == 3 && w[1] == "2") {
      send("RotateAmount 1 60 2.5");
      send("Accelerate 1");
    } else if (w[0] == "ExitRobot") {
      break;
    }
  }
  return 0;
}
