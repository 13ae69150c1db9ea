// The ladder's page: the table, an entry's page and a battle's, drawn from
// the ladder's JSON and drawn again as each battle is counted. Robot text
// is only ever set as text, never as markup.
'use strict';
const view = document.getElementById('view');
const statusLine = document.getElementById('status');
const title = document.getElementById('title');
// What the page shows and how often it was drawn again live, for whoever
// watches it (its test).
window.ladderPage = { shown: '', updates: 0, battles: -1 };

function el(tag, props, ...children) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(props || {})) {
    if (key === 'text') node.textContent = value;
    else if (key === 'class') node.className = value;
    else node.setAttribute(key, value);
  }
  for (const child of children) node.append(child);
  return node;
}

function link(href, text) { return el('a', { href, text }); }

async function getJson(url) {
  const answer = await fetch(url);
  if (!answer.ok) throw new Error(await answer.text());
  return answer.json();
}

function signed(x) { return (x >= 0 ? '+' : '') + Math.round(x); }

function ratingText(entry) {
  if (entry.elo === null) return entry.unbounded > 0 ? 'above all' : entry.unbounded < 0 ? 'below all' : '-';
  if (entry.held) return signed(entry.elo) + ' (held)';
  if (entry.low === null) return signed(entry.elo) + ' [?]';
  return signed(entry.elo) + ' [' + signed(entry.low) + ', ' + signed(entry.high) + ']';
}

function problemsText(problems) {
  return Object.entries(problems).map(([kind, times]) => times + ' ' + kind).join(', ');
}

function table(headings, rows) {
  const head = el('tr', {}, ...headings.map((h) => el('th', { text: h })));
  return el('table', {}, el('thead', {}, head), el('tbody', {}, ...rows));
}

function cells(...values) {
  return values.map((v) => (v instanceof Node ? el('td', {}, v) : el('td', { text: String(v) })));
}

async function showTable() {
  // Both asked for at once, and drawn together: the page is whole once it shows.
  const [ladder, { workers }] = await Promise.all([getJson('/api/table'), getJson('/api/workers')]);
  title.textContent = ladder.ladder;
  const rows = ladder.entries.map((entry, place) => {
    const row = el('tr', { class: entry.in_play ? '' : 'retired', 'data-entry': String(entry.entry) },
      ...cells(place + 1, link('#/entry/' + entry.entry, entry.name), entry.battles, entry.games,
        entry.won, entry.drawn, entry.lost, ratingText(entry)));
    row.append(el('td', { class: 'text', text: problemsText(entry.problems) + (entry.in_play ? '' : ' retired') }));
    return row;
  });
  view.replaceChildren(
    el('p', { id: 'summary', text: ladder.battles + ' battles; ratings on ' +
      (ladder.anchored ? "the partners' scale" : "the ladder's own scale") +
      (ladder.rated_after !== ladder.battles ? ', after ' + ladder.rated_after + ' battles' : '') }),
    table(['#', 'entry', 'battles', 'games', 'won', 'drawn', 'lost', 'elo (95%)', 'problems'], rows));
  // The workers that play for it elsewhere, where it has any.
  if (workers.length > 0) {
    const now = Date.now() / 1000;
    view.append(el('h3', { text: 'workers' }), table(
      ['worker', 'battles', 'a second', 'last heard', 'checks passed', 'failed', ''],
      workers.map((w) => el('tr', { class: w.quarantined ? 'retired' : '', 'data-worker': w.name },
        ...cells(w.name, w.battles, w.per_second, Math.max(0, Math.round(now - w.seen_at)) + ' s ago',
          w.checks_passed, w.checks_failed,
          w.quarantined ? el('span', {}, 'quarantined: its result of ',
            link('#/battle/' + w.proof, 'battle ' + w.proof), ' was not what others found')
            : '')))));
  }
  window.ladderPage.shown = 'table';
}

function plot(ratings) {
  const ns = 'http://www.w3.org/2000/svg';
  const width = 600, height = 200, pad = 30;
  const svg = document.createElementNS(ns, 'svg');
  svg.setAttribute('width', width);
  svg.setAttribute('height', height);
  svg.setAttribute('id', 'rating-plot');
  if (ratings.length === 0) return svg;
  const xs = ratings.map((r) => r.after);
  const lows = ratings.map((r) => (r.low === null ? r.elo : r.low));
  const highs = ratings.map((r) => (r.high === null ? r.elo : r.high));
  const x0 = Math.min(...xs), x1 = Math.max(...xs, x0 + 1);
  const y0 = Math.min(...lows) - 10, y1 = Math.max(...highs) + 10;
  const x = (v) => pad + ((v - x0) / (x1 - x0)) * (width - 2 * pad);
  const y = (v) => height - pad - ((v - y0) / (y1 - y0)) * (height - 2 * pad);
  const band = document.createElementNS(ns, 'polygon');
  const upper = ratings.map((r, i) => x(r.after) + ',' + y(highs[i]));
  const lower = ratings.map((r, i) => x(r.after) + ',' + y(lows[i])).reverse();
  band.setAttribute('points', upper.concat(lower).join(' '));
  band.setAttribute('fill', '#cde');
  const line = document.createElementNS(ns, 'polyline');
  line.setAttribute('points', ratings.map((r) => x(r.after) + ',' + y(r.elo)).join(' '));
  line.setAttribute('fill', 'none');
  line.setAttribute('stroke', '#234');
  svg.append(band, line);
  for (const [text, at, yAt] of [[signed(y1), pad, y(y1) + 12], [signed(y0), pad, y(y0)],
    ['after ' + x1 + ' battles', width - pad - 120, height - 8]]) {
    const label = document.createElementNS(ns, 'text');
    label.setAttribute('x', at);
    label.setAttribute('y', yAt);
    label.setAttribute('font-size', '11');
    label.textContent = text;
    svg.append(label);
  }
  return svg;
}

