'use strict';
// What the end-to-end tests share: a private X server, the real program run from a folder of its
// own, its CONFIG.ini, screenshots with pixel probes, plain HTTP on loopback, and Debian's
// Chromium. Every wait polls a condition until a deadline; nothing sleeps for a fixed time.
const { spawn, execFile } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');

const PORT = 1022;
const repoRoot = path.resolve(__dirname, '..', '..', '..');

function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// Polls check() until it returns something truthy; fails with what was awaited.
async function waitFor(what, check, { timeout = 10000, interval = 50 } = {}) {
  const deadline = Date.now() + timeout;
  let last;
  for (;;) {
    try {
      last = await check();
      if (last) return last;
    } catch (e) {
      last = e;
    }
    if (Date.now() >= deadline) {
      throw new Error(`timed out after ${timeout} ms waiting for ${what}` + (last instanceof Error ? `: ${last.message}` : ''));
    }
    await sleep(interval);
  }
}

function run(command, args, options = {}) {
  return new Promise((resolve, reject) => {
    execFile(command, args, { encoding: 'buffer', maxBuffer: 256 << 20, timeout: 60000, ...options },
      (error, stdout, stderr) => {
        if (error) {
          error.message += `\n${stderr.toString()}`;
          reject(error);
        } else {
          resolve(stdout);
        }
      });
  });
}

// Temporary folders go when the test process ends; a failing picture is kept elsewhere.
const tempDirs = [];
process.on('exit', () => {
  for (const dir of tempDirs) fs.rmSync(dir, { recursive: true, force: true });
});

function tempDir(prefix) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), `quadrimo-${prefix}-`));
  tempDirs.push(dir);
  return dir;
}

// Rounds to the nearest integer with halves to the even neighbour, as the layout does.
function roundEven(x) {
  const f = Math.floor(x);
  const d = x - f;
  if (d > 0.5) return f + 1;
  if (d < 0.5) return f;
  return f % 2 === 0 ? f : f + 1;
}

// Where the scoreboard puts things on a W x H screen (the layout's own arithmetic).
function scoreboardGeometry(W, H) {
  const band = roundEven((H * 8.3) / 100);
  const panelTop = band + 30;
  const teamWidth = roundEven(W / 2 - 100);
  const visitingLeft = teamWidth + 200;
  const pointsTop = panelTop + 76;
  const pointsHeight = 2 * roundEven((H * 25) / 100);
  const infoTop = pointsTop + pointsHeight;
  const infoHeight = roundEven(roundEven((H * 5) / 100) * 3.3);
  const chronoHeight = 2 * roundEven((H * 10) / 100);
  const chronoWidth = roundEven((H * 50) / 100);
  const chronoLeft = roundEven(W / 2 - chronoWidth / 2);
  const chronoTop = H - chronoHeight - 10;
  const rect = (x, y, w, h) => ({ x, y, w, h });
  return {
    band,
    // The name line sits above the points label, which starts 76 pixels into the team panel, or
    // just under a taller name line (the faces' own height, 1920 x 1080 and 1680 x 1050): there
    // these rectangles hold the top of the name and of the points, which is enough to probe.
    homeName: rect(0, panelTop, teamWidth, 76),
    visitingName: rect(visitingLeft, panelTop, teamWidth, 76),
    homePoints: rect(0, pointsTop, teamWidth, pointsHeight),
    visitingPoints: rect(visitingLeft, pointsTop, teamWidth, pointsHeight),
    // The chronometer lies over the inner bottom corners of both team panels: leave it out.
    homeInfo: rect(0, infoTop, Math.min(teamWidth, chronoLeft), infoHeight),
    visitingInfo: rect(Math.max(visitingLeft, chronoLeft + chronoWidth), infoTop,
      W - Math.max(visitingLeft, chronoLeft + chronoWidth), infoHeight),
    chronometer: rect(chronoLeft, chronoTop, chronoWidth, chronoHeight),
    chronoMinutes: rect(chronoLeft, chronoTop, Math.floor(chronoWidth * 0.45), chronoHeight),
    chronoSeconds: rect(chronoLeft + Math.ceil(chronoWidth * 0.55), chronoTop,
      Math.floor(chronoWidth * 0.45), chronoHeight),
  };
}

