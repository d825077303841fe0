'use strict';
// The game as viewers see it: the live page and the stream overlay that the real program serves
// on its view port (1023), opened in Debian's Chromium, following presses made on port 1022 by a
// plain client that claimed control. What the pages show is compared with CONFIG.ini, where the
// program keeps the game.
//   QUADRIMO_PROGRAM=path/to/quadrimo node --test views.test.js   (in a network namespace whose
//   loopback is up; see run.sh)
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const {
  XServer, Program, installCopy, readConfig, waitFor, waitForServer, launchBrowser, get, run, tempDir,
} = require('./lib/harness');
const path = require('node:path');

const VIEW_PORT = 1023;
const VIEW = `http://127.0.0.1:${VIEW_PORT}`;
// Names that break a page which inserts them as markup or mangles their encoding; the program
// keeps CONFIG.ini in Windows-1252, which matches Latin-1 for every byte used here.
const HOME_NAME = '"AÇÃO" <b>X</b> &amp; \'Y\'';
const VISITING_NAME = 'SÃO JOÃO';
const START_CONFIG = ['[INFO]', `NOMECASA=${HOME_NAME}`, `NOMEVISITANTE=${VISITING_NAME}`, 'PONTOS1=78', 'PONTOS2=81',
  'FALTAS1=3', 'FALTAS2=4', 'TEMPOS1=1', 'TEMPOS2=2', 'CRONOMETRO=1712', ''].join('\r\n');
const BOXES = ['home-name', 'home-points', 'home-fouls', 'home-tempos',
  'visitors-name', 'visitors-points', 'visitors-fouls', 'visitors-tempos', 'chronometer'];

let x;
let program;
let browser;
let live;
let overlay;

function chronometerText(seconds) {
  const n = Number(seconds);
  return `${String(Math.floor(n / 60)).padStart(2, '0')}:${String(n % 60).padStart(2, '0')}`;
}

// What both pages should show, field by field, for the game in CONFIG.ini.
function gameInConfig() {
  const c = readConfig(program.config);
  return {
    'home.name': c.NOMECASA, 'home.points': c.PONTOS1, 'home.fouls': c.FALTAS1, 'home.tempos': c.TEMPOS1,
    'visitors.name': c.NOMEVISITANTE, 'visitors.points': c.PONTOS2, 'visitors.fouls': c.FALTAS2, 'visitors.tempos': c.TEMPOS2,
    chronometer: chronometerText(c.CRONOMETRO),
  };
}

function shown(page) {
  return page.evaluate(() => Object.fromEntries(
    Array.from(document.querySelectorAll('[data-field]'), (el) => [el.dataset.field, el.textContent])));
}

function pick(object, keys) {
  return Object.fromEntries(keys.map((k) => [k, object[k]]));
}

// Polls until the page shows every field as wanted (a function is asked again at every poll, for
// a chronometer that moves on); on time-out fails with the difference.
async function expectShown(page, want, timeout = 10000) {
  const wanted = typeof want === 'function' ? want : () => want;
  let last;
  let goal;
  try {
    await waitFor('the page to show the game', async () => {
      goal = wanted();
      last = pick(await shown(page), Object.keys(goal));
      return Object.keys(goal).every((k) => last[k] === goal[k]);
    }, { timeout });
  } catch {
    assert.deepEqual(last, goal, `${page.url()} did not show the game`);
  }
}

function applied(page) {
  return page.evaluate(() => Number(document.documentElement.dataset.applied || 0));
}

async function waitForApplied(page, count = 1) {
  await page.waitForFunction((n) => Number(document.documentElement.dataset.applied || 0) >= n, count);
}

// A press on port 1022, as the claimed plain client; answered before it returns.
async function press(query) {
  const reply = await get(`/?${query}`);
  assert.equal(reply.status, 200, `the press ${query} was taken`);
}

// A name as a form of the control page sends it: Windows-1252, every byte escaped.
function nameQuery(field, name) {
  return `${field}=${Array.from(Buffer.from(name, 'latin1'), (b) => `%${b.toString(16).padStart(2, '0')}`).join('')}`;
}

