// A starter robot: it drives, turns towards the robots its radar sees and
// fires where a moving one will be when the shot gets there.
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
    double[] radar = null;  // this tick's sighting, kept until Coordinates says where we are
    double[] last = null;   // where it saw a robot in the tick before, if it did
    BufferedReader in = new BufferedReader(new InputStreamReader(System.in));
    for (String line; (line = in.readLine()) != null; ) {
      String[] words = line.trim().split("\\s+");
      String message = words[0];
      if (message.equals("Initialize") && words.length == 2 && words[1].equals("1")) {
        send("Name STARTER-JAVA", "Colour AA6633 000000");
      } else if (message.equals("GameStarts")) {
        send("Accelerate 1");
        last = null;
      } else if (message.equals("Radar") && words.length == 4) {
        radar = new double[] {Double.parseDouble(words[1]), Double.parseDouble(words[2]),
                              Double.parseDouble(words[3])};
      } else if (message.equals("Coordinates") && words.length == 4 && radar != null) {
        double x = Double.parseDouble(words[1]), y = Double.parseDouble(words[2]);
        double heading = Double.parseDouble(words[3]);
        double distance = radar[0], angle = radar[2];
        int what = (int) radar[1];
        radar = null;
        if (what == 0) {  // a robot (or the target): where it is, and where it goes
          double[] seen = {x + distance * Math.cos(heading + angle),
                           y + distance * Math.sin(heading + angle)};
          double[] moved = last == null ? new double[] {0, 0}
                                        : new double[] {seen[0] - last[0], seen[1] - last[1]};
          double flight = distance / 2;  // ticks: a shot flies 2 units a tick
          double aim = Math.atan2(seen[1] + moved[1] * flight - y, seen[0] + moved[0] * flight - x)
                       - heading;
          aim = Math.atan2(Math.sin(aim), Math.cos(aim));  // the short way round
          last = seen;
          send(Math.abs(aim) < 0.1 ? "Shoot 2" : String.format("RotateAmount 1 60 %.4f", aim));
          continue;
        }
        last = null;
        if (what == 2 && distance < 3) {
          send("RotateAmount 1 60 1.6", "Brake 0.5", "Accelerate 1");  // a wall: turn away
        } else if (what == 3) {
          send(String.format("RotateAmount 1 30 %.4f", angle));  // a cookie: towards it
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