const NAVY = 0x000080;
const LIME = 0x00ff00;
const BLACK = 0x000000;

class Picture {
  constructor(width, height, rgb) {
    this.width = width;
    this.height = height;
    this.rgb = rgb;
  }

  pixel(x, y) {
    const i = (y * this.width + x) * 3;
    return (this.rgb[i] << 16) | (this.rgb[i + 1] << 8) | this.rgb[i + 2];
  }

  region({ x, y, w, h }) {
    const rows = [];
    for (let row = y; row < y + h; row++) {
      const start = (row * this.width + x) * 3;
      rows.push(this.rgb.subarray(start, start + w * 3));
    }
    return Buffer.concat(rows);
  }

  // The share of the rectangle's pixels that have exactly the given colour.
  share({ x, y, w, h }, colour) {
    let hits = 0;
    for (let row = y; row < y + h; row++) for (let col = x; col < x + w; col++) if (this.pixel(col, row) === colour) hits++;
    return hits / (w * h);
  }

  sameAs(other, rect) {
    return this.region(rect).equals(other.region(rect));
  }

  // Kept beside a failing test so that a person can look at what the screen showed.
  async save(file) {
    await new Promise((resolve, reject) => {
      const p = spawn('convert', ['-size', `${this.width}x${this.height}`, '-depth', '8', 'rgb:-', file], { stdio: ['pipe', 'ignore', 'inherit'] });
      p.on('error', reject);
      p.on('exit', (code) => (code === 0 ? resolve() : reject(new Error(`convert exited ${code}`))));
      p.stdin.end(this.rgb);
    });
  }

  static async load(file) {
    const size = (await run('identify', ['-format', '%w %h', file])).toString().trim().split(' ').map(Number);
    const rgb = await run('convert', [file, '-depth', '8', 'rgb:-']);
    return new Picture(size[0], size[1], rgb);
  }
}

// The texts of the QR codes that a real decoder (zbarimg) reads in a picture file; none when it
// finds none, which zbarimg reports with exit status 4.
async function readCodes(file) {
  try {
    return (await run('zbarimg', ['--raw', '-q', file])).toString().split('\n').filter((line) => line !== '');
  } catch (e) {
    if (e.code === 4) return [];
    throw e;
  }
}

// Xvfb on a display number that it picks itself, so that runs side by side never collide.
class XServer {
  // Two servers that start at the same moment can pick the same number, and the later one then
  // exits; it picks again.
  static async start(width, height) {
    for (let attempt = 1; ; attempt++) {
      try {
        return await XServer.startOnce(width, height);
      } catch (e) {
        if (attempt === 3 || !/^Xvfb exited/.test(e.message)) throw e;
      }
    }
  }

