'use strict';
// The kiosk layout: `cmake --install` into a folder under the kiosk user's home that the user
// owns. The installed program, started as that user (not root), binds port 1022 through the
// capability that the install granted, is claimed and keeps CONFIG.ini beside itself.
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const {
  LIME, XServer, Program, readConfig, get, run, tempDir, waitFor, waitForServer, scoreboardGeometry,
} = require('./lib/harness');

// The kiosk user stands in as "nobody": an account without any privilege of its own.
const KIOSK_UID = 65534;
const KIOSK_GID = 65534;

let root;
let folder;
let exe;

function desktopEntry(file) {
  const keys = {};
  for (const line of fs.readFileSync(file, 'utf8').split('\n')) {
    const at = line.indexOf('=');
    if (at > 0) keys[line.slice(0, at)] = line.slice(at + 1);
  }
  return keys;
}

describe('cmake --install into the kiosk user\'s folder', () => {
  before(async () => {
    root = tempDir('install');
    fs.chmodSync(root, 0o755);
    folder = path.join(root, 'home', 'kiosk', 'quadrimo');
    fs.mkdirSync(folder, { recursive: true, mode: 0o755 });
    fs.chownSync(folder, KIOSK_UID, KIOSK_GID);
    await run('cmake', ['--install', process.env.QUADRIMO_BUILD, '--prefix', folder]);
    exe = path.join(folder, 'quadrimo');
  });

  after(() => {
    if (root) fs.rmSync(root, { recursive: true, force: true });
  });

  it('puts the executable with its catalogues beside it, and the entries under share/', () => {
    assert.ok(fs.statSync(exe).mode & 0o111, 'the executable');
    for (const language of ['en', 'es']) {
      assert.ok(fs.existsSync(path.join(folder, 'locale', language, 'LC_MESSAGES', 'default.mo')), `the ${language} catalogue`);
    }
    const menu = desktopEntry(path.join(folder, 'share', 'applications', 'quadrimo.desktop'));
    assert.equal(menu.Type, 'Application');
    assert.equal(menu.Exec, exe);
    const autostart = desktopEntry(path.join(folder, 'share', 'autostart', 'quadrimo.desktop'));
    assert.match(autostart.Exec, /systemctl --user start quadrimo\.service/);
    assert.ok(autostart.Exec.includes(`exec '${exe}'`), 'without a user manager it runs the scoreboard itself');
    const unit = desktopEntry(path.join(folder, 'share', 'systemd', 'user', 'quadrimo.service'));
    assert.equal(unit.ExecStart, exe);
    assert.equal(unit.WorkingDirectory, folder);
    assert.equal(unit.Restart, 'on-failure');
    assert.equal(unit.WantedBy, 'graphical-session.target');
    const consoleUnit = desktopEntry(path.join(folder, 'share', 'systemd', 'system', 'quadrimo-console.service'));
    assert.equal(consoleUnit.ExecStart, exe);
    assert.equal(consoleUnit.WorkingDirectory, folder);
    assert.equal(consoleUnit.TTYPath, '/dev/tty1');
    assert.equal(consoleUnit.Conflicts, 'getty@tty1.service');
    assert.equal(consoleUnit.Restart, 'on-failure');
    assert.equal(consoleUnit.WantedBy, 'multi-user.target');
  });

  it('writes systemd units that systemd accepts', async (t) => {
    if (!fs.existsSync('/usr/bin/systemd-analyze')) return t.skip('systemd-analyze is not installed');
    await run('systemd-analyze', ['verify', path.join(folder, 'share', 'systemd', 'user', 'quadrimo.service')]);
    await run('systemd-analyze', ['verify', path.join(folder, 'share', 'systemd', 'system', 'quadrimo-console.service')]);
    return undefined;
  });

  it('grants the executable the capability to bind port 1022', async () => {
    const caps = (await run('getcap', [exe])).toString();
    assert.match(caps, /cap_net_bind_service[=+]+ep/);
  });

  it('runs from there as the kiosk user: port 1022, the claim, CONFIG.ini beside the executable', async () => {
    const x = await XServer.start(800, 600);
    const { XDG_RUNTIME_DIR, ...env } = process.env;
    const program = Program.start(exe, x.display, {
      env: { ...env, HOME: path.dirname(folder), XDG_RUNTIME_DIR: '' },
      spawnAs: ['setpriv', `--reuid=${KIOSK_UID}`, `--regid=${KIOSK_GID}`, '--clear-groups', '--'],
    });
    try {
      await waitForServer();
      const status = fs.readFileSync(`/proc/${program.process.pid}/status`, 'utf8');
      assert.match(status, new RegExp(`^Uid:\\s+${KIOSK_UID}\\s+${KIOSK_UID}\\s`, 'm'), 'not root');

      assert.equal((await get('/?iniciar=1')).status, 302);
      const reply = await get('/?pontos2=MA');
      assert.equal(reply.status, 200);
      const config = path.join(folder, 'CONFIG.ini');
      assert.equal(readConfig(config).PONTOS2, '1');
      assert.equal(fs.statSync(config).uid, KIOSK_UID);

      const band = scoreboardGeometry(800, 600).band;
      await x.waitForPicture('the scoreboard', (s) => s.pixel(0, 0) === LIME && s.pixel(799, band - 1) === LIME, 2000);
      await waitFor('a chronometer step written by the kiosk user', () => Number(readConfig(config).CRONOMETRO) >= 1, { timeout: 3000 });
    } finally {
      const exit = await program.stop();
      x.stop();
      assert.equal(exit.code, 0, program.stderr());
    }
  });
});
