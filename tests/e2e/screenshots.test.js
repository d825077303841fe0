'use strict';
// The repository's screenshot script run against the built program, and its pictures probed
// pixel by pixel: the navy start screen with its title and connection text and the QR code that
// zbarimg reads, the scoreboard's lime sponsor band exactly Round(H x 8.3 / 100) rows high with
// black below it, both teams and the chronometer drawn, the stream overlay over a picture, and the
// menu page as a phone shows it.
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { NAVY, LIME, BLACK, Picture, readCodes, run, tempDir, repoRoot, scoreboardGeometry } = require('./lib/harness');

const SIZES = [[1366, 768], [1920, 1080], [1680, 1050]];
let out;

describe('the screenshots', () => {
  before(async () => {
    out = tempDir('screenshots');
    const { QUADRIMO_IN_NETNS, ...env } = process.env;  // the script takes a namespace of its own
    await run('bash', [path.join(repoRoot, 'tools', 'screenshots.sh'), process.env.QUADRIMO_PROGRAM, out], { env, timeout: 180000 });
  });

  after(() => {
    if (out) fs.rmSync(out, { recursive: true, force: true });
  });

  for (const [W, H] of SIZES) {
    it(`start screen at ${W} x ${H}: navy, the address's QR code, the title above the middle and the address below`, async () => {
      const shot = await Picture.load(path.join(out, `start-${W}x${H}.png`));
      assert.deepEqual([shot.width, shot.height], [W, H]);
      for (const [x, y] of [[0, 0], [W - 1, 0], [0, H - 1], [W - 1, H - 1]]) assert.equal(shot.pixel(x, y), NAVY);
      assert.ok(shot.share({ x: 0, y: 0, w: W, h: H }, NAVY) > 0.85, 'mostly navy');
      const line = Math.round(H / 10);
      assert.ok(shot.share({ x: 0, y: Math.floor(H / 2) - line, w: W, h: line }, LIME) > 0.05, 'the title in lime');
      assert.ok(shot.share({ x: 0, y: Math.floor(H / 2) + line, w: W, h: 2 * line }, LIME) > 0.02, 'the connection text in lime');
      assert.equal(shot.share({ x: 0, y: 0, w: W, h: Math.floor(H / 4) }, LIME), 0, 'nothing in the top quarter');
      assert.deepEqual(await readCodes(path.join(out, `start-${W}x${H}.png`)), ['http://192.168.0.10:1022'],
        'the QR code of the address that the script gives the machine');
    });

    it(`scoreboard at ${W} x ${H}: the sponsor band, both teams and the chronometer`, async () => {
      const shot = await Picture.load(path.join(out, `scoreboard-${W}x${H}.png`));
      const g = scoreboardGeometry(W, H);
      assert.ok(shot.share({ x: 0, y: 0, w: W, h: 1 }, LIME) > 0.95, 'the band starts at the top');
      assert.equal(shot.share({ x: 0, y: g.band - 1, w: W, h: 1 }, LIME), 1, `the band's last row is ${g.band - 1}`);
      assert.equal(shot.share({ x: 0, y: g.band, w: W, h: 30 }, BLACK), 1, 'black between the band and the teams');
      assert.ok(shot.share({ x: 0, y: 0, w: W, h: g.band }, BLACK) > 0.02, 'the sponsor line in black on the band');
      for (const region of ['homeName', 'visitingName', 'homePoints', 'visitingPoints', 'homeInfo', 'visitingInfo', 'chronometer']) {
        assert.ok(shot.share(g[region], LIME) > 0.03, `${region} is drawn`);
      }
    });
  }

  it('overlay over a picture of the hall: the opaque bar in the top-left corner, the picture everywhere else', async () => {
    const shot = await Picture.load(path.join(out, 'overlay-1920x1080.png'));
    assert.deepEqual([shot.width, shot.height], [1920, 1080]);
    const corner = { x: 0, y: 0, w: 1100, h: 160 };
    assert.ok(shot.share(corner, BLACK) > 0.2, 'the bar is black');
    assert.ok(shot.share(corner, LIME) > 0.03, 'with lime on it');
    // The drawn hall has no pure black or lime: any there would be the page covering it.
    for (const rest of [{ x: 0, y: 200, w: 1920, h: 880 }, { x: 1200, y: 0, w: 720, h: 200 }]) {
      assert.equal(shot.share(rest, BLACK) + shot.share(rest, LIME), 0, `the picture shows through at ${JSON.stringify(rest)}`);
    }
  });

  it('menu page in a phone-sized browser: black with lime buttons', async () => {
    const shot = await Picture.load(path.join(out, 'menu-phone.png'));
    assert.deepEqual([shot.width, shot.height], [780, 1688]);
    assert.equal(shot.pixel(0, 0), BLACK);
    assert.equal(shot.pixel(shot.width - 1, shot.height - 1), BLACK);
    assert.ok(shot.share({ x: 0, y: 0, w: shot.width, h: shot.height }, 0x7fff00) > 0.2, 'the buttons');
  });
});
