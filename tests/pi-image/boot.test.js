'use strict';
// The Raspberry Pi image as a venue uses it, booted whole under qemu-system-aarch64 (see
// machine.js): the start screen on the KMS screen with its QR code, drawn by the program that
// systemd started on tty1 as the kiosk user; the settings file of the boot partition; a claim and
// steps from the host reaching CONFIG.ini and the screen; the program killed and brought back;
// Esc; the clock; a television switched off and on, and one that is off at boot; the hall's own
// Wi-Fi joined by a phone from the screen's QR codes; power cuts while steps are acknowledged,
// each followed by a boot, with the root never written; and a damaged data partition.
//   QUADRIMO_PI_IMAGE=image.img node --test boot.test.js   (inside a network namespace whose
//   loopback is up: tools/pi-boot-test.sh does all of it)
// QUADRIMO_PI_WORK names the folder for the card's copy, the consoles' logs and the figures
// (summary.txt); QUADRIMO_PI_POWER_CUTS the number of cuts (20); QUADRIMO_PI_SD_CARD=1 slows the
// disk to an SD card's pace (machine.js) for every boot.
const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const { NAVY, LIME, BLACK, get, readCodes, run, scoreboardGeometry, sleep, waitFor } = require('../e2e/lib/harness');
const { Machine, partitions } = require('./machine');

const IMAGE = process.env.QUADRIMO_PI_IMAGE;
const WORK = process.env.QUADRIMO_PI_WORK;
const POWER_CUTS = Number(process.env.QUADRIMO_PI_POWER_CUTS || 20);
const SD_CARD = process.env.QUADRIMO_PI_SD_CARD === '1';
const W = 1920;
const H = 1080;
const geometry = scoreboardGeometry(W, H);
// The guest's address on QEMU's user network: the start screen names it.
const ADDRESS_URL = 'http://10.0.2.15:1022';
// The hotspot's own address, which its start screen names while no other network is there.
const HOTSPOT_URL = 'http://10.42.0.1:1022';
// The stated time from power-on to the start screen, under emulation on a shared 2-core machine.
const BOOT_LIMIT = 300000;
// A Pi has no battery-backed clock: every boot starts with the clock far in the past.
const RTC_AT_POWER_ON = '1970-01-02T00:00:00';
// The kiosk's card is larger than the image; the rest of it stays unused.
const CARD_GROWTH = 1024 * 1024 * 1024;
const CONNECTOR = 'Virtual-1';
const RESTART_SEC = 3;
const COUNTERS = ['PONTOS1', 'PONTOS2', 'FALTAS1', 'FALTAS2', 'TEMPOS1', 'TEMPOS2'];

const figures = [];
function note(line) {
  figures.push(line);
  console.log(`# ${line}`);
}

function isStartScreen(shot) {
  return shot.width === W && shot.height === H && shot.pixel(0, 0) === NAVY && shot.pixel(W - 1, H - 1) === NAVY;
}

function isScoreboard(shot) {
  if (shot.width !== W || shot.height !== H) return false;
  for (let col = 0; col < W; col += 7) {
    if (shot.pixel(col, 0) !== LIME) return false;
    if (shot.pixel(col, geometry.band) !== BLACK) return false;
  }
  return true;
}

