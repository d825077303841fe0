'use strict';
// Press to a view page updated in Debian's Chromium, by the page's own clock: the pages count each
// event they apply in document.documentElement.dataset.applied and note its moment in
// window.__lastApplied (performance.now()). Each press "pontos1=MA" goes to port 1022 from here;
// the moment its reply has fully arrived, on this process's clock (performance.timeOrigin +
// performance.now()), is set against the page's performance.timeOrigin + __lastApplied of the
// event that changed the game's fields. Both time origins are wall-clock readings taken when each
// clock began, so a cross-check measures how far the two clocks disagree, before and after.
//   node bench/display/overlay_latency.js <presses per page and round> <rounds> <page>...
// A page is "overlay" (/overlay) or "live" (/); pages alternate in order by round. Prints one line
// a press: "<page> <reply->applied> <request->applied> <request->reply>" in ms, and lines starting
// with "#" for what is not a sample; last, a line "offset <page> <ms>" a page, the mean of the
// clocks' offset measured before and after, by which a sample can be corrected. Run inside the program's namespace, the program claimed from
// 127.0.0.1 with its chronometer still (an event still comes every second, same game).
const { performance } = require('node:perf_hooks');
const { launchBrowser, sleep, get } = require('../../tests/e2e/lib/harness.js');

const VIEW = 'http://127.0.0.1:1023';
const PATHS = { overlay: '/overlay', live: '/' };

function now() {
  return performance.timeOrigin + performance.now();
}

// How far the page's clock is ahead of this one, from the tightest of some round trips.
async function clockOffset(page) {
  let best = null;
  for (let i = 0; i < 20; i++) {
    const before = now();
    const there = await page.evaluate(() => performance.timeOrigin + performance.now());
    const after = now();
    if (!best || after - before < best.roundTrip) best = { roundTrip: after - before, offset: there - (before + after) / 2 };
  }
  return best;
}

// Arms the page: a promise that settles with the moment, on the page's clock, of the first event
// applied after this call that changed the game's fields. A MutationObserver's callback runs at the
// end of the task that applied the event, before any later event's task, so __lastApplied is then
// that event's.
function arm(page) {
  return page.evaluate(() => {
    const root = document.documentElement;
    const game = () => Array.prototype.map.call(document.querySelectorAll('[data-field]'), (el) => el.textContent).join('|');
    const before = game();
    window.__benchChange = new Promise((resolve) => {
      const observer = new MutationObserver(() => {
        if (game() === before) return;
        observer.disconnect();
        resolve({ applied: performance.timeOrigin + window.__lastApplied });
      });
      observer.observe(root, { attributes: true, attributeFilter: ['data-applied'] });
      setTimeout(() => { observer.disconnect(); resolve(null); }, 5000);
    });
  });
}

async function main() {
  const [pressesArg, roundsArg, ...names] = process.argv.slice(2);
  const presses = Number(pressesArg), rounds = Number(roundsArg);
  if (!(presses > 0 && rounds > 0 && names.length && names.every((n) => PATHS[n]))) {
    console.error('usage: overlay_latency.js <presses> <rounds> overlay|live...');
    process.exit(2);
  }
  const context = await launchBrowser();
  const pages = {};
  const offsets = {};
  try {
    for (const name of names) {
      const page = await context.newPage();
      await page.goto(VIEW + PATHS[name]);
      // A page without the hook never sets the counter: it is no page to time.
      await page.waitForFunction(() => Number(document.documentElement.dataset.applied) > 0, null, { timeout: 15000 })
        .catch(() => { throw new Error(`${PATHS[name]} never set dataset.applied: a page without the hook`); });
      pages[name] = page;
      const o = await clockOffset(page);
      console.log(`# ${name}: page clock ahead of this one by ${o.offset.toFixed(2)} ms (+/- ${(o.roundTrip / 2).toFixed(2)}) at the start`);
      offsets[name] = [o.offset];
    }
    for (let round = 0; round < rounds; round++) {
      const order = round % 2 ? [...names].reverse() : names;
      for (const name of order) {
        const page = pages[name];
        // The page in front, as a browser source or a phone shows it.
        await page.bringToFront();
        for (let i = 0; i < presses; i++) {
          await arm(page);
          // A new connection for each press; the reply has arrived when its body has ended.
          const p = { sent: now() };
          const { status } = await get('/?pontos1=MA');
          p.reply = now();
          if (status !== 200) throw new Error(`press answered ${status}`);
          const seen = await page.evaluate(() => window.__benchChange);
          if (!seen) {
            console.log(`# ${name}: a press never changed the page within 5 s`);
            continue;
          }
          console.log(`${name} ${(seen.applied - p.reply).toFixed(2)} ${(seen.applied - p.sent).toFixed(2)} ${(p.reply - p.sent).toFixed(2)}`);
          // Lands on a random phase of the second's event.
          await sleep(100 + Math.floor(Math.random() * 500));
        }
      }
    }
    for (const name of names) {
      const o = await clockOffset(pages[name]);
      console.log(`# ${name}: page clock ahead of this one by ${o.offset.toFixed(2)} ms (+/- ${(o.roundTrip / 2).toFixed(2)}) at the end`);
      offsets[name].push(o.offset);
      console.log(`offset ${name} ${((offsets[name][0] + offsets[name][1]) / 2).toFixed(2)}`);
    }
  } finally {
    await context.close();
  }
}

main().catch((e) => {
  console.error(e.message);
  process.exit(1);
});
