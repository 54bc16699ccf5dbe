// Opens a report in headless Chromium and prints the time from the start
// of the navigation to the end of the load event, as the page measures it,
// and the processor time of the page's process until then (which a busy
// machine disturbs less).
// usage: node load-time.mjs REPORT.html
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
// puppeteer-core as the browser tests have it (tools/setup installs it).
const require = createRequire(path.join(here, '../../tests/report/browser/package.json'));
const puppeteer = require('puppeteer-core');

async function processTime(cdp) {
  const { metrics } = await cdp.send('Performance.getMetrics');
  return metrics.find((m) => m.name === 'ProcessTime')?.value ?? NaN;
}

const browser = await puppeteer.launch({
  executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu'],
});
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 1280, height: 900 });
  const cdp = await page.createCDPSession();
  await cdp.send('Performance.enable');
  const before = await processTime(cdp);
  await page.goto(pathToFileURL(process.argv[2]).href, { waitUntil: 'load', timeout: 60000 });
  const ms = await page.evaluate(() => {
    const [nav] = performance.getEntriesByType('navigation');
    return nav.loadEventEnd - nav.startTime;
  });
  const cpu = (await processTime(cdp)) - before;
  console.log(`${(ms / 1000).toFixed(2)} s (page process ${cpu.toFixed(2)} s of processor time)`);
} finally {
  await browser.close();
}
