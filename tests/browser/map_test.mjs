// Opens a finished map page in headless Chromium and checks what a reader
// sees: every reference journal drawn at its position, a circle sized by the
// export's count in the journal's colour (a grey dot for the others), a label
// per counted journal, the tooltip that shows a journal's name while the
// mouse is on its circle and goes away after, and no script error on the way.
//
//   node tests/browser/map_test.mjs <dir>
//
// <dir> holds map.htm and the basic.txt (make_basic's input) and scopus.csv
// it was made from. The expected values are worked out here from those two
// inputs, independently of the program.
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

const kGrey = 'rgb(224,224,224)';
const kSpecial = /['"<>&\\]/;
const kLaunchArgs = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

function trimBlanks(s) {
  return s.replace(/^[ \t]+|[ \t]+$/g, '');
}

// The reference journals, read as make_basic reads them: id|name|x,y|r,g,b,
// blanks around fields dropped, empty and '#' lines skipped.
function readReference(file) {
  const journals = [];
  for (let line of readFileSync(file, 'utf8').split('\n')) {
    line = line.replace(/\r$/, '');
    const content = trimBlanks(line);
    if (content === '' || content.startsWith('#')) continue;
    const [id, name, trans, rgb] = line.split('|').map(trimBlanks);
    const [x, y] = trans.split(',').map(Number);
    journals.push({ id, name, x, y, rgb });
  }
  return journals;
}

// Lines of the export per journal name: the heading line is skipped; the first
// column is either the bytes between a leading double quote and the next one,
// or (blanks and tabs skipped) the bytes up to the first comma; trailing blanks
// do not count.
function countExport(file) {
  const lines = readFileSync(file, 'utf8').split('\n');
  if (lines.length > 0 && lines[lines.length - 1] === '') lines.pop();
  const counts = new Map();
  for (let line of lines.slice(1)) {
    line = line.replace(/\r+$/, '');
    let name;
    if (line.startsWith('"')) {
      const end = line.indexOf('"', 1);
      name = end < 0 ? line.slice(1) : line.slice(1, end);
    } else {
      const rest = line.replace(/^[ \t]+/, '');
      const comma = rest.indexOf(',');
      name = comma < 0 ? rest : rest.slice(0, comma);
    }
    name = name.replace(/ +$/, '');
    counts.set(name, (counts.get(name) || 0) + 1);
  }
  return counts;
}

const dir = process.argv[2];
if (!dir) {
  console.error('usage: node map_test.mjs <dir with map.htm, basic.txt and scopus.csv>');
  process.exit(2);
}
const reference = readReference(path.join(dir, 'basic.txt'));
const counts = countExport(path.join(dir, 'scopus.csv'));
for (const j of reference) j.count = counts.get(j.name) || 0;
if (reference.length === 0) {
  console.error(`map_test: ${dir}/basic.txt names no journal`);
  process.exit(1);
}

let checks = 0;
const failures = [];
function check(ok, what) {
  checks++;
  if (!ok) failures.push(what);
}
const show = (s) => JSON.stringify(s);

const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: kLaunchArgs });
try {
  const page = await browser.newPage({ viewport: { width: 1400, height: 1000 } });
  page.on('pageerror', (err) => failures.push(`page error: ${err.message}`));
  page.on('console', (msg) => {
    if (msg.type() === 'error') failures.push(`console error: ${msg.text()}`);
  });
  await page.goto(pathToFileURL(path.resolve(dir, 'map.htm')).href, { waitUntil: 'load', timeout: 30000 });

  // Every journal group (the tooltip's group aside) as the browser drew it.
  const drawn = await page.evaluate(() =>
    [...document.querySelectorAll('svg g')].filter((g) => g.id !== 'tooltip_g').map((g) => {
      const m = g.transform.baseVal.consolidate()?.matrix;
      const c = g.querySelector('circle');
      const style = c && getComputedStyle(c);
      return {
        id: g.id,
        tx: m ? m.e : 0,
        ty: m ? m.f : 0,
        circles: g.querySelectorAll('circle').length,
        r: c ? c.r.baseVal.value : null,
        fill: style ? style.fill.replace(/ /g, '') : null,
        stroke: style ? style.stroke.replace(/ /g, '') : null,
      };
    }));
  check(drawn.length === reference.length,
    `${drawn.length} journal groups drawn, ${reference.length} reference journals`);
  const byId = new Map(drawn.map((g) => [g.id, g]));
  for (const j of reference) {
    const g = byId.get(j.id);
    if (!g) {
      check(false, `no group with id ${show(j.id)} for ${show(j.name)}`);
      continue;
    }
    check(Math.abs(g.tx - j.x) < 1e-6 && Math.abs(g.ty - j.y) < 1e-6,
      `${show(j.name)} drawn at ${g.tx},${g.ty}, expected ${j.x},${j.y}`);
    const colour = j.count > 0 ? `rgb(${j.rgb})` : kGrey;
    const radius = j.count > 0 ? j.count : 1;
    check(g.circles === 1 && g.r === radius && g.fill === colour && g.stroke === colour,
      `${show(j.name)}: circle r=${g.r} fill ${g.fill} stroke ${g.stroke} (${g.circles} circles), ` +
      `expected r=${radius} in ${colour}`);
  }

  // One label per counted journal: an underscore, then the name.
  const labels = await page.evaluate(() =>
    [...document.querySelectorAll('svg text tspan')].map((t) => t.textContent));
  const expectedLabels = reference.filter((j) => j.count > 0).map((j) => `_${j.name}`);
  check(show([...labels].sort()) === show([...expectedLabels].sort()),
    `labels ${show(labels)}, expected ${show(expectedLabels)}`);

  // A point on the map that no journal covers, to move the mouse away to.
  const away = await page.evaluate(() => {
    const svg = document.querySelector('svg');
    const box = svg.getBoundingClientRect();
    for (let y = box.top + 5; y < box.bottom; y += 10) {
      for (let x = box.left + 5; x < box.right; x += 10) {
        const hit = document.elementFromPoint(x, y);
        if (hit && svg.contains(hit) && !hit.closest('g')) return { x, y };
      }
    }
    return null;
  });
  check(away !== null, 'no free point on the map to move the mouse to');

  // Hover every journal whose name needs escaping, a few others, and a grey dot.
  const special = reference.filter((j) => kSpecial.test(j.name));
  const plainCounted = reference.filter((j) => !kSpecial.test(j.name) && j.count > 0).slice(0, 3);
  const plainGrey = reference.filter((j) => !kSpecial.test(j.name) && j.count === 0).slice(0, 1);
  let hovered = 0;
  for (const j of away ? [...special, ...plainCounted, ...plainGrey] : []) {
    if (!byId.has(j.id)) continue;
    hovered++;
    const centre = await page.evaluate((id) => {
      const c = document.getElementById(id).querySelector('circle');
      c.scrollIntoView({ block: 'center', inline: 'center' });
      const r = c.getBoundingClientRect();
      const x = r.left + r.width / 2, y = r.top + r.height / 2;
      const hit = document.elementFromPoint(x, y);
      return { x, y, onTop: !!hit && hit.closest('g') === c.closest('g') };
    }, j.id);
    if (!centre.onTop) {
      check(false, `${show(j.name)}: its circle's centre is covered by another element`);
      continue;
    }
    await page.mouse.move(away.x, away.y);
    await page.mouse.move(centre.x, centre.y);
    const shown = await page.evaluate(() => {
      const text = document.getElementById('tooltip');
      const bg = document.getElementById('tooltip_bg');
      if (!text || !bg) return null;
      const tr = text.getBoundingClientRect(), br = bg.getBoundingClientRect();
      return {
        text: text.textContent,
        textVisible: getComputedStyle(text).visibility,
        bgVisible: getComputedStyle(bg).visibility,
        text_box: { left: tr.left, top: tr.top, right: tr.right, bottom: tr.bottom },
        bg_box: { left: br.left, top: br.top, right: br.right, bottom: br.bottom },
      };
    });
    if (!shown) {
      check(false, 'the page has no tooltip or tooltip_bg element');
      break;
    }
    check(shown.text === j.name, `hovering ${show(j.name)} shows ${show(shown.text)}`);
    check(shown.textVisible === 'visible' && shown.bgVisible === 'visible',
      `hovering ${show(j.name)}: tooltip ${shown.textVisible}, tooltip_bg ${shown.bgVisible}`);
    const t = shown.text_box, b = shown.bg_box;
    check(b.left <= t.left + 0.5 && b.top <= t.top + 0.5 && b.right >= t.right - 0.5 &&
      b.bottom >= t.bottom - 0.5 && t.right > t.left,
    `hovering ${show(j.name)}: tooltip_bg ${show(b)} does not frame the text ${show(t)}`);
    const dx = Math.max(b.left - centre.x, 0, centre.x - b.right);
    const dy = Math.max(b.top - centre.y, 0, centre.y - b.bottom);
    check(Math.hypot(dx, dy) < 60,
      `hovering ${show(j.name)}: tooltip at ${show(b)}, far from the mouse at ${centre.x},${centre.y}`);

    await page.mouse.move(away.x, away.y);
    const hidden = await page.evaluate(() => [
      getComputedStyle(document.getElementById('tooltip')).visibility,
      getComputedStyle(document.getElementById('tooltip_bg')).visibility,
    ]);
    check(hidden[0] === 'hidden' && hidden[1] === 'hidden',
      `after leaving ${show(j.name)}: tooltip ${hidden[0]}, tooltip_bg ${hidden[1]}`);
  }
  check(hovered > 0, 'no journal circle could be hovered');
} finally {
  await browser.close();
}

for (const f of failures) console.error(`FAIL: ${f}`);
console.log(`map_test: ${checks} checks, ${failures.length} failures`);
process.exit(failures.length === 0 ? 0 : 1);
