#!/usr/bin/env node
// A starter robot: it drives, turns its radar round, and shoots at what it sees.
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

const input = readline.createInterface({ input: process.stdin, terminal: false });
input.on('line', (line) => {
  const [message, ...args] = line.trim().split(/\s+/);
  if (message === 'Initialize' && args[0] === '1') {
    send('Name STARTER-JS', 'Colour 33AA66 000000');
  } else if (message === 'GameStarts') {
    send('Accelerate 1');
  } else if (message === 'Radar' && args.length === 3) {
    const distance = Number(args[0]), what = Number(args[1]);
    if (what === 0) send('Shoot 2');  // a robot (or the target) ahead
    else if (what === 2 && distance < 3) send('RotateAmount 1 60 1.6', 'Brake 0.5', 'Accelerate 1');
    else if (what === 3) send('RotateAmount 1 30 ' + args[2]);  // a cookie: towards it
  } else if (message === 'Collision') {
    send('Accelerate 1');
  } else if (message === 'Warning') {
    console.error('the arena warns: ' + args.join(' '));  // remarks go to standard error
  } else if (message === 'ExitRobot') {
    process.exit(0);
  }
});
input.on('close', () => process.exit(0));
