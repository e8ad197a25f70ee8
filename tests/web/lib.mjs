// What the page's tests share: a static server for build-web/www on 127.0.0.1, headless
// Chromium through puppeteer-core, waits with deadlines, the headless build run on a script,
// and PNG reading for its screen dumps.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import puppeteer from 'puppeteer-core';

const TYPES = {
  '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.data': 'application/octet-stream', '.webmanifest': 'application/manifest+json',
};

// Serves the files of `root` (nothing outside it) until close(), on `port` when given (any free
// one otherwise). With `isolated` the page is cross-origin isolated, which gives it a finer
// clock (for measurements). close() ends the browser's open connections too, as a stopped
// server does.
export async function serve(root, { isolated = false, port = 0 } = {}) {
  const extra = isolated ? { 'Cross-Origin-Opener-Policy': 'same-origin', 'Cross-Origin-Embedder-Policy': 'require-corp' } : {};
  const base = path.resolve(root);
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    const file = path.resolve(base, '.' + decodeURIComponent(url.pathname).replace(/\/$/, '/index.html'));
    if (!file.startsWith(base + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream', 'Cache-Control': 'no-cache', ...extra });
    fs.createReadStream(file).pipe(res);
  });
  await new Promise((resolve) => server.listen(port, '127.0.0.1', resolve));
  const close = () => new Promise((r) => {
    server.close(r);
    server.closeAllConnections();
  });
  // `url` opens the page for the tests (with the state they read); `base` is the server's root.
  const address = `http://127.0.0.1:${server.address().port}/`;
  return { url: address + '?test', base: address, port: server.address().port, close };
}

export function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
      const p = path.join(dir, name);
      if (fs.existsSync(p)) return p;
    }
  }
  throw new Error('no chromium on PATH (set CHROMIUM to its executable)');
}

// Headless Chromium with a fresh profile; the sandbox is left only where it cannot run (root).
export async function launch() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'vornedit-chromium-'));
  const args = [
    '--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--disable-default-apps', '--mute-audio',
    '--disable-background-timer-throttling', '--disable-renderer-backgrounding',
    `--user-data-dir=${profile}`, '--window-size=1024,768',
  ];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: chromiumPath(), ignoreDefaultArgs: true, pipe: true, args: [...args, 'about:blank'],
    defaultViewport: { width: 1024, height: 768 },
  });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return browser;
}

// Polls `check` until it returns something truthy; fails with `what` after `ms`.
// A fresh browser context (a profile's storage of its own). Chromium may still be closing the
// context a test before closed, and then answers that it knows no such session: the context is
// asked for again once that has gone through.
export async function newContext(browser) {
  for (let tries = 1; ; tries++) {
    try {
      return await browser.createBrowserContext();
    } catch (e) {
      if (tries >= 5 || !/Session with given id not found/.test(String(e && e.message))) throw e;
      await new Promise((resolve) => setTimeout(resolve, 100 * tries));
    }
  }
}

export async function waitFor(what, check, ms = 15000) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await check();
    if (v) return v;
    if (Date.now() > end) throw new Error('timed out waiting for ' + what);
    await new Promise((r) => setTimeout(r, 20));
  }
}

export function scratch(name) {
  return fs.mkdtempSync(path.join(os.tmpdir(), `vornedit-web-${name}-`));
}

export function copyTree(from, to) {
  fs.cpSync(from, to, { recursive: true });
}

// vornedit-headless in `dir` on a script; returns its status and what it printed.
export function headless(bin, dir, script) {
  const r = spawnSync(bin, [], { cwd: dir, input: script, encoding: 'utf8', timeout: 60000 });
  return { status: r.status, stderr: r.stderr };
}

// An 8-bit RGB PNG's pixels (any filter); null when the file is not one.
export function readPng(file) {
  const buf = fs.readFileSync(file);
  let at = 8, width = 0, height = 0, type = -1;
  const idat = [];
  while (at < buf.length) {
    const len = buf.readUInt32BE(at);
    const kind = buf.toString('latin1', at + 4, at + 8);
    const data = buf.subarray(at + 8, at + 8 + len);
    if (kind === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      if (data[8] !== 8) return null;
      type = data[9];
    } else if (kind === 'IDAT') idat.push(data);
    at += 12 + len;
  }
  const channels = type === 2 ? 3 : type === 6 ? 4 : 0;
  if (!channels) return null;
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * channels, out = Buffer.alloc(width * height * 3);
  let prev = Buffer.alloc(stride);
  for (let y = 0; y < height; ++y) {
    const f = raw[y * (stride + 1)];
    const line = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? line[i - channels] : 0, b = prev[i], c = i >= channels ? prev[i - channels] : 0;
      let p = 0;
      if (f === 1) p = a;
      else if (f === 2) p = b;
      else if (f === 3) p = (a + b) >> 1;
      else if (f === 4) {
        const e = a + b - c, pa = Math.abs(e - a), pb = Math.abs(e - b), pc = Math.abs(e - c);
        p = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      line[i] = (line[i] + p) & 255;
    }
    for (let x = 0; x < width; ++x) line.copy(out, (y * width + x) * 3, x * channels, x * channels + 3);
    prev = line;
  }
  return { width, height, rgb: out };
}

// What the page's program is doing (the tests' API of a page opened with ?test).
export const state = (page) => page.evaluate(() => window.vornedit.state());

// Until the program has taken every key and shown `frames` frames more (as many as the headless
// scripts let pass, so a busy machine still draws the last input before a picture is taken).
export async function settle(page, frames = 8) {
  const taken = await waitFor('the keys taken', async () => {
    const s = await state(page);
    return (s.keysWaiting === 0 || !s.running) && s;
  });
  if (!taken.running) return;
  await waitFor('frames to pass', async () => {
    const s = await state(page);
    return !s.running || s.frames >= taken.frames + frames;
  });
}

// Where a picture pixel (0..319, 0..199) lies on the page: the middle of its driver units.
export async function pagePoint(page, x, y) {
  const r = await page.evaluate(() => window.vornedit.pictureRect());
  return { x: r.x + ((2 * x + 1) * r.w) / 640, y: r.y + ((y + 0.5) * r.h) / 200 };
}
