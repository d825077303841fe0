'use strict';
// The start screen's QR code the way a phone uses it: read from a screenshot of the real program
// by a real decoder (zbarimg), then opened in Debian's Chromium, where it is the control page and
// its INICIAR takes control.
//   QUADRIMO_PROGRAM=path/to/quadrimo node --test connection_code.test.js   (inside a network
//   namespace of its own, whose loopback is up; see run.sh)
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');
const {
  NAVY, LIME, XServer, Program, installCopy, readCodes, run, tempDir, waitFor, waitForServer, launchBrowser,
} = require('./lib/harness');

const W = 1366;
const H = 768;
// The address a phone on the network would reach this machine by; it stays inside the namespace.
const ADDRESS = '192.168.0.10';

let x;
let program;
let browser;

async function codesOnScreen() {
  const file = path.join(tempDir('code'), 'screen.png');
  await (await x.screenshot()).save(file);
  return readCodes(file);
}

describe('the QR code of the start screen', () => {
  before(async () => {
    assert.equal(process.env.QUADRIMO_IN_NETNS, '1', 'runs in a network namespace of its own (run.sh)');
    await run('ip', ['addr', 'add', `${ADDRESS}/32`, 'dev', 'lo']);
    x = await XServer.start(W, H);
    program = Program.start(installCopy(process.env.QUADRIMO_PROGRAM), x.display);
    await waitForServer();
    browser = await launchBrowser();
  });

  after(async () => {
    if (browser) await browser.close().catch(() => {});
    if (program) {
      const exit = await program.stop();
      assert.equal(exit.code, 0, `the program ended with ${JSON.stringify(exit)}: ${program.stderr()}`);
    }
    if (x) x.stop();
  });

  it('opens the control page, whose INICIAR takes control of the screen', async () => {
    await x.waitForPicture('the navy start screen', (s) => s.pixel(0, 0) === NAVY);
    const codes = await waitFor('a code on the start screen', async () => {
      const found = await codesOnScreen();
      return found.length > 0 && found;
    });
    assert.deepEqual(codes, [`http://${ADDRESS}:1022`], 'one code, of the address the start screen names');

    const page = browser.pages()[0] || (await browser.newPage());
    const response = await page.goto(codes[0]);
    assert.equal(response.status(), 200);
    assert.equal(await page.title(), 'VORTELA - TELORIA');
    const start = page.locator('input[type="submit"]');
    assert.equal(await start.getAttribute('value'), 'INICIAR');

    await Promise.all([page.waitForNavigation(), start.click()]);
    assert.deepEqual(await page.locator('h1').allTextContents(), ['EQUIPE 1', 'EQUIPE 2', 'SISTEMA']);
    await x.waitForPicture('the scoreboard', (s) => s.pixel(0, 0) === LIME && s.pixel(W - 1, 0) === LIME, 2000);
    assert.deepEqual(await codesOnScreen(), [], 'the scoreboard shows no code');
  });
});
