// Plays a battle of vormak against our test robots and takes a picture of
// its replay page in headless Chromium at a tick in the middle of it, for
// the README.
//
//   node tools/replay_screenshot.js [OUT.png]   (after bash tools/setup.sh and a build)
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');
const { chromium } = require(path.join(__dirname, '..', 'sparring', 'node_modules', 'playwright-core'));

const top = path.join(__dirname, '..');
const out = path.resolve(process.argv[2] || path.join(top, 'docs', 'replay.png'));
const robots = path.join(top, 'sparring', 'test_robots');
const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'replay-screenshot-'));
execFileSync(path.join(top, 'build', 'sparring', 'sparring'),
             ['--seed', '7', '--games', '2', '--out', folder, path.join(top, 'build', 'vormak'),
              path.join(top, 'build', 'vormak'), path.join(robots, 'plain.py'),
              path.join(robots, 'robot.js'), path.join(robots, 'robot.sh')],
             { stdio: 'ignore' });

(async () => {
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  await page.goto('file://' + path.join(folder, 'replay.html') + '#tick=40');
  await page.waitForFunction(() => window.replay !== undefined);
  await page.selectOption('#who', '0');
  await page.screenshot({ path: out });
  await browser.close();
  fs.rmSync(folder, { recursive: true, force: true });
  console.log('written: ' + out);
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
