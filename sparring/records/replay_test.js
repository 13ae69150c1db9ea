// The replay page in a real browser: sparring plays battles here, and the
// page each leaves behind is opened in headless Chromium from file://,
// moved to given ticks through its address and its controls, and what it
// shows is checked against the battle's own transcript and results. Any
// error the page's script throws fails the test. It prints what opening a
// large replay and drawing its frames cost.
//
//   node replay_test.js SPARRING VORMAK TEST_ROBOTS
'use strict';
const assert = require('assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync } = require('child_process');
const { chromium } = require('playwright-core');

const [sparring, vormak, robots] = process.argv.slice(2);
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'replay-test-'));
// Open to all, as a robot's folder is: a root user's robot is nobody in its box.
fs.chmodSync(work, 0o755);

function play(name, args) {
  const out = path.join(work, name);
  execFileSync(sparring, [...args, '--out', out], { stdio: 'ignore' });
  return out;
}

/// The battle's transcript as rounds: for each, its heading and, for each
/// robot, the lines it was sent and answered.
function readTranscript(folder) {
  const rounds = [];
  for (const line of fs.readFileSync(path.join(folder, 'transcript.txt'), 'utf8').split('\n')) {
    if (line.startsWith('== ')) {
      rounds.push({ heading: line.slice(3), sent: {}, received: {}, logged: {} });
      continue;
    }
    const match = /^(\d+)([<>!]) (.*)$/.exec(line);
    if (!match) continue;
    const robot = Number(match[1]) - 1;
    const into = { '>': 'sent', '<': 'received', '!': 'logged' }[match[2]];
    const round = rounds[rounds.length - 1];
    (round[into][robot] = round[into][robot] || []).push(match[3]);
  }
  return rounds;
}

/// The frame of the replay each round belongs to, from the rounds alone:
/// a game's frames are its ticks played and one more.
function framesOf(rounds, result) {
  const firsts = [];
  let total = 0;
  for (const game of result.game_results) { firsts.push(total); total += game.ticks + 1; }
  return rounds.map((round) => {
    let m;
    if ((m = /^game (\d+) tick (\d+)$/.exec(round.heading))) return firsts[m[1] - 1] + Number(m[2]) - 1;
    if ((m = /^game (\d+) end$/.exec(round.heading))) return firsts[m[1] - 1] + result.game_results[m[1] - 1].ticks;
    if ((m = /^game (\d+)$/.exec(round.heading))) return firsts[m[1] - 1];
    if (round.heading === 'farewell') return total - 1;
    return 0;
  });
}

async function openReplay(browser, folder, tick) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  page.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
  const url = 'file://' + path.join(folder, 'replay.html') + (tick === undefined ? '' : '#frame=' + tick);
  await page.goto(url);
  await page.waitForFunction(() => window.replay !== undefined);
  page.errors = errors;
  return page;
}

async function shown(page) {
  return page.evaluate(() => ({
    frame: window.replay.frame,
    hash: location.hash,
    tick: document.getElementById('tick').textContent,
    banner: document.getElementById('banner').textContent,
    lines: document.getElementById('lines').textContent,
    robots: Array.from(document.querySelectorAll('#robots tbody tr')).map((row) => ({
      x: row.querySelector('.x').textContent,
      y: row.querySelector('.y').textContent,
      heading: row.querySelector('.heading').textContent,
      energy: row.querySelector('.energy').textContent,
      dead: row.className === 'dead',
    })),
  }));
}

