'use strict';
// The scoreboard as an operator uses it: the real program full screen on a private X server, and
// Debian's Chromium pressing the real buttons of the pages it serves. Every press is checked
// where it lands: in CONFIG.ini beside the executable, and within a second on the screen.
//   QUADRIMO_PROGRAM=path/to/quadrimo node --test operator.test.js   (inside a network namespace
//   whose loopback is up and also carries 127.0.0.2; see run.sh)
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const {
  NAVY, LIME, BLACK, XServer, Program, installCopy, readConfig, withoutChronometer, waitFor,
  waitForServer, launchBrowser, scoreboardGeometry,
} = require('./lib/harness');

const W = 1366;
const H = 768;
const geometry = scoreboardGeometry(W, H);
const CONTROLLER_URL = 'http://127.0.0.1:1022/';
const OTHER_URL = 'http://127.0.0.2:1022/';
// The screen shows a change at once, and the display tick would show it within half a second.
const WITHIN = 1000;

// The chronometer starts at 50 minutes, so that its minutes stay put for the whole run unless
// it is zeroed.
const START_CONFIG = ['[INFO]', 'NOMECASA=LOCAL', 'NOMEVISITANTE=VISITANTE', 'PONTOS1=7', 'PONTOS2=12',
  'FALTAS1=2', 'FALTAS2=0', 'TEMPOS1=1', 'TEMPOS2=3', 'CRONOMETRO=3000', ''].join('\r\n');

let x;
let program;
let controller;
let other;
let menu;

function isScoreboard(shot) {
  for (let col = 0; col < W; col += 7) {
    if (shot.pixel(col, 0) !== LIME) return false;
    if (shot.pixel(col, geometry.band) !== BLACK) return false;
  }
  return shot.pixel(0, geometry.band - 1) === LIME && shot.pixel(W - 1, geometry.band - 1) === LIME;
}

// The scoreboard after every label has caught up with CONFIG.ini: a tick that advanced the
// chronometer after this moment has also copied the whole state into the labels.
async function settledScoreboard() {
  const seconds = Number(readConfig(program.config).CRONOMETRO);
  await waitFor('a chronometer step', () => Number(readConfig(program.config).CRONOMETRO) !== seconds, { timeout: 3000 });
  return x.waitForPicture('the scoreboard', isScoreboard, 2000);
}

async function press(page, field, value) {
  const button = page.locator(`form:has(input[type="hidden"][name="${field}"][value="${value}"]) input[type="submit"]`);
  assert.equal(await button.count(), 1, `one button sends ${field}=${value}`);
  const label = await button.getAttribute('value');
  const [response] = await Promise.all([page.waitForNavigation(), button.click()]);
  return { label, response };
}

async function assertMenu(page) {
  assert.equal(await page.title(), 'VORTELA - TELORIA');
  assert.deepEqual(await page.locator('h1').allTextContents(), ['EQUIPE 1', 'EQUIPE 2', 'SISTEMA']);
  assert.equal(await page.locator('input[type="submit"]').count(), 15);
}

