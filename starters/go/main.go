// A starter robot: it drives, turns its radar round, and shoots at what it sees.
//
// The arena writes one message a line to its standard input; it answers with
// commands on its standard output. Each send writes its lines straight to
// the pipe, unbuffered. Build it with `go build -o robot .`.
package main

import (
	"bufio"
	"fmt"
	"os"
	"strconv"
	"strings"
)

func send(lines ...string) {
	os.Stdout.WriteString(strings.Join(lines, "\n") + "\n")
}

func main() {
	// The two option lines come first, before it reads anything.
	send("RobotOption 3 0", "RobotOption 1 2")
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
		case message == "Radar" && len(args) == 3:
			distance, _ := strconv.ParseFloat(args[0], 64)
			what, _ := strconv.Atoi(args[1])
			if what == 0 {
				send("Shoot 2") // a robot (or the target) ahead
			} else if what == 2 && distance < 3 {
				send("RotateAmount 1 60 1.6", "Brake 0.5", "Accelerate 1") // a wall: turn away
			} else if what == 3 {
				send("RotateAmount 1 30 " + args[2]) // a cookie: towards it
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
