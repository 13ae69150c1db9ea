// A starter robot: it drives, turns its radar round, and shoots at what it sees.
//
// The arena writes one message a line to its standard input; it answers with
// commands on its standard output, each line flushed at once. Build it with
// `javac Robot.java`; `robot` beside it runs it.
import java.io.BufferedReader;
import java.io.InputStreamReader;
import java.io.PrintStream;

public class Robot {
  static final PrintStream out = System.out;

  static void send(String... lines) {
    for (String line : lines) out.println(line);
    out.flush();  // a line held back in a buffer is a line never answered
  }

  public static void main(String[] arguments) throws Exception {
    // The two option lines come first, before it reads anything.
    send("RobotOption 3 0", "RobotOption 1 2");
    BufferedReader in = new BufferedReader(new InputStreamReader(System.in));
    for (String line; (line = in.readLine()) != null; ) {
      String[] words = line.trim().split("\\s+");
      String message = words[0];
      if (message.equals("Initialize") && words.length == 2 && words[1].equals("1")) {
        send("Name STARTER-JAVA", "Colour AA6633 000000");
      } else if (message.equals("GameStarts")) {
        send("Accelerate 1");
      } else if (message.equals("Radar") && words.length == 4) {
        double distance = Double.parseDouble(words[1]);
        int what = Integer.parseInt(words[2]);
        if (what == 0) {
          send("Shoot 2");  // a robot (or the target) ahead
        } else if (what == 2 && distance < 3) {
          send("RotateAmount 1 60 1.6", "Brake 0.5", "Accelerate 1");  // a wall: turn away
        } else if (what == 3) {
          send("RotateAmount 1 30 " + words[3]);  // a cookie: towards it
        }
      } else if (message.equals("Collision")) {
        send("Accelerate 1");
      } else if (message.equals("Warning")) {
        System.err.println("the arena warns: " + line);  // remarks go to standard error
      } else if (message.equals("ExitRobot")) {
        break;
      }
    }
  }
}