function battleRow(battle, self) {
  const me = battle.robots.findIndex((r) => r.entry === self);
  const other = battle.robots[1 - me] || {};
  const mine = battle.robots[me] || {};
  const points = battle.robots.map((r) => (r.points === undefined ? '-' : r.points)).join(' : ');
  const outcome = mine.points === undefined ? battle.state
    : mine.points > other.points ? 'won' : mine.points < other.points ? 'lost' : 'drawn';
  const logs = el('span', {});
  battle.robots.forEach((robot, place) => {
    if (robot.log) logs.append(link('/battle/' + battle.battle + '/log/' + place, 'log ' + (place + 1)), ' ');
  });
  return el('tr', {}, ...cells(battle.battle, link('#/entry/' + other.entry, other.name || ''), points, outcome,
    mine.problem_kind || '', link('#/battle/' + battle.battle, 'battle'),
    link('/battle/' + battle.battle + '/replay.html', 'replay'), logs));
}

async function showEntry(id) {
  const page = await getJson('/api/entry/' + id);
  title.textContent = page.ladder;
  const entry = page.entry;
  const names = new Map(page.names.map((n) => [n.entry, n.name]));
  const versions = page.versions.map((v) => el('tr', { class: v.in_play ? '' : 'retired' },
    ...cells(link('#/entry/' + v.entry, 'version ' + v.version), el('code', { text: v.hash.slice(0, 12) }),
      new Date(v.added_at * 1000).toISOString().slice(0, 16).replace('T', ' '), v.in_play ? 'in play' : 'retired')));
  const against = entry.against.map((a) => el('tr', {},
    ...cells(link('#/entry/' + a.entry, names.get(a.entry) || String(a.entry)), a.battles, a.won, a.drawn, a.lost)));
  view.replaceChildren(
    el('h2', { id: 'entry-name', text: entry.name }),
    el('p', { id: 'entry-summary', text: entry.battles + ' battles, ' + entry.won + ' won, ' + entry.drawn +
      ' drawn, ' + entry.lost + ' lost; elo ' + ratingText(entry) }),
    el('h3', { text: 'versions' }), table(['version', 'hash', 'added', ''], versions),
    el('h3', { text: 'rating over time' }), plot(page.ratings),
    el('h3', { text: 'against each' }), table(['opponent', 'battles', 'won', 'drawn', 'lost'], against),
    el('h3', { text: 'last battles' }),
    table(['#', 'against', 'points', '', 'problem', '', '', 'logs'], page.battles.map((b) => battleRow(b, entry.entry))),
    el('h3', { text: 'problems' }), el('p', { id: 'entry-problems', text: problemsText(entry.problems) || 'none' }));
  window.ladderPage.shown = 'entry ' + id;
}

async function showBattle(id) {
  const battle = await getJson('/api/battle/' + id);
  const robots = battle.robots.map((robot, place) => el('tr', {},
    ...cells(place + 1, link('#/entry/' + robot.entry, robot.name), robot.said || '',
      robot.points === undefined ? '-' : robot.points),
    el('td', { class: 'text', text: robot.problem || '' }),
    el('td', {}, robot.log ? link('/battle/' + id + '/log/' + place, 'log') : '')));
  view.replaceChildren(
    el('h2', { text: 'battle ' + id }),
    el('p', { text: battle.state + '; seed ' + battle.seed + ', ' + battle.games + ' game(s) of at most ' +
      battle.ticks + ' ticks' }),
    table(['', 'entry', 'said', 'points', 'problem', ''], robots),
    el('p', {}, link('/battle/' + id + '/replay.html', battle.replay_kept ? 'its replay' :
      'its replay (played again, as it was)')),
    el('h3', { text: 'played again by itself' }), el('pre', { id: 'again', text: battle.again }));
  window.ladderPage.shown = 'battle ' + id;
}

async function route() {
  const hash = location.hash;
  let m;
  try {
    if ((m = /^#\/entry\/(\d+)$/.exec(hash))) await showEntry(m[1]);
    else if ((m = /^#\/battle\/(\d+)$/.exec(hash))) await showBattle(m[1]);
    else await showTable();
  } catch (error) {
    view.replaceChildren(el('p', { class: 'bad', text: String(error.message || error) }));
  }
}

window.addEventListener('hashchange', route);
const events = new EventSource('/api/events');
events.addEventListener('battles', async (event) => {
  const battles = JSON.parse(event.data).battles;
  statusLine.textContent = battles + ' battles, live';
  if (battles === window.ladderPage.battles) return;
  const first = window.ladderPage.battles < 0;
  window.ladderPage.battles = battles;
  if (first) return;
  await route();
  window.ladderPage.updates += 1;
});
events.addEventListener('error', () => { statusLine.textContent = 'not live: the server is gone'; });
route();
