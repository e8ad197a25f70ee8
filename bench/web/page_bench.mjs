// The browser edition's figures in headless Chromium: the size of what a browser loads, page
// load to the menu, the program's work per editing frame (idle and with the pointer moving)
// and the CPU of a tab with an idle editor. Run by bench/web/run.sh after `cmake --build
// --preset web`; the figures go to standard output.
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

import { launch, serve, waitFor } from '../../tests/web/lib.mjs';

const WWW = process.env.WWW;
const SECONDS = Number(process.env.SECONDS_IDLE || 10);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The page's own scripts are its modules: every .js of the page but the program and the
// service worker, each gzipped apart as a server sends them.
function sizes() {
  let total = 0, scripts = 0, scriptsGz = 0;
  const modules = fs.readdirSync(WWW).filter((f) => f.endsWith('.js') && f !== 'vornedit.js' && f !== 'sw.js').sort();
  for (const f of ['vornedit.wasm', 'vornedit.js', ...modules, 'index.html', 'game.data']) {
    const bytes = fs.readFileSync(path.join(WWW, f));
    const gz = zlib.gzipSync(bytes, { level: 9 }).length;
    if (f !== 'game.data') total += gz;
    if (modules.includes(f)) {
      scripts += bytes.length;
      scriptsGz += gz;
    }
    console.log(`size ${f}: ${bytes.length} bytes, ${gz} gzip`);
  }
  console.log(`size the page's scripts (${modules.length}): ${scripts} bytes, ${scriptsGz} gzip`);
  console.log(`size page without the demo data: ${total} bytes gzip`);
}

// CPU time (ms) of each of the browser's processes so far, from /proc.
function browserCpu(rootPid) {
  const tick = 100;  // USER_HZ
  const children = new Map();
  for (const p of fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d))) {
    try {
      const stat = fs.readFileSync(`/proc/${p}/stat`, 'utf8');
      const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      children.set(Number(p), { ppid: Number(f[1]), cpu: Number(f[11]) + Number(f[12]) });
    } catch {}
  }
  const out = new Map();
  const todo = [rootPid];
  while (todo.length) {
    const pid = todo.pop();
    const c = children.get(pid);
    if (c) out.set(pid, (c.cpu * 1000) / tick);
    for (const [p, v] of children) if (v.ppid === pid) todo.push(p);
  }
  return out;
}

// CPU time (ms) of the browser's renderer processes so far.
function rendererCpu(rootPid) {
  const out = new Map();
  for (const [p, ms] of browserCpu(rootPid)) {
    try {
      if (fs.readFileSync(`/proc/${p}/cmdline`, 'utf8').includes('--type=renderer')) out.set(p, ms);
    } catch {}
  }
  return out;
}

// The browser's CPU over `seconds`, in % of one core: the processes alive throughout.
async function browserLoad(pid, seconds) {
  const a = browserCpu(pid), start = performance.now();
  await sleep(seconds * 1000);
  const b = browserCpu(pid), wall = performance.now() - start;
  let ms = 0;
  for (const [p, v] of b) if (a.has(p)) ms += v - a.get(p);
  return (ms / wall) * 100;
}

async function menuPage(browser, url) {
  const page = await (await browser.createBrowserContext()).newPage();
  await page.goto(url);
  await waitFor('the menu', () => page.evaluate(() => window.vornedit.console().includes('Mapeditor')));
  return page;
}

