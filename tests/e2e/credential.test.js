'use strict';
// The run's credential as a venue meets it, with the scoreboard at a private address: the claim
// hands Debian's Chromium a cookie that scripts cannot read; the same browser keeps control when
// its address changes; a page of another site, served from another address, changes nothing
// however it sends its requests (a top-level navigation and a GET form without any referrer, a
// picture, a POST form), while a plain link to the scoreboard opens the menu and the menu's
// buttons still work. Last, the release key on the scoreboard's own keyboard: the start screen
// comes back as it was, the old browser is refused, a new one claims, and the game goes on from
// where it stood.
//
// The browser's address is the source address of its connections to the scoreboard, which the
// test moves by changing the source of the scoreboard's local route, as a phone that rejoins the
// venue's network comes back with another lease.
//   QUADRIMO_PROGRAM=path/to/quadrimo node --test credential.test.js   (inside a network namespace
//   whose loopback is up; see run.sh)
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const {
  NAVY, LIME, XServer, Program, installCopy, readConfig, withoutChronometer, readCodes, run, tempDir, waitFor,
  waitForServer, launchBrowser, get,
} = require('./lib/harness');

const W = 1366;
const H = 768;
const SCOREBOARD = '10.22.0.1';
const SCOREBOARD_URL = `http://${SCOREBOARD}:1022/`;
const FIRST_PHONE = '10.22.0.2';
const PHONE_AFTER_REJOINING = '10.22.0.3';
const OTHER_SITE = '10.22.0.9';
const OTHER_SITE_URL = `http://${OTHER_SITE}:8080`;
const TITLE = 'VORTELA - TELORIA';
const MENU_HEADINGS = ['EQUIPE 1', 'EQUIPE 2', 'SISTEMA'];
const REFUSED = 'ESTE PEDIDO NÃO VEIO DO MENU DO NAVEGADOR QUE CONTROLA O PLACAR. NADA FOI ALTERADO.';
const START_CONFIG = ['[INFO]', 'NOMECASA=LOCAL', 'NOMEVISITANTE=VISITANTE', 'PONTOS1=7', 'PONTOS2=12',
  'FALTAS1=2', 'FALTAS2=0', 'TEMPOS1=1', 'TEMPOS2=3', 'CRONOMETRO=3000', ''].join('\r\n');

// Connections to the scoreboard leave from this address from now on. Chromium keeps a connection
// opened ahead of its next request, which would still come from the old address: connections
// open to the scoreboard are closed, as a phone's are when it leaves the network (where the
// kernel cannot close them, Chromium drops an unused one within ten seconds).
async function browseFrom(address) {
  await run('ip', ['route', 'replace', 'local', SCOREBOARD, 'dev', 'lo', 'table', 'local', 'proto', 'kernel',
    'scope', 'host', 'src', address]);
  const open = ['-Htn', 'state', 'established', 'dst', `${SCOREBOARD}:1022`];
  await run('ss', ['-K', ...open]).catch(() => {});
  await waitFor('no connection to the scoreboard left open', async () => (await run('ss', open)).toString().trim() === '',
    { timeout: 15000 });
}

// The other site: one page per trick, each aimed at the scoreboard. The first two send no referrer
// at all (the page's policy and the element's own), so the scoreboard sees neither a Referer nor,
// at a private address, any Sec-Fetch-Site mark: only the missing credential tells them apart.
function otherSitePage(trick) {
  const noReferrer = '<meta name="referrer" content="no-referrer">';
  const pages = {
    navigate: `${noReferrer}<a id="go" href="${SCOREBOARD_URL}?pontos1=MA" referrerpolicy="no-referrer">win</a>` +
      '<script>document.getElementById("go").click()</script>',
    'get-form': `${noReferrer}<form id="form" method="GET" action="${SCOREBOARD_URL}" rel="noreferrer">` +
      '<input type="hidden" name="nome-visitante" value="CSRF"></form>' +
      '<script>document.getElementById("form").submit()</script>',
    // The form goes once the picture's request is over, so that both reach the scoreboard.
    'picture-post-form': `<img id="picture" src="${SCOREBOARD_URL}?faltas2=MA" referrerpolicy="no-referrer">` +
      `<form id="form" method="POST" action="${SCOREBOARD_URL}"><input type="hidden" name="tempos2" value="MA"></form>` +
      '<script>const p = document.getElementById("picture");' +
      'const go = () => document.getElementById("form").submit();' +
      'if (p.complete) go(); else { p.onload = go; p.onerror = go; }</script>',
    link: `<a id="link" href="${SCOREBOARD_URL}">the scoreboard</a>`,
  };
  return `<html><head>${trick === 'link' ? '' : noReferrer}</head><body><h1>Win a prize</h1>${pages[trick]}</body></html>`;
}

function startOtherSite() {
  const server = http.createServer((req, res) => {
    res.writeHead(200, { 'Content-Type': 'text/html' });
    res.end(otherSitePage(new URL(req.url, 'http://x').pathname.slice(1)));
  });
  return new Promise((resolve) => server.listen(8080, OTHER_SITE, () => resolve(server)));
}

