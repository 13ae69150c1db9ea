#!/usr/bin/env node
// A test robot on Node.js: readline on standard input, so it waits for input
// in the event loop's epoll.
'use strict';
const readline = require('readline');

const say = (line) => process.stdout.write(line + '\n');
say('RobotOption 3 0');
say('RobotOption 1 2');
const input = readline.createInterface({input: process.stdin, terminal: false});
input.on('line', (line) => {
  const words = line.trim().split(/\s+/);
  if (words[0] === 'ExitRobot') process.exit(0);
  if (words[0] === 'Initialize' && words[1] === '1') {
    say('Name NODE-JS');
    say('Colour CC6633 000000');
  } else if (words[0] === 'GameStarts') {
    say('Accelerate 0.6');
  } else if (words[0] === 'Radar' && words.length === 4) {
    if (words[2] === '0') {
      say('RotateAmount 1 40 ' + words[3]);
      say('Shoot 1.5');
    } else if (words[2] === '2' && Number(words[1]) < 3) {
      say('RotateAmount 1 40 -1.5');
    }
  }
});
input.on('close', () => process.exit(0));
