#!/usr/bin/env node
// A test robot on Node.js that ends in its 11th tick, as its word says:
// exit (status 3), signal (SIGSEGV) or close (its output, then status 4).
'use strict';
const fs = require('fs');
const readline = require('readline');

const say = (line) => fs.writeSync(1, line + '\n');
say('RobotOption 3 0');
say('RobotOption 1 2');
let ticks = 0;
const input = readline.createInterface({input: process.stdin, terminal: false});
input.on('line', (line) => {
  const words = line.trim().split(/\s+/);
  if (words[0] === 'ExitRobot') process.exit(0);
  if (words[0] === 'Initialize') {
    say('Name ENDER');
    say('Colour 66AA33 000000');
  } else if (words[0] === 'Radar') {
    ticks += 1;
    if (ticks === 11) {
      if (process.argv[2] === 'exit') process.exit(3);
      if (process.argv[2] === 'signal') process.kill(process.pid, 'SIGSEGV');
      if (process.argv[2] === 'close') {
        fs.closeSync(1);
        process.exit(4);
      }
    }
    say('Accelerate 0.5');
  }
});
input.on('close', () => process.exit(0));
