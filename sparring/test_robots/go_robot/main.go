// A test robot in Go: a goroutine reads lines and hands them over a channel
// to the main goroutine, which answers; the runtime keeps threads and timers
// of its own besides.
package main

import (
	"bufio"
	"fmt"
	"os"
	"strconv"
	"strings"
)

func answer(line string) []string {
	words := strings.Fields(line)
	if len(words) == 0 {
		return nil
	}
	switch {
	case words[0] == "Initialize" && len(words) == 2 && words[1] == "1":
		return []string{"Name GO", "Colour CCCC33 000000"}
	case words[0] == "GameStarts":
		return []string{"Accelerate 0.55"}
	case words[0] == "Radar" && len(words) == 4:
		distance, _ := strconv.ParseFloat(words[1], 64)
		if words[2] == "0" {
			return []string{"RotateAmount 1 40 " + words[3], "Shoot 1.8"}
		}
		if words[2] == "2" && distance < 3 {
			return []string{"RotateAmount 1 40 -1.4"}
		}
	}
	return nil
}

func main() {
	lines := make(chan string)
	go func() {
		input := bufio.NewScanner(os.Stdin)
		for input.Scan() {
			lines <- input.Text()
		}
		close(lines)
	}()
	out := bufio.NewWriter(os.Stdout)
	fmt.Fprintln(out, "RobotOption 3 0")
	fmt.Fprintln(out, "RobotOption 1 2")
	out.Flush()
	for line := range lines {
		if strings.HasPrefix(line, "ExitRobot") {
			break
		}
		for _, command := range answer(line) {
			fmt.Fprintln(out, command)
		}
		out.Flush()
	}
	out.Flush()
}
