// A starter robot: it drives, turns towards the robots its radar sees and
// fires where a moving one will be when the shot gets there.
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

fn numbers(words: &[&str]) -> Vec<f64> {
    words.iter().map(|word| word.parse().unwrap_or(0.0)).collect()
}

fn main() {
    // The two option lines come first, before it reads anything.
    send(&["RobotOption 3 0", "RobotOption 1 2"]);
    let mut radar: Option<Vec<f64>> = None; // this tick's sighting, until Coordinates
    let mut last: Option<(f64, f64)> = None; // where it saw a robot in the tick before
    for line in io::stdin().lock().lines() {
        let Ok(line) = line else { break };
        let words: Vec<&str> = line.split_whitespace().collect();
        let Some((&message, args)) = words.split_first() else { continue };
        match message {
            "Initialize" if args == ["1"] => send(&["Name STARTER-RS", "Colour CC3333 000000"]),
            "GameStarts" => {
                send(&["Accelerate 1"]);
                last = None;
            }
            "Radar" if args.len() == 3 => radar = Some(numbers(args)),
            "Coordinates" if args.len() == 3 && radar.is_some() => {
                let me = numbers(args);
                let (x, y, heading) = (me[0], me[1], me[2]);
                let seen_now = radar.take().unwrap();
                let (distance, what, angle) = (seen_now[0], seen_now[1] as i32, seen_now[2]);
                if what == 0 {
                    // a robot (or the target): where it is, and where it goes
                    let seen = (x + distance * (heading + angle).cos(), y + distance * (heading + angle).sin());
                    let moved = last.map_or((0.0, 0.0), |(lx, ly)| (seen.0 - lx, seen.1 - ly));
                    let flight = distance / 2.0; // ticks: a shot flies 2 units a tick
                    let mut aim = (seen.1 + moved.1 * flight - y).atan2(seen.0 + moved.0 * flight - x) - heading;
                    aim = aim.sin().atan2(aim.cos()); // the short way round
                    last = Some(seen);
                    if aim.abs() < 0.1 {
                        send(&["Shoot 2"]);
                    } else {
                        send(&[&format!("RotateAmount 1 60 {:.4}", aim)]);
                    }
                    continue;
                }
                last = None;
                if what == 2 && distance < 3.0 {
                    send(&["RotateAmount 1 60 1.6", "Brake 0.5", "Accelerate 1"]); // a wall
                } else if what == 3 {
                    send(&[&format!("RotateAmount 1 30 {:.4}", angle)]); // a cookie: towards it
                }
            }
            "Collision" => send(&["Accelerate 1"]),
            "Warning" => eprintln!("the arena warns: {}", line), // remarks go to standard error
            "ExitRobot" => break,
            _ => {}
        }
    }
}
