// A starter robot: it drives, turns its radar round, and shoots at what it sees.
//
// The arena writes one message a line to its standard input; it answers with
// commands on its standard output, each line flushed at once. Build it with
// `g++ -O2 -o robot robot.cpp`.
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

void send(std::initializer_list<std::string> lines) {
  for (const std::string& line : lines) std::cout << line << '\n';
  std::cout.flush();  // a line held back in a buffer is a line never answered
}

}  // namespace

int main() {
  // The two option lines come first, before it reads anything.
  send({"RobotOption 3 0", "RobotOption 1 2"});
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
    } else if (message == "Radar" && args.size() == 3) {
      double distance = std::stod(args[0]);
      int what = std::stoi(args[1]);
      if (what == 0) {
        send({"Shoot 2"});  // a robot (or the target) ahead
      } else if (what == 2 && distance < 3) {
        send({"RotateAmount 1 60 1.6", "Brake 0.5", "Accelerate 1"});  // a wall: turn away
      } else if (what == 3) {
        send({"RotateAmount 1 30 " + args[2]});  // a cookie: towards it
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