async function openPage(address, viewport = { width: 1280, height: 720 }) {
  const page = await browser.newPage();
  await page.setViewportSize(viewport);
  const requests = [];
  page.on('request', (r) => requests.push(r.url()));
  const response = await page.goto(`${VIEW}${address}`);
  await waitForApplied(page);
  await page.evaluate(() => document.fonts.ready);
  return { page, response, requests };
}

// A page for one test, closed whatever happens: each open page holds a feed, and Chromium opens
// at most six connections to one server at a time.
async function withPage(address, viewport, use) {
  const opened = await openPage(address, viewport);
  try {
    return await use(opened);
  } finally {
    await opened.page.close();
  }
}

// The page after its text has been fitted to the viewport it has now.
async function settled(page) {
  await page.evaluate(() => document.fonts.ready.then(() => new Promise((resolve) => {
    requestAnimationFrame(() => requestAnimationFrame(resolve));
  })));
}

// The overlay's screenshot over no background: its pixels' opacity, row by row.
async function alphaOf(page) {
  const file = path.join(tempDir('overlay'), 'overlay.png');
  await page.screenshot({ path: file, omitBackground: true });
  const size = (await run('identify', ['-format', '%w %h', file])).toString().trim().split(' ').map(Number);
  const rgba = await run('convert', [file, '-depth', '8', 'rgba:-']);
  return { width: size[0], height: size[1], at: (px, py) => rgba[(py * size[0] + px) * 4 + 3], file };
}