async function main() {
  sizes();
  const server = await serve(WWW, { isolated: true });
  const browser = await launch();
  const pid = browser.process().pid;
  {
    const blank = await (await browser.createBrowserContext()).newPage();
    await blank.goto('about:blank');
    await sleep(1000);
    console.log(`for comparison, an about:blank tab: all browser processes ${(await browserLoad(pid, SECONDS)).toFixed(2)} % of a core`);
    // The page closed before its context: a context closed with an idle page still open lost
    // the browser's session for the next one.
    await blank.close();
    await blank.browserContext().close();
  }
  const loads = [];
  for (let i = 0; i < 7; ++i) {
    const page = await menuPage(browser, server.url);
    loads.push(await page.evaluate(() => window.vornedit.work().firstPicture));
    await page.browserContext().close();
  }
  console.log(`page load to menu (from navigation to the menu's first picture): median ${median(loads).toFixed(0)} ms (${loads.map((x) => x.toFixed(0)).join(', ')})`);

  const page = await menuPage(browser, server.url);
  await page.keyboard.type('2caves.vmp');
  await page.keyboard.press('Enter');
  await waitFor('the editor', () => page.evaluate(() => window.vornedit.state().graphics));
  const r = await page.evaluate(() => window.vornedit.pictureRect());
  await page.mouse.move(r.x + r.w / 2, r.y + r.h / 2);
  await sleep(500);

  const work = () => page.evaluate(() => window.vornedit.work());
  const cdp = await page.createCDPSession();
  await cdp.send('Performance.enable');
  const taskMs = async () => (await cdp.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value * 1000;
  const perRun = (a, b) => (((b.programMs - a.programMs) / (b.runs - a.runs)) * 1000).toFixed(0);
  const perWake = (a, b) => (((b.ms - a.ms) / (b.wakes - a.wakes)) * 1000).toFixed(0);
  const rate = (a, b, ms) => ((b.wakes - a.wakes) / (ms / 1000)).toFixed(1);

  // Unchanged frames at 70 Hz: the pointer nudged onto the same place keeps the program from
  // its quiet sleep, and nothing is presented.
  const u0 = await work(), us0 = performance.now();
  for (const end = us0 + 3000; performance.now() < end;) {
    await page.mouse.move(r.x + r.w / 2, r.y + r.h / 2);
    await sleep(200);
  }
  const u1 = await work(), us1 = performance.now();
  console.log(`unchanged editing frame in the page: ${perRun(u0, u1)} µs in the program, ${perWake(u0, u1)} µs from ` +
    `the browser's wake to the next sleep, ${rate(u0, u1, us1 - us0)} wakes a second`);

  await sleep(1500);  // the program goes quiet
  const w0 = await work(), t0 = await taskMs(), s0 = performance.now();
  const load = await browserLoad(pid, SECONDS);
  const w1 = await work(), t1 = await taskMs(), s1 = performance.now();
  const wall = s1 - s0;
  console.log(`idle tab: ${rate(w0, w1, wall)} wakes a second; page main thread ${(((t1 - t0) / wall) * 100).toFixed(2)} % of a core, ` +
    `all browser processes ${load.toFixed(2)} %`);

  // The pointer moving across the view: every frame draws and presents.
  const m0 = await work(), ms0 = performance.now();
  for (let i = 0; i < 140; ++i) {
    await page.mouse.move(r.x + r.w * (0.3 + 0.4 * ((i % 40) / 40)), r.y + r.h * 0.5);
    await sleep(14);
  }
  const m1 = await work(), ms1 = performance.now();
  console.log(`pointer moving: ${perRun(m0, m1)} µs in the program (presentation included), ${perWake(m0, m1)} µs ` +
    `from wake to sleep, ${rate(m0, m1, ms1 - ms0)} wakes a second`);

  await page.browserContext().close();
  await movingAgainstBlank(browser, server.url);

  await browser.close();
  await server.close();
}

// The renderer's CPU while the pointer moves over the editor's view 70 times a second, against
// a blank page (a canvas of the same size taking the same moves and doing nothing with them),
// one page open at a time, interleaved: fastest and median of the repetitions and their ratio.
// Beside them a page whose canvas of the same size changes a small patch at each move: what the
// browser takes for a canvas changed every frame however little the change, with no program.
// Each page first takes the moves for a while unmeasured: the program's hot code is compiled
// anew by the browser's optimising compiler in its first seconds of editing (about 1 % of a
// core over the first seconds), a cost of the page's start, not of moving the pointer.
async function movingAgainstBlank(browser, url) {
  const seconds = Number(process.env.SECONDS_MOVING || 4), repeats = Number(process.env.REPEATS || 5);
  const warm = Number(process.env.SECONDS_WARM || 2);
  const pid = browser.process().pid;
  const moves = async (page, r, ms) => {
    const start = performance.now();
    for (let i = 0; performance.now() - start < ms; ++i) {
      const next = start + (i * 1000) / 70;
      await page.mouse.move(r.x + r.w * (0.35 + 0.3 * ((i % 60) / 60)), r.y + r.h * (0.45 + 0.1 * ((i % 17) / 17)));
      const wait = next + 1000 / 70 - performance.now();
      if (wait > 0) await sleep(wait);
    }
  };
  const measure = async (page) => {
    const r = await page.evaluate(() => {
      const c = document.querySelector('canvas').getBoundingClientRect();
      return { x: c.x, y: c.y, w: c.width, h: c.height };
    });
    await page.mouse.move(r.x + r.w / 2, r.y + r.h / 2);
    await sleep(500);
    await moves(page, r, warm * 1000);
    const a = rendererCpu(pid), start = performance.now();
    await moves(page, r, seconds * 1000);
    const b = rendererCpu(pid), wall = performance.now() - start;
    let ms = 0;
    for (const [p, v] of b) if (a.has(p)) ms += v - a.get(p);
    return (ms / wall) * 100;
  };
  const other = async (script) => {
    const page = await (await browser.createBrowserContext()).newPage();
    await page.setContent('<body style="margin:0;background:#000"><canvas style="width:100vw;height:100vh;display:block"></canvas>' +
      `<script>${script}</script></body>`);
    const cpu = await measure(page);
    await page.browserContext().close();
    return cpu;
  };
  const ours = [], blank = [], changing = [];
  for (let i = 0; i < repeats; ++i) {
    const page = await menuPage(browser, url);
    await page.keyboard.type('2caves.vmp');
    await page.keyboard.press('Enter');
    await waitFor('the editor', () => page.evaluate(() => window.vornedit.state().graphics));
    ours.push(await measure(page));
    await page.browserContext().close();
    blank.push(await other('document.querySelector("canvas").addEventListener("pointermove", () => {});'));
    changing.push(await other('const c = document.querySelector("canvas"); c.width = innerWidth; c.height = innerHeight;' +
      'const g = c.getContext("2d", { alpha: false }), patch = new ImageData(24, 24);' +
      'c.addEventListener("pointermove", (e) => { patch.data.fill(e.offsetX & 255); g.putImageData(patch, e.offsetX, e.offsetY); });'));
  }
  const fastest = (xs) => Math.min(...xs);
  const show = (xs) => `fastest ${fastest(xs).toFixed(1)} %, median ${median(xs).toFixed(1)} % (${xs.map((x) => x.toFixed(1)).join(', ')})`;
  const ratio = (xs) => `fastest ${(fastest(xs) / fastest(blank)).toFixed(2)} x, median ${(median(xs) / median(blank)).toFixed(2)} x`;
  console.log(`pointer moving over the editor, 70 moves a second, renderer CPU: ours ${show(ours)}`);
  console.log(`  a blank page taking the same moves: ${show(blank)}`);
  console.log(`  ratio: ${ratio(ours)}`);
  console.log(`  a canvas changing a 24 x 24 patch at each move, no program: ${show(changing)}; against the blank page ${ratio(changing)}`);
}

await main();
