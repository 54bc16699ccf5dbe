// quirn-extract's batch report in a real browser (Debian's headless
// Chromium through puppeteer-core): every differing, failed and one-sided
// pair is named, every picture loads, nothing is fetched from outside the
// report's folder, the flip control flips, hostile file names run nothing
// and show as written, and the page is not blank.
//
// QUIRN_EXTRACT names the program; CHROMIUM the browser (/usr/bin/chromium).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import puppeteer from 'puppeteer-core';
import { writeBmp, writePng } from './pictures.mjs';

const program = process.env.QUIRN_EXTRACT;
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';

// Names as users may have them: markup and script, URL characters, spaces,
// Japanese, Hebrew, a right-to-left override.
const hostile = [
  '"><img src=x onerror=alert(1)>.png',
  "it's <b>&amp; 'q'.png",
  'a#b%41c?d e&f=g.png',
  '画面 一覧.png',
  'שלום.png',
  'rtl \u202Egnp.exe.png',
  '<svg onload=alert(2)><script>alert(3)<\\script>.png',
];
const identical = ['same 1.png', 'same 2.png'];

let work, outDir, reportFile, browser, page;
const dialogs = [];
const outside = [];
const consoleErrors = [];

function red(x, y) { return x >= 2 && x < 6 && y >= 1 && y < 4 ? [220, 30, 30] : [40, 90, 200]; }
function blue() { return [40, 90, 200]; }

function makeTrees() {
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'quirn-report-'));
  const a = path.join(work, 'first'), b = path.join(work, 'second');
  fs.mkdirSync(path.join(a, 'sub'), { recursive: true });
  fs.mkdirSync(path.join(b, 'sub'), { recursive: true });
  hostile.forEach((name, i) => {
    // Each pair differs in a different number of pixels, so the order is known.
    writePng(path.join(a, name), 16, 9, (x, y) => (x < i + 1 && y < 2 ? [250, 250, 0] : blue()));
    writePng(path.join(b, name), 16, 9, blue);
  });
  for (const name of identical) {
    writePng(path.join(a, name), 8, 8, blue);
    writePng(path.join(b, name), 8, 8, blue);
  }
  // A bitmap, which the report turns into PNG; a deeper folder.
  writeBmp(path.join(a, 'sub', 'bitmap.bmp'), 8, 5, red);
  writeBmp(path.join(b, 'sub', 'bitmap.bmp'), 8, 5, blue);
  // Failures: sizes that differ, and a damaged file.
  writePng(path.join(a, 'size <1>.png'), 8, 8, blue);
  writePng(path.join(b, 'size <1>.png'), 9, 8, blue);
  fs.writeFileSync(path.join(a, 'damaged.png'), Buffer.from('\x89PNG\r\n\x1a\nnot really', 'latin1'));
  writePng(path.join(b, 'damaged.png'), 8, 8, blue);
  // Without a counterpart, on either side.
  writePng(path.join(a, 'only <one>.png'), 4, 4, blue);
  writePng(path.join(b, 'sub', 'only "two".png'), 4, 4, blue);
  outDir = path.join(work, 'out');
  reportFile = path.join(outDir, 'report.html');
  return [a, b];
}

before(async () => {
  assert.ok(program, 'QUIRN_EXTRACT names quirn-extract');
  const [a, b] = makeTrees();
  const run = spawnSync(program, ['--batch', '--jobs', '2', a, b, outDir, '--report', reportFile], { encoding: 'utf8' });
  assert.equal(run.status, 1, `one pair fails, so the exit status is 1:\n${run.stderr}`);
  assert.ok(fs.existsSync(reportFile), run.stderr);
  browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    args: ['--no-sandbox', '--disable-gpu'],
  });
  page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 900 });
  page.on('dialog', async (dialog) => { dialogs.push(dialog.message()); await dialog.dismiss(); });
  page.on('console', (message) => { if (message.type() === 'error') consoleErrors.push(message.text()); });
  page.on('pageerror', (error) => consoleErrors.push(String(error)));
  await page.setRequestInterception(true);
  const allowed = pathToFileURL(outDir).href + '/';
  page.on('request', (request) => {
    const url = request.url();
    if (url.startsWith(allowed) || url.startsWith('data:')) return request.continue();
    outside.push(url);
    return request.abort();
  });
  await page.goto(pathToFileURL(reportFile).href, { waitUntil: 'load' });
});

after(async () => {
  if (browser) await browser.close();
  if (work) fs.rmSync(work, { recursive: true, force: true });
});

const texts = (selector) => page.$$eval(selector, (nodes) => nodes.map((n) => n.textContent));

test('every differing, failed and one-sided pair is named where it belongs', async () => {
  const cards = await texts('article.card h3 .name');
  // Most differing first: the hostile names differ in 2, 4, ... pixels of 144, the bitmap in 12 of 40.
  assert.deepEqual(cards, ['sub/bitmap.bmp', ...hostile.slice().reverse()]);
  assert.deepEqual(await texts('#failed li .name'), ['damaged.png', 'size <1>.png']);
  for (const message of await texts('#failed .message')) assert.ok(message.length > 0);
  assert.deepEqual((await texts('#one-sided li > .name')), ['only <one>.png', 'sub/only "two".png']);
  assert.deepEqual(await texts('#identical li .name'), identical);
  const counts = await page.$$eval('.counts dd', (nodes) => nodes.map((n) => Number(n.textContent)));
  assert.deepEqual(counts, [hostile.length + 5, 2, hostile.length + 1, 2, 2]);
});

