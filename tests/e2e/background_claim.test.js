'use strict';
// Nobody holds control, and a spectator's browser opens a page of another site that tries to claim
// it and press in the background: pictures, a script's fetches and forms sent into a hidden frame,
// all with a referrer policy of no-referrer, so that over plain HTTP to a private address the
// scoreboard sees no Referer, no Origin and no Sec-Fetch-Site. Nothing is claimed and nothing
// counts; the operator's own ways in still claim: the start page's button (the address or its QR
// code), an address typed in once the browser has seen a page of the scoreboard, and a client
// that is no browser. A page of another site whose name its DNS now points at the scoreboard
// (DNS rebinding, here Chromium's own resolver rules) is refused by its host name.
//   QUADRIMO_PROGRAM=path/to/quadrimo node --test background_claim.test.js   (in a network
//   namespace whose loopback is up; see run.sh)
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const http = require('node:http');
const {
  XServer, Program, installCopy, readConfig, withoutChronometer, waitForServer, launchBrowser, run, get, waitFor, sleep,
  CHROMIUM_FLAGS,
} = require('./lib/harness');

const SCOREBOARD = '10.22.0.1';
const SCOREBOARD_URL = `http://${SCOREBOARD}:1022/`;
const SPECTATOR = '10.22.0.4';
const OTHER_SITE = '10.22.0.9';
const OTHER_SITE_URL = `http://${OTHER_SITE}:8080`;
const REBOUND_NAME = 'evil.test';
const START_CONFIG = ['[INFO]', 'NOMECASA=LOCAL', 'NOMEVISITANTE=VISITANTE', 'PONTOS1=7', 'PONTOS2=12',
  'FALTAS1=2', 'FALTAS2=0', 'TEMPOS1=1', 'TEMPOS2=3', 'CRONOMETRO=3000', ''].join('\r\n');
const W = 800;
const H = 600;

// Each page says it is done (its title) once every request it started is over, so that the test
// looks at the scoreboard only afterwards.
function otherSitePage(trick) {
  const noReferrer = '<meta name="referrer" content="no-referrer">';
  const settle = (count) => `<script>let left = ${count};` +
    'function over() { if (--left === 0) document.title = "done"; }</script>';
  const picture = (query) => `<img referrerpolicy="no-referrer" src="${SCOREBOARD_URL}?${query}" onload="over()" onerror="over()">`;
  const pages = {
    pictures: settle(6) + picture('iniciar=1') + [1, 2, 3, 4, 5].map(() => picture('pontos1=MA')).join(''),
    fetches: settle(1) + '<script>(async () => {' +
      `for (const q of ["iniciar=1", "pontos1=MA", "pontos1=MA"]) await fetch("${SCOREBOARD_URL}?" + q,` +
      ' { mode: "no-cors", credentials: "include", referrerPolicy: "no-referrer" }).catch(() => {});' +
      'over(); })();</script>',
    // Each form into a frame of its own, which says when the scoreboard's reply has loaded there.
    'hidden-forms': settle(2) +
      '<iframe name="first" style="display:none"></iframe><iframe name="second" style="display:none"></iframe>' +
      `<form id="claim" method="GET" action="${SCOREBOARD_URL}" target="first"><input type="hidden" name="iniciar" value="1"></form>` +
      `<form id="press" method="POST" action="${SCOREBOARD_URL}" target="second"><input type="hidden" name="pontos1" value="MA"></form>` +
      '<script>for (const f of document.querySelectorAll("iframe")) f.onload = over;' +
      'document.getElementById("claim").submit(); document.getElementById("press").submit();</script>',
  };
  if (trick === 'framed') {
    // The start page inside this page, where a click meant for this page could press its button.
    return `<html><head><title>framed</title></head><body><h1>Win a prize</h1><iframe id="board" src="${SCOREBOARD_URL}"` +
      ' style="width:400px;height:300px"></iframe></body></html>';
  }
  return `<html><head>${noReferrer}<title>busy</title></head><body><h1>Win a prize</h1>${pages[trick]}</body></html>`;
}

function startOtherSite() {
  const server = http.createServer((req, res) => {
    res.writeHead(200, { 'Content-Type': 'text/html' });
    res.end(otherSitePage(new URL(req.url, 'http://x').pathname.slice(1)));
  });
  return new Promise((resolve) => server.listen(8080, OTHER_SITE, () => resolve(server)));
}

// The headers that the browser sent (sent true); Chromium now and then never reports them for a
// form sent into a frame of another site whose reply refuses the frame, and Playwright then waits
// for them forever. There the headers that the page asked for (no Sec-Fetch-Site, which the
// network stack adds) still show the referrer; the pictures and fetches show the rest.
async function sentHeaders(request) {
  const sent = await Promise.race([request.allHeaders(), sleep(5000).then(() => null)]);
  return sent ? { headers: sent, sent: true } : { headers: request.headers(), sent: false };
}

// Nobody controls: any address gets the start page, with its button.
async function nobodyControls() {
  const page = await get('/', { host: SCOREBOARD, localAddress: SPECTATOR });
  return page.status === 200 && page.body.includes('name="iniciar"');
}

