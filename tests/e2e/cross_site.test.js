'use strict';
// Another site's page, opened in the controller's own browser, tries to change the score: a
// picture whose address is a menu button's request, and a form that a script submits with a team
// name, by GET and by POST. Nothing changes in CONFIG.ini and the browser gets the page that says
// why, while the menu's buttons and an address typed into the browser still work.
//
// Twice: once with the scoreboard on the loopback address, where Chromium marks every request
// with Sec-Fetch-Site, and once on a private address as on a venue's network, where it sends
// that mark only to trustworthy addresses and the page's address shows only in Referer (and in
// Origin for a POST).
//   QUADRIMO_PROGRAM=path/to/quadrimo node --test cross_site.test.js   (inside a network
//   namespace whose loopback is up; see run.sh)
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const http = require('node:http');
const {
  XServer, Program, installCopy, readConfig, withoutChronometer, waitForServer, launchBrowser, run,
} = require('./lib/harness');

const START_CONFIG = ['[INFO]', 'NOMECASA=LOCAL', 'NOMEVISITANTE=VISITANTE', 'PONTOS1=7', 'PONTOS2=12',
  'FALTAS1=2', 'FALTAS2=0', 'TEMPOS1=1', 'TEMPOS2=3', 'CRONOMETRO=3000', ''].join('\r\n');
const VENUE_ADDRESS = '10.22.0.1';
const OTHER_SITE_PORT = 8080;

// The other site: one page per trick, each aimed at the scoreboard given in its query.
function otherSitePage(trick, scoreboard) {
  const picture = `<img id="picture" src="${scoreboard}?faltas2=MA">`;
  const form = (method) => `<form id="form" method="${method}" action="${scoreboard}">` +
    '<input type="hidden" name="nome-visitante" value="CSRF"></form>';
  // The form goes once the picture's request is over, so that both reach the scoreboard.
  const script = '<script>const p = document.getElementById("picture");' +
    'const go = () => document.getElementById("form").submit();' +
    'if (p.complete) go(); else { p.onload = go; p.onerror = go; }</script>';
  return `<html><body><h1>Win a prize</h1>${picture}${form(trick === 'post' ? 'POST' : 'GET')}${script}</body></html>`;
}

function startOtherSite() {
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    res.writeHead(200, { 'Content-Type': 'text/html' });
    res.end(otherSitePage(url.pathname.slice(1), url.searchParams.get('scoreboard')));
  });
  return new Promise((resolve) => server.listen(OTHER_SITE_PORT, '0.0.0.0', () => resolve(server)));
}

async function assertMenu(page) {
  assert.equal(await page.title(), 'VORTELA - TELORIA');
  assert.deepEqual(await page.locator('h1').allTextContents(), ['EQUIPE 1', 'EQUIPE 2', 'SISTEMA']);
}

const venues = [
  { name: 'on the loopback address', scoreboard: 'http://127.0.0.1:1022/', otherSites: ['http://127.0.0.2:8080', 'http://127.0.0.1:8080'] },
  { name: "on a venue's private address", scoreboard: `http://${VENUE_ADDRESS}:1022/`, otherSites: ['http://127.0.0.1:8080', `http://${VENUE_ADDRESS}:8080`] },
];

for (const venue of venues) {
  describe(`another site's page against the claimed scoreboard ${venue.name}`, () => {
    let x;
    let program;
    let browser;
    let menu;
    let otherSite;

    before(async () => {
      await run('ip', ['addr', 'replace', `${VENUE_ADDRESS}/32`, 'dev', 'lo']);
      x = await XServer.start(800, 600);
      program = Program.start(installCopy(process.env.QUADRIMO_PROGRAM, START_CONFIG), x.display);
      await waitForServer();
      otherSite = await startOtherSite();
      browser = await launchBrowser();
      menu = browser.pages()[0] || (await browser.newPage());
      await menu.goto(venue.scoreboard);
      const [response] = await Promise.all([menu.waitForNavigation(), menu.locator('input[type="submit"]').click()]);
      assert.equal(response.status(), 200);
      await assertMenu(menu);
    });

    after(async () => {
      if (browser) await browser.close().catch(() => {});
      if (otherSite) await new Promise((resolve) => otherSite.close(resolve));
      if (program) {
        const exit = await program.stop();
        assert.equal(exit.code, 0, `the program ended with ${JSON.stringify(exit)}: ${program.stderr()}`);
      }
      if (x) x.stop();
    });

    for (const site of venue.otherSites) {
      for (const trick of ['get', 'post']) {
        it(`a picture and a form sent by ${trick.toUpperCase()} from ${site} change nothing`, async () => {
          const before = withoutChronometer(readConfig(program.config));
          const tab = await browser.newPage();
          const sent = [];
          tab.on('request', (r) => {
            if (r.url().startsWith(venue.scoreboard)) sent.push(`${r.method()} ${r.url()}`);
          });
          // The script sends the form once the picture's request is over (the browser keeps the
          // page of the reply, not a picture, from the other site), so the form's answer comes last.
          await Promise.all([
            tab.waitForURL((url) => url.href.startsWith(venue.scoreboard), { timeout: 10000 }),
            tab.goto(`${site}/${trick}?scoreboard=${encodeURIComponent(venue.scoreboard)}`),
          ]);
          await tab.waitForLoadState();
          assert.deepEqual(sent, [`GET ${venue.scoreboard}?faltas2=MA`,
            trick === 'post' ? `POST ${venue.scoreboard}` : `GET ${venue.scoreboard}?nome-visitante=CSRF`]);
          assert.equal(await tab.locator('h3').textContent(), 'PEDIDO RECUSADO');
          assert.equal(await tab.locator('p').textContent(), 'ESTE PEDIDO VEIO DE OUTRO SITE. NADA FOI ALTERADO NO PLACAR.');
          assert.deepEqual(withoutChronometer(readConfig(program.config)), before);
          await tab.close();
        });
      }
    }

    it("still takes the menu's buttons and an address typed into the browser", async () => {
      const start = readConfig(program.config);
      const button = menu.locator('form:has(input[name="pontos1"][value="MA"]) input[type="submit"]');
      const [response] = await Promise.all([menu.waitForNavigation(), button.click()]);
      assert.equal(response.status(), 200);
      await assertMenu(menu);
      assert.equal(readConfig(program.config).PONTOS1, String(Number(start.PONTOS1) + 1));

      const typed = await menu.goto(`${venue.scoreboard}?pontos2=MA`);
      assert.equal(typed.status(), 200);
      await assertMenu(menu);
      assert.equal(readConfig(program.config).PONTOS2, String(Number(start.PONTOS2) + 1));

      const name = await menu.goto(`${venue.scoreboard}?nome-visitante=OK`);
      assert.equal(name.status(), 200);
      await menu.locator('input[type="text"]').fill('visitantes');
      await Promise.all([menu.waitForNavigation(), menu.locator('input[type="submit"]').click()]);
      await assertMenu(menu);
      assert.equal(readConfig(program.config).NOMEVISITANTE, 'VISITANTES');
      assert.equal(readConfig(program.config).FALTAS2, '0', 'no picture ever counted a foul');
    });
  });
}
