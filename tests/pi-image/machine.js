'use strict';
// A Raspberry Pi image booted whole under qemu-system-aarch64: its own kernel and initramfs from
// its boot partition, the card as a raw disk file, a virtio GPU as the television (1920 x 1080),
// a virtio keyboard, user networking with the host's 127.0.0.1:1022 forwarded to the scoreboard
// (and :2222 to SSH), and QEMU's monitor on a socket for screenshots and keys. Power-on is the
// moment QEMU starts; a power cut is QEMU killed.
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const path = require('node:path');
const { Picture, readCodes, run, sleep, waitFor } = require('../e2e/lib/harness');

const SECTOR = 512;

// A microSD card of class A1 in a Pi 4's slot, as the disk's limits: about 45 MB/s read and 15 MB/s
// written in long runs, 1500 reads and 200 writes of 4 KiB a second at random (A1 promises 500
// writes; cheap cards of the kind venues buy manage fewer).
const SD_CARD = ['throttling.bps-read=45000000', 'throttling.bps-write=15000000',
  'throttling.iops-read=1500', 'throttling.iops-write=200', 'throttling.iops-size=4096'];

// The partitions of a disk image, from its MBR.
async function partitions(disk) {
  const table = JSON.parse((await run('sfdisk', ['-J', disk])).toString()).partitiontable;
  return table.partitions.map((p) => ({ start: p.start * SECTOR, size: p.size * SECTOR, type: p.type }));
}

// QEMU writes screenshots as binary PPM.
function parsePpm(buffer) {
  const fields = [];
  let at = 0;
  while (fields.length < 4) {
    while (/\s/.test(String.fromCharCode(buffer[at]))) at++;
    const from = at;
    while (!/\s/.test(String.fromCharCode(buffer[at]))) at++;
    fields.push(buffer.toString('latin1', from, at));
  }
  at++;
  const [magic, width, height, max] = fields;
  if (magic !== 'P6' || max !== '255') throw new Error(`not an 8-bit PPM: ${fields.join(' ')}`);
  return new Picture(Number(width), Number(height), buffer.subarray(at, at + Number(width) * Number(height) * 3));
}

// One connection to QEMU's human monitor; commands go one at a time and each answer ends with
// the next prompt.
class Monitor {
  constructor(socketPath) {
    this.socketPath = socketPath;
    this.queue = Promise.resolve();
  }

  async connect() {
    this.socket = await waitFor('the QEMU monitor', () => new Promise((resolve) => {
      const s = net.createConnection(this.socketPath);
      s.once('connect', () => resolve(s));
      s.once('error', () => resolve(null));
    }), { timeout: 20000, interval: 100 });
    this.buffer = '';
    this.waiting = null;
    this.socket.on('data', (d) => {
      this.buffer += d.toString('latin1');
      this.settle();
    });
    this.socket.on('error', () => {});
    await this.answer('(the greeting)');
  }

  settle() {
    if (!this.waiting || !this.buffer.includes('(qemu) ')) return;
    const [text, done] = [this.buffer, this.waiting];
    this.buffer = '';
    this.waiting = null;
    done(text);
  }

  // The text up to the next prompt.
  answer(what) {
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`the monitor did not answer: ${what}`)), 60000);
      this.waiting = (text) => {
        clearTimeout(timer);
        resolve(text);
      };
      this.settle();
    });
  }

  command(line) {
    const result = this.queue.then(() => {
      this.buffer = '';
      const answered = this.answer(line);
      this.socket.write(`${line}\n`);
      return answered;
    });
    this.queue = result.catch(() => {});
    return result;
  }

  close() {
    if (this.socket) this.socket.destroy();
  }
}

class Machine {
  // disk: the card's image file (a copy: the machine writes to it); boot: { kernel, initrd,
  // cmdline } from its boot partition; extraArgs: more kernel arguments for this boot only;
  // sdCard: the disk as slow as an SD card; cableOut: the Ethernet port without a link from
  // power-on (plugIn() gives it one).
  constructor({ work, disk, boot, name, extraArgs = [], rtcBase, sdCard = false, cableOut = false }) {
    this.work = work;
    this.disk = disk;
    this.boot = boot;
    this.name = name;
    this.extraArgs = extraArgs;
    this.rtcBase = rtcBase;
    this.sdCard = sdCard;
    this.cableOut = cableOut;
    this.serialLog = path.join(work, `${name}.serial.log`);
    this.shotFile = path.join(work, `${name}.screen.ppm`);
    this.socketPath = path.join(work, `${name}.monitor`);
  }

