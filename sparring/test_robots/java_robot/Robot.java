// A test robot in the usual Java shape: a reader thread hands each line to
// the main thread through a LinkedBlockingQueue, and the main thread works
// out the answer. While it waits, the reader sleeps in read(2), the main
// thread on the queue, and the virtual machine's own threads on their timers.
// Given a second word N, the main thread throws at the Nth radar message, and
// the virtual machine ends with the reader still asleep in read(2).
import java.io.BufferedReader;
import java.io.InputStreamReader;
import java.io.PrintStream;
import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.LinkedBlockingQueue;

public class Robot {
  private static final String END = "\u0000end";

  static List<String> answer(String line, String name) {
    List<String> commands = new ArrayList<>();
    String[] words = line.trim().split("\\s+");
    if (words.length == 0 || words[0].isEmpty()) return commands;
    if (words[0].equals("Initialize") && words.length == 2 && words[1].equals("1")) {
      commands.add("Name " + name);
      commands.add("Colour 3366CC 000000");
    } else if (words[0].equals("GameStarts")) {
      commands.add("Accelerate 0.5");
    } else if (words[0].equals("Radar") && words.length == 4) {
      double distance = Double.parseDouble(words[1]);
      // Some garbage each time, so that the collector has work in the
      // middle of answers.
      StringBuilder noise = new StringBuilder();
      for (int i = 0; i < 2000; ++i) noise.append(i);
      if (noise.length() == 0) return commands;
      if (words[2].equals("0")) {
        commands.add("RotateAmount 1 40 " + words[3]);
        commands.add("Shoot 2");
      } else if (words[2].equals("2") && distance < 3) {
        commands.add("RotateAmount 1 40 1.5");
      }
    }
    return commands;
  }

  public static void main(String[] args) throws Exception {
    String name = args.length > 0 ? args[0] : "JAVA-Q";
    int throwAt = args.length > 1 ? Integer.parseInt(args[1]) : -1;
    int radars = 0;
    PrintStream out = new PrintStream(System.out, false, "UTF-8");
    LinkedBlockingQueue<String> lines = new LinkedBlockingQueue<>();
    Thread reader = new Thread(() -> {
      try (BufferedReader in = new BufferedReader(new InputStreamReader(System.in, "UTF-8"))) {
        String line;
        while ((line = in.readLine()) != null) lines.put(line);
      } catch (Exception e) {
        // the input is gone: the end, as below
      }
      try {
        lines.put(END);
      } catch (InterruptedException e) {
        Thread.currentThread().interrupt();
      }
    });
    reader.setDaemon(true);
    reader.start();
    out.println("RobotOption 3 0");
    out.println("RobotOption 1 2");
    out.flush();
    for (;;) {
      String line = lines.take();
      if (line.equals(END) || line.trim().equals("ExitRobot")) {
        out.flush();
        System.exit(0);
      }
      if (line.startsWith("Radar ") && ++radars == throwAt) {
        throw new IllegalStateException("radar message " + radars);
      }
      for (String command : answer(line, name)) out.println(command);
      out.flush();
    }
  }
}