  static async startOnce(width, height) {
    const x = new XServer();
    x.width = width;
    x.height = height;
    x.process = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp', '-noreset'],
      { stdio: ['ignore', 'ignore', 'ignore', 'pipe'], detached: true });
    const number = await new Promise((resolve, reject) => {
      let text = '';
      const timer = setTimeout(() => reject(new Error('Xvfb did not report its display')), 15000);
      x.process.stdio[3].on('data', (d) => {
        text += d.toString();
        if (text.includes('\n')) {
          clearTimeout(timer);
          resolve(text.trim());
        }
      });
      x.process.on('exit', (code) => reject(new Error(`Xvfb exited ${code}`)));
    });
    x.display = `:${number}`;
    return x;
  }

  async screenshot() {
    const rgb = await run('import', ['-display', this.display, '-window', 'root', '-depth', '8', 'rgb:-']);
    if (rgb.length !== this.width * this.height * 3) throw new Error(`screenshot of ${rgb.length} bytes`);
    return new Picture(this.width, this.height, rgb);
  }

  // Takes screenshots until one satisfies check(picture); a picture begun before the deadline
  // still counts.
  async waitForPicture(what, check, timeout = 10000) {
    const deadline = Date.now() + timeout;
    let shot;
    for (;;) {
      const begun = Date.now();
      shot = await this.screenshot();
      if (check(shot)) return shot;
      if (begun >= deadline) {
        const file = path.join(os.tmpdir(), `quadrimo-e2e-failed-${Date.now()}.png`);
        await shot.save(file).catch(() => {});
        throw new Error(`the screen did not show ${what} within ${timeout} ms (last picture: ${file})`);
      }
    }
  }

  // Gives the shown window with this title the keyboard and types keys in xdotool's spelling
  // ("Delete", "Escape"), as a person at the screen does.
  async press(title, keys) {
    const env = { ...process.env, DISPLAY: this.display };
    const ids = (await run('xdotool', ['search', '--onlyvisible', '--name', `^${title}$`], { env })).toString().trim();
    await run('xdotool', ['windowfocus', '--sync', ids.split('\n')[0], 'key', '--clearmodifiers', keys], { env });
  }

  stop() {
    if (this.process && this.process.exitCode === null) {
      try {
        process.kill(-this.process.pid, 'SIGKILL');
      } catch {
        /* already gone */
      }
    }
  }
}

// The settings file as the program left it: section INFO's keys and their 8-bit values.
function readConfig(file) {
  if (!fs.existsSync(file)) return null;
  const values = {};
  let inInfo = false;
  for (const line of fs.readFileSync(file).toString('latin1').split(/\r?\n/)) {
    const section = /^\s*\[(.*)\]\s*$/.exec(line);
    if (section) {
      inInfo = section[1].toUpperCase() === 'INFO';
    } else if (inInfo && line.includes('=')) {
      const at = line.indexOf('=');
      values[line.slice(0, at).trim().toUpperCase()] = line.slice(at + 1).trim();
    }
  }
  return values;
}

function withoutChronometer(config) {
  const { CRONOMETRO, ...rest } = config;
  return rest;
}

// The command that runs the program with these arguments. A program built for another
// architecture (the arm64 build's, tested here) runs through the user-mode emulator named in
// QUADRIMO_EMULATOR, since the kernel may have no binfmt_misc entry for it.
function commandLine(executable, args = []) {
  const emulator = process.env.QUADRIMO_EMULATOR;
  return [...(emulator ? emulator.split(' ') : []), executable, ...args];
}

// The real program started from the folder that holds it; its standard error goes to a file.
class Program {
  static start(executable, display, { args: extra = [], env = {}, spawnAs } = {}) {
    const p = new Program();
    p.executable = executable;
    p.display = display;
    p.folder = path.dirname(executable);
    p.stderrFile = path.join(tempDir('stderr'), 'stderr.txt');
    const out = fs.openSync(p.stderrFile, 'w');
    // Under Wine the regional format is never "C" (tools/wine-run.sh gives en-US), and the tests
    // read the original texts: a Windows build is asked for them.
    if (executable.endsWith('.exe') && !extra.includes('-lang')) extra = ['-lang', 'C', ...extra];
    const line = [...(spawnAs || []), ...commandLine(executable, extra)];
    const [command, ...args] = line;
    p.process = spawn(command, args, {
      cwd: p.folder,
      env: { ...process.env, DISPLAY: display, ...env },
      stdio: ['ignore', out, out],
      detached: true,
    });
    fs.closeSync(out);
    p.exited = new Promise((resolve) => p.process.on('exit', (code, signal) => resolve({ code, signal })));
    return p;
  }

  get config() {
    return path.join(this.folder, 'CONFIG.ini');
  }

