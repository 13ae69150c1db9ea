// A starter robot: it drives, turns towards the robots its radar sees and
// fires where a moving one will be when the shot gets there.
//
// The arena writes one message a line to its standard input; it answers with
// commands on its standard output. Each send writes its lines straight to
// the pipe, unbuffered. Build it with `go build -o robot .`.
package main

import (
	"bufio"
	"fmt"
	"math"
	"os"
	"strconv"
	"strings"
)

func send(lines ...string) {
	os.Stdout.WriteString(strings.Join(lines, "\n") + "\n")
}

func numbers(words []string) []float64 {
	values := make([]float64, len(words))
	for i, word := range words {
		values[i], _ = strconv.ParseFloat(word, 64)
	}
	return values
}

func main() {
	// The two option lines come first, before it reads anything.
	send("RobotOption 3 0", "RobotOption 1 2")
	var radar []float64 // this tick's sighting, kept until Coordinates says where we are
	var last []float64  // where it saw a robot in the tick before, if it did
	in := bufio.NewScanner(os.Stdin)
	for in.Scan() {
		words := strings.Fields(in.Text())
		if len(words) == 0 {
			continue
		}
		message, args := words[0], words[1:]
		switch {
		case message == "Initialize" && len(args) == 1 && args[0] == "1":
			send("Name STARTER-GO", "Colour 3399CC 000000")
		case message == "GameStarts":
			send("Accelerate 1")
			last = nil
		case message == "Radar" && len(args) == 3:
			radar = numbers(args)
		case message == "Coordinates" && len(args) == 3 && radar != nil:
			me := numbers(args)
			x, y, heading := me[0], me[1], me[2]
			distance, what, angle := radar[0], int(radar[1]), radar[2]
			radar = nil
			if what == 0 { // a robot (or the target): where it is, and where it goes
				seen := []float64{x + distance*math.Cos(heading+angle), y + distance*math.Sin(heading+angle)}
				moved := []float64{0, 0}
				if last != nil {
					moved = []float64{seen[0] - last[0], seen[1] - last[1]}
				}
				flight := distance / 2 // ticks: a shot flies 2 units a tick
				aim := math.Atan2(seen[1]+moved[1]*flight-y, seen[0]+moved[0]*flight-x) - heading
				aim = math.Atan2(math.Sin(aim), math.Cos(aim)) // the short way round
				last = seen
				if math.Abs(aim) < 0.1 {
					send("Shoot 2")
				} else {
					send(fmt.Sprintf("RotateAmount 1 60 %.4f", aim))
				}
				continue
			}
			last = nil
			if what == 2 && distance < 3 {
				send("RotateAmount 1 60 1.6", "Brake 0.5", "Accelerate 1") // a wall: turn away
			} else if what == 3 {
				send(fmt.Sprintf("RotateAmount 1 30 %.4f", angle)) // a cookie: towards it
			}
		case message == "Collision":
			send("Accelerate 1")
		case message == "Warning":
			fmt.Fprintln(os.Stderr, "the arena warns:", strings.Join(args, " ")) // remarks: standard error
		case message == "ExitRobot":
			return
		}
	}
}