// CONFIG.ini as the scoreboard writes it, or the reason it is torn: the section first, every
// line a KEY=value of its own, each key once, and the last line whole.
function parseConfig(text) {
  if (!text.startsWith('[INFO]\r\n')) return { torn: `no section first: ${JSON.stringify(text.slice(0, 40))}` };
  if (!text.endsWith('\r\n')) return { torn: `a torn last line: ${JSON.stringify(text.slice(-40))}` };
  const values = {};
  for (const line of text.slice(8, -2).split('\r\n')) {
    const at = line.indexOf('=');
    if (at < 0) return { torn: `a line without '=': ${JSON.stringify(line)}` };
    const key = line.slice(0, at);
    if (key in values) return { torn: `${key} twice` };
    values[key] = line.slice(at + 1);
  }
  for (const key of COUNTERS) {
    if (key in values && !/^-?\d+$/.test(values[key])) return { torn: `${key}=${values[key]}` };
  }
  return { values };
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// Bytes of a file, from an offset.
function readBytes(file, offset, length) {
  const fd = fs.openSync(file, 'r');
  try {
    const buffer = Buffer.alloc(length);
    fs.readSync(fd, buffer, 0, length, offset);
    return buffer;
  } finally {
    fs.closeSync(fd);
  }
}

async function digestOf(file, { start, size }) {
  const hash = crypto.createHash('sha256');
  for await (const chunk of fs.createReadStream(file, { start, end: start + size - 1 })) hash.update(chunk);
  return hash.digest('hex');
}

// A Wi-Fi QR code: WIFI:T:<type>;S:<name>;P:<password>;; with \ ; , : " escaped by a backslash.
function parseWifiCode(text) {
  assert.ok(text.startsWith('WIFI:'), `not a Wi-Fi code: ${text}`);
  const fields = {};
  let field = '';
  let escaped = false;
  for (const c of text.slice(5)) {
    if (escaped) {
      field += c;
      escaped = false;
    } else if (c === '\\') {
      escaped = true;
    } else if (c === ';') {
      if (field) fields[field.slice(0, field.indexOf(':'))] = field.slice(field.indexOf(':') + 1);
      field = '';
    } else {
      field += c;
    }
  }
  return { type: fields.T, name: fields.S, password: fields.P };
}

describe('the Raspberry Pi image, booted under qemu-system-aarch64', () => {
  // Each check goes on from the machine and the card that the one before left: after a failure
  // the rest are skipped rather than failing for the same reason.
  let broken = false;
  const it = (name, body) => test(name, async (t) => {
    if (broken) {
      t.skip('an earlier check failed');
      return;
    }
    try {
      await body(t);
    } catch (e) {
      broken = true;
      throw e;
    }
  });

  let disk;
  let boot;
  let card;
  let sshKey;
  let machine;
  let bootCount = 0;
  const bootSeconds = [];
  let rootSuperblock;
  let failedUnits = null;

  before(async () => {
    assert.ok(IMAGE && fs.existsSync(IMAGE), 'QUADRIMO_PI_IMAGE names the image');
    assert.ok(WORK, 'QUADRIMO_PI_WORK names a folder');
    fs.mkdirSync(WORK, { recursive: true });
    // The built image stays as it was: the machine gets a copy, larger, as a card would be.
    disk = path.join(WORK, 'card.img');
    await run('cp', ['--sparse=always', IMAGE, disk], { timeout: 600000 });
    fs.truncateSync(disk, fs.statSync(disk).size + CARD_GROWTH);
    card = await partitions(disk);
    assert.equal(card.length, 3, 'a boot, a root and a data partition');
    // The root's superblock as built: any mount for writing, or any repair, changes it.
    rootSuperblock = readBytes(IMAGE, card[1].start + 1024, 1024);
    note(`the disk: ${SD_CARD ? "an SD card's pace (QEMU's throttling)" : "QEMU's own pace"}`);

    // The kernel, the initramfs and the command line that the Pi's firmware would use, taken
    // from the image's boot partition as config.txt names them.
    const fat = `${IMAGE}@@${card[0].start}`;
    const config = (await run('mtype', ['-i', fat, '::config.txt'])).toString();
    const kernelName = /^kernel=(\S+)/m.exec(config)[1];
    const initrdName = /^initramfs (\S+)/m.exec(config)[1];
    boot = { kernel: path.join(WORK, kernelName), initrd: path.join(WORK, initrdName) };
    await run('mcopy', ['-n', '-o', '-i', fat, `::${kernelName}`, boot.kernel]);
    await run('mcopy', ['-n', '-o', '-i', fat, `::${initrdName}`, boot.initrd]);
    const cmdline = (await run('mtype', ['-i', fat, '::cmdline.txt'])).toString().trim();
    note(`cmdline.txt of the image: ${cmdline}`);
    // The Pi's serial port (ttyS1) is the virt machine's ttyAMA0; it comes last, so that it is
    // the system's console and the log of each boot holds the journal.
    boot.cmdline = [...cmdline.split(/\s+/).filter((a) => !a.startsWith('console=ttyS')),
      'console=ttyAMA0,115200', 'systemd.journald.forward_to_console=1'].join(' ');

    sshKey = path.join(WORK, 'id_ed25519');
    fs.rmSync(sshKey, { force: true });
    fs.rmSync(`${sshKey}.pub`, { force: true });
    await run('ssh-keygen', ['-q', '-t', 'ed25519', '-N', '', '-C', 'boot-test', '-f', sshKey]);
  });

  after(async () => {
    if (machine) await machine.cut();
    fs.writeFileSync(path.join(WORK, 'summary.txt'), `${figures.join('\n')}\n`);
  });

  async function powerOn(extraArgs = [], { cableOut = false } = {}) {
    if (machine) await machine.cut();
    bootCount += 1;
    machine = new Machine({ work: WORK, disk, boot, name: `boot-${String(bootCount).padStart(2, '0')}`,
      extraArgs, rtcBase: RTC_AT_POWER_ON, sdCard: SD_CARD, cableOut });
    await machine.start();
    return machine;
  }

  // The start screen with the QR code of the guest's address; the seconds since power-on.
  async function startScreen(m, timeout = BOOT_LIMIT) {
    await m.waitForScreen('the start screen with the QR code of its address', async (shot, file) =>
      isStartScreen(shot) && (await readCodes(file)).includes(ADDRESS_URL), timeout);
    return m.secondsSincePowerOn();
  }

  const sshArgs = () => ['-p', '2222', '-i', sshKey, '-o', 'BatchMode=yes', '-o', 'StrictHostKeyChecking=no',
    '-o', 'UserKnownHostsFile=/dev/null', '-o', 'ConnectTimeout=20', '-o', 'LogLevel=ERROR', 'root@127.0.0.1'];
  async function ssh(command) {
    return (await run('ssh', [...sshArgs(), command], { timeout: 120000 })).toString();
  }

  async function unit() {
    const text = await ssh('systemctl show -p MainPID -p ActiveState -p SubState -p NRestarts -p Result quadrimo-console.service');
    return Object.fromEntries(text.trim().split('\n').map((l) => [l.slice(0, l.indexOf('=')), l.slice(l.indexOf('=') + 1)]));
  }

  async function guestConfig() {
    const parsed = parseConfig(await ssh('cat /opt/quadrimo/CONFIG.ini'));
    assert.ok(parsed.values, parsed.torn);
    return parsed.values;
  }

  async function uptime() {
    return Number((await ssh('cat /proc/uptime')).split(' ')[0]);
  }

  // Waits in the guest's own time (uptime) rather than sleeping: the emulated machine runs at
  // whatever speed it gets.
  async function guestSecondsPass(seconds) {
    const from = await uptime();
    await waitFor(`${seconds} s of the guest's time`, async () => (await uptime()) >= from + seconds,
      { timeout: 120000, interval: 1000 });
  }

  // The scoreboard after the chronometer stepped: every label has caught up with the state.
  async function settledScoreboard(m) {
    const first = await m.waitForScreen('the scoreboard', isScoreboard, 60000);
    return m.waitForScreen('the chronometer stepping', (shot) => isScoreboard(shot) && !shot.sameAs(first, geometry.chronometer), 60000);
  }

  async function claim(m) {
    assert.equal((await get('/?iniciar=1', { timeout: 30000 })).status, 302, 'the claim is taken');
    return m.waitForScreen('the scoreboard after the claim', isScoreboard, 60000);
  }

  async function step(query) {
    const reply = await get(`/?${query}`, { timeout: 30000 });
    assert.equal(reply.status, 200, `${query} is acknowledged`);
  }

  async function guestWrite(file, text) {
    await ssh(`echo ${Buffer.from(text).toString('base64')} | base64 -d > ${file}`);
  }

  // The card after a power cut, as the next boot finds it: a copy of the data partition with its
  // journal replayed and checked (e2fsck, as quadrimo-data runs it), then CONFIG.ini and what lies
  // beside it, read with debugfs; and whether the root's superblock is still the one of the image.
  async function readCard() {
    const parts = await partitions(disk);
    const data = path.join(WORK, 'data-copy.ext4');
    fs.rmSync(data, { force: true });
    await run('dd', [`if=${disk}`, `of=${data}`, 'bs=1M', `skip=${parts[2].start / 1048576}`,
      `count=${Math.ceil(parts[2].size / 1048576)}`, 'conv=sparse', 'status=none'], { timeout: 600000 });
    let fsck = 0;
    try {
      await run('e2fsck', ['-fy', data], { timeout: 600000 });
    } catch (e) {
      fsck = e.code;
    }
    assert.ok(fsck < 4, `e2fsck left errors in the data partition (status ${fsck})`);
    const text = (await run('debugfs', ['-R', 'cat /game/CONFIG.ini', data])).toString('latin1');
    const listing = (await run('debugfs', ['-R', 'ls /game', data])).toString('latin1');
    fs.rmSync(data, { force: true });
    const rootUntouched = readBytes(disk, parts[1].start + 1024, 1024).equals(rootSuperblock);
    return { text, fsck, temporaries: (listing.match(/\S+\.tmp\b/g) || []).length, parts, rootUntouched };
  }

  // A boot that reaches the start screen and SSH; the data partition's own account of it.
  async function bootWithData(what) {
    const m = await powerOn();
    const seconds = await startScreen(m);
    bootSeconds.push(seconds);
    await waitFor('SSH', () => ssh('true').then(() => true, () => false), { timeout: 60000, interval: 1000 });
    const journal = await ssh('journalctl -b -o cat -u quadrimo-data.service');
    note(`${what}: the start screen ${seconds.toFixed(1)} s after power-on; the data partition: ${journal.trim().split('\n').filter((l) => !/^(Start|Finish)/.test(l)).join(' / ')}`);
    return { m, journal };
  }

  it('boots into the start screen with its QR code, on the KMS screen, within the stated time', async () => {
    const m = await powerOn();
    const seconds = await startScreen(m);
    bootSeconds.push(seconds);
    note(`first boot (the card makes its hotspot's network): power-on to the start screen in ${seconds.toFixed(1)} s`);
    // SSH is off until quadrimo.txt turns it on.
    await assert.rejects(ssh('true'), 'no SSH on a fresh image');
  });

  it('takes a claim and steps from the host into CONFIG.ini and onto the screen', async () => {
    const m = machine;
    await claim(m);
    const before = await settledScoreboard(m);
    for (let i = 0; i < 3; i++) await step('pontos1=MA');
    await step('faltas2=MA');
    const after = await m.waitForScreen('the new points of the home team', (shot) =>
      isScoreboard(shot) && !shot.sameAs(before, geometry.homePoints) && !shot.sameAs(before, geometry.visitingInfo), 10000);
    assert.ok(after.sameAs(before, geometry.visitingPoints), "the visiting team's points stay as they were");

    // Press to screen: the reply, then the first screenshot that shows the new points. Screenshots
    // through QEMU's monitor take a few hundred milliseconds each: the figures are upper bounds.
    const replies = [];
    const screens = [];
    let shown = after;
    for (let i = 0; i < 5; i++) {
      const pressed = Date.now();
      await step('pontos2=MA');
      replies.push(Date.now() - pressed);
      shown = await m.waitForScreen('the new points of the visiting team', (shot) =>
        isScoreboard(shot) && !shot.sameAs(shown, geometry.visitingPoints), 10000);
      screens.push(Date.now() - pressed);
    }
    note(`press to reply: median ${median(replies)} ms (${Math.min(...replies)} to ${Math.max(...replies)}); ` +
      `press to screen: median ${median(screens)} ms (${Math.min(...screens)} to ${Math.max(...screens)}), over 5 presses`);

    await m.powerDown();
    const found = await readCard();
    const parsed = parseConfig(found.text);
    assert.ok(parsed.values, parsed.torn);
    assert.equal(parsed.values.PONTOS1, '3');
    assert.equal(parsed.values.PONTOS2, '5');
    assert.equal(parsed.values.FALTAS2, '1');
    // The card's partitions are as built, and the root was never mounted for writing.
    assert.deepEqual(found.parts, card, 'the partitions are as the image made them');
    assert.ok(found.rootUntouched, "the root's superblock is as built");
  });

  it('applies quadrimo.txt from the boot partition: SSH with a key, the name and the Wi-Fi network', async () => {
    // As Notepad saves it: UTF-8 with a byte order mark, CRLF lines, a value in quotes.
    const key = fs.readFileSync(`${sshKey}.pub`, 'utf8').trim();
    const settings = ['# written by the boot test', 'WIFI_NETWORK = Quadra Azul', 'WIFI_PASSWORD="senha segura 1"',
      'WIFI_COUNTRY=br', 'SSH=on', `SSH_KEY=${key}`, 'HOSTNAME=placar-quadra', ''].join('\r\n');
    const file = path.join(WORK, 'quadrimo.txt');
    fs.writeFileSync(file, Buffer.concat([Buffer.from([0xef, 0xbb, 0xbf]), Buffer.from(settings, 'utf8')]));
    await run('mcopy', ['-o', '-i', `${disk}@@${card[0].start}`, file, '::quadrimo.txt']);

    const m = await powerOn();
    const seconds = await startScreen(m);
    bootSeconds.push(seconds);
    note(`second boot: power-on to the start screen in ${seconds.toFixed(1)} s`);
    await waitFor('SSH with the key from quadrimo.txt', () => ssh('true').then(() => true, () => false), { timeout: 60000, interval: 1000 });
    assert.equal((await ssh('hostname')).trim(), 'placar-quadra');
    const wifi = await ssh('cat /run/quadrimo-settings/wpa_supplicant-wlan0.conf');
    assert.match(wifi, /^country=BR$/m);
    assert.match(wifi, new RegExp(`^\\s*ssid=${Buffer.from('Quadra Azul').toString('hex')}$`, 'm'));
    assert.match(wifi, /^\s*psk=[0-9a-f]{64}$/m);
    assert.doesNotMatch(wifi, /senha/, 'the password itself is written nowhere');
    assert.equal((await ssh("stat -c '%a %U' /run/quadrimo-settings/wpa_supplicant-wlan0.conf")).trim(), '600 root');

    // The root and the boot partition read-only; the game's folder takes the data partition.
    const mounts = await ssh('findmnt -n -o TARGET,FSTYPE,OPTIONS / ; findmnt -n -o TARGET,FSTYPE,OPTIONS /boot/firmware ; ' +
      'findmnt -n -o TARGET,FSTYPE,OPTIONS /opt/quadrimo ; findmnt -n -o TARGET,SOURCE,FSTYPE /var/lib/quadrimo');
    note(`mounts: ${mounts.trim().replace(/\s*\n/g, ' | ').replace(/[ \t]+/g, ' ')}`);
    const [root, bootPartition, game, data] = mounts.trim().split('\n').map((l) => l.trim().split(/\s+/));
    assert.deepEqual([root[1], root[2].split(',')[0]], ['ext4', 'ro'], 'the root is read-only');
    assert.deepEqual([bootPartition[1], bootPartition[2].split(',')[0]], ['vfat', 'ro'], 'the boot partition is read-only');
    assert.equal(game[1], 'overlay', "the game's folder has the data partition over it");
    assert.deepEqual(data.slice(1), ['/dev/vda3', 'ext4']);
    assert.match(await ssh('ls /var/lib/quadrimo/ssh/etc/ssh'), /ssh_host_ed25519_key\.pub/, "SSH's host keys are the card's own");

    // The boot partition as the packages' own hooks made it in the build: config.txt with the
    // image's lines, and an initramfs with the drivers that reach the root and not every network
    // or SCSI driver (which the Pi's firmware would read from the card at every boot).
    const config = await ssh('cat /boot/firmware/config.txt');
    assert.match(config, /^boot_delay=0$/m);
    assert.match(config, /^disable_splash=1$/m);
    const initramfs = await ssh('f=$(ls /boot/firmware/initrd.img-*); stat -c %s "$f"; lsinitramfs "$f" | grep "\\.ko$"');
    const [initramfsBytes, ...modules] = initramfs.trim().split('\n');
    note(`initramfs: ${(Number(initramfsBytes) / 1e6).toFixed(1)} MB, ${modules.length} modules`);
    // The SD card of a Pi 4 and of a Pi 3 with the regulators, reset and USB controllers they
    // depend on, a USB disk, ext4, and the emulated machine's disk.
    const wanted = ['mmc/host/sdhci-iproc', 'mmc/host/bcm2835', 'regulator/fixed', 'regulator/gpio-regulator',
      'reset/reset-raspberrypi', 'usb/host/xhci-pci', 'usb/dwc2/dwc2', 'usb/storage/usb-storage', 'usb/storage/uas',
      'scsi/sd_mod', 'block/virtio_blk'].map((m) => `/drivers/${m}.ko`).concat(['/fs/ext4/ext4.ko']);
    for (const module of wanted) assert.ok(modules.some((m) => m.endsWith(module)), `the initramfs holds ${module}`);
    assert.ok(!modules.some((m) => m.includes('/drivers/net/')), 'the initramfs holds no network driver');
    // It reached the root by the drivers that the devices name, without starting udev; udev's
    // scripts are kept for the case where that fails.
    const reached = await ssh('cat /run/initramfs/modaliases; echo ---; dmesg | grep -c "did not appear without udev" || true');
    const [aliases, fallbacks] = reached.split('---\n');
    note(`initramfs: the root reached without udev, ${aliases.trim().split('\n').length} devices' drivers asked for`);
    assert.match(aliases, /^virtio:d00000002v/m, "the disk's driver was asked for by its device");
    assert.equal(fallbacks.trim(), '0', 'the initramfs did not fall back on udev');

    // Where the boot's time goes, once it has ended.
    await ssh('timeout 100 systemctl is-system-running --wait || true');
    note(`systemd-analyze: ${(await ssh('systemd-analyze time')).trim().replace(/\s*\n\s*/g, ' ')}`);
    note(`critical chain of the scoreboard:\n${(await ssh('systemd-analyze critical-chain --no-pager quadrimo-console.service')).trim()}`);
    note(`the slowest units:\n${(await ssh('systemd-analyze blame --no-pager | head -12')).trim()}`);
    failedUnits = (await ssh('systemctl --failed --no-legend --plain --no-pager')).trim();
    note(`failed units: ${failedUnits || 'none'}`);
  });

  it('runs the program that systemd started on tty1 as the kiosk user, holding the KMS screen and the keyboard', async () => {
    const state = await unit();
    assert.equal(state.ActiveState, 'active');
    const pid = state.MainPID;
    assert.equal((await ssh(`ps -o user=,tty=,args= -p ${pid}`)).trim().replace(/\s+/g, ' '), 'kiosk tty1 /opt/quadrimo/quadrimo --wifi-file /run/quadrimo-settings/wifi.txt');
    // A file the program opens for a moment (a read of the Wi-Fi file, a connection) can be gone
    // between ls's listing and its look at it: ls then fails, and the lasting ones are listed.
    const files = await ssh(`ls -l /proc/${pid}/fd 2>/dev/null || true`);
    assert.match(files, /\/dev\/dri\/card0/, 'the program holds the DRM device');
    assert.match(files, /\/dev\/input\/event\d+/, 'the program reads the keyboard');
    assert.match(await ssh('loginctl list-sessions --no-legend'), /kiosk\s+seat0\s+tty1/, 'a login session of its own on tty1');
    assert.match(await ssh('journalctl -b -o cat -u quadrimo-console.service'), /Started quadrimo-console\.service/);
    // The unit counts as started when the first frame is shown; SSH waits for that.
    const shown = await ssh('systemctl show -p ActiveEnterTimestampMonotonic --value quadrimo-console.service');
    const sshStarted = await ssh('systemctl show -p InactiveExitTimestampMonotonic --value ssh.service');
    assert.ok(Number(sshStarted) >= Number(shown), `SSH started (${sshStarted}) before the first frame (${shown})`);
    // Every font folder's cache was made whole in the build: the program read no font file to find
    // its faces (its own cache, in memory, stays empty), and the screen's driver was asked for at
    // systemd's start.
    assert.equal((await ssh('ls -A /run/quadrimo-cache/fontconfig 2>/dev/null || true')).trim(), '',
      "fontconfig's caches in the image are up to date");
    assert.match(await ssh('journalctl -b -o cat -u quadrimo-display-driver.service'),
      /the display's devices: .*virtio:d00000010v/, "the virtual GPU's driver asked for before udev's replay");
    // Its frames go to the KMS screen's own buffer: nothing of a GPU's 3D side is loaded.
    const libraries = await ssh(`cat /proc/${pid}/maps`);
    assert.doesNotMatch(libraries, /libEGL|libGLES|_dri\.so|libLLVM/, 'no EGL, GLES or Mesa driver in the program');
    note(`the scoreboard: ${(await ssh(`ps -o user=,tty=,etime=,args= -p ${pid}`)).trim().replace(/\s+/g, ' ')}`);
  });

  let beforeKill;
  it('keeps the game of the boot before, and shows it once claimed again', async () => {
    const m = machine;
    const values = await guestConfig();
    assert.equal(values.PONTOS1, '3');
    await claim(m);
    await step('pontos1=MA');
    assert.equal((await guestConfig()).PONTOS1, '4');
    beforeKill = await settledScoreboard(m);
  });

  it('brings the program back when it is killed, the game intact', async () => {
    const m = machine;
    const before = await unit();
    await ssh(`kill -KILL ${before.MainPID}`);
    const after = await waitFor('the unit to start the program again', async () => {
      const u = await unit();
      return u.ActiveState === 'active' && u.MainPID !== before.MainPID && u.MainPID !== '0' ? u : null;
    }, { timeout: 120000, interval: 1000 });
    assert.equal(Number(after.NRestarts), Number(before.NRestarts) + 1);
    await startScreen(m, 120000);
    assert.equal((await guestConfig()).PONTOS1, '4', 'CONFIG.ini holds the game');
    await claim(m);
    const shot = await settledScoreboard(m);
    assert.ok(shot.sameAs(beforeKill, geometry.homePoints), 'the same points on the screen as before the kill');
    assert.ok(shot.sameAs(beforeKill, geometry.visitingInfo), 'the same fouls on the screen as before the kill');
  });

  it('counts the chronometer from its own clock, whatever the wall clock does', async () => {
    // The clock at boot came from a clock-less machine's RTC, far in the past; systemd moved it
    // to its own build date at most. Now the network's time arrives: a year forward, then back.
    note(`the guest's clock after booting from an RTC at ${RTC_AT_POWER_ON}: ${(await ssh('date -u +%FT%TZ')).trim()}`);
    for (const jump of ['+400 days', '-800 days']) {
      const read = async () => {
        const [up, config] = (await ssh("cat /proc/uptime; grep '^CRONOMETRO=' /opt/quadrimo/CONFIG.ini")).split('\n');
        return { up: Number(up.split(' ')[0]), seconds: Number(config.split('=')[1]) };
      };
      const from = await read();
      await ssh(`date -s '${jump}' >/dev/null`);
      await guestSecondsPass(8);
      const to = await read();
      const counted = to.seconds - from.seconds;
      assert.ok(counted >= 1 && counted <= to.up - from.up + 1,
        `the chronometer counted ${counted} s while ${(to.up - from.up).toFixed(1)} s passed and the clock jumped ${jump}`);
    }
  });

  it('outlives the television switched off and on again (a KMS hot-plug)', async () => {
    const m = machine;
    const before = await unit();
    const status = `/sys/class/drm/card0-${CONNECTOR}/status`;
    assert.equal((await ssh(`cat ${status}`)).trim(), 'connected');
    await ssh(`echo off > ${status}`);
    assert.equal((await ssh(`cat ${status}`)).trim(), 'disconnected');
    const off = (await guestConfig()).CRONOMETRO;
    await waitFor('the chronometer counting with the screen gone', async () =>
      Number((await guestConfig()).CRONOMETRO) >= Number(off) + 3, { timeout: 60000, interval: 1000 });
    await ssh(`echo detect > ${status}`);
    assert.equal((await ssh(`cat ${status}`)).trim(), 'connected');
    await settledScoreboard(m);
    const after = await unit();
    assert.equal(after.MainPID, before.MainPID, 'the same program throughout');
    assert.equal(after.NRestarts, before.NRestarts);
  });

  it('ends on Esc from the keyboard and stays ended', async () => {
    const m = machine;
    const before = await unit();
    await m.sendKey('esc');
    const ended = await waitFor('the program to end', async () => {
      const u = await unit();
      return u.ActiveState === 'inactive' ? u : null;
    }, { timeout: 60000, interval: 500 });
    assert.equal(ended.Result, 'success');
    // Several times the restart delay: nothing starts it again.
    await guestSecondsPass(4 * RESTART_SEC);
    const later = await unit();
    assert.equal(later.ActiveState, 'inactive');
    assert.equal(later.NRestarts, before.NRestarts);
    await assert.rejects(get('/favicon.ico', { timeout: 5000 }), 'nothing answers on port 1022');
    await m.powerDown();
  });

  it('keeps trying while no screen is connected at boot, and shows the start screen once one is', async () => {
    // video=...:d: the connector reports no television, as a Pi's HDMI port does with the
    // television off or unplugged.
    const m = await powerOn([`video=${CONNECTOR}:d`]);
    await waitFor('SSH', () => ssh('true').then(() => true, () => false), { timeout: BOOT_LIMIT, interval: 2000 });
    const tried = await waitFor('the unit to try again and again', async () => {
      const u = await unit();
      return Number(u.NRestarts) >= 3 ? u : null;
    }, { timeout: 180000, interval: 2000 });
    assert.equal((await ssh(`cat /sys/class/drm/card0-${CONNECTOR}/status`)).trim(), 'disconnected');
    // By the stream's identifier: a process that ends at once is gone before journald can name its unit.
    assert.match(await ssh('journalctl -b -o cat -t quadrimo'), /cannot start the display/);
    assert.equal((await m.codes()).length, 0, 'no start screen without a television');
    note(`no television at boot: the program had been started ${tried.NRestarts} times, every ${RESTART_SEC} s`);
    await ssh(`echo detect > /sys/class/drm/card0-${CONNECTOR}/status`);
    const connected = m.secondsSincePowerOn();
    const seconds = await startScreen(m, 120000);
    note(`television connected: the start screen ${(seconds - connected).toFixed(1)} s later`);
    await m.powerDown();
  });

  it(`survives ${POWER_CUTS} power cuts at random moments while steps are acknowledged`, async () => {
    let acknowledged = Number(parseConfig((await readCard()).text).values.PONTOS1);
    let kept = 0;
    let inFlightKept = 0;
    let stepsTotal = 0;
    let repaired = 0;
    // Checked once all the cycles ran, so that one run measures every other property of them all.
    let temporaries = 0;
    const cutBoots = [];
    for (let cycle = 1; cycle <= POWER_CUTS; cycle++) {
      const m = await powerOn();
      const seconds = await startScreen(m);
      cutBoots.push(seconds);
      await claim(m);
      // Steps as fast as they are acknowledged, until the power goes at a random moment.
      let inFlight = null;
      let steps = 0;
      const stepping = (async () => {
        for (;;) {
          inFlight = acknowledged + 1;
          let reply;
          try {
            reply = await get('/?pontos1=MA', { timeout: 30000 });
          } catch {
            return;
          }
          if (reply.status !== 200) throw new Error(`a step answered ${reply.status}`);
          acknowledged = inFlight;
          inFlight = null;
          steps += 1;
        }
      })();
      await sleep(500 + Math.random() * 6000);
      await m.cut();
      await stepping;
      stepsTotal += steps;

      const found = await readCard();
      const parsed = parseConfig(found.text);
      assert.ok(parsed.values, `cycle ${cycle}: CONFIG.ini is torn: ${parsed.torn}`);
      const onCard = Number(parsed.values.PONTOS1);
      assert.ok(onCard === acknowledged || (inFlight !== null && onCard === inFlight),
        `cycle ${cycle}: CONFIG.ini holds PONTOS1=${onCard}, acknowledged ${acknowledged}${inFlight !== null ? `, in flight ${inFlight}` : ''}`);
      assert.equal(parsed.values.FALTAS2, '1', `cycle ${cycle}: the other counters stay`);
      assert.ok(found.rootUntouched, `cycle ${cycle}: the root's superblock changed`);
      temporaries = found.temporaries;
      if (onCard !== acknowledged) inFlightKept += 1;
      if (found.fsck !== 0) repaired += 1;
      acknowledged = onCard;
      kept += 1;
      console.log(`# cut ${cycle}: start screen at ${seconds.toFixed(1)} s, ${steps} steps acknowledged, PONTOS1=${onCard} on the card, ${temporaries} temporary files beside it`);
    }
    bootSeconds.push(...cutBoots);
    note(`power cuts survived: ${kept} of ${POWER_CUTS}; ${stepsTotal} steps acknowledged, none lost; ` +
      `${inFlightKept} cuts kept a step that was under way; e2fsck replayed or repaired something after ${repaired}`);
    note(`power-on to the start screen over ${cutBoots.length} boots after a cut: min ${Math.min(...cutBoots).toFixed(1)} s, ` +
      `median ${median(cutBoots).toFixed(1)} s, max ${Math.max(...cutBoots).toFixed(1)} s`);
    note(`temporary files of CONFIG.ini left beside it after the last cut: ${temporaries}`);
    assert.ok(temporaries <= 1, `temporary files pile up across power cuts (${temporaries})`);
    note(`power-on to the start screen over all ${bootSeconds.length} boots: min ${Math.min(...bootSeconds).toFixed(1)} s, ` +
      `median ${median(bootSeconds).toFixed(1)} s, max ${Math.max(...bootSeconds).toFixed(1)} s`);
    // Every byte of the root as built, after every boot and cut.
    assert.equal(await digestOf(disk, card[1]), await digestOf(IMAGE, card[1]), 'the root partition was written');
    note(`the root partition after ${bootCount} boots and ${POWER_CUTS} power cuts: every byte as built`);
  });

  // The data partition's superblocks: the first, and its copy at block 8192 (4 KiB blocks).
  const damage = (offsets) => {
    const fd = fs.openSync(disk, 'r+');
    for (const offset of offsets) fs.writeSync(fd, Buffer.alloc(1024), 0, 1024, card[2].start + offset);
    fs.closeSync(fd);
  };

  it('repairs a data partition whose superblock is damaged, the game kept', async () => {
    const kept = parseConfig((await readCard()).text).values;
    damage([1024]);
    const { journal } = await bootWithData('a damaged superblock');
    assert.match(journal, /repairing/);
    const values = await guestConfig();
    assert.equal(values.PONTOS1, kept.PONTOS1, 'the game is as it was');
    assert.equal(values.FALTAS2, kept.FALTAS2);
    await machine.powerDown();
  });

  it('makes anew a data partition that cannot be repaired, and the scoreboard comes up with the game from its defaults', async () => {
    damage([1024, 8192 * 4096]);
    const { m, journal } = await bootWithData('a data partition beyond repair');
    assert.match(journal, /could not be repaired: it is made anew/);
    await claim(m);
    await step('pontos1=MA');
    const values = await guestConfig();
    assert.equal(values.PONTOS1, '1', 'the game starts from its defaults');
    assert.ok(values.FALTAS2 === undefined || values.FALTAS2 === '0', `FALTAS2=${values.FALTAS2}: not the default`);
    await m.powerDown();
    const parsed = parseConfig((await readCard()).text);
    assert.ok(parsed.values, parsed.torn);
    assert.equal(parsed.values.PONTOS1, '1', 'the new partition keeps the game');
  });

  it("becomes the hall's own Wi-Fi when no network comes up, which a phone joins from the screen's QR codes", async () => {
    // Two virtual radios (mac80211_hwsim): the Pi's Wi-Fi chip, and the phone's. No cable in the
    // Ethernet port, and the Wi-Fi network that quadrimo.txt names is nowhere: the hotspot comes.
    const m = await powerOn(['modules-load=mac80211_hwsim'], { cableOut: true });
    let wifiCode;
    await m.waitForScreen('the start screen with the Wi-Fi QR code and the hotspot address', async (shot, file) => {
      if (!isStartScreen(shot)) return false;
      const codes = await readCodes(file);
      wifiCode = codes.find((c) => c.startsWith('WIFI:'));
      return wifiCode !== undefined && codes.includes(HOTSPOT_URL);
    }, BOOT_LIMIT);
    // Kept for a person to look at (the README's picture of the start screen comes from it).
    fs.copyFileSync(m.shotFile, path.join(WORK, 'hotspot-start-screen.ppm'));
    note(`no cable, no Wi-Fi network joined: the hotspot on the start screen ${m.secondsSincePowerOn().toFixed(1)} s after power-on`);
    const network = parseWifiCode(wifiCode);
    assert.equal(network.type, 'WPA');
    assert.match(network.name, /^QUADRIMO-[A-Z2-9]{4}$/, "the card's own network name");
    assert.match(network.password, /^[a-z2-9]{4}-[a-z2-9]{4}-[a-z2-9]{4}$/, 'the password made at the first boot');

    // The cable plugged in now, only so that the test reaches the machine through SSH.
    await m.plugIn();
    await waitFor('SSH', () => ssh('true').then(() => true, () => false), { timeout: 120000, interval: 1000 });
    assert.match(await ssh('journalctl -b -o cat -u quadrimo-hotspot.service'), /hotspot: on/);
    assert.doesNotMatch(await ssh('cat /run/quadrimo-settings/hostapd.conf'), new RegExp(network.password),
      "hostapd's configuration holds the derived key, not the password");
    assert.equal((await ssh('systemctl is-active wpa_supplicant@wlan0.service || true')).trim(), 'inactive',
      'the chip no longer tries to join the other network');

    // The phone: the second radio, in a network namespace of its own inside the machine.
    await ssh('ip netns add phone && iw phy "$(cat /sys/class/net/wlan1/phy80211/name)" set netns name phone && ip -n phone link set lo up');
    await guestWrite('/tmp/phone-dhcp.sh', '#!/bin/sh\n[ "$1" = bound ] && ip addr add "$ip/$mask" dev "$interface"\nexit 0\n');
    // The phone's browser: a GET over bash's own /dev/tcp, which prints the reply's status line
    // (the image has no curl, and busybox's wget crashes with a segmentation fault on it).
    await guestWrite('/tmp/phone-get.sh', ['#!/bin/bash', '[[ $1 =~ ^http://([^/:]+):([0-9]+)(/.*)$ ]] || exit 2',
      'exec 3<>"/dev/tcp/${BASH_REMATCH[1]}/${BASH_REMATCH[2]}" || exit 1',
      'printf \'GET %s HTTP/1.1\\r\\nHost: %s:%s\\r\\nConnection: close\\r\\n\\r\\n\' "${BASH_REMATCH[3]}" "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}" >&3',
      'timeout 30 head -n 1 <&3', ''].join('\n'));
    await ssh('chmod 755 /tmp/phone-dhcp.sh /tmp/phone-get.sh');
    const phoneConf = (password) => ['ctrl_interface=/run/phone-wpa', 'network={',
      `  ssid=${Buffer.from(network.name).toString('hex')}`, `  psk="${password}"`, '  key_mgmt=WPA-PSK', '}', ''].join('\n');
    const phone = (command) => ssh(`ip netns exec phone ${command}`);
    const wpaState = async () => /^wpa_state=(\S+)$/m.exec(await phone('wpa_cli -p /run/phone-wpa -i wlan1 status'))?.[1];
    const startPhone = async (password, log) => {
      await guestWrite('/tmp/phone.conf', phoneConf(password));
      await phone(`wpa_supplicant -B -D nl80211 -i wlan1 -c /tmp/phone.conf -P /run/phone-wpa.pid -f ${log}`);
    };

    await startPhone('not-the-password', '/tmp/phone-wrong.log');
    await waitFor('the access point to refuse a wrong password', async () =>
      /WRONG_KEY|pre-shared key may be incorrect/.test(await ssh('cat /tmp/phone-wrong.log')), { timeout: 90000, interval: 2000 });
    assert.notEqual(await wpaState(), 'COMPLETED', 'a wrong password does not join');
    await ssh('kill "$(cat /run/phone-wpa.pid)"; while [ -e /run/phone-wpa.pid ]; do sleep 0.2; done');

    await startPhone(network.password, '/tmp/phone.log');
    await waitFor('the phone to join the hotspot', async () => (await wpaState()) === 'COMPLETED', { timeout: 90000, interval: 1000 });
    await phone('busybox udhcpc -i wlan1 -n -q -t 10 -T 2 -s /tmp/phone-dhcp.sh');
    const phoneAddress = /inet (10\.42\.0\.\d+)\//.exec(await phone('ip -4 addr show wlan1'))?.[1];
    assert.ok(phoneAddress, 'the phone has an address from the hotspot');
    note(`a phone joined the hotspot with the QR code's name and password, and got ${phoneAddress} by DHCP`);

    const phoneGet = async (url) => Number((await phone(`/tmp/phone-get.sh '${url}'`)).split(' ')[1]);
    // A game started from its defaults lists no counter that has not changed yet.
    const points = Number((await guestConfig()).PONTOS2 ?? 0);
    assert.equal(await phoneGet(`${HOTSPOT_URL}/?iniciar=1`), 302, "the phone's claim is taken");
    await m.waitForScreen('the scoreboard after the phone claimed it', isScoreboard, 60000);
    const before = await settledScoreboard(m);
    assert.equal(await phoneGet(`${HOTSPOT_URL}/?pontos2=MA`), 200, "the phone's press is acknowledged");
    assert.equal(Number((await guestConfig()).PONTOS2), points + 1, "the phone's press is in CONFIG.ini");
    await m.waitForScreen("the phone's press on the screen", (shot) =>
      isScoreboard(shot) && !shot.sameAs(before, geometry.visitingPoints), 10000);
    await m.powerDown();
  });

  it('started every unit of the system without a failure', () => {
    assert.ok(failedUnits !== null, 'the units were looked at');
    assert.equal(failedUnits, '', `failed units: ${failedUnits}`);
  });
});
