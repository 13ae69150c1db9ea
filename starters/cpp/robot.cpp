// A starter robot: it drives, turns towards the robots its radar sees and
// fires where a moving one will be when the shot gets there.
//
// The arena writes one message a line to its standard input; it answers with
// commands on its standard output, each line flushed at once. Build it with
// `g++ -O2 -o robot robot.cpp`.
#include <cmath>
#include <cstdio>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

void send(std::initializer_list<std::string> lines) {
  for (const std::string& line : lines) std::cout << line << '\n';
  std::cout.flush();  // a line held back in a buffer is a line never answered
}

std::string turn(double degreesPerTick, double angle) {
  char text[64];
  std::snprintf(text, sizeof text, "RotateAmount 1 %g %.4f", degreesPerTick, angle);
  return text;
}

struct Point {
  double x, y;
};

}  // namespace

int main() {
  // The two option lines come first, before it reads anything.
  send({"RobotOption 3 0", "RobotOption 1 2"});
  std::vector<double> radar;  // this tick's sighting, kept until Coordinates says where we are
  std::optional<Point> last;  // where it saw a robot in the tick before, if it did
  for (std::string line; std::getline(std::cin, line);) {
    std::istringstream words(line);
    std::string message;
    std::vector<std::string> args;
    words >> message;
    for (std::string word; words >> word;) args.push_back(word);
    if (message == "Initialize" && args == std::vector<std::string>{"1"}) {
      send({"Name STARTER-CPP", "Colour 9933CC 000000"});
    } else if (message == "GameStarts") {
      send({"Accelerate 1"});
      last.reset();
    } else if (message == "Radar" && args.size() == 3) {
      radar = {std::stod(args[0]), std::stod(args[1]), std::stod(args[2])};
    } else if (message == "Coordinates" && args.size() == 3 && !radar.empty()) {
      double x = std::stod(args[0]), y = std::stod(args[1]), heading = std::stod(args[2]);
      double distance = radar[0], angle = radar[2];
      int what = static_cast<int>(radar[1]);
      radar.clear();
      if (what == 0) {  // a robot (or the target): where it is, and where it goes
        Point seen{x + distance * std::cos(heading + angle), y + distance * std::sin(heading + angle)};
        Point moved = last ? Point{seen.x - last->x, seen.y - last->y} : Point{0, 0};
        double flight = distance / 2;  // ticks: a shot flies 2 units a tick
        double aim = std::atan2(seen.y + moved.y * flight - y, seen.x + moved.x * flight - x) - heading;
        aim = std::atan2(std::sin(aim), std::cos(aim));  // the short way round
        last = seen;
        send({std::fabs(aim) < 0.1 ? std::string("Shoot 2") : turn(60, aim)});
        continue;
      }
      last.reset();
      if (what == 2 && distance < 3) {
        send({"RotateAmount 1 60 1.6", "Brake 0.5", "Accelerate 1"});  // a wall: turn away
      } else if (what == 3) {
        send({turn(30, angle)});  // a cookie: towards it
      }
    } else if (message == "Collision") {
      send({"Accelerate 1"});
    } else if (message == "Warning") {
      std::cerr << "the arena warns: " << line << std::endl;  // remarks go to standard error
    } else if (message == "ExitRobot") {
      break;
    }
  }
  return 0;
}