describe('pages of other sites never claim or press in the background', () => {
  let x;
  let program;
  let otherSite;
  let spectator;
  let requestsSeen;

  // The Delete key at the scoreboard ends the control.
  async function release() {
    await x.press('QUADRIMO', 'Delete');
    await waitFor('nobody controls after the release', nobodyControls);
  }

  before(async () => {
    assert.equal(process.env.QUADRIMO_IN_NETNS, '1', 'runs in a network namespace of its own (run.sh)');
    for (const address of [SCOREBOARD, SPECTATOR, OTHER_SITE]) {
      await run('ip', ['addr', 'replace', `${address}/32`, 'dev', 'lo']);
    }
    x = await XServer.start(W, H);
    program = Program.start(installCopy(process.env.QUADRIMO_PROGRAM, START_CONFIG), x.display);
    await waitForServer();
    otherSite = await startOtherSite();
    spectator = await launchBrowser({ args: [...CHROMIUM_FLAGS, `--host-resolver-rules=MAP ${REBOUND_NAME} ${SCOREBOARD}`] });
    requestsSeen = [];
    spectator.on('request', (r) => {
      if (r.url().startsWith(SCOREBOARD_URL)) requestsSeen.push(r);
    });
  });

  after(async () => {
    if (spectator) await spectator.close().catch(() => {});
    if (otherSite) await new Promise((resolve) => otherSite.close(resolve));
    if (program) {
      const exit = await program.stop();
      assert.equal(exit.code, 0, `the program ended with ${JSON.stringify(exit)}: ${program.stderr()}`);
    }
    if (x) x.stop();
  });

  for (const trick of ['pictures', 'fetches', 'hidden-forms']) {
    it(`${trick} with no referrer claim nothing and press nothing`, async () => {
      const before = withoutChronometer(readConfig(program.config));
      const sent = requestsSeen.length;
      const tab = await spectator.newPage();
      await tab.goto(`${OTHER_SITE_URL}/${trick}`);
      await tab.waitForFunction(() => document.title === 'done', null, { timeout: 10000 });
      const mine = requestsSeen.slice(sent);
      assert.ok(mine.length >= 2, `the page's requests reached the scoreboard: ${mine.map((r) => r.url())}`);
      for (const request of mine) {
        const { headers, sent } = await sentHeaders(request);
        assert.ok(!headers.referer, 'no referrer was sent');
        if (sent) assert.equal(headers['sec-fetch-site'], undefined, 'no mark of the site, at a private address');
      }
      assert.ok(await nobodyControls(), 'nobody took control');
      assert.deepEqual(withoutChronometer(readConfig(program.config)), before);
      await tab.close();
    });
  }

  it("the start page is never shown inside another site's page, where its button could be clicked unawares", async () => {
    const tab = await spectator.newPage();
    const [reply] = await Promise.all([
      tab.waitForResponse((r) => r.url() === SCOREBOARD_URL),
      tab.goto(`${OTHER_SITE_URL}/framed`),
    ]);
    assert.equal(reply.status(), 200, 'the scoreboard answered the frame');
    const frame = tab.frames().find((f) => f !== tab.mainFrame());
    assert.ok(frame, 'the frame is there');
    await frame.waitForLoadState();
    assert.equal(await frame.locator('input[type="submit"]').count(), 0, 'but shows no button of the scoreboard');
    assert.ok(await nobodyControls());
    await tab.close();
  });

  it("a page of another site whose name now leads to the scoreboard is refused by that name", async () => {
    const tab = await spectator.newPage();
    const page = await tab.goto(`http://${REBOUND_NAME}:1022/`);
    assert.equal(page.status(), 200);
    // Its own script, same-origin to the browser: Origin and Referer agree with its Host.
    const replies = await tab.evaluate(async () => {
      const texts = [];
      for (const q of ['iniciar=1', 'pontos1=MA']) texts.push(await (await fetch(`/?${q}`)).text());
      return texts;
    });
    for (const reply of replies) {
      assert.match(reply, /PEDIDO RECUSADO/);
      assert.match(reply, /--allow-host evil\.test/);
    }
    assert.ok(await nobodyControls(), 'nobody took control');
    assert.equal(readConfig(program.config).PONTOS1, '7');
    await tab.close();
  });

  it("the spectator's own typed address shows the start page, and its button claims", async () => {
    const tab = await spectator.newPage();
    // The address with the claim in it, typed into a browser that has not seen the scoreboard yet
    // (nothing tells it from another site's page), gets the start page.
    const typed = await tab.goto(`${SCOREBOARD_URL}?iniciar=1`);
    assert.equal(typed.status(), 200);
    assert.equal(await tab.locator('input[type="submit"]').getAttribute('value'), 'INICIAR');
    assert.ok(await nobodyControls());
    const [response] = await Promise.all([tab.waitForNavigation(), tab.locator('input[type="submit"]').click()]);
    assert.equal(response.status(), 200);
    assert.deepEqual(await tab.locator('h1').allTextContents(), ['EQUIPE 1', 'EQUIPE 2', 'SISTEMA']);
    assert.ok(!(await nobodyControls()), 'the button claimed');

    // Released at the scoreboard's keyboard, the same browser's typed claim now counts at once.
    await release();
    await tab.goto(`${SCOREBOARD_URL}?iniciar=1`);
    assert.deepEqual(await tab.locator('h1').allTextContents(), ['EQUIPE 1', 'EQUIPE 2', 'SISTEMA']);
    await tab.close();
  });

  it('a client that is no browser still claims with the address alone', async () => {
    await release();
    const claimed = await get('/?iniciar=1', { host: SCOREBOARD, localAddress: SPECTATOR });
    assert.equal(claimed.status, 302);
    assert.ok(!(await nobodyControls()));
  });
});