describe('the operator at the controller browser', () => {
  before(async () => {
    x = await XServer.start(W, H);
    program = Program.start(installCopy(process.env.QUADRIMO_PROGRAM, START_CONFIG), x.display);
    await waitForServer();
    [controller, other] = await Promise.all([launchBrowser(), launchBrowser()]);
    menu = controller.pages()[0] || (await controller.newPage());
  });

  after(async () => {
    await Promise.all([controller, other].filter(Boolean).map((b) => b.close().catch(() => {})));
    if (program) {
      const exit = await program.stop();
      assert.equal(exit.code, 0, `the program ended with ${JSON.stringify(exit)}: ${program.stderr()}`);
    }
    if (x) x.stop();
  });

  it('sees the start screen, then the start page; INICIAR claims control and lands on the menu', async () => {
    await x.waitForPicture('the navy start screen', (s) => s.pixel(0, 0) === NAVY && s.pixel(W - 1, H - 1) === NAVY);

    await menu.goto(CONTROLLER_URL);
    assert.equal(await menu.title(), 'VORTELA - TELORIA');
    const start = menu.locator('input[type="submit"]');
    assert.equal(await start.getAttribute('value'), 'INICIAR');

    const [response] = await Promise.all([menu.waitForNavigation(), start.click()]);
    assert.equal(response.status(), 200);
    assert.equal(new URL(menu.url()).pathname, '/');
    await assertMenu(menu);

    const shot = await x.waitForPicture('the scoreboard after the claim', isScoreboard, WITHIN);
    assert.ok(shot.share({ x: 0, y: 0, w: W, h: geometry.band }, LIME) > 0.5, 'the sponsor band is lime');
  });

  it('gives a browser on another address the access-denied page, its own INICIAR included', async () => {
    const page = other.pages()[0] || (await other.newPage());
    await page.goto(OTHER_URL);
    assert.equal(await page.locator('h3').textContent(), 'ACESSO NEGADO');
    assert.equal(await page.locator('form').count(), 0);

    const before = readConfig(program.config);
    const stale = await page.goto(`${OTHER_URL}?iniciar=1`);
    assert.equal(stale.status(), 200);
    assert.equal(await page.locator('h3').textContent(), 'ACESSO NEGADO');
    const pressed = await page.goto(`${OTHER_URL}?pontos1=MA`);
    assert.equal(pressed.status(), 200);
    assert.equal(await page.locator('h3').textContent(), 'ACESSO NEGADO');
    assert.deepEqual(withoutChronometer(readConfig(program.config)), withoutChronometer(before));
  });

  // Each counter button once up and once down: the key moves by one and back, the team's region
  // of the screen changes and then shows exactly what it showed before, and the other team's
  // region stays as it was.
  const counters = [
    { field: 'pontos1', key: 'PONTOS1', label: 'PONTOS', region: 'homePoints', untouched: 'visitingPoints' },
    { field: 'faltas1', key: 'FALTAS1', label: 'FALTAS', region: 'homeInfo', untouched: 'visitingInfo' },
    { field: 'tempos1', key: 'TEMPOS1', label: 'TEMPO', region: 'homeInfo', untouched: 'visitingInfo' },
    { field: 'pontos2', key: 'PONTOS2', label: 'PONTOS', region: 'visitingPoints', untouched: 'homePoints' },
    { field: 'faltas2', key: 'FALTAS2', label: 'FALTAS', region: 'visitingInfo', untouched: 'homeInfo' },
    { field: 'tempos2', key: 'TEMPOS2', label: 'TEMPO', region: 'visitingInfo', untouched: 'homeInfo' },
  ];
  for (const c of counters) {
    it(`${c.label} [+] and ${c.label} [-] of ${c.field.endsWith('1') ? 'EQUIPE 1' : 'EQUIPE 2'} step ${c.key} and its place on the screen`, async () => {
      const baseline = await settledScoreboard();
      const start = Number(readConfig(program.config)[c.key]);
      const rect = geometry[c.region];
      const other = geometry[c.untouched];

      const up = await press(menu, c.field, 'MA');
      assert.equal(up.label, `${c.label} [+]`);
      assert.equal(up.response.status(), 200);
      await assertMenu(menu);
      assert.equal(readConfig(program.config)[c.key], String(start + 1));
      const raised = await x.waitForPicture(`${c.key} one up`, (s) => !s.sameAs(baseline, rect), WITHIN);
      assert.ok(raised.sameAs(baseline, other), 'the other team stays as it was');

      const down = await press(menu, c.field, 'ME');
      assert.equal(down.label, `${c.label} [-]`);
      await assertMenu(menu);
      assert.equal(readConfig(program.config)[c.key], String(start));
      const lowered = await x.waitForPicture(`${c.key} back where it was`, (s) => s.sameAs(baseline, rect), WITHIN);
      assert.ok(lowered.sameAs(baseline, other), 'the other team stays as it was');
    });
  }

  it('takes a counter below zero: FALTAS [-] of EQUIPE 2 from 0 stores -1', async () => {
    const baseline = await settledScoreboard();
    assert.equal(readConfig(program.config).FALTAS2, '0');
    await press(menu, 'faltas2', 'ME');
    assert.equal(readConfig(program.config).FALTAS2, '-1');
    await x.waitForPicture('fouls below zero', (s) => !s.sameAs(baseline, geometry.visitingInfo), WITHIN);
    await press(menu, 'faltas2', 'MA');
    assert.equal(readConfig(program.config).FALTAS2, '0');
    await x.waitForPicture('fouls back at zero', (s) => s.sameAs(baseline, geometry.visitingInfo), WITHIN);
  });

  // The two name buttons lead to the prompt page; its OK sets the name as typed, upper-cased with
  // its blanks; the page is Windows-1252, so the form escapes "ê" as %EA and the name holds the
  // one byte 0xCA, "Ê".
  const names = [
    { button: 'nome-casa', label: 'NOME DA EQUIPE 1', typed: 'Grêmio', key: 'NOMECASA', stored: 'GR\u00caMIO', region: 'homeName', untouched: 'visitingName' },
    { button: 'nome-visitante', label: 'NOME DA EQUIPE 2', typed: 'sao paulo fc', key: 'NOMEVISITANTE', stored: 'SAO PAULO FC', region: 'visitingName', untouched: 'homeName' },
  ];
  for (const n of names) {
    it(`${n.label} asks for the name; "${n.typed}" becomes ${n.stored}`, async () => {
      const baseline = await settledScoreboard();
      const { label } = await press(menu, n.button, 'OK');
      assert.equal(label, n.label);
      const field = menu.locator(`input[type="text"][name="${n.button}"]`);
      assert.equal(await field.count(), 1, 'the prompt page for the name');
      assert.equal(await menu.locator('input[type="submit"]').getAttribute('value'), 'OK');

      await field.fill(n.typed);
      const [response] = await Promise.all([menu.waitForNavigation(), menu.locator('input[type="submit"]').click()]);
      assert.equal(response.status(), 200);
      await assertMenu(menu);
      assert.equal(readConfig(program.config)[n.key], n.stored);
      const shot = await x.waitForPicture(`the new name ${n.stored}`, (s) => !s.sameAs(baseline, geometry[n.region]), WITHIN);
      assert.ok(shot.sameAs(baseline, geometry[n.untouched]), 'the other name stays as it was');
    });
  }

  it('answers an empty name with the error reply and changes nothing', async () => {
    const baseline = await settledScoreboard();
    const before = readConfig(program.config);
    await press(menu, 'nome-casa', 'OK');
    const [response] = await Promise.all([menu.waitForNavigation(), menu.locator('input[type="submit"]').click()]);
    assert.equal(response.status(), 500);
    assert.equal(await response.text(), 'List index out of bounds (1)');
    assert.deepEqual(withoutChronometer(readConfig(program.config)), withoutChronometer(before));
    const after = await settledScoreboard();
    for (const region of ['homeName', 'visitingName', 'homePoints', 'visitingPoints', 'homeInfo', 'visitingInfo']) {
      assert.ok(after.sameAs(baseline, geometry[region]), `${region} stays as it was`);
    }
    await menu.goto(CONTROLLER_URL);
    await assertMenu(menu);
  });

  it('ZERAR CRONÔMETRO sets the chronometer back to 0, which then runs on', async () => {
    const baseline = await settledScoreboard();
    const before = readConfig(program.config);
    assert.ok(Number(before.CRONOMETRO) >= 3000, `the chronometer ran on from 3000: ${before.CRONOMETRO}`);

    const { label, response } = await press(menu, 'placar-zerar', 'OK');
    assert.equal(label, 'ZERAR CRONÔMETRO');
    assert.equal(response.status(), 200);
    await assertMenu(menu);
    const zeroed = Number(readConfig(program.config).CRONOMETRO);
    assert.ok(zeroed <= 1, `the chronometer is back at 0: ${zeroed}`);
    assert.deepEqual(withoutChronometer(readConfig(program.config)), withoutChronometer(before));

    const shot = await x.waitForPicture('the minutes back at 00', (s) => !s.sameAs(baseline, geometry.chronoMinutes), WITHIN);
    const next = await x.waitForPicture('the seconds running on', (s) => !s.sameAs(shot, geometry.chronoSeconds), 2000);
    assert.ok(next.sameAs(shot, geometry.chronoMinutes), 'the minutes stay at 00');
  });

  it('leaves the pictures to look at when asked', async (t) => {
    const folder = process.env.QUADRIMO_E2E_PICTURES;
    if (!folder) return t.skip('QUADRIMO_E2E_PICTURES is not set');
    const shot = await settledScoreboard();
    await shot.save(`${folder}/operator-scoreboard.png`);
    await menu.screenshot({ path: `${folder}/operator-menu.png`, fullPage: true });
    return undefined;
  });
});

