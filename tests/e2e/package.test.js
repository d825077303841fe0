'use strict';
// The Debian package built by CPack: what it declares, what it holds, and the program run from a
// fresh folder that the package was unpacked into with dpkg -x. Its postinst, run against that
// folder, grants the capability to bind port 1022.
const { describe, it, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const { LIME, XServer, Program, readConfig, get, run, tempDir, waitForServer } = require('./lib/harness');

let work;
let deb;

function field(name) {
  return spawnSync('dpkg-deb', ['-f', deb, name], { encoding: 'utf8' }).stdout.trim();
}

describe('the Debian package', () => {
  before(async () => {
    work = tempDir('package');
    await run('cpack', ['-G', 'DEB', '--config', path.join(process.env.QUADRIMO_BUILD, 'CPackConfig.cmake'), '-B', work],
      { timeout: 240000 });
    const debs = fs.readdirSync(work).filter((f) => f.endsWith('.deb'));
    assert.equal(debs.length, 1, `one package: ${debs}`);
    deb = path.join(work, debs[0]);
  });

  after(() => {
    if (work) fs.rmSync(work, { recursive: true, force: true });
  });

  it('is named and versioned after the project', () => {
    const cache = fs.readFileSync(path.join(process.env.QUADRIMO_BUILD, 'CMakeCache.txt'), 'utf8');
    const version = /^CMAKE_PROJECT_VERSION:STATIC=(.*)$/m.exec(cache)[1];
    assert.equal(field('Package'), 'quadrimo');
    assert.equal(field('Version'), version);
    assert.equal(path.basename(deb), `quadrimo_${version}_${field('Architecture')}.deb`);
  });

  it('declares every package the program needs at run time, each a real package of this system', () => {
    const depends = field('Depends').split(',').map((d) => d.trim().split(' ')[0]);
    for (const needed of ['libsdl2-2.0-0', 'libsdl2-ttf-2.0-0', 'libfontconfig1',
      'libqrcodegencpp1', 'libstdc++6', 'libc6', 'fonts-dseg', 'fonts-dejavu-core', 'xfonts-base', 'libcap2-bin']) {
      assert.ok(depends.includes(needed), `Depends names ${needed}: ${depends}`);
    }
    // The logo is a BMP that SDL reads by itself: no image library is pulled in.
    assert.ok(!depends.includes('libsdl2-image-2.0-0'), `Depends names no image library: ${depends}`);
    // Installed for the package's architecture (arm64 libraries sit beside the native ones through
    // multiarch), or one that serves every architecture.
    const arch = field('Architecture');
    for (const name of new Set(depends)) {
      const installed = spawnSync('dpkg-query', ['-W', '-f=${Status} ${Architecture} ${Multi-Arch}\n', name], { encoding: 'utf8' })
        .stdout.split('\n').map((line) => line.split(' '))
        .some(([want, ok, state, a, multiArch]) => `${want} ${ok} ${state}` === 'install ok installed'
          && (a === arch || a === 'all' || multiArch === 'foreign'));
      assert.ok(installed, `${name} is a package installed here for ${arch}`);
    }
  });

  it('holds the program, its catalogues and its entries under /opt/quadrimo', () => {
    const files = spawnSync('dpkg-deb', ['-c', deb], { encoding: 'utf8' }).stdout;
    for (const f of ['./opt/quadrimo/quadrimo', './opt/quadrimo/locale/es/LC_MESSAGES/default.mo',
      './opt/quadrimo/share/applications/quadrimo.desktop', './opt/quadrimo/share/autostart/quadrimo.desktop',
      './opt/quadrimo/share/systemd/user/quadrimo.service', './opt/quadrimo/share/systemd/system/quadrimo-console.service']) {
      assert.ok(files.includes(` ${f}\n`), `the package holds ${f}`);
    }
    assert.ok(!files.includes('CONFIG.ini'), 'no game state is shipped');
  });

  it('runs from a fresh folder it was unpacked into, and its postinst grants port 1022', async () => {
    const root = path.join(work, 'root');
    await run('dpkg', ['-x', deb, root]);
    const exe = path.join(root, 'opt', 'quadrimo', 'quadrimo');
    const unit = fs.readFileSync(path.join(root, 'opt', 'quadrimo', 'share', 'systemd', 'user', 'quadrimo.service'), 'utf8');
    assert.match(unit, /^ExecStart=\/opt\/quadrimo\/quadrimo$/m, 'the unit names the installed place');
    const consoleUnit = fs.readFileSync(path.join(root, 'opt', 'quadrimo', 'share', 'systemd', 'system', 'quadrimo-console.service'), 'utf8');
    assert.match(consoleUnit, /^ExecStart=\/opt\/quadrimo\/quadrimo$/m, 'the console unit names the installed place');
    assert.match(consoleUnit, /^WorkingDirectory=\/opt\/quadrimo$/m, 'and runs there, beside CONFIG.ini');

    const control = path.join(work, 'control');
    await run('dpkg-deb', ['-e', deb, control]);
    await run('sh', [path.join(control, 'postinst'), 'configure'], { env: { ...process.env, DPKG_ROOT: root } });
    assert.match((await run('getcap', [exe])).toString(), /cap_net_bind_service[=+]+ep/);

    const x = await XServer.start(1024, 768);
    const program = Program.start(exe, x.display);
    try {
      await waitForServer();
      assert.equal((await get('/?iniciar=1')).status, 302);
      assert.equal((await get('/?tempos1=MA')).status, 200);
      assert.equal(readConfig(path.join(root, 'opt', 'quadrimo', 'CONFIG.ini')).TEMPOS1, '1');
      await x.waitForPicture('the scoreboard', (s) => s.pixel(0, 0) === LIME && s.pixel(1023, 0) === LIME, 2000);
    } finally {
      const exit = await program.stop();
      x.stop();
      assert.equal(exit.code, 0, program.stderr());
    }
  });
});
