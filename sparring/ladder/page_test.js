// The ladder's page in a real browser: sparring makes a ladder of the
// partners, vormak and a robot whose name is markup, plays some battles
// and serves it; headless Chromium opens the table, an entry's page and a
// battle's replay from it, and sees the table drawn again, with no reload,
// as a play counts battles while the page is open. Any error the page's
// script throws fails the test, and so does any markup of a robot's taking
// effect.
//
//   node page_test.js SPARRING VORMAK
'use strict';
const assert = require('assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { execFileSync, spawn } = require('child_process');
const { chromium } = require('playwright-core');

const [sparring, vormak] = process.argv.slice(2);
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'ladder-page-test-'));
fs.chmodSync(work, 0o755);  // open to all, as a robot's folder is
const ladder = path.join(work, 'ladder');
const hostile = '<img src=x onerror="window.pwned=1">';

function run(args) {
  return execFileSync(sparring, args, { cwd: work, encoding: 'utf8' });
}

/// Starts `sparring args`, and resolves with it once it prints a line
/// matching `pattern`, and the match.
function start(args, pattern) {
  const child = spawn(sparring, args, { cwd: work, stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    let said = '';
    child.stdout.on('data', (chunk) => {
      said += chunk;
      const match = pattern.exec(said);
      if (match) resolve({ child, match });
    });
    child.on('exit', (code) => reject(new Error(`sparring ${args.join(' ')} ended with ${code}: ${said}`)));
  });
}

function ended(child) {
  return new Promise((resolve) => {
    if (child.exitCode !== null) resolve(child.exitCode);
    else child.on('exit', (code) => resolve(code));
  });
}

async function openPage(browser, url) {
  const page = await browser.newPage();
  page.errors = [];
  page.on('pageerror', (error) => page.errors.push(String(error)));
  page.on('console', (message) => { if (message.type() === 'error') page.errors.push(message.text()); });
  page.on('request', (request) => {
    if (!request.url().startsWith(url.slice(0, url.indexOf('/', 8)))) page.errors.push('fetched ' + request.url());
  });
  await page.goto(url);
  return page;
}

(async () => {
  run(['ladder', 'new', ladder]);
  run(['ladder', 'add', ladder, '@still', '@patrol', '@hunter', vormak,
       '--robot', `cmd=${vormak}`, `label=${hostile}`]);
  run(['ladder', 'play', ladder, '--battles', '10', '--ticks', '200']);
  const serve = await start(['ladder', 'serve', ladder, '--port', '0'], /http:\/\/127\.0\.0\.1:(\d+)\//);
  const base = serve.match[0];
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  try {
    // The table: every entry, the hostile one's name as text.
    const page = await openPage(browser, base);
    await page.waitForFunction(() => window.ladderPage && window.ladderPage.shown === 'table');
    await page.waitForFunction(() => window.ladderPage.battles >= 0);  // live
    const table = await page.evaluate(() => ({
      summary: document.getElementById('summary').textContent,
      rows: [...document.querySelectorAll('tbody tr')].map((row) => row.children[1].textContent),
      images: document.querySelectorAll('main img').length,
      pwned: window.pwned,
    }));
    assert.match(table.summary, /^10 battles; ratings on the partners' scale/);
    assert.deepStrictEqual([...table.rows].sort(), ['@hunter', '@patrol', '@still', hostile, 'vormak'].sort());
    assert.strictEqual(table.images, 0, 'a robot\'s markup became an element');
    assert.strictEqual(table.pwned, undefined, 'a robot\'s markup ran');

    // An entry's page, from its link in the table.
    await page.click('a:text-is("vormak")');
    await page.waitForFunction(() => window.ladderPage.shown.startsWith('entry '));
    const entry = await page.evaluate(() => ({
      name: document.getElementById('entry-name').textContent,
      summary: document.getElementById('entry-summary').textContent,
      plotted: document.querySelectorAll('#rating-plot polyline').length,
      battles: [...document.querySelectorAll('a')].filter((a) => a.textContent === 'replay').length,
    }));
    assert.strictEqual(entry.name, 'vormak');
    assert.match(entry.summary, /^\d+ battles, \d+ won, \d+ drawn, \d+ lost; elo /);
    assert.strictEqual(entry.plotted, 1, 'its rating over time is drawn');
    assert(entry.battles > 0, 'its last battles are listed with their replays');

    // A battle's replay, opened from the entry's page: played again, as none was kept.
    const [replay] = await Promise.all([
      page.context().waitForEvent('page'),
      page.evaluate(() => {
        const link = [...document.querySelectorAll('a')].find((a) => a.textContent === 'replay');
        window.open(link.href);
      }),
    ]);
    replay.errors = [];
    replay.on('pageerror', (error) => replay.errors.push(String(error)));
    await replay.waitForFunction(() => window.replay !== undefined && window.replay.frames > 1, null,
                                 { timeout: 60000 });
    assert.deepStrictEqual(replay.errors, [], 'errors on the replay');
    await replay.close();

    // Live: back on the table, a play counts battles and the open page
    // draws itself again, with no reload.
    await page.goto(base + '#/');
    await page.waitForFunction(() => window.ladderPage.shown === 'table' && window.ladderPage.battles >= 0);
    await page.evaluate(() => { window.stillThisPage = true; });
    const play = spawn(sparring, ['ladder', 'play', ladder, '--battles', '3', '--ticks', '200'],
                       { cwd: work, stdio: 'ignore' });
    await page.waitForFunction(() => document.getElementById('summary').textContent.startsWith('13 battles'),
                               null, { timeout: 60000 });
    const live = await page.evaluate(() => ({ updates: window.ladderPage.updates, same: window.stillThisPage }));
    assert(live.updates >= 1, 'drawn again by the live updates');
    assert.strictEqual(live.same, true, 'the page was not reloaded');
    assert.strictEqual(await ended(play), 0);
    assert.deepStrictEqual(page.errors, [], 'errors on the page');
    console.log(`ladder page: table, entry, replay and ${live.updates} live update(s) seen`);
  } finally {
    await browser.close();
    serve.child.kill('SIGTERM');
    assert.strictEqual(await ended(serve.child), 128 + 15, 'serve ends at SIGTERM with 143');
    fs.rmSync(work, { recursive: true, force: true });
  }
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