describe('the views on the view port', () => {
  before(async () => {
    x = await XServer.start(800, 600);
    program = Program.start(installCopy(process.env.QUADRIMO_PROGRAM, START_CONFIG), x.display);
    await waitForServer();
    await waitFor('the view port', async () => (await get('/', { port: VIEW_PORT })).status === 200, { timeout: 20000, interval: 100 });
    assert.equal((await get('/?iniciar=1')).status, 302, 'the plain client claimed control');
    browser = await launchBrowser();
    ({ page: live } = await openPage('/'));
    ({ page: overlay } = await openPage('/overlay', { width: 1920, height: 1080 }));
    // Gone after any reload: a page that still has it was updated in place.
    for (const page of [live, overlay]) await page.evaluate(() => { window.sameDocument = true; });
  });

  after(async () => {
    if (browser) await browser.close().catch(() => {});
    if (program) {
      const exit = await program.stop();
      assert.equal(exit.code, 0, `the program ended with ${JSON.stringify(exit)}: ${program.stderr()}`);
    }
    if (x) x.stop();
  });

  const pages = [
    { address: '/', title: 'QUADRIMO' },
    { address: '/overlay', title: 'QUADRIMO overlay' },
  ];
  for (const p of pages) {
    it(`${p.address} is one page of its own that shows the game of CONFIG.ini in the scoreboard's faces`, async () => {
      await withPage(p.address, undefined, async ({ page, response, requests }) => {
        assert.equal(response.status(), 200);
        assert.equal(response.headers()['content-type'], 'text/html; charset=utf-8');
        assert.equal(await page.title(), p.title);
        await expectShown(page, gameInConfig);
        const faces = await page.evaluate(() => Array.from(document.fonts, (f) => `${f.family.replace(/"/g, '')} ${f.status}`).sort());
        assert.deepEqual(faces, ['Quadrimo Counter loaded', 'Quadrimo Digits loaded', 'Quadrimo Letters loaded'],
          'the three faces came from the view port');
        const others = requests.filter((url) => !url.startsWith(`${VIEW}/`));
        assert.deepEqual(others, [], 'nothing is loaded from anywhere else');
      });
    });
  }

  const presses = [
    { query: 'pontos1=MA', field: 'home.points' },
    { query: 'faltas1=MA', field: 'home.fouls' },
    { query: 'tempos1=MA', field: 'home.tempos' },
    { query: 'pontos2=ME', field: 'visitors.points' },
    { query: 'faltas2=MA', field: 'visitors.fouls' },
    { query: 'tempos2=MA', field: 'visitors.tempos' },
  ];
  for (const p of presses) {
    it(`a press of ${p.query} on port 1022 shows on both pages without a reload`, async () => {
      const before = gameInConfig()[p.field];
      const counts = await Promise.all([live, overlay].map(applied));
      await press(p.query);
      const after = gameInConfig()[p.field];
      assert.notEqual(after, before, 'the press changed the game');
      for (const page of [live, overlay]) {
        await expectShown(page, { [p.field]: after });
        assert.equal(await page.evaluate(() => window.sameDocument), true, `${page.url()} was not reloaded`);
      }
      const later = await Promise.all([live, overlay].map(applied));
      assert.ok(later[0] > counts[0] && later[1] > counts[1], 'both applied new events');
    });
  }

  it('shows names as text, whatever markup or quotes they hold', async () => {
    const names = [
      { query: null, field: 'home.name', key: 'NOMECASA' },
      { query: nameQuery('nome-visitante', 'Ôi <img src=x onerror="document.title=1"> & "zé"'), field: 'visitors.name', key: 'NOMEVISITANTE' },
    ];
    for (const n of names) {
      if (n.query) await press(n.query);
      const stored = readConfig(program.config)[n.key];
      assert.match(stored, /<[a-z]+[ >]/i, `${n.key} holds markup: ${stored}`);
      for (const page of [live, overlay]) {
        await expectShown(page, { [n.field]: stored });
        const markup = await page.evaluate((field) => ({
          children: document.querySelector(`[data-field="${field}"]`).children.length,
          tags: document.querySelectorAll('b, img').length,
          title: document.title,
        }), n.field);
        assert.deepEqual(markup, { children: 0, tags: 0, title: page === live ? 'QUADRIMO' : 'QUADRIMO overlay' },
          'no element came out of the name, and no script of it ran');
      }
    }
  });

  // Wherever the bar is placed, the page is transparent around it and the bar opaque, as a
  // browser source lays it over the camera's picture.
  const corners = [
    { query: '', corner: 'top-left' },
    { query: '?corner=top-left', corner: 'top-left' },
    { query: '?corner=top-right', corner: 'top-right' },
    { query: '?corner=bottom-left', corner: 'bottom-left' },
    { query: '?corner=bottom-right', corner: 'bottom-right' },
    { query: '?corner=middle', corner: 'top-left' },
    { query: '?corner=TOP-RIGHT', corner: 'top-left' },
  ];
  const margins = new Set();
  for (const c of corners) {
    it(`/overlay${c.query} puts an opaque bar ${c.corner} on a transparent 1920 x 1080 page`, async () => {
      await withPage(`/overlay${c.query}`, { width: 1920, height: 1080 }, async ({ page }) => {
        await settled(page);
        const backgrounds = await page.evaluate(() => [document.documentElement, document.body].map((e) => getComputedStyle(e).backgroundColor));
        assert.deepEqual(backgrounds, ['rgba(0, 0, 0, 0)', 'rgba(0, 0, 0, 0)']);
        const box = await page.locator('#bar').boundingBox();
        const shot = await alphaOf(page);
        assert.deepEqual([shot.width, shot.height], [1920, 1080]);

        const [vertical, horizontal] = c.corner.split('-');
        const dx = horizontal === 'left' ? box.x : 1920 - (box.x + box.width);
        const dy = vertical === 'top' ? box.y : 1080 - (box.y + box.height);
        assert.ok(dx > 0 && dy > 0 && dx < 200 && dy < 200, `the bar keeps a margin from its corner: ${JSON.stringify(box)}`);
        assert.ok(box.width < 1920 / 2 + 200 && box.height < 1080 / 6, `the bar is compact: ${JSON.stringify(box)}`);
        margins.add(`${dx},${dy}`);
        assert.equal(margins.size, 1, 'every corner keeps the same margin');

        // A pixel half covered by an edge at a fraction of a pixel is neither: it is skipped.
        const left = Math.floor(box.x);
        const top = Math.floor(box.y);
        const right = Math.ceil(box.x + box.width);
        const bottom = Math.ceil(box.y + box.height);
        let clear = 0;
        let opaque = 0;
        const wrong = [];
        for (let py = 0; py < 1080; py++) {
          for (let px = 0; px < 1920; px++) {
            const outside = px < left || px >= right || py < top || py >= bottom;
            const inside = px > left && px < right - 1 && py > top && py < bottom - 1;
            const alpha = shot.at(px, py);
            if (outside && alpha === 0) clear++;
            else if (inside && alpha === 255) opaque++;
            else if ((outside || inside) && wrong.length < 5) wrong.push(`(${px},${py}) alpha ${alpha}`);
          }
        }
        assert.deepEqual(wrong, [], `the picture is kept at ${shot.file}`);
        assert.ok(clear > 1920 * 1080 * 0.8 && opaque > 0);
      });
    });
  }

  it('?delay=S is read as seconds from 0 to 600, anything else as no delay', async () => {
    const cases = [
      ['', '0'], ['?delay=2', '2'], ['?delay=0', '0'], ['?delay=600', '600'], ['?delay=1.5', '1.5'],
      ['?delay=601', '0'], ['?delay=-1', '0'], ['?delay=abc', '0'], ['?delay=', '0'], ['?delay=1e2', '0'],
      ['?corner=bottom-right&delay=8', '8'],
    ];
    const page = await browser.newPage();
    const read = [];
    try {
      for (const [query] of cases) {
        await page.goto(`${VIEW}/overlay${query}`, { waitUntil: 'domcontentloaded' });
        read.push([query, await page.evaluate(() => document.documentElement.dataset.delay)]);
      }
    } finally {
      await page.close();
    }
    assert.deepEqual(read, cases);
  });

  it('/overlay?delay=2 shows each press later than the live page, in the order they came', async () => {
    await withPage('/overlay?delay=2', { width: 1920, height: 1080 }, async ({ page: late }) => {
      const field = 'visitors.points';
      const start = gameInConfig()[field];
      await expectShown(live, { [field]: start });
      await expectShown(late, { [field]: start });
      await late.evaluate((f) => {
        window.seen = [];
        const el = document.querySelector(`[data-field="${f}"]`);
        // Every text put there, even two within one task.
        new MutationObserver((records) => {
          for (const r of records) for (const n of r.addedNodes) window.seen.push(n.textContent);
        }).observe(el, { childList: true });
      }, field);

      await press('pontos2=MA');
      const first = gameInConfig()[field];
      assert.equal((await shown(late))[field], start, 'the overlay holds the press back once it has been answered');
      await expectShown(live, { [field]: first });
      await press('pontos2=MA');
      const second = gameInConfig()[field];
      await expectShown(live, { [field]: second });
      await expectShown(late, { [field]: second });
      assert.deepEqual(await late.evaluate(() => window.seen), [first, second], 'both presses, in their order');
    });
  });

  it('the live page fills portrait and landscape screens, every field whole and apart', async () => {
    // A name long enough to need fitting.
    await press(nameQuery('nome-casa', 'Associação Atlética Vila Esperança'));
    const viewports = [
      { width: 390, height: 844 }, { width: 360, height: 640 }, { width: 768, height: 1024 },
      { width: 844, height: 390 }, { width: 1024, height: 768 }, { width: 1366, height: 768 }, { width: 1920, height: 1080 },
    ];
    const page = live;
    await expectShown(page, { 'home.name': readConfig(program.config).NOMECASA });
    for (const viewport of viewports) {
      await page.setViewportSize(viewport);
      await settled(page);
      const layout = await page.evaluate((ids) => {
        const rect = (el) => { const r = el.getBoundingClientRect(); return { left: r.left, top: r.top, right: r.right, bottom: r.bottom }; };
        const texts = ids.map((id) => {
          const text = document.querySelector(`#${id} .fit`);
          return {
            id, shows: text.textContent, box: rect(document.getElementById(id)), text: rect(text),
            size: parseFloat(getComputedStyle(text).fontSize),
            cut: text.scrollWidth > text.clientWidth + 1 || text.scrollHeight > text.clientHeight + 1,
          };
        });
        return {
          viewport: { width: innerWidth, height: innerHeight },
          board: rect(document.getElementById('board')),
          pageWidth: document.documentElement.scrollWidth,
          sponsor: rect(document.getElementById('sponsor')),
          texts,
        };
      }, BOXES);
      const where = `at ${viewport.width} x ${viewport.height}`;
      const { width, height } = layout.viewport;
      assert.deepEqual(layout.board, { left: 0, top: 0, right: width, bottom: height }, `the score fills the screen ${where}`);
      assert.ok(layout.pageWidth <= width, `nothing runs off to the side ${where}`);
      assert.ok(layout.sponsor.top === 0 && layout.sponsor.right === width, `the sponsor line is on top ${where}`);
      for (const t of layout.texts) {
        const inside = (r) => r.left >= 0 && r.top >= 0 && r.right <= width && r.bottom <= height;
        assert.ok(inside(t.box) && inside(t.text), `${t.id} lies within the screen ${where}: ${JSON.stringify(t)}`);
        assert.equal(t.cut, false, `${t.id} is shown whole ${where}`);
        assert.ok(t.size >= Math.max(12, height * 0.018), `${t.id} is readable ${where}: ${JSON.stringify(t)}`);
        assert.ok(t.text.top >= layout.sponsor.bottom, `${t.id} is below the sponsor line ${where}`);
      }
      for (const [i, a] of layout.texts.entries()) {
        for (const b of layout.texts.slice(i + 1)) {
          const apart = a.text.right <= b.text.left || b.text.right <= a.text.left || a.text.bottom <= b.text.top || b.text.bottom <= a.text.top;
          assert.ok(apart, `${a.id} and ${b.id} do not overlap ${where}`);
        }
      }
      const points = layout.texts.find((t) => t.id === 'home-points').text;
      assert.ok(points.bottom - points.top > height * 0.15, `the points are big ${where}`);
    }
    await page.setViewportSize({ width: 1280, height: 720 });
  });

  it('a live page opened while its feed is refused shows the last score seen, then follows once the feed answers', async () => {
    // The browser keeps what the live page last showed; a feed that answers "busy" stands for one
    // that cannot be reached.
    const page = await browser.newPage();
    try {
      await page.route('**/feed', (route) => route.fulfill({ status: 503, contentType: 'text/plain', body: 'busy' }));
      const last = await shown(live);
      const steady = Object.keys(last).filter((k) => k !== 'chronometer');
      await page.goto(`${VIEW}/`);
      await expectShown(page, pick(last, steady));
      await page.locator('#offline').waitFor({ state: 'visible' });
      assert.equal(await applied(page), 0, 'no event came');
      await page.unroute('**/feed');
      await page.locator('#offline').waitFor({ state: 'hidden', timeout: 15000 });
      await waitForApplied(page);
      await expectShown(page, gameInConfig);
    } finally {
      await page.close();
    }
  });

  // The live page keeps the last score and shows its mark while the feed is away: a scoreboard
  // that stops answering and one that ends and starts again on the same port.
  const outages = [
    {
      how: 'the program hangs, then carries on',
      down: async () => process.kill(-program.process.pid, 'SIGSTOP'),
      up: async () => process.kill(-program.process.pid, 'SIGCONT'),
    },
    {
      how: 'the program ends, then starts again',
      down: async () => {
        const exit = await program.stop();
        assert.equal(exit.code, 0, `the program ended with ${JSON.stringify(exit)}: ${program.stderr()}`);
      },
      up: async () => {
        program = Program.start(program.executable, x.display);
        await waitForServer();
      },
    },
  ];
  for (const o of outages) {
    it(`the live page marks the lost feed and recovers when ${o.how}`, async () => {
      const mark = live.locator('#offline');
      await expectShown(live, gameInConfig);
      await mark.waitFor({ state: 'hidden' });
      const last = await shown(live);
      let count;
      await o.down();
      try {
        await mark.waitFor({ state: 'visible', timeout: 15000 });
        count = await applied(live);
        const steady = Object.keys(last).filter((k) => k !== 'chronometer');
        assert.deepEqual(pick(await shown(live), steady), pick(last, steady), 'the last score stays');
      } finally {
        await o.up();
      }
      await mark.waitFor({ state: 'hidden', timeout: 20000 });
      assert.ok(await applied(live) > count, 'events flow again');
      await expectShown(live, gameInConfig);
      assert.equal(await live.evaluate(() => window.sameDocument), true, 'without a reload');
    });
  }
});
