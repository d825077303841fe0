'use strict';
// "--help" and "--version" answer and end before anything starts: no display is needed and no
// CONFIG.ini appears. Any other argument still starts the scoreboard.
const { describe, it } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { NAVY, XServer, Program, commandLine, installCopy, waitForServer } = require('./lib/harness');

function projectVersion() {
  const cache = fs.readFileSync(path.join(process.env.QUADRIMO_BUILD, 'CMakeCache.txt'), 'utf8');
  return /^CMAKE_PROJECT_VERSION:STATIC=(.*)$/m.exec(cache)[1];
}

describe('the command line', () => {
  const { DISPLAY, WAYLAND_DISPLAY, ...noScreen } = process.env;
  const answers = [
    { args: ['--help'], out: /^Usage: quadrimo \[-lang CODE\] \[--allow-host NAME\]\.\.\. \[--view-port PORT\]\n                \[--wifi-file PATH\]\n       quadrimo \[-lang CODE\] --follow ADDRESS\[:PORT\]\n/, mentions: ['-lang CODE', '--allow-host NAME', '--view-port PORT', '--wifi-file PATH', 'WIFI_NETWORK', 'WIFI_PASSWORD', '--follow ADDRESS[:PORT]', '--help', '--version', 'CONFIG.ini', '1022', '1023'] },
    { args: ['--version'], out: null, mentions: [] },
    { args: ['--version', '--help'], out: null, mentions: [] },
    { args: ['--help', '-lang', 'es'], out: /^Usage: quadrimo/, mentions: [] },
  ];
  for (const a of answers) {
    it(`quadrimo ${a.args.join(' ')} prints and ends without a screen or CONFIG.ini`, async () => {
      const exe = installCopy(process.env.QUADRIMO_PROGRAM);
      const started = Date.now();
      const [command, ...args] = commandLine(exe, a.args);
      const r = spawnSync(command, args, { cwd: path.dirname(exe), env: noScreen, encoding: 'utf8', timeout: 10000 });
      assert.equal(r.status, 0, r.stderr);
      assert.equal(r.stderr, '');
      const out = a.out || new RegExp(`^quadrimo ${projectVersion().replaceAll('.', '\\.')}\\n$`);
      assert.match(r.stdout, out);
      for (const word of a.mentions) assert.ok(r.stdout.includes(word), `the help names ${word}`);
      assert.ok(Date.now() - started < 5000, 'it ends at once');
      assert.equal(fs.existsSync(path.join(path.dirname(exe), 'CONFIG.ini')), false);
    });
  }

  it('ignores any other argument and starts the scoreboard', async () => {
    const x = await XServer.start(640, 480);
    const program = Program.start(installCopy(process.env.QUADRIMO_PROGRAM), x.display, { args: ['--verbose', '--help'] });
    try {
      await waitForServer();
      await x.waitForPicture('the navy start screen', (s) => s.pixel(0, 0) === NAVY);
    } finally {
      const exit = await program.stop();
      x.stop();
      assert.equal(exit.code, 0, program.stderr());
    }
  });
});
