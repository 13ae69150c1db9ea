#!/usr/bin/env node
// A starter robot: it drives, turns towards the robots its radar sees and
// fires where a moving one will be when the shot gets there.
//
// The arena writes one message a line to its standard input; it answers with
// commands on its standard output. process.stdout.write hands each line to
// the pipe at once; never hold lines back to write them later.
'use strict';
const readline = require('readline');

function send(...lines) {
  process.stdout.write(lines.map((line) => line + '\n').join(''));
}

// The two option lines come first, before it reads anything.
send('RobotOption 3 0', 'RobotOption 1 2');

let radar = null;  // this tick's sighting, kept until Coordinates says where we are
let last = null;   // where it saw a robot in the tick before, if it did
const input = readline.createInterface({ input: process.stdin, terminal: false });
input.on('line', (line) => {
  const [message, ...args] = line.trim().split(/\s+/);
  if (message === 'Initialize' && args[0] === '1') {
    send('Name STARTER-JS', 'Colour 33AA66 000000');
  } else if (message === 'GameStarts') {
    send('Accelerate 1');
    last = null;
  } else if (message === 'Radar' && args.length === 3) {
    radar = args.map(Number);
  } else if (message === 'Coordinates' && args.length === 3 && radar !== null) {
    const [x, y, heading] = args.map(Number);
    const [distance, what, angle] = radar;
    radar = null;
    if (what === 0) {  // a robot (or the target): where it is, and where it goes
      const seen = [x + distance * Math.cos(heading + angle), y + distance * Math.sin(heading + angle)];
      const moved = last ? [seen[0] - last[0], seen[1] - last[1]] : [0, 0];
      const flight = distance / 2;  // ticks: a shot flies 2 units a tick
      let aim = Math.atan2(seen[1] + moved[1] * flight - y, seen[0] + moved[0] * flight - x) - heading;
      aim = Math.atan2(Math.sin(aim), Math.cos(aim));  // the short way round
      last = seen;
      send(Math.abs(aim) < 0.1 ? 'Shoot 2' : 'RotateAmount 1 60 ' + aim.toFixed(4));
      return;
    }
    last = null;
    if (what === 2 && distance < 3) send('RotateAmount 1 60 1.6', 'Brake 0.5', 'Accelerate 1');
    else if (what === 3) send('RotateAmount 1 30 ' + angle.toFixed(4));  // a cookie: towards it
  } else if (message === 'Collision') {
    send('Accelerate 1');
  } else if (message === 'Warning') {
    console.error('the arena warns: ' + args.join(' '));  // remarks go to standard error
  } else if (message === 'ExitRobot') {
    process.exit(0);
  }
});
input.on('close', () => process.exit(0));
