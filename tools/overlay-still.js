'use strict';
// A still of a page that draws only once its feed has answered (the stream overlay): Debian's
// Chromium, headless, through the end-to-end tests' playwright-core, waits for the page's first
// applied event and its faces, then takes a picture of the page over no background. Chromium's
// own --screenshot cannot: it shoots at the load event, before any event has come.
//   node tools/overlay-still.js URL OUT.png [WIDTHxHEIGHT]
const path = require('node:path');

const [url, out, size = '1920x1080'] = process.argv.slice(2);
if (!url || !out) {
  console.error('usage: node tools/overlay-still.js URL OUT.png [WIDTHxHEIGHT]');
  process.exit(2);
}
const { chromium } = require(path.join(__dirname, '..', 'tests', 'e2e', 'node_modules', 'playwright-core'));

(async () => {
  const [width, height] = size.split('x').map(Number);
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
  try {
    const page = await browser.newPage({ viewport: { width, height } });
    await page.goto(url);
    await page.waitForFunction(() => Number(document.documentElement.dataset.applied || 0) >= 1, null, { timeout: 20000 });
    await page.evaluate(() => document.fonts.ready.then(() => new Promise((resolve) => {
      requestAnimationFrame(() => requestAnimationFrame(resolve));
    })));
    await page.screenshot({ path: out, omitBackground: true });
  } finally {
    await browser.close();
  }
})().catch((e) => {
  console.error(e.message);
  process.exit(1);
});