/// At every frame named, the page shows each robot where the transcript's
/// Coordinates put it, with the energy of its Energy line, and for the
/// robot picked, the lines of that tick.
async function checkFrames(page, rounds, frames, wanted, robotCount) {
  for (const frame of wanted) {
    await page.evaluate((n) => { location.hash = '#frame=' + n; }, frame);
    await page.waitForFunction((n) => window.replay.frame === n, frame);
    const index = rounds.findIndex((round, i) => frames[i] === frame && / tick /.test(round.heading));
    assert(index >= 0, 'no tick round at frame ' + frame);
    const round = rounds[index];
    const label = (await shown(page)).tick;
    assert(label.startsWith(round.heading + ' '), `frame ${frame} is named "${label}", its round "${round.heading}"`);
    for (let robot = 0; robot < robotCount; ++robot) {
      const sent = round.sent[robot];
      if (!sent) continue;  // dead, and sent nothing of the world
      const state = (await shown(page)).robots[robot];
      const coordinates = sent.find((line) => line.startsWith('Coordinates ')).split(' ');
      assert.strictEqual(state.x, coordinates[1], `x of robot ${robot + 1} at frame ${frame}`);
      assert.strictEqual(state.y, coordinates[2], `y of robot ${robot + 1} at frame ${frame}`);
      assert.strictEqual(state.heading, coordinates[3], `heading of robot ${robot + 1} at frame ${frame}`);
      const energy = sent.find((line) => line.startsWith('Energy '));
      if (energy) assert.strictEqual(state.energy, energy.split(' ')[1], `energy of robot ${robot + 1}`);
      await page.selectOption('#who', String(robot));
      const lines = (await shown(page)).lines;
      const expected = ['== ' + round.heading, ...sent.map((l) => '> ' + l),
                        ...(round.received[robot] || []).map((l) => '< ' + l),
                        ...(round.logged[robot] || []).map((l) => '! ' + l)].join('\n');
      assert(lines.includes(expected), `lines of robot ${robot + 1} at frame ${frame}:\n${lines}\n--- expected:\n${expected}`);
    }
  }
}

/// Deaths, hits and the ends of games, where the page tells them, against
/// the record: a death shows in the frame whose round sends the robot Dead,
/// a game's end in the frame of its GameFinishes, and the hits add up to
/// the battle's.
async function checkEvents(page, rounds, frames, result) {
  const told = await page.evaluate(() => {
    const notes = [];
    for (let n = 0; n < window.replay.frames; ++n) {
      location.hash = '#frame=' + n;
      window.dispatchEvent(new HashChangeEvent('hashchange'));
      const text = document.getElementById('banner').textContent;
      if (text) notes.push([n, text]);
    }
    return notes;
  });
  const deaths = told.flatMap(([n, text]) => (text.match(/robot \d+ dies/g) || []).map((t) => [n, t]));
  const dead = [];
  rounds.forEach((round, i) => {
    for (const [robot, sent] of Object.entries(round.sent)) {
      if (sent.includes('Dead')) dead.push([frames[i], 'robot ' + (Number(robot) + 1) + ' dies']);
    }
  });
  assert.deepStrictEqual(deaths, dead, 'deaths');
  const hits = told.reduce((sum, [, text]) => sum + (text.match(/ hits /g) || []).length, 0);
  assert.strictEqual(hits, result.robots.reduce((sum, robot) => sum + robot.hits, 0), 'hits');
  const ends = told.filter(([, text]) => / ends: /.test(text)).map(([n, text]) => [n, /game \d+ ends: .*/.exec(text)[0]]);
  const finishes = [];
  rounds.forEach((round, i) => {
    const m = /^game (\d+) end$/.exec(round.heading);
    if (m) finishes.push([frames[i], `game ${m[1]} ends: ${result.game_results[m[1] - 1].outcome}`]);
  });
  assert.deepStrictEqual(ends, finishes, 'the ends of the games');
  return { deaths: deaths.length, hits, ends: ends.length };
}