test('hostile names run nothing and show as written', async () => {
  assert.deepEqual(dialogs, []);
  assert.deepEqual(consoleErrors, []);
  // No element came from a name: the only images are the cards' own.
  assert.equal(await page.$$eval('img[src="x"]', (n) => n.length), 0);
  assert.equal(await page.$$eval('b, svg', (n) => n.length), 0);
  assert.equal(await page.$$eval('script', (n) => n.length), 1);
  const title = await page.title();
  assert.match(title, /^Quirn report: 8 of 12 pairs differ$/);
  const alts = await page.$$eval('article.card img', (imgs) => imgs.map((i) => i.alt));
  for (const name of hostile) assert.ok(alts.includes(`Picture 1 of ${name}`), name);
});

test('every picture loads from the report folder, and nothing else is asked for', async () => {
  const result = await page.$$eval('img', async (imgs) => {
    await Promise.all(imgs.map((img) => { img.loading = 'eager'; return img.decode().catch(() => {}); }));
    return imgs.map((img) => ({ src: img.getAttribute('src'), width: img.naturalWidth }));
  });
  // Picture 1, picture 2, the extraction, and the difference marks over picture 1 faded.
  assert.equal(result.length, 5 * (hostile.length + 1));
  for (const img of result) assert.ok(img.width > 0, `${img.src} did not load`);
  // The bitmap is shown as PNG: browsers need not read BMP.
  assert.equal(result.filter((img) => /-[12]\.png$/.test(img.src)).length, 3 * (hostile.length + 1));
  assert.ok(result.every((img) => /^report-files\/run-[0-9a-fA-F-]+\/[0-9]{4}-[12xd]\.png$/.test(img.src)));
  assert.deepEqual(outside, []);
});

test('the viewer flips between picture 1 and 2 and moves between pairs', async () => {
  await page.click('#pair-1 figure.p1 a');
  await page.waitForSelector('#viewer:not([hidden])');
  const shown = () => page.$eval('#v-base', (img) => img.decode().then(() => ({
    src: img.getAttribute('src'), width: img.naturalWidth })));
  const before1 = await shown();
  assert.match(before1.src, /-1\.png$/);
  const shot1 = await page.screenshot({ clip: { x: 0, y: 40, width: 200, height: 200 } });
  await page.click('#v-flip');
  const flipped = await shown();
  assert.match(flipped.src, /-2\.png$/);
  assert.ok(flipped.width > 0);
  assert.equal(await page.$eval('#v-flip', (b) => b.textContent), 'Picture 2');
  const shot2 = await page.screenshot({ clip: { x: 0, y: 40, width: 200, height: 200 } });
  assert.notDeepEqual(shot1, shot2, 'the picture on the screen changes');
  await page.keyboard.press('f');
  assert.match((await shown()).src, /-1\.png$/);
  // The difference laid over picture 1, and the next pair by key.
  const overlayShown = () => page.$eval('#v-overlay', (img) => getComputedStyle(img).display !== 'none');
  assert.equal(await overlayShown(), false);
  await page.select('#v-over', 'd');
  assert.equal(await overlayShown(), true);
  assert.match(await page.$eval('#v-overlay', (img) => img.getAttribute('src')), /-d\.png$/);
  await page.focus('#v-flip');
  await page.keyboard.press('o');  // the overlay cycles: none next
  assert.equal(await overlayShown(), false);
  await page.select('#v-over', 'x');
  const title1 = await page.$eval('#v-title', (t) => t.textContent);
  await page.focus('#v-flip');
  await page.keyboard.press('j');
  const title2 = await page.$eval('#v-title', (t) => t.textContent);
  assert.equal(title1, 'sub/bitmap.bmp');
  assert.equal(title2, hostile[hostile.length - 1]);
  await page.keyboard.press('Escape');
  assert.equal(await page.$eval('#viewer', (v) => v.hidden), true);
  await page.keyboard.press('j');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'pair-3');
});

test('the page renders: a screenshot is not blank', async () => {
  const file = path.join(work, 'shot.png');
  await page.evaluate(() => window.scrollTo(0, 0));
  await page.screenshot({ path: file });
  const colours = Number(execFileSync('convert', [file, '-format', '%k', 'info:'], { encoding: 'utf8' }));
  assert.ok(colours > 50, `only ${colours} colours on the screen`);
});

test('without JavaScript the page still names every pair and links every picture', async () => {
  const plain = await browser.newPage();
  await plain.setJavaScriptEnabled(false);
  await plain.goto(pathToFileURL(reportFile).href, { waitUntil: 'load' });
  assert.equal((await plain.$$('article.card')).length, hostile.length + 1);
  const links = await plain.$$eval('article.card a', (as) => as.map((a) => a.getAttribute('href')));
  assert.equal(links.length, 4 * (hostile.length + 1));
  await plain.close();
});

test('the JSON twin holds what the page shows', () => {
  const json = JSON.parse(fs.readFileSync(path.join(outDir, 'report.json'), 'utf8'));
  assert.deepEqual(json.counts, { pairs: 12, identical: 2, differing: 8, failed: 2, one_sided: 2, not_compared: 0 });
  const files = json.pairs.map((p) => p.file);
  for (const name of [...hostile, 'damaged.png', 'only <one>.png']) assert.ok(files.includes(name), name);
  assert.ok(json.pairs.find((p) => p.file === 'damaged.png').error);
  assert.equal(json.pairs.find((p) => p.file === hostile[0]).differing, 2);
  assert.equal(json.options.mode.startsWith('normal'), true);
});