  async start() {
    const cmdline = [this.boot.cmdline, ...this.extraArgs].join(' ');
    const args = [
      '-M', 'virt', '-cpu', 'cortex-a72', '-smp', '2', '-m', '1024',
      '-kernel', this.boot.kernel, '-initrd', this.boot.initrd, '-append', cmdline,
      '-drive', [`file=${this.disk},format=raw,if=none,id=card`, ...(this.sdCard ? SD_CARD : [])].join(','),
      '-device', 'virtio-blk-pci,drive=card',
      '-device', 'virtio-gpu-pci,xres=1920,yres=1080',
      '-device', 'virtio-keyboard-pci',
      '-netdev', 'user,id=net,hostfwd=tcp:127.0.0.1:1022-:1022,hostfwd=tcp:127.0.0.1:2222-:22',
      // romfile=: no network boot ROM, which the kernel booted directly never uses.
      '-device', 'virtio-net-pci,netdev=net,id=nic,romfile=',
      '-device', 'virtio-rng-pci',
      '-display', 'none', '-serial', `file:${this.serialLog}`,
      '-monitor', `unix:${this.socketPath},server=on,wait=off`,
      '-no-reboot',
    ];
    if (this.rtcBase) args.push('-rtc', `base=${this.rtcBase}`);
    // Held before its first instruction until the cable is out.
    if (this.cableOut) args.push('-S');
    this.poweredOn = Date.now();
    this.process = spawn('qemu-system-aarch64', args, { stdio: ['ignore', 'ignore', 'pipe'] });
    this.stderr = '';
    this.process.stderr.on('data', (d) => { this.stderr += d.toString(); });
    this.exited = new Promise((resolve) => this.process.on('exit', (code, signal) => resolve({ code, signal })));
    this.monitor = new Monitor(this.socketPath);
    const ended = this.exited.then(({ code, signal }) => {
      throw new Error(`QEMU ended at once (${code ?? signal}): ${this.stderr.trim()}`);
    });
    await Promise.race([this.monitor.connect(), ended]);
    ended.catch(() => {});
    if (this.cableOut) {
      await this.monitor.command('set_link nic off');
      await this.monitor.command('cont');
    }
    return this;
  }

  // The network cable plugged in: the Ethernet port gets its link.
  async plugIn() {
    await this.monitor.command('set_link nic on');
  }

  running() {
    return this.process && this.process.exitCode === null && this.process.signalCode === null;
  }

  secondsSincePowerOn() {
    return (Date.now() - this.poweredOn) / 1000;
  }

  async screenshot() {
    fs.rmSync(this.shotFile, { force: true });
    await this.monitor.command(`screendump ${this.shotFile}`);
    return parsePpm(fs.readFileSync(this.shotFile));
  }

  // Screenshots until one satisfies check(picture, file); returns that picture. The file of the
  // last one is kept for a person to look at when the wait fails.
  async waitForScreen(what, check, timeout) {
    const deadline = Date.now() + timeout;
    for (;;) {
      if (!this.running()) throw new Error(`QEMU ended while waiting for ${what}: ${this.stderr}`);
      const begun = Date.now();
      const shot = await this.screenshot();
      if (await check(shot, this.shotFile)) return shot;
      if (begun >= deadline) {
        const kept = path.join(this.work, `${this.name}.failed-${Date.now()}.ppm`);
        fs.copyFileSync(this.shotFile, kept);
        throw new Error(`the screen did not show ${what} within ${timeout / 1000} s (last picture: ${kept})`);
      }
      await sleep(250);
    }
  }

  // The QR codes on the screen now, as zbarimg reads them.
  async codes() {
    await this.screenshot();
    return readCodes(this.shotFile);
  }

  async sendKey(key) {
    await this.monitor.command(`sendkey ${key}`);
  }

  // A power cut: the machine loses whatever it had not written to the card.
  async cut() {
    if (this.running()) this.process.kill('SIGKILL');
    await this.exited;
    this.monitor.close();
  }

  // The power button, as a person presses it: the system shuts down in order.
  async powerDown(timeout = 180000) {
    if (this.running()) {
      await this.monitor.command('system_powerdown');
      const ended = await Promise.race([this.exited, sleep(timeout).then(() => null)]);
      if (!ended) {
        await this.cut();
        throw new Error(`${this.name} did not power down within ${timeout / 1000} s`);
      }
    }
    this.monitor.close();
  }
}

module.exports = { Machine, partitions, parsePpm, SECTOR, SD_CARD };