async function checkControls(page, total) {
  // The address names a tick, counted from 1: tick 6 is frame 5.
  await page.evaluate(() => { location.hash = '#tick=6'; });
  await page.waitForFunction(() => window.replay.frame === 5);
  assert((await shown(page)).tick.startsWith('game 1 tick 6 '), (await shown(page)).tick);
  await page.click('#forward');
  assert.strictEqual((await shown(page)).frame, 6, 'the forward button');
  await page.click('#back');
  await page.click('#back');
  assert.strictEqual((await shown(page)).frame, 4, 'the back button');
  await page.keyboard.press('ArrowRight');
  assert.strictEqual((await shown(page)).frame, 5, 'the right arrow');
  await page.keyboard.press('ArrowLeft');
  assert.strictEqual((await shown(page)).frame, 4, 'the left arrow');
  assert.strictEqual((await shown(page)).hash, '#tick=5', 'the address follows a step, by its tick');
  const middle = Math.floor(total / 2);
  await page.evaluate((n) => {
    const slider = document.getElementById('slider');
    slider.value = String(n);
    slider.dispatchEvent(new Event('input'));
  }, middle);
  assert.strictEqual((await shown(page)).frame, middle, 'the slider');
  await page.selectOption('#speed', '60');
  await page.keyboard.press(' ');
  await page.waitForFunction((n) => window.replay.frame > n + 5, middle);
  await page.keyboard.press(' ');
  const paused = await shown(page);
  await page.waitForTimeout(200);
  const later = await shown(page);
  assert.strictEqual(later.frame, paused.frame, 'space pauses');
  assert.strictEqual(later.hash, await page.evaluate((n) => window.replay.addressOf(n), later.frame),
                     'the address keeps the tick while it plays');
  await page.goto('about:blank');
}