  stderr() {
    return fs.existsSync(this.stderrFile) ? fs.readFileSync(this.stderrFile, 'utf8') : '';
  }

  // Ends the program as a service manager does and returns its exit. Windows has no SIGTERM (Wine
  // would simply die of it): a Windows build is ended with Esc, as an operator ends it there.
  async stop(timeout = 10000) {
    if (this.process.exitCode === null && this.process.signalCode === null) {
      if (this.executable.endsWith('.exe')) {
        await run('xdotool', ['key', 'Escape'], { env: { ...process.env, DISPLAY: this.display } }).catch(() => {});
      } else {
        this.process.kill('SIGTERM');
      }
    }
    const timer = sleep(timeout).then(() => null);
    const result = await Promise.race([this.exited, timer]);
    if (!result) {
      try {
        process.kill(-this.process.pid, 'SIGKILL');
      } catch {
        /* already gone */
      }
      return { code: null, signal: 'SIGKILL' };
    }
    return result;
  }
}

// A copy of the built program (and its catalogues) in a fresh folder, as an operator installs it.
// A Windows build (quadrimo.exe) also needs the DLLs and faces that travel beside it, and goes
// where a Windows user often puts it: a folder whose name is not ASCII.
function installCopy(program, configText) {
  const windows = program.endsWith('.exe');
  const dir = windows ? path.join(tempDir('run'), 'Área de Trabalho', 'QUADRIMO') : tempDir('run');
  if (windows) fs.mkdirSync(dir, { recursive: true });
  const exe = path.join(dir, windows ? 'quadrimo.exe' : 'quadrimo');
  fs.copyFileSync(program, exe);
  fs.chmodSync(exe, 0o755);
  if (windows) {
    for (const name of fs.readdirSync(path.dirname(program))) {
      if (/\.(dll|ttf)$/i.test(name)) fs.copyFileSync(path.join(path.dirname(program), name), path.join(dir, name));
    }
  }
  const locale = path.join(path.dirname(program), 'locale');
  if (fs.existsSync(locale)) fs.cpSync(locale, path.join(dir, 'locale'), { recursive: true });
  if (configText !== undefined) fs.writeFileSync(path.join(dir, 'CONFIG.ini'), Buffer.from(configText, 'latin1'));
  return exe;
}

// One HTTP GET on a fresh connection, as the pages' forms send it; from the given source address
// when one is named, to the control port unless another is named.
function get(pathAndQuery, { host = '127.0.0.1', port = PORT, timeout = 5000, localAddress } = {}) {
  return new Promise((resolve, reject) => {
    const req = http.get({ host, port, path: pathAndQuery, agent: false, timeout, localAddress }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks).toString('latin1') }));
    });
    req.on('timeout', () => req.destroy(new Error('no reply in time')));
    req.on('error', reject);
  });
}

async function waitForServer(timeout = 20000) {
  return waitFor('the control server on port 1022', async () => (await get('/favicon.ico')).status === 200, { timeout, interval: 100 });
}

const CHROMIUM = '/usr/bin/chromium';
const CHROMIUM_FLAGS = ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

// Debian's Chromium with a fresh profile of its own; never a downloaded browser.
async function launchBrowser(options = {}) {
  const { chromium } = require('playwright-core');
  const profile = tempDir('profile');
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: CHROMIUM_FLAGS,
    timeout: 60000,
    ...options,
  });
  context.setDefaultTimeout(10000);
  const close = context.close.bind(context);
  context.close = async () => {
    await close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return context;
}

module.exports = {
  PORT, NAVY, LIME, BLACK, CHROMIUM, CHROMIUM_FLAGS, repoRoot,
  sleep, waitFor, run, tempDir, roundEven, scoreboardGeometry,
  Picture, XServer, Program, readCodes, commandLine, readConfig, withoutChronometer, installCopy, get, waitForServer, launchBrowser,
};
