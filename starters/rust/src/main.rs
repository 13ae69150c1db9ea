// A starter robot: it drives, turns its radar round, and shoots at what it sees.
//
// The arena writes one message a line to its standard input; it answers with
// commands on its standard output, each line flushed at once. Build it with
// `cargo build --release`; it is then target/release/robot.
use std::io::{self, BufRead, Write};

fn send(lines: &[&str]) {
    let mut out = io::stdout().lock();
    for line in lines {
        writeln!(out, "{}", line).unwrap();
    }
    out.flush().unwrap(); // a line held back in a buffer is a line never answered
}

fn main() {
    // The two option lines come first, before it reads anything.
    send(&["RobotOption 3 0", "RobotOption 1 2"]);
    for line in io::stdin().lock().lines() {
        let Ok(line) = line else { break };
        let words: Vec<&str> = line.split_whitespace().collect();
        let Some((&message, args)) = words.split_first() else { continue };
        match message {
            "Initialize" if args == ["1"] => send(&["Name STARTER-RS", "Colour CC3333 000000"]),
            "GameStarts" => send(&["Accelerate 1"]),
            "Radar" if args.len() == 3 => {
                let distance: f64 = args[0].parse().unwrap_or(0.0);
                let what: i32 = args[1].parse().unwrap_or(-1);
                if what == 0 {
                    send(&["Shoot 2"]); // a robot (or the target) ahead
                } else if what == 2 && distance < 3.0 {
                    send(&["RotateAmount 1 60 1.6", "Brake 0.5", "Accelerate 1"]); // a wall
                } else if what == 3 {
                    send(&[&format!("RotateAmount 1 30 {}", args[2])]); // a cookie: towards it
                }
            }
            "Collision" => send(&["Accelerate 1"]),
            "Warning" => eprintln!("the arena warns: {}", line), // remarks go to standard error
            "ExitRobot" => break,
            _ => {}
        }
    }
}