async function assertMenu(page) {
  assert.equal(await page.title(), TITLE);
  assert.deepEqual(await page.locator('h1').allTextContents(), MENU_HEADINGS);
}

async function press(page, field, value) {
  const button = page.locator(`form:has(input[type="hidden"][name="${field}"][value="${value}"]) input[type="submit"]`);
  const [response] = await Promise.all([page.waitForNavigation(), button.click()]);
  return response;
}

// A client without cookies, from the given address.
async function plainGet(query, from) {
  return get(query ? `/?${query}` : '/', { host: SCOREBOARD, localAddress: from });
}

let x;
let program;
let otherSite;
let phone;
let menu;
let startScreen;
let startCodes;

function game() {
  return withoutChronometer(readConfig(program.config));
}

async function codesOnScreen() {
  const file = path.join(tempDir('code'), 'screen.png');
  await (await x.screenshot()).save(file);
  return readCodes(file);
}

describe('the credential, the phone that moves, another site and the release key', () => {
  before(async () => {
    assert.equal(process.env.QUADRIMO_IN_NETNS, '1', 'runs in a network namespace of its own (run.sh)');
    for (const address of [SCOREBOARD, FIRST_PHONE, PHONE_AFTER_REJOINING, OTHER_SITE]) {
      await run('ip', ['addr', 'replace', `${address}/32`, 'dev', 'lo']);
    }
    await browseFrom(FIRST_PHONE);
    x = await XServer.start(W, H);
    program = Program.start(installCopy(process.env.QUADRIMO_PROGRAM, START_CONFIG), x.display);
    await waitForServer();
    otherSite = await startOtherSite();
    phone = await launchBrowser();
    menu = phone.pages()[0] || (await phone.newPage());
    await x.waitForPicture('the navy start screen', (s) => s.pixel(0, 0) === NAVY && s.pixel(W - 1, H - 1) === NAVY);
    startCodes = await waitFor('a code on the start screen', async () => {
      const found = await codesOnScreen();
      return found.length > 0 && found;
    });
    startScreen = await x.screenshot();
  });

  after(async () => {
    if (phone) await phone.close().catch(() => {});
    if (otherSite) await new Promise((resolve) => otherSite.close(resolve));
    if (program) {
      const exit = await program.stop();
      assert.equal(exit.code, 0, `the program ended with ${JSON.stringify(exit)}: ${program.stderr()}`);
      assert.doesNotMatch(program.stderr(), /[0-9a-f]{64}/, 'no log holds a credential');
    }
    if (x) x.stop();
  });

  it('hands the claiming browser a credential that its scripts cannot read', async () => {
    await menu.goto(SCOREBOARD_URL);
    const [response] = await Promise.all([menu.waitForNavigation(), menu.locator('input[type="submit"]').click()]);
    assert.equal(response.status(), 200);
    await assertMenu(menu);
    const cookies = await phone.cookies(SCOREBOARD_URL);
    assert.deepEqual(cookies.map((c) => c.name).sort(), ['quadrimo_control', 'quadrimo_page']);
    const cookie = cookies.find((c) => c.name === 'quadrimo_control');
    assert.match(cookie.value, /^[0-9a-f]{64}$/);
    // The page cookie, which tells the scoreboard's own requests from another site's, is no secret
    // but is kept as strictly.
    const page = cookies.find((c) => c.name === 'quadrimo_page');
    assert.equal(page.httpOnly, true);
    assert.equal(page.sameSite, 'Strict');
    assert.equal(cookie.httpOnly, true);
    assert.equal(cookie.sameSite, 'Strict');
    assert.equal(cookie.path, '/');
    const lifetime = cookie.expires - Date.now() / 1000;
    assert.ok(lifetime > 86000 && lifetime <= 86400, `kept for a day: ${lifetime} s`);
    assert.equal(await menu.evaluate(() => document.cookie), '');
    assert.ok(!fs.readFileSync(program.config, 'latin1').includes(cookie.value), 'CONFIG.ini never holds it');

    const start = game();
    assert.equal((await press(menu, 'pontos1', 'MA')).status(), 200);
    await assertMenu(menu);
    assert.equal(game().PONTOS1, String(Number(start.PONTOS1) + 1));
    await x.waitForPicture('the scoreboard', (s) => s.pixel(0, 0) === LIME, 2000);
  });

  it('keeps control with the browser when its address changes, and denies the old address', async () => {
    await browseFrom(PHONE_AFTER_REJOINING);
    const start = game();
    assert.equal((await press(menu, 'pontos2', 'MA')).status(), 200);
    await assertMenu(menu);
    assert.equal(game().PONTOS2, String(Number(start.PONTOS2) + 1), 'the press from the new address counts');

    const old = await plainGet('pontos1=MA', FIRST_PHONE);
    assert.match(old.body, />ACESSO NEGADO<\/h3>/);
    const withoutCookie = await plainGet('pontos1=MA', PHONE_AFTER_REJOINING);
    assert.match(withoutCookie.body, />PEDIDO RECUSADO<\/h3>/, 'the same press without the credential');
    assert.deepEqual(game(), { ...start, PONTOS2: String(Number(start.PONTOS2) + 1) });
  });

  for (const trick of ['navigate', 'get-form']) {
    it(`refuses another site's ${trick} that sends no referrer, and leads back to the menu`, async () => {
      const before = game();
      const tab = await phone.newPage();
      await Promise.all([
        tab.waitForURL((url) => url.href.startsWith(SCOREBOARD_URL), { timeout: 10000 }),
        tab.goto(`${OTHER_SITE_URL}/${trick}`),
      ]);
      await tab.waitForLoadState();
      assert.equal(await tab.locator('h3').textContent(), 'PEDIDO RECUSADO');
      assert.equal(await tab.locator('p').textContent(), REFUSED);
      assert.deepEqual(game(), before);

      const back = tab.locator('input[type="submit"]');
      assert.equal(await back.getAttribute('value'), 'VOLTAR AO MENU');
      await Promise.all([tab.waitForNavigation(), back.click()]);
      await assertMenu(tab);
      assert.deepEqual(game(), before);
      await tab.close();
    });
  }

  it("refuses another site's picture and POST form", async () => {
    const before = game();
    const tab = await phone.newPage();
    const sent = [];
    tab.on('request', (r) => {
      if (r.url().startsWith(SCOREBOARD_URL)) sent.push(r.method());
    });
    await Promise.all([
      tab.waitForURL((url) => url.href.startsWith(SCOREBOARD_URL), { timeout: 10000 }),
      tab.goto(`${OTHER_SITE_URL}/picture-post-form`),
    ]);
    await tab.waitForLoadState();
    assert.deepEqual(sent, ['GET', 'POST'], 'both reached the scoreboard');
    assert.equal(await tab.locator('h3').textContent(), 'PEDIDO RECUSADO');
    assert.deepEqual(game(), before);
    await tab.close();
  });

  it("opens the menu from another site's plain link", async () => {
    const tab = await phone.newPage();
    await tab.goto(`${OTHER_SITE_URL}/link`);
    await Promise.all([tab.waitForNavigation(), tab.locator('#link').click()]);
    await assertMenu(tab);
    await tab.close();
  });

  it("still takes the menu's buttons", async () => {
    const start = game();
    await menu.goto(SCOREBOARD_URL);
    await assertMenu(menu);
    assert.equal((await press(menu, 'faltas1', 'MA')).status(), 200);
    assert.equal(game().FALTAS1, String(Number(start.FALTAS1) + 1));
    assert.equal(game().FALTAS2, start.FALTAS2, 'no picture ever counted a foul');
    assert.equal(game().NOMEVISITANTE, 'VISITANTE');
  });

  it('releases control at the scoreboard: the start screen comes back and a new browser claims', async () => {
    const kept = game();
    await x.press('QUADRIMO', 'Delete');
    await x.waitForPicture('the start screen as it was before the claim', (s) => s.rgb.equals(startScreen.rgb), 5000);
    assert.deepEqual(await codesOnScreen(), startCodes, 'the same address and code');

    const stale = await press(menu, 'pontos1', 'MA');
    assert.equal(stale.status(), 200);
    assert.equal(await menu.locator('input[type="submit"]').getAttribute('value'), 'INICIAR',
      'the old browser gets the start page');
    assert.deepEqual(game(), kept, 'and changes nothing');

    await browseFrom(FIRST_PHONE);
    const newcomer = await launchBrowser();
    try {
      const page = newcomer.pages()[0] || (await newcomer.newPage());
      await page.goto(SCOREBOARD_URL);
      await Promise.all([page.waitForNavigation(), page.locator('input[type="submit"]').click()]);
      await assertMenu(page);
      await x.waitForPicture('the scoreboard again', (s) => s.pixel(0, 0) === LIME, 2000);
      assert.deepEqual(game(), kept, 'the game is as it was');
      assert.equal((await press(page, 'pontos1', 'MA')).status(), 200);
      assert.equal(game().PONTOS1, String(Number(kept.PONTOS1) + 1));

      // The old browser's credential opens nothing, from the newcomer's address or its own.
      await menu.goto(`${SCOREBOARD_URL}?pontos1=MA`);
      assert.equal(await menu.locator('h3').textContent(), 'PEDIDO RECUSADO');
    } finally {
      // Gone before the address changes: a request of its own still under way (the page's icon)
      // would go out again from the new address with the valid credential and rightly move
      // control there, as a phone that rejoins does.
      await newcomer.close().catch(() => {});
    }
    await browseFrom(PHONE_AFTER_REJOINING);
    await menu.goto(`${SCOREBOARD_URL}?pontos1=MA`);
    assert.equal(await menu.locator('h3').textContent(), 'ACESSO NEGADO');
    assert.equal(game().PONTOS1, String(Number(kept.PONTOS1) + 1));
  });
});
