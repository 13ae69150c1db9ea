#!/usr/bin/env node
// A test robot on Node.js whose main thread reads lines and posts each to a
// worker thread, which works out the answer and posts it back to be written:
// while it waits, both event loops sleep in epoll, with Node's own threads.
'use strict';
const {Worker, isMainThread, parentPort} = require('worker_threads');

function answer(line) {
  const words = line.trim().split(/\s+/);
  if (words[0] === 'Initialize' && words[1] === '1') return ['Name WORKER-JS', 'Colour 33CCCC 000000'];
  if (words[0] === 'GameStarts') return ['Accelerate 0.7'];
  if (words[0] === 'Radar' && words.length === 4) {
    if (words[2] === '0') return ['RotateAmount 1 40 ' + words[3], 'Shoot 2.5'];
    if (words[2] === '2' && Number(words[1]) < 3) return ['RotateAmount 1 40 1.3'];
  }
  return [];
}

if (isMainThread) {
  const readline = require('readline');
  const worker = new Worker(__filename);
  // Answers come back in order; null, after ExitRobot or the end of input.
  worker.on('message', (lines) => {
    if (lines === null) process.exit(0);
    if (lines.length > 0) process.stdout.write(lines.join('\n') + '\n');
  });
  process.stdout.write('RobotOption 3 0\nRobotOption 1 2\n');
  const input = readline.createInterface({input: process.stdin, terminal: false});
  input.on('line', (line) => worker.postMessage(line));
  input.on('close', () => worker.postMessage(null));
} else {
  parentPort.on('message', (line) => {
    const last = line === null || line.trim().split(/\s+/)[0] === 'ExitRobot';
    parentPort.postMessage(last ? null : answer(line));
  });
}