(async () => {
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  try {
    const battles = {
      'one robot': play('one', ['--seed', '3', vormak]),
      'eight robots': play('eight', ['--games', '2', '--seed', '2', vormak, vormak, vormak,
        ...['plain.py', 'asyncio_robot.py', 'threaded.py', 'robot.js', 'robot.sh'].map((r) => path.join(robots, r))]),
    };
    for (const [name, folder] of Object.entries(battles)) {
      const result = JSON.parse(fs.readFileSync(path.join(folder, 'result.json'), 'utf8'));
      const rounds = readTranscript(folder);
      const frames = framesOf(rounds, result);
      const total = frames[frames.length - 1] + 1;
      const page = await openReplay(browser, folder, 7);
      assert.strictEqual((await shown(page)).frame, 7, name + ': opened at the tick of its address');
      const ticks = frames.filter((f, i) => / tick /.test(rounds[i].heading));
      const wanted = [0, 1, 7, ticks[Math.floor(ticks.length / 2)], ticks[ticks.length - 1]];
      await checkFrames(page, rounds, frames, wanted, result.robots.length);
      const events = await checkEvents(page, rounds, frames, result);
      await checkControls(page, total);
      assert.deepStrictEqual(page.errors, [], name + ': errors on the page');
      console.log(`${name}: ${total} ticks checked at ${wanted.length} of them, ` +
                  `${events.deaths} deaths, ${events.hits} hits, ${events.ends} game ends`);
      await page.close();
    }

    // A robot that crashes: the page says why it left, at the top and in
    // the frame it was taken out, and dies of nothing.
    const crasher = path.join(work, 'crasher.sh');
    fs.writeFileSync(crasher, "#!/bin/sh\nprintf 'RobotOption 3 0\\nRobotOption 1 2\\n'\nread a\n" +
      "echo 'Name CRASHER'\nn=0\nwhile read m rest; do [ \"$m\" = Radar ] && n=$((n+1)); " +
      '[ $n = 12 ] && kill -SEGV $$; done\n', { mode: 0o755 });
    const crashed = play('crashed', ['--ticks', '40', vormak, crasher]);
    const crashPage = await openReplay(browser, crashed, 12);
    const atCrash = await shown(crashPage);
    const problem = 'it ended early, in tick 12 of game 1: it was killed by signal 11 (Segmentation fault)';
    assert(atCrash.banner.startsWith('robot 2 is taken out: ' + problem), 'the frame it left: ' + atCrash.banner);
    assert(!atCrash.banner.includes('robot 2 dies'), 'it did not die: ' + atCrash.banner);
    assert(atCrash.robots[1].dead, 'taken out, it is drawn as dead');
    const told = await crashPage.evaluate(() => document.getElementById('problems').textContent);
    assert.strictEqual(told, 'robot 2 CRASHER (in game 1, tick 12): ' + problem, 'why it left, at the top');
    // At a common window's size the robots' numbers and the tick's lines
    // are in view beside the arena.
    await crashPage.setViewportSize({ width: 1200, height: 900 });
    const boxes = await crashPage.evaluate(() => ['robots', 'lines', 'arena', 'chart'].map((id) => {
      const box = document.getElementById(id).getBoundingClientRect();
      return [id, box.right, box.bottom];
    }));
    for (const [id, right, bottom] of boxes) {
      assert(right <= 1200 && bottom <= 900, `${id} is out of view at 1200x900: ${right}, ${bottom}`);
    }
    assert.deepStrictEqual(crashPage.errors, [], 'a crash: errors on the page');
    console.log('a crash: told where and why, and the page fits 1200x900');
    await crashPage.close();

    // A robot whose name and lines are markup: the page shows them as text,
    // runs none of them and makes no element of them.
    const name = '<img src=x onerror=alert(1)></script><script>alert(2)</script>';
    const marked = path.join(work, 'marked.sh');
    fs.writeFileSync(marked, "#!/bin/sh\nprintf 'RobotOption 3 0\\nRobotOption 1 2\\n'\nread a\n" +
      `echo '${'Name ' + name}'\necho 'Colour "/><script>alert(3)</script> 12'\n` +
      "while read m rest; do\n  [ \"$m\" = ExitRobot ] && exit 0\n  echo \"read $m\" >&2\n" +
      `  echo '${'Print <img src=y onerror=alert(4)><script>alert(5)</script>'}'\ndone\n`, { mode: 0o755 });
    const markedBattle = play('marked', ['--ticks', '30', marked, vormak]);
    const markedPage = await browser.newPage();
    const dialogs = [];
    markedPage.on('dialog', (dialog) => { dialogs.push(dialog.message()); dialog.dismiss(); });
    await markedPage.goto('file://' + path.join(markedBattle, 'replay.html') + '#tick=5');
    await markedPage.waitForFunction(() => window.replay !== undefined);
    const seen = await markedPage.evaluate(() => ({
      scripts: document.scripts.length,
      images: document.images.length,
      name: document.querySelector('#robots tbody tr .name').textContent,
      lines: document.getElementById('lines').textContent,
    }));
    assert.deepStrictEqual(dialogs, [], 'a robot\'s text ran as a script');
    assert.strictEqual(seen.scripts, 2, 'only the page\'s own scripts');
    assert.strictEqual(seen.images, 0, 'no element made of a robot\'s text');
    assert.strictEqual(seen.name, '1 ' + name, 'the name shown as the robot gave it');
    assert.ok(seen.lines.includes('Print <img src=y onerror=alert(4)><script>alert(5)</script>'),
              'its lines shown as text: ' + seen.lines);
    assert.ok(seen.lines.includes('\n! read Radar'), 'its log lines shown with the others: ' + seen.lines);
    console.log('a robot named in markup: shown as text, nothing of it run');
    await markedPage.close();

    // A large battle: what it costs to open and to draw.
    const wanderer = path.join(robots, 'wanderer.py');
    const big = play('big', ['--ticks', '10000', wanderer, wanderer, wanderer, wanderer]);
    const bytes = fs.statSync(path.join(big, 'replay.html')).size;
    const t0 = Date.now();
    const page = await openReplay(browser, big);
    const opened = Date.now() - t0;
    const figures = await page.evaluate(() => ({ open: window.replay.openMs, frames: window.replay.frames,
                                                draw: window.replay.measure(500) }));
    assert.deepStrictEqual(page.errors, [], 'large battle: errors on the page');
    console.log(`large battle: 4 robots, ${figures.frames} ticks, ${(bytes / 1e6).toFixed(1)} MB; ` +
                `opens in ${opened} ms (its script ${figures.open.toFixed(0)} ms; goal under 2000); ` +
                `a frame in ${figures.draw.mean.toFixed(2)} ms, the worst of 500 in ` +
                `${figures.draw.worst.toFixed(2)} ms (goal under 16)`);
    await page.close();
  } finally {
    await browser.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
