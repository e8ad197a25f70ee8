// The browser edition in headless Chromium, against the headless build on the same input:
// WWW (the built page), GAME (the demo game folder it packs) and HEADLESS (vornedit-headless)
// come from the environment (tests/web/run.sh sets them).
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { copyTree, headless, launch, newContext, pagePoint, readPng, scratch, serve, settle, state, waitFor } from './lib.mjs';

const WWW = process.env.WWW, GAME = process.env.GAME, HEADLESS = process.env.HEADLESS;
let server, browser;

before(async () => {
  for (const [name, p] of Object.entries({ WWW, GAME, HEADLESS })) assert.ok(p && fs.existsSync(p), `${name} is set`);
  server = await serve(WWW);
  browser = await launch();
});
after(async () => {
  await browser?.close();
  await server?.close();
});

// A page of its own (a fresh profile's storage), showing the menu.
async function openPage(context) {
  const ctx = context || (await newContext(browser));
  const page = await ctx.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.errors = errors;
  await page.goto(server.url);
  await waitFor('the menu', () => page.evaluate(() => window.vornedit.console().includes('Mapeditor')));
  return page;
}

const KEY_NAMES = { Enter: 'Enter', Escape: 'Esc', Backspace: 'Backspace' };

// A session as steps, run on the page and as a script for the headless build. Steps:
// { type }, { key } (a key's name), { mouse: [x, y] }, { click: [x, y, button] } (held over a
// few frames) and { tap: [x, y] } (pressed and let go at once, between two frames) at picture
// pixels, { check } (pictures compared there), { viewport: [w, h] } (the page only); for
// buttons held together, { move: [x, y] } (buttons held stay held), { down: button } and
// { up: button } ('left' or 'right', where the pointer is), and { away: true } (the pointer
// moved off the canvas onto the page's bar, where the driver's pointer stays); on a touch
// screen, { touchTap: [x, y] }, { touchHold: [x, y] } (held still until it is a right press),
// { touchDrag: [[x, y], [x, y]] } (a finger drawn from one to the other) and { keyBar: key }
// (a key of the page's key bar).
async function runOnPage(page, steps) {
  const pictures = {};
  for (const step of steps) {
    if (step.type) await page.keyboard.type(step.type);
    else if (step.key) await page.keyboard.press(step.key);
    else if (step.keyBar) await page.click(`#keys button[data-key="${step.keyBar}"]`);
    else if (step.touchTap) {
      const p = await pagePoint(page, ...step.touchTap);
      await page.touchscreen.tap(p.x, p.y);
    } else if (step.touchHold) {
      const p = await pagePoint(page, ...step.touchHold);
      await page.touchscreen.touchStart(p.x, p.y);
      await waitFor('the right press of a held finger', () => page.evaluate(() => window.vornedit.buttonsHeld() === 2));
      await settle(page);
      await page.touchscreen.touchEnd();
    } else if (step.touchDrag) {
      const [from, to] = await Promise.all(step.touchDrag.map((q) => pagePoint(page, ...q)));
      await page.touchscreen.touchStart(from.x, from.y);
      await settle(page);
      await page.touchscreen.touchMove(from.x + 12, from.y);
      await settle(page);
      await page.touchscreen.touchMove(to.x, to.y);
      await settle(page);
      await page.touchscreen.touchEnd();
    } else if (step.down) await page.mouse.down({ button: step.down });
    else if (step.up) await page.mouse.up({ button: step.up });
    else if (step.away) {
      const bar = await page.evaluate(() => {
        const r = document.getElementById('bar').getBoundingClientRect();
        return { x: r.right - 4, y: r.top + r.height / 2 };
      });
      await page.mouse.move(bar.x, bar.y);
    } else if (step.move) {
      const p = await pagePoint(page, ...step.move);
      await page.mouse.move(p.x, p.y);
    } else if (step.viewport) {
      await page.setViewport({ width: step.viewport[0], height: step.viewport[1] });
      await waitFor('the new size', () => page.evaluate(([w, h]) => innerWidth === w && innerHeight === h, step.viewport));
    } else if (step.mouse || step.click || step.tap) {
      const [x, y, button] = step.mouse || step.click || step.tap;
      const p = await pagePoint(page, x, y);
      await page.mouse.move(p.x, p.y);
      if (step.tap) {
        await page.mouse.down();
        await page.mouse.up();
      } else if (step.click) {
        const which = button === 2 ? 'right' : 'left';
        await page.mouse.down({ button: which });
        await settle(page);
        await page.mouse.up({ button: which });
      }
    } else if (step.check) {
      await settle(page);
      pictures[step.check] = await page.evaluate(() => window.vornedit.sourcePixels());
      continue;
    }
    await settle(page);
  }
  return pictures;
}

const BUTTON = { left: 1, right: 2 };

function headlessScript(steps, dumps) {
  let s = '';
  let held = 0, at = [0, 0];
  for (const step of steps) {
    if (step.mouse || step.move) at = step.mouse || step.move;
    if (step.down) held |= BUTTON[step.down];
    if (step.up) held &= ~BUTTON[step.up];
    const m = (q, buttons) => `mouse ${2 * q[0] + 1} ${q[1]} ${buttons}\n`;
    if (step.move || step.down || step.up) s += m(at, held);
    else if (step.keyBar) s += step.keyBar.length === 1 ? `type ${step.keyBar}\n` : `key ${KEY_NAMES[step.keyBar]}\n`;
    else if (step.touchTap) s += m(step.touchTap, 1) + m(step.touchTap, 0);
    else if (step.touchHold) s += m(step.touchHold, 0) + m(step.touchHold, 2) + 'frames 8\n' + m(step.touchHold, 0);
    else if (step.touchDrag) {
      const [from, to] = step.touchDrag;
      s += m(from, 0) + 'frames 8\n' + m(from, 1) + 'frames 8\n' + m(to, 1) + 'frames 8\n' + m(to, 0);
    }
    else if (step.away) s += '# the pointer off the canvas: the driver keeps its place\n';
    else if (step.type) s += `type ${step.type}\n`;
    else if (step.key) s += `key ${KEY_NAMES[step.key] || step.key}\n`;
    else if (step.mouse) s += `mouse ${2 * step.mouse[0] + 1} ${step.mouse[1]} 0\n`;
    else if (step.tap) s += `mouse ${2 * step.tap[0] + 1} ${step.tap[1]} 1\nmouse ${2 * step.tap[0] + 1} ${step.tap[1]} 0\n`;
    else if (step.click) {
      const [x, y, button] = step.click;
      s += `mouse ${2 * x + 1} ${y} ${button || 1}\nframes 4\nmouse ${2 * x + 1} ${y} 0\n`;
    } else if (step.check) s += `frames 8\ndump screen ${path.join(dumps, step.check + '.png')}\n`;
    if (!step.check) s += 'frames 8\n';
  }
  return s;
}

// The session's pictures from the headless build; a session that does not leave the editor
// ends with the script (status 2).
function runHeadless(steps, dir) {
  const dumps = scratch('dumps');
  const r = headless(HEADLESS, dir, headlessScript(steps, dumps));
  const last = steps.at(-1);
  assert.equal(r.status, (last.key || last.keyBar) === 'Escape' ? 0 : 2, r.stderr);
  const pictures = {};
  for (const step of steps) if (step.check) pictures[step.check] = readPng(path.join(dumps, step.check + '.png'));
  fs.rmSync(dumps, { recursive: true, force: true });
  return pictures;
}

function assertSamePicture(name, page, native) {
  assert.equal(`${page.width}x${page.height}`, `${native.width}x${native.height}`, `${name}: size`);
  const got = Buffer.from(page.rgb, 'base64');
  if (got.equals(native.rgb)) return;
  let first = -1, last = -1, count = 0;
  for (let i = 0; i < got.length; i += 3) {
    if (got[i] !== native.rgb[i] || got[i + 1] !== native.rgb[i + 1] || got[i + 2] !== native.rgb[i + 2]) {
      if (first < 0) first = i / 3;
      last = i / 3;
      ++count;
    }
  }
  const at = (i) => `(${i % page.width}, ${Math.floor(i / page.width)})`;
  assert.fail(`${name}: ${count} pixels differ, the first at ${at(first)}, the last at ${at(last)}`);
}

function gameCopy(name) {
  const dir = scratch(name);
  copyTree(GAME, dir);
  return dir;
}

const LOAD_CAVES = [{ type: '2' }, { type: 'caves.vmp' }, { key: 'Enter' }];
const SAVE_AND_LEAVE = [{ type: 's' }, { check: 'saved' }, { type: 'x' }, { key: 'Escape' }];

test('the page shows the menu as the headless console does, and Quit ends it with a way back', async () => {
  const t0 = Date.now();
  const page = await openPage();
  const loadMs = Date.now() - t0;
  const dir = gameCopy('menu');
  const dumps = scratch('console');
  const menuFile = path.join(dumps, 'menu.txt'), nameFile = path.join(dumps, 'name.txt');
  const menuPicture = path.join(dumps, 'menu.png');
  const r = headless(HEADLESS, dir,
    `dump console ${menuFile}\ndump text ${menuPicture}\ntype 2\nframes 2\ndump console ${nameFile}\n`);
  assert.equal(r.status, 2, 'the script ends while the program waits for the name');
  assert.equal(await page.evaluate(() => window.vornedit.console()), fs.readFileSync(menuFile, 'utf8'));
  // The text screen drawn as the window draws it, in the console font.
  assertSamePicture('menu', await page.evaluate(() => window.vornedit.sourcePixels()), readPng(menuPicture));

  // Alt+Enter toggles fullscreen and never reaches the program.
  const altEnter = async () => {
    await page.keyboard.down('Alt');
    await page.keyboard.press('Enter');
    await page.keyboard.up('Alt');
  };
  await altEnter();
  await waitFor('fullscreen', () => page.evaluate(() => document.fullscreenElement?.id === 'stage'));
  await altEnter();
  await waitFor('fullscreen left', () => page.evaluate(() => document.fullscreenElement === null));
  assert.equal((await state(page)).keysWaiting, 0);

  await page.keyboard.type('2');
  await settle(page);
  assert.equal(await page.evaluate(() => window.vornedit.console()), fs.readFileSync(nameFile, 'utf8'));

  await page.reload();
  await waitFor('the menu again', () => page.evaluate(() => window.vornedit.console().includes('Mapeditor')));
  await page.keyboard.type('3');
  await waitFor('the end', async () => !(await state(page)).running);
  assert.equal((await state(page)).status, 0);
  assert.ok(await page.$eval('#ended', (e) => e.classList.contains('shown')), 'the page says the editor has ended');
  await page.click('#restart');
  await waitFor('the menu after a restart', () => page.evaluate(() => window.vornedit.console().includes('Mapeditor')));
  assert.deepEqual(page.errors, []);
  console.log(`# page load to menu: ${loadMs} ms`);
  await page.browserContext().close();
  fs.rmSync(dir, { recursive: true, force: true });
  fs.rmSync(dumps, { recursive: true, force: true });
});

// The page as designers open it (no ?test): none of the tests' API, and every part of it at
// work, read through what the page's own scripts share (window.vornPage).
test('the page opened without ?test carries no tests\' API and runs: the menu, its keys, the level list', async () => {
  const ctx = await newContext(browser);
  const page = await ctx.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(server.base);
  const consoleText = () => page.evaluate(() => {
    const m = window.vornPage.module();
    return m ? m.UTF8ToString(m._web_console_text()) : '';
  });
  await waitFor('the menu', async () => (await consoleText()).includes('Mapeditor'));
  assert.equal(await page.evaluate(() => typeof window.vornedit), 'undefined');
  const menu = await consoleText();
  await page.keyboard.type('2');
  await waitFor('the key taken', async () => (await consoleText()) !== menu);
  const listed = await waitFor('the level list', () => page.evaluate(() =>
    [...document.querySelectorAll('#levels-list button')].map((b) => b.dataset.path)).then((l) => l.length && l));
  assert.ok(listed.includes('caves.vmp'), `the demo game's levels listed: ${listed}`);
  assert.deepEqual(errors, []);
  await ctx.close();
});

test('the page places the picture by the machine\'s own geometry', async () => {
  const page = await openPage();
  // Canvases wide, tall, odd and small; points at the corners, the bars, the picture's edges
  // and outside the canvas.
  const sizes = [[1280, 960], [1000, 600], [800, 800], [641, 479], [333, 1000], [7, 5]];
  const mismatches = await page.evaluate((sizes) => {
    const out = [];
    for (const [w, h] of sizes) {
      const xs = [-3, 0, 1, Math.floor(w / 8), Math.floor(w / 2), w - 2, w - 1, w, w + 40];
      const ys = [-3, 0, 1, Math.floor(h / 8), Math.floor(h / 2), h - 2, h - 1, h, h + 40];
      for (const x of xs) {
        for (const y of ys) {
          const g = window.vornedit.geometry(w, h, x, y);
          if (g.page !== g.machine) out.push(`${w}x${h} at ${x},${y}: page ${g.page}, machine ${g.machine}`);
        }
      }
    }
    return out;
  }, sizes);
  assert.deepEqual(mismatches, []);
  assert.deepEqual(page.errors, []);
  await page.browserContext().close();
});

test('an editing session on caves.vmp gives the headless pictures and saved bytes', async () => {
  const steps = [
    ...LOAD_CAVES, { check: 'loaded' },
    { mouse: [160, 100] }, { check: 'pointer' },
    { click: [100, 100] }, { check: 'painted' },
    { type: 'aaa' }, { click: [120, 110] },
    { click: [100, 100, 2] }, { type: 'z' }, { click: [140, 120] }, { check: 'picked' },
    { mouse: [180, 90] }, { type: 'h' }, { check: 'hero' },
    { type: 'e' }, { type: '2' }, { key: 'Enter' }, { click: [200, 130] }, { check: 'enemy' },
    ...SAVE_AND_LEAVE,
  ];
  const dir = gameCopy('session');
  const native = runHeadless(steps, dir);
  const page = await openPage();
  const pictures = await runOnPage(page, steps);
  for (const name of Object.keys(native)) assertSamePicture(name, pictures[name], native[name]);
  await waitFor('the end', async () => !(await state(page)).running);
  const saved = fs.readFileSync(path.join(dir, 'caves.vmp'));
  assert.notDeepEqual(saved, fs.readFileSync(path.join(GAME, 'caves.vmp')), 'the session changed the level');
  const kept = await waitFor('the save kept', () => page.evaluate(() => window.vornedit.storedFile('caves.vmp')));
  assert.ok(Buffer.from(kept, 'base64').equals(saved), 'the bytes kept equal those the headless build wrote');
  assert.deepEqual(page.errors, []);
  await page.browserContext().close();
  fs.rmSync(dir, { recursive: true, force: true });
});

// Two buttons at once: the browser reports the second button's press and release as moves.
// Placing enemies armed, a right press during a left one disarms it; a left release during a
// right press lets the left go; a release over the page's bar is a release too.
test('buttons held together and let go anywhere reach the editor as the headless machine has them', async () => {
  const ARM = [{ type: 'e' }, { type: '2' }, { key: 'Enter' }];
  const sessions = {
    'left then right': [
      ...LOAD_CAVES, ...ARM, { move: [100, 100] }, { down: 'left' }, { down: 'right' }, { up: 'left' },
      { move: [130, 100] }, { up: 'right' }, { move: [150, 110] }, { down: 'left' }, { move: [170, 110] },
      { up: 'left' }, { move: [190, 120] }, { check: 'chord' }, ...SAVE_AND_LEAVE,
    ],
    'right then left': [
      ...LOAD_CAVES, { move: [100, 100] }, { down: 'right' }, { down: 'left' }, { up: 'right' },
      { move: [130, 110] }, { up: 'left' }, { move: [150, 120] }, { move: [170, 90] }, { check: 'chord' },
      ...SAVE_AND_LEAVE,
    ],
    'released over the bar': [
      ...LOAD_CAVES, { move: [100, 100] }, { down: 'left' }, { away: true }, { up: 'left' },
      { move: [140, 120] }, { move: [160, 80] }, { check: 'away' }, ...SAVE_AND_LEAVE,
    ],
  };
  for (const [name, steps] of Object.entries(sessions)) {
    const dir = gameCopy('chord');
    const native = runHeadless(steps, dir);
    const page = await openPage();
    const pictures = await runOnPage(page, steps);
    for (const check of Object.keys(native)) assertSamePicture(`${name}: ${check}`, pictures[check], native[check]);
    await waitFor('the end', async () => !(await state(page)).running);
    const kept = await waitFor('the save kept', () => page.evaluate(() => window.vornedit.storedFile('caves.vmp')));
    assert.ok(Buffer.from(kept, 'base64').equals(fs.readFileSync(path.join(dir, 'caves.vmp'))), `${name}: the saved bytes`);
    assert.deepEqual(page.errors, []);
    await page.browserContext().close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('a saved level is there after a reload', async () => {
  const steps = [...LOAD_CAVES, { type: 'a' }, { click: [150, 100] }, ...SAVE_AND_LEAVE];
  const page = await openPage();
  await runOnPage(page, steps);
  const kept = await waitFor('the save kept', () => page.evaluate(() => window.vornedit.storedFile('caves.vmp')));
  await page.reload();
  await waitFor('the menu', () => page.evaluate(() => window.vornedit.console().includes('Mapeditor')));
  assert.equal(await page.evaluate(() => window.vornedit.readFile('caves.vmp')), kept);

  const dir = gameCopy('reload');
  runHeadless(steps, dir);
  assert.ok(fs.readFileSync(path.join(dir, 'caves.vmp')).equals(Buffer.from(kept, 'base64')));
  const reload = [...LOAD_CAVES, { check: 'reloaded' }];
  const native = runHeadless(reload, dir);  // the saved level, loaded again
  const pictures = await runOnPage(page, reload);
  assertSamePicture('reloaded', pictures.reloaded, native.reloaded);
  await page.browserContext().close();
  fs.rmSync(dir, { recursive: true, force: true });
});

// A page whose requests for the program's second part (vornedit.second.wasm) go to `answer`
// (the request and how many came before it), each noted with its kind and when it was asked,
// in ms on the page's clock; it shows the menu. It has no service worker, which would fetch
// the part for itself.
async function pageWithSecondPart(answer) {
  const page = await (await newContext(browser)).newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  const asked = [];
  let origin = 0;
  await page.setRequestInterception(true);
  page.on('request', (r) => {
    if (r.url().endsWith('/sw.js')) return r.respond({ status: 404, body: 'none here' });
    if (!r.url().endsWith('/vornedit.second.wasm')) return r.continue();
    asked.push({ kind: r.resourceType(), at: Date.now() - origin });
    answer(r, asked.length - 1);
  });
  await page.goto(server.url);
  origin = await page.evaluate(() => performance.timeOrigin);
  await waitFor('the menu', () => page.evaluate(() => window.vornedit.console().includes('Mapeditor')));
  page.asked = asked;
  return page;
}

// Saving calls into the second part: with its fetch held, the save fetches it there and then.
test('the program\'s second part of code: asked for once the menu is shown, fetched at once by a call that comes before it; without it the editor ends saying so', async () => {
  const held = [];
  const page = await pageWithSecondPart((r, n) => (n === 0 ? held.push(r) : r.continue()));
  await waitFor('the second part asked for', () => page.asked.length === 1);
  const { firstPicture } = await page.evaluate(() => window.vornedit.work());
  assert.ok(page.asked[0].at >= firstPicture - 1, `asked at ${page.asked[0].at} ms, the menu shown at ${firstPicture} ms`);
  const steps = [...LOAD_CAVES, { type: 'a' }, { click: [150, 100] }, ...SAVE_AND_LEAVE];
  const pictures = await runOnPage(page, steps);
  const kept = await waitFor('the save kept', () => page.evaluate(() => window.vornedit.storedFile('caves.vmp')));
  assert.deepEqual(page.asked.map((a) => a.kind), ['fetch', 'xhr']);
  assert.deepEqual(page.errors, []);
  const dir = gameCopy('second-part');
  const native = runHeadless(steps, dir);
  assertSamePicture('saved', pictures.saved, native.saved);
  assert.ok(fs.readFileSync(path.join(dir, 'caves.vmp')).equals(Buffer.from(kept, 'base64')));
  for (const r of held) r.abort();
  await page.browserContext().close();
  fs.rmSync(dir, { recursive: true, force: true });

  // Without the part at all, the editor runs until it needs it (here to save), then ends and
  // says why.
  const without = await pageWithSecondPart((r) => r.respond({ status: 404, body: 'no such file' }));
  await runOnPage(without, [...LOAD_CAVES, { type: 'a' }, { click: [150, 100] }]);
  assert.ok((await state(without)).graphics, 'the editor runs without the second part');
  await without.keyboard.type('s');
  const ended = await waitFor('the editor ended', async () => {
    const s = await state(without);
    return !s.running && s;
  });
  assert.match(String(ended.status), /the editor's code did not load: vornedit\.second\.wasm: 404/);
  assert.ok(await without.evaluate(() => document.getElementById('ended').classList.contains('shown')));
  await without.browserContext().close();
});

test('an uploaded game folder is edited and its save offered as a download', async () => {
  // Upper-case names, as game data copied from DOS often has.
  const dir = scratch('upload');
  const game = path.join(dir, 'MYGAME');
  copyTree(GAME, game);
  fs.renameSync(path.join(game, 'graphics'), path.join(game, 'GRAPHICS'));
  fs.renameSync(path.join(game, 'GRAPHICS', 'cave.til'), path.join(game, 'GRAPHICS', 'CAVE.TIL'));
  fs.renameSync(path.join(game, 'caves.vmp'), path.join(game, 'CAVES.VMP'));
  const reference = path.join(dir, 'reference');
  copyTree(game, reference);

  const page = await openPage();
  const downloads = path.join(dir, 'downloads');
  fs.mkdirSync(downloads);
  const cdp = await browser.target().createCDPSession();
  await cdp.send('Browser.setDownloadBehavior',
    { behavior: 'allow', downloadPath: downloads, browserContextId: page.browserContext().id });
  const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#copy')]);
  await chooser.accept([game]);
  await waitFor('the uploaded folder', () => page.evaluate(() => document.getElementById('folder').textContent.includes('MYGAME')));
  await waitFor('the menu', () => page.evaluate(() => window.vornedit.state().running && window.vornedit.console().includes('Mapeditor')));

  const steps = [...LOAD_CAVES, { check: 'loaded' }, { type: 'aa' }, { click: [130, 90] }, ...SAVE_AND_LEAVE];
  const pictures = await runOnPage(page, steps);
  const native = runHeadless(steps, reference);
  assertSamePicture('loaded', pictures.loaded, native.loaded);
  assertSamePicture('saved', pictures.saved, native.saved);

  const file = await waitFor('the download', () => fs.readdirSync(downloads).find((f) => !f.endsWith('.crdownload')));
  const names = fs.readdirSync(reference);
  const written = names.includes(file) ? file : names.find((f) => f.toLowerCase() === file.toLowerCase());
  assert.ok(written, `the headless build wrote ${file} too`);
  const got = fs.readFileSync(path.join(downloads, file)), want = fs.readFileSync(path.join(reference, written));
  assert.ok(got.equals(want), `the download ${file} (${got.length} bytes) holds the saved ${written} (${want.length} bytes)`);
  assert.deepEqual(page.errors, []);
  await page.browserContext().close();
  fs.rmSync(dir, { recursive: true, force: true });
});

// The files of a folder, with '/' paths and base64 contents.
function folderFiles(root, prefix = '') {
  const out = [];
  for (const e of fs.readdirSync(path.join(root, prefix), { withFileTypes: true })) {
    const rel = prefix ? `${prefix}/${e.name}` : e.name;
    if (e.isDirectory()) out.push(...folderFiles(root, rel));
    else out.push({ path: rel, data: fs.readFileSync(path.join(root, rel)).toString('base64') });
  }
  return out;
}

// A folder of any size opens: only levels and the game's files are read, and the page says
// what it left out (a 2 GB video, thousands of other files). A level file longer than a level
// can be is read as the editor reads it: the header and the cells, nothing past them.
test('an uploaded folder is read for the editor\'s files only, and says what it skipped', async () => {
  const dir = scratch('bigfolder');
  const game = path.join(dir, 'BIGGAME');
  copyTree(GAME, game);
  fs.writeFileSync(path.join(game, 'video.mp4'), '');
  fs.truncateSync(path.join(game, 'video.mp4'), 2 * 1024 ** 3);  // sparse: no disk taken
  const long = Buffer.concat([fs.readFileSync(path.join(GAME, 'caves.vmp')), Buffer.alloc(100000, 0x5a)]);
  assert.ok(long.length > 675 + 32767);
  fs.writeFileSync(path.join(game, 'long.vmp'), long);
  const forestTime = new Date(2001, 1, 3, 4, 5, 6);
  fs.utimesSync(path.join(game, 'forest.vmp'), forestTime, forestTime);
  fs.mkdirSync(path.join(game, 'build'));
  for (let i = 0; i < 3000; ++i) fs.writeFileSync(path.join(game, 'build', `part${i}.o`), 'x');
  const page = await openPage();
  const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#copy')]);
  await chooser.accept([game]);
  await waitFor('the uploaded folder', () => page.evaluate(() => document.getElementById('folder').textContent.includes('BIGGAME')), 60000);
  await waitFor('the menu', () => page.evaluate(() => window.vornedit.state().running && window.vornedit.console().includes('Mapeditor')));
  const notice = await page.evaluate(() => document.getElementById('notice').hidden ? '' : document.getElementById('notice-text').textContent);
  assert.match(notice, /3,001 files the editor does not read were skipped/);
  assert.doesNotMatch(notice, /refused/);
  const nativeDir = gameCopy('bigfolder-native');
  fs.writeFileSync(path.join(nativeDir, 'long.vmp'), long);
  const loadLong = [{ type: '2' }, { type: 'long.vmp' }, { key: 'Enter' }, { check: 'loaded' }];
  const native = runHeadless([...loadLong, { key: 'Escape' }], nativeDir);
  const pictures = await runOnPage(page, loadLong);
  assertSamePicture('the long level loaded', pictures.loaded, native.loaded);
  assert.equal(Buffer.from(await page.evaluate(() => window.vornedit.readFile('long.vmp')), 'base64').length, 675 + 32767,
    'only what the editor reads of the long level');
  // The levels' zip dates each file by the folder's own time of it.
  const cdp = await browser.target().createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: dir, browserContextId: page.browserContext().id });
  await page.click('#download');
  const zipName = await waitFor('the zip', () => fs.readdirSync(dir).find((f) => f.endsWith('.zip')));
  const dates = JSON.parse(execFileSync('python3', ['-c', `
import json, sys, zipfile
print(json.dumps({i.filename: list(i.date_time) for i in zipfile.ZipFile(sys.argv[1]).infolist()}))`, path.join(dir, zipName)], { encoding: 'utf8' }));
  assert.deepEqual(dates['forest.vmp'], [2001, 2, 3, 4, 5, 6], 'forest.vmp dated by its file');
  assert.equal(await page.evaluate(() => window.vornedit.readFile('video.mp4')), null, 'the video was not copied');
  assert.deepEqual(page.errors, []);
  await page.browserContext().close();
  fs.rmSync(dir, { recursive: true, force: true });
});

// Files dropped on the page, made in the page itself (a drop's DataTransfer).
async function dropFiles(page, files) {
  await page.evaluate((files) => {
    const transfer = new DataTransfer();
    for (const { name, base64 } of files) {
      const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
      transfer.items.add(new File([bytes], name));
    }
    document.getElementById('screen').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, files.map(({ name, data }) => ({ name, base64: Buffer.from(data).toString('base64') })));
}

test('a level dropped on the page joins the game folder, replacing one only when asked, with a backup', async () => {
  const page = await openPage();
  const forest = fs.readFileSync(path.join(GAME, 'forest.vmp')), caves = fs.readFileSync(path.join(GAME, 'caves.vmp'));
  const notice = () => page.evaluate(() => document.getElementById('notice-text').textContent);
  await dropFiles(page, [{ name: 'new1.vmp', data: forest }]);
  await waitFor('the dropped level', () => page.evaluate(() => window.vornedit.storedFile('new1.vmp')));
  assert.ok(Buffer.from(await page.evaluate(() => window.vornedit.readFile('new1.vmp')), 'base64').equals(forest));
  assert.match(await notice(), /new1\.vmp is in the game folder/);

  const asked = [];
  page.on('dialog', (d) => {
    asked.push(d.message());
    return asked.length === 1 ? d.dismiss() : d.accept();
  });
  await dropFiles(page, [{ name: 'CAVES.VMP', data: forest }]);
  await waitFor('the question', () => asked.length === 1);
  assert.match(asked[0], /Replace caves\.vmp/);
  assert.ok(Buffer.from(await page.evaluate(() => window.vornedit.readFile('caves.vmp')), 'base64').equals(caves), 'declined: kept');
  await dropFiles(page, [{ name: 'CAVES.VMP', data: forest }]);
  await waitFor('the replaced level', async () => Buffer.from((await page.evaluate(() => window.vornedit.readFile('caves.vmp'))) || '', 'base64').equals(forest));
  const backups = await page.evaluate(() => window.vornedit.listFiles('backups'));
  assert.equal(backups.length, 1, 'one backup');
  assert.match(backups[0], /^caves\.\d{8}-\d{6}\.vmp$/);
  assert.ok(Buffer.from(await page.evaluate((n) => window.vornedit.readFile('backups/' + n), backups[0]), 'base64').equals(caves));
  await waitFor('the backup kept', () => page.evaluate((n) => window.vornedit.storedFile('backups/' + n), backups[0]));

  await dropFiles(page, [{ name: 'notes.txt', data: Buffer.from('hello') }]);
  assert.equal(await notice(), 'Only levels (.vmp) and game folders can be dropped here: notes.txt is neither.');
  await runOnPage(page, [{ type: '2' }, { type: 'new1.vmp' }, { key: 'Enter' }]);
  assert.equal((await state(page)).graphics, true, 'the dropped level loads');
  assert.deepEqual(page.errors, []);
  await page.browserContext().close();
});

test('a game folder dropped on the page opens as an uploaded copy', async () => {
  const dir = scratch('dropfolder');
  const game = path.join(dir, 'DROPPED');
  copyTree(GAME, game);
  const page = await openPage();
  const canvas = await page.$('#screen');
  const box = await canvas.boundingBox();
  const at = { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  const data = { items: [], files: [game], dragOperationsMask: 1 };
  await page.mouse.dragEnter(at, data);
  await page.mouse.dragOver(at, data);
  await page.mouse.drop(at, data);
  await waitFor('the dropped folder', () => page.evaluate(() => document.getElementById('folder').textContent.includes('DROPPED')));
  await waitFor('the menu', () => page.evaluate(() => window.vornedit.state().running && window.vornedit.console().includes('Mapeditor')));
  await runOnPage(page, LOAD_CAVES);
  assert.equal((await state(page)).graphics, true, 'a level of the dropped folder loads');
  assert.deepEqual(page.errors, []);
  await page.browserContext().close();
  fs.rmSync(dir, { recursive: true, force: true });
});

test('Download levels gives every level of the folder as saved, in one zip', async () => {
  const dir = scratch('zip');
  const page = await openPage();
  const cdp = await browser.target().createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: dir, browserContextId: page.browserContext().id });
  await runOnPage(page, [...LOAD_CAVES, { click: [100, 100] }, { type: 's' }, { type: 'x' }]);
  const saved = Buffer.from(await waitFor('the save kept', () => page.evaluate(() => window.vornedit.storedFile('caves.vmp'))), 'base64');
  await page.click('#download');
  const file = await waitFor('the zip', () => fs.readdirSync(dir).find((f) => f.endsWith('.zip')));
  const listing = execFileSync('python3', ['-c', `
import json, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None
assert all(i.date_time[1] >= 1 and i.date_time[2] >= 1 and i.date_time[0] >= 2020 for i in z.infolist()), [i.date_time for i in z.infolist()]
print(json.dumps({i.filename: z.read(i).hex() for i in z.infolist()}))`, path.join(dir, file)], { encoding: 'utf8' });
  const levels = JSON.parse(listing);
  const want = fs.readdirSync(GAME).filter((f) => /\.vmp$/i.test(f)).sort();
  assert.deepEqual(Object.keys(levels).sort(), want, 'the folder\'s levels, by their names');
  assert.equal(levels['caves.vmp'], saved.toString('hex'), 'caves.vmp as saved');
  assert.equal(levels['forest.vmp'], fs.readFileSync(path.join(GAME, 'forest.vmp')).toString('hex'));
  assert.deepEqual(page.errors, []);
  await page.browserContext().close();
  fs.rmSync(dir, { recursive: true, force: true });
});

// The zip's names unpack inside the folder they are unpacked into and onto no other entry's
// name; its dates are the files' own. Read back with Python's zip reader.
test('the levels zip names its files relative and apart, dated by their times', async () => {
  const dir = scratch('zipnames');
  const page = await openPage();
  const when = new Date(2026, 6, 14, 9, 30, 42).getTime();
  const cases = [
    // [path in the game folder, name in the zip]
    ['escape.vmp', 'escape.vmp'],
    ['sub/a.vmp', 'sub/a.vmp'],
    ['C:\\Users\\x.vmp', 'C_/Users/x.vmp'],
    ['..\\..\\escape.vmp', '__/__/escape.vmp'],
    ['../escape.vmp', '__/escape.vmp'],
    ['/abs/b.vmp', 'abs/b.vmp'],
    ['sub\\a.vmp', 'sub/a (2).vmp'],
    ['ESCAPE.VMP', 'ESCAPE (2).VMP'],
    ['line\nbreak.vmp', 'line_break.vmp'],
  ];
  const result = await page.evaluate(async (paths, time) => {
    const renamed = [];
    const files = paths.map((p, i) => ({ path: p, data: new Uint8Array([i]), time }));
    const blob = window.vornedit.zip(files, renamed);
    const bytes = new Uint8Array(await blob.arrayBuffer());
    let s = '';
    for (const b of bytes) s += String.fromCharCode(b);
    return { zip: btoa(s), renamed };
  }, cases.map((c) => c[0]), when);
  const file = path.join(dir, 'levels.zip');
  fs.writeFileSync(file, Buffer.from(result.zip, 'base64'));
  const listing = JSON.parse(execFileSync('python3', ['-c', `
import json, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None
print(json.dumps([[i.filename, list(i.date_time), z.read(i)[0]] for i in z.infolist()]))`, file], { encoding: 'utf8' }));
  assert.deepEqual(listing.map((e) => e[0]), cases.map((c) => c[1]), 'the names in the zip');
  listing.forEach((e, i) => assert.equal(e[2], i, `${e[0]} holds its own file`));
  for (const [name, date] of listing) assert.deepEqual(date, [2026, 7, 14, 9, 30, 42], `${name}: the file's time`);
  assert.deepEqual(result.renamed.map((r) => r.path), cases.filter((c) => c[0] !== c[1]).map((c) => c[0]),
    'every renamed file is said');
  await page.browserContext().close();
  fs.rmSync(dir, { recursive: true, force: true });
});

// The browser's origin-private file system stands in for a folder the designer picks: its
// handles are the File System Access API's own. A folder at `where` there ('/' between folders)
// holding `files`, and the folder picker answering with it.
async function folderInBrowser(page, where, files) {
  await page.evaluate(async (w, list) => {
    let root = await navigator.storage.getDirectory();
    for (const part of w.split('/')) root = await root.getDirectoryHandle(part, { create: true });
    for (const f of list) {
      const parts = f.path.split('/');
      let d = root;
      for (const part of parts.slice(0, -1)) d = await d.getDirectoryHandle(part, { create: true });
      const out = await (await d.getFileHandle(parts.at(-1), { create: true })).createWritable();
      await out.write(Uint8Array.from(atob(f.data), (c) => c.charCodeAt(0)));
      await out.close();
    }
  }, where, files);
}
function pickFolder(page, where) {
  return page.evaluate(async (w) => {
    let root = await navigator.storage.getDirectory();
    for (const part of w.split('/')) root = await root.getDirectoryHandle(part);
    window.showDirectoryPicker = async () => root;
  }, where);
}

test('a folder opened in place gets each save written straight back', async () => {
  const dir = gameCopy('in-place');
  const page = await openPage();
  await folderInBrowser(page, 'MyGame', folderFiles(dir));
  await pickFolder(page, 'MyGame');
  await page.click('#open');
  await waitFor('the folder opened', () => page.evaluate(() => window.vornedit.state().running &&
    document.getElementById('folder').textContent.includes('MyGame') && window.vornedit.console().includes('Mapeditor')));

  const steps = [...LOAD_CAVES, { type: 'a' }, { click: [170, 120] }, ...SAVE_AND_LEAVE];
  await runOnPage(page, steps);
  runHeadless(steps, dir);
  const want = fs.readFileSync(path.join(dir, 'caves.vmp')).toString('base64');
  assert.notEqual(want, fs.readFileSync(path.join(GAME, 'caves.vmp')).toString('base64'), 'the session changed the level');
  const readBack = () => page.evaluate(async () => {
    const root = await (await navigator.storage.getDirectory()).getDirectoryHandle('MyGame');
    const bytes = new Uint8Array(await (await (await root.getFileHandle('caves.vmp')).getFile()).arrayBuffer());
    let s = '';
    for (const b of bytes) s += String.fromCharCode(b);
    return btoa(s);
  });
  await waitFor('the level written back', async () => (await readBack()) === want);
  assert.equal(await page.evaluate(() => window.vornedit.storedFile('caves.vmp')), null, 'nothing went to the demo folder');
  assert.deepEqual(page.errors, []);
  await page.browserContext().close();
  fs.rmSync(dir, { recursive: true, force: true });
});

test('a fatal start-up error ends the page after its key, and the editor starts again', async () => {
  const dir = scratch('broken');
  const game = path.join(dir, 'NOTILES');
  fs.mkdirSync(path.join(game, 'data'), { recursive: true });
  fs.copyFileSync(path.join(GAME, 'caves.vmp'), path.join(game, 'caves.vmp'));
  fs.copyFileSync(path.join(GAME, 'data', 'ulvane.pal'), path.join(game, 'data', 'ulvane.pal'));
  const dumps = scratch('broken-console');
  const consoleFile = path.join(dumps, 'error.txt');
  const native = headless(HEADLESS, game, `type 2caves.vmp\nkey Enter\nframes 4\ndump console ${consoleFile}\nkey x\n`);
  assert.equal(native.status, 1, native.stderr);

  const page = await openPage();
  const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#copy')]);
  await chooser.accept([game]);
  await waitFor('the uploaded folder', () => page.evaluate(() => window.vornedit.state().running &&
    document.getElementById('folder').textContent.includes('NOTILES') && window.vornedit.console().includes('Mapeditor')));
  await runOnPage(page, LOAD_CAVES);
  assert.equal(await page.evaluate(() => window.vornedit.console()), fs.readFileSync(consoleFile, 'utf8'));
  assert.ok((await state(page)).running, 'the message stays until a key');
  await page.keyboard.type('x');
  await waitFor('the end', async () => !(await state(page)).running);
  assert.equal((await state(page)).status, 1);
  assert.match(await page.$eval('#ended-text', (e) => e.textContent), /ended \(status 1\)/);
  await page.click('#restart');
  await waitFor('the menu again', () => page.evaluate(() => window.vornedit.console().includes('Mapeditor')));
  await page.browserContext().close();
  fs.rmSync(dir, { recursive: true, force: true });
  fs.rmSync(dumps, { recursive: true, force: true });
});

test('without the focus the editor stands still', async () => {
  const page = await openPage();
  await runOnPage(page, [...LOAD_CAVES, { mouse: [160, 100] }]);
  const picture = () => page.evaluate(() => window.vornedit.sourcePixels().rgb);
  await page.evaluate(() => window.dispatchEvent(new Event('blur')));
  const before = await picture();
  const edge = await pagePoint(page, 315, 100);  // where the view scrolls right every frame
  await page.mouse.move(edge.x, edge.y);
  const start = (await state(page)).frames;
  await waitFor('frames of the clock', async () => (await state(page)).frames >= start + 20);
  assert.equal(await picture(), before, 'no frame passed');
  await page.evaluate(() => window.dispatchEvent(new Event('focus')));
  await waitFor('the view scrolling', async () => (await picture()) !== before);
  await page.browserContext().close();
});

test('touch taps, holds and drags and the key bar give the pictures and bytes of mouse and keys', async () => {
  const steps = [
    { touchTap: [160, 100] }, { type: '2' }, { type: 'caves.vmp' }, { keyBar: 'Enter' }, { check: 'loaded' },
    { touchTap: [100, 100] }, { check: 'tapped' },
    { touchHold: [120, 110] }, { check: 'held' },
    { touchDrag: [[60, 80], [90, 80]] }, { check: 'dragged' },
    { keyBar: 'h' }, { keyBar: 'e' }, { keyBar: '2' }, { keyBar: 'Enter' }, { touchTap: [200, 130] }, { check: 'enemy' },
    { keyBar: 's' }, { check: 'saved' }, { keyBar: 'y' }, { keyBar: 'Escape' },
  ];
  const dir = gameCopy('touch');
  const native = runHeadless(steps, dir);
  const ctx = await newContext(browser);
  const page = await ctx.newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  await page.setViewport({ width: 1024, height: 768, hasTouch: true, isMobile: false });
  await page.goto(server.url);
  await waitFor('the menu', () => page.evaluate(() => window.vornedit.console().includes('Mapeditor')));
  const pictures = await runOnPage(page, steps);
  const bar = await page.evaluate(() => {
    const k = document.getElementById('keys').getBoundingClientRect(), r = window.vornedit.pictureRect();
    return { keysTop: k.top, keysHeight: k.height, pictureBottom: r.y + r.h, ratio: r.w / r.h };
  });
  assert.ok(bar.keysHeight > 0, 'the key bar is shown on a touch screen');
  assert.ok(bar.pictureBottom <= bar.keysTop + 0.5, 'the picture lies above the key bar');
  assert.ok(Math.abs(bar.ratio - 4 / 3) < 0.01, 'and keeps its 4:3 rectangle');
  for (const name of Object.keys(native)) assertSamePicture(name, pictures[name], native[name]);
  await waitFor('the end', async () => !(await state(page)).running);
  const kept = await waitFor('the save kept', () => page.evaluate(() => window.vornedit.storedFile('caves.vmp')));
  assert.ok(Buffer.from(kept, 'base64').equals(fs.readFileSync(path.join(dir, 'caves.vmp'))), 'the saved bytes');
  assert.deepEqual(page.errors, []);
  await ctx.close();
  fs.rmSync(dir, { recursive: true, force: true });
});

test('the pause is said over the picture until the first click or key', async () => {
  const page = await openPage();
  await runOnPage(page, LOAD_CAVES);
  const signShown = () => page.evaluate(() => getComputedStyle(document.getElementById('paused')).display !== 'none');
  assert.equal(await signShown(), false, 'no sign while the page has the focus');
  for (const goOn of [() => page.mouse.click(5, 60), () => page.keyboard.press('Shift')]) {
    await page.evaluate(() => window.dispatchEvent(new Event('blur')));
    assert.equal(await page.evaluate(() => document.getElementById('paused').textContent), 'Paused: click to go on');
    assert.equal(await signShown(), true, 'the sign on blur');
    await goOn();
    await waitFor('the sign gone', async () => !(await signShown()));
    await page.evaluate(() => window.dispatchEvent(new Event('focus')));
  }
  await page.browserContext().close();
});

test('the help opens and closes from the bar without touching the picture, and keys then go to the editor', async () => {
  const page = await openPage();
  await runOnPage(page, [...LOAD_CAVES, { mouse: [160, 100] }]);
  const picture = () => page.evaluate(() => window.vornedit.sourcePixels().rgb);
  const panelShown = () => page.evaluate(() => {
    const r = document.getElementById('help-panel').getBoundingClientRect();
    return r.width > 0 && r.height > 0;
  });
  const before = await picture();
  assert.equal(await panelShown(), false, 'closed, the panel takes no place over the picture');
  await page.click('#help');
  assert.equal(await panelShown(), true, 'the ? button opens it');
  assert.match(await page.evaluate(() => document.getElementById('help-panel').textContent), /pick the tile under the pointer/);
  await page.keyboard.press('Escape');
  assert.equal(await panelShown(), false, 'Esc in the panel closes it');
  assert.equal((await state(page)).running, true, 'the Esc went to the help, not the editor');
  await page.focus('#help');
  await page.keyboard.type('?');
  assert.equal(await panelShown(), true, '? in the bar opens it');
  await page.keyboard.type('a');
  await settle(page);
  assert.equal(await picture(), before, 'keys in the help do not reach the editor');
  await page.keyboard.type('?');
  assert.equal(await panelShown(), false, '? closes it again');
  await page.keyboard.type('a');
  await waitFor('the next tile shown', async () => (await picture()) !== before);
  assert.deepEqual(page.errors, []);
  await page.browserContext().close();
});

// The program hands the page only what a frame changed; what the canvas shows after many
// small changes (the pointer, a painted cell, the tile preview, a text) is what a whole redraw
// gives, in the window's crisp scaling, at any canvas size.
test('the canvas after many small changes is the picture drawn anew whole', async () => {
  const page = await openPage();
  const shown = () => page.evaluate(() => window.vornedit.canvasPixels());
  // Looked at, drawn anew and looked at again in one go, so that no frame (the text cursor's
  // blink) comes between: where the two differ, or null.
  const sameAsWhole = async (name) => {
    const why = await page.evaluate(() => {
      const view = document.getElementById('screen');
      const look = () => view.getContext('2d').getImageData(0, 0, view.width, view.height).data;
      const a = look();
      window.vornedit.redrawWhole();
      const b = look();
      let x0 = 1e9, y0 = 1e9, x1 = -1, y1 = -1;
      for (let i = 0; i < a.length; i += 4) {
        if (a[i] === b[i] && a[i + 1] === b[i + 1] && a[i + 2] === b[i + 2]) continue;
        const x = (i / 4) % view.width, y = Math.floor(i / 4 / view.width);
        x0 = Math.min(x0, x); y0 = Math.min(y0, y); x1 = Math.max(x1, x); y1 = Math.max(y1, y);
      }
      return x1 < 0 ? null : `(${x0}, ${y0}) - (${x1}, ${y1})`;
    });
    assert.equal(why, null, `${name}: where the canvas differs from a whole redraw`);
  };
  await runOnPage(page, [{ type: '2' }, { type: 'cav' }]);
  await sameAsWhole('text typed in the menu');
  await runOnPage(page, [{ type: 'es.vmp' }, { key: 'Enter' }, { mouse: [160, 100] }, { mouse: [170, 104] },
    { click: [100, 100] }, { type: 'a' }, { mouse: [37, 61] }]);
  await sameAsWhole('pointer moves and a painted cell');
  await runOnPage(page, [{ viewport: [777, 555] }, { mouse: [200, 90] }, { click: [120, 80] }, { mouse: [210, 95] }]);
  await sameAsWhole('in a page of another size');
  const picture = await page.evaluate(() => window.vornedit.pictureRect());
  const px = await shown();
  const rgb = Buffer.from(px.rgb, 'base64');
  const at = (x, y) => rgb.subarray((y * px.width + x) * 3, (y * px.width + x) * 3 + 3).toString('hex');
  assert.equal(at(0, Math.floor(px.height / 2)), picture.x > 0 ? '000000' : at(0, Math.floor(px.height / 2)), 'black beside the picture');
  assert.deepEqual(page.errors, []);
  await page.browserContext().close();
});

test('the pointer lands where it is drawn in a resized page', async () => {
  const editing = [
    ...LOAD_CAVES,
    { viewport: [701, 913] }, { type: 'a' }, { click: [37, 61] }, { check: 'tall' },
    { viewport: [1203, 517] }, { type: 'a' }, { click: [291, 166] }, { type: 'a' }, { tap: [240, 30] },
    { check: 'wide' },
  ];
  const dir = gameCopy('resized');
  const native = runHeadless([...editing, ...SAVE_AND_LEAVE], dir);
  const page = await openPage();
  const pictures = await runOnPage(page, editing);
  assert.equal(await page.$eval('#screen', (e) => e.style.cursor), 'none', 'the browser hides its pointer over the picture');
  await runOnPage(page, SAVE_AND_LEAVE);
  assert.equal(await page.$eval('#screen', (e) => e.style.cursor), '', 'and shows it again in text mode');
  assertSamePicture('tall', pictures.tall, native.tall);
  assertSamePicture('wide', pictures.wide, native.wide);
  const kept = await waitFor('the save kept', () => page.evaluate(() => window.vornedit.storedFile('caves.vmp')));
  assert.ok(Buffer.from(kept, 'base64').equals(fs.readFileSync(path.join(dir, 'caves.vmp'))));
  await page.browserContext().close();
  fs.rmSync(dir, { recursive: true, force: true });
});

test('Ctrl+Z and Ctrl+Y take a step back and bring it again, and the title marks unsaved work', async () => {
  const page = await openPage();
  await waitFor('the menu', () => page.evaluate(() => window.vornedit.state().running && window.vornedit.console().includes('Mapeditor')));
  const title = () => page.evaluate(() => document.title);
  const waitTitle = (want) => waitFor(`the title "${want}"`, async () => (await title()) === want);
  // In the menu Ctrl+Z is the program's key, which the menu ignores.
  await page.keyboard.down('Control');
  await page.keyboard.press('z');
  await page.keyboard.up('Control');
  await runOnPage(page, [...LOAD_CAVES]);
  await waitTitle('caves.vmp - Veldrune Mapeditor');
  await runOnPage(page, [{ click: [100, 100] }]);
  await waitTitle('caves.vmp* - Veldrune Mapeditor');
  for (const [keys, want] of [[['z'], ''], [['y'], '*'], [['z'], ''], [['Shift', 'z'], '*']]) {
    await page.keyboard.down('Control');
    for (const k of keys) await page.keyboard.down(k);
    for (const k of [...keys].reverse()) await page.keyboard.up(k);
    await page.keyboard.up('Control');
    await waitTitle(`caves.vmp${want} - Veldrune Mapeditor`);
  }
  await runOnPage(page, [{ type: 's' }]);
  await waitTitle('caves.vmp - Veldrune Mapeditor');
  // What was saved is the click redone: the bytes the headless build saves for the click alone.
  const dir = gameCopy('history');
  runHeadless([...LOAD_CAVES, { click: [100, 100] }, ...SAVE_AND_LEAVE], dir);
  const kept = await waitFor('the save kept', () => page.evaluate(() => window.vornedit.storedFile('caves.vmp')));
  assert.ok(Buffer.from(kept, 'base64').equals(fs.readFileSync(path.join(dir, 'caves.vmp'))), 'the saved level is the click redone');
  assert.deepEqual(page.errors, []);
  await page.browserContext().close();
  fs.rmSync(dir, { recursive: true, force: true });
});

// The page's own answers to the close question, by the button's words.
async function answer(page, words) {
  await waitFor('the question', () => page.evaluate(() => document.getElementById('leave-question').open));
  if (words === 'Save and leave') await page.keyboard.press('Enter');
  else if (words === 'Go back') await page.keyboard.press('Escape');
  else {
    await page.evaluate((w) => [...document.querySelectorAll('#leave-question button')].find((b) => b.textContent === w).click(), words);
  }
  await waitFor('the question answered', () => page.evaluate(() => !document.getElementById('leave-question').open));
}

// Another folder chosen for upload while `page` edits a level; resolves once it is chosen.
async function uploadFolder(page, game) {
  const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#copy')]);
  await chooser.accept([game]);
}

const folderName = (page) => page.evaluate(() => document.getElementById('folder').textContent);
const title = (page) => page.evaluate(() => document.title);

test('opening another folder asks only with unsaved work: Go back stays, a failed save stays, Save and leave saves first, Leave without saving keeps a recovery copy', async () => {
  const dir = scratch('leave');
  const game = path.join(dir, 'OTHER');
  copyTree(GAME, game);
  const page = await openPage();
  const edit = [...LOAD_CAVES, { click: [100, 100] }];
  await runOnPage(page, edit);
  await waitFor('the unsaved mark', async () => (await title(page)) === 'caves.vmp* - Veldrune Mapeditor');

  await uploadFolder(page, game);
  await answer(page, 'Go back');
  assert.equal((await state(page)).graphics, true, 'Go back: still editing');
  assert.match(await folderName(page), /demo game/);

  // A save that fails (a folder that takes no files) goes back to the level, still unsaved.
  await page.evaluate(() => window.vornedit.writable(false));
  await uploadFolder(page, game);
  await answer(page, 'Save and leave');
  await settle(page);
  assert.equal((await state(page)).graphics, true, 'a failed save: still editing');
  assert.equal(await title(page), 'caves.vmp* - Veldrune Mapeditor');
  assert.match(await folderName(page), /demo game/);
  assert.equal(await page.evaluate(() => window.vornedit.storedFile('caves.vmp')), null, 'nothing kept');
  await page.evaluate(() => window.vornedit.writable(true));
  await runOnPage(page, [{ type: 'x' }]);  // the program's message goes at a key

  await uploadFolder(page, game);
  await answer(page, 'Save and leave');
  await waitFor('the other folder', async () => (await folderName(page)).includes('OTHER'));
  const reference = gameCopy('leave-reference');
  runHeadless([...edit, ...SAVE_AND_LEAVE], reference);
  const kept = await page.evaluate(() => window.vornedit.storedFile('caves.vmp'));
  assert.ok(kept && Buffer.from(kept, 'base64').equals(fs.readFileSync(path.join(reference, 'caves.vmp'))), 'saved as S saves');
  assert.deepEqual(await page.evaluate(() => window.vornedit.recoveryCopies()), [], 'a saved level leaves no recovery copy');

  // Saved work, and the menu, are left without a question.
  await waitFor('the menu', () => page.evaluate(() => window.vornedit.state().running && window.vornedit.console().includes('Mapeditor')));
  await uploadFolder(page, GAME);
  await waitFor('the demo copy', async () => !(await folderName(page)).includes('OTHER'));
  await waitFor('the menu', () => page.evaluate(() => window.vornedit.state().running && window.vornedit.console().includes('Mapeditor')));
  await runOnPage(page, [...LOAD_CAVES, { type: 's' }, { type: 'x' }]);
  await uploadFolder(page, game);
  await waitFor('the other folder', async () => (await folderName(page)).includes('OTHER'));

  // Leave without saving: the unsaved work is kept as a recovery copy of that folder's level.
  await waitFor('the menu', () => page.evaluate(() => window.vornedit.state().running && window.vornedit.console().includes('Mapeditor')));
  await runOnPage(page, edit);
  await uploadFolder(page, GAME);
  await answer(page, 'Leave without saving');
  await waitFor('the demo copy', async () => !(await folderName(page)).includes('OTHER'));
  const copies = await page.evaluate(() => window.vornedit.recoveryCopies());
  assert.deepEqual(copies.map((c) => [c.kind, c.folder, c.level]), [['upload', 'OTHER', 'caves.vmp']]);
  assert.ok(Buffer.from(copies[0].data, 'base64').equals(fs.readFileSync(path.join(reference, 'caves.vmp'))), 'the copy is what S would have saved');
  assert.deepEqual(page.errors, []);
  await page.browserContext().close();
  fs.rmSync(dir, { recursive: true, force: true });
  fs.rmSync(reference, { recursive: true, force: true });
});

test('Esc in the editor asks only with unsaved work and only where it would end the editor: Go back stays, Save and leave saves first', async () => {
  const page = await openPage();
  const edit = [...LOAD_CAVES, { click: [100, 100] }];
  const asked = () => page.evaluate(() => document.getElementById('leave-question').open);
  await runOnPage(page, edit);
  await waitFor('the unsaved mark', async () => (await title(page)) === 'caves.vmp* - Veldrune Mapeditor');
  await runOnPage(page, [{ key: 'Escape' }]);
  await answer(page, 'Go back');
  await settle(page);
  assert.equal((await state(page)).graphics, true, 'Go back: still editing');
  assert.equal(await title(page), 'caves.vmp* - Veldrune Mapeditor');
  // The enemy prompt takes no Esc, the editor goes on without a question to the S after it.
  await runOnPage(page, [{ type: 'e' }, { key: 'Escape' }, { key: 'Enter' }, { type: 's' }]);
  await waitFor('the save', async () => (await title(page)) === 'caves.vmp - Veldrune Mapeditor');
  assert.equal(await asked(), false, 'the prompt\'s Esc asked');
  const reference = gameCopy('esc-reference');
  runHeadless([...edit, ...SAVE_AND_LEAVE], reference);
  const saved = fs.readFileSync(path.join(reference, 'caves.vmp'));
  await waitFor('the S kept', async () => Buffer.from((await page.evaluate(() => window.vornedit.storedFile('caves.vmp'))) || '', 'base64').equals(saved));
  // Unsaved again (the cell taken back): Save and leave saves, then the editor ends.
  await runOnPage(page, [{ type: 'x' }]);
  await page.keyboard.down('Control');
  await page.keyboard.press('z');
  await page.keyboard.up('Control');
  await waitFor('the unsaved mark', async () => (await title(page)) === 'caves.vmp* - Veldrune Mapeditor');
  await runOnPage(page, [{ key: 'Escape' }]);
  await answer(page, 'Save and leave');
  await waitFor('the editor ended', async () => !(await state(page)).running);
  const original = fs.readFileSync(path.join(GAME, 'caves.vmp'));
  await waitFor('the save kept', async () => Buffer.from((await page.evaluate(() => window.vornedit.storedFile('caves.vmp'))) || '', 'base64').equals(original));
  assert.deepEqual(await page.evaluate(() => window.vornedit.recoveryCopies()), [], 'saved: no recovery copy');
  // Nothing unsaved: Esc ends at once.
  await page.click('#restart');
  await waitFor('the menu', () => page.evaluate(() => window.vornedit.state().running && window.vornedit.console().includes('Mapeditor')));
  await runOnPage(page, [...LOAD_CAVES, { key: 'Escape' }]);
  await waitFor('the editor ended', async () => !(await state(page)).running);
  assert.equal(await asked(), false);
  assert.deepEqual(page.errors, []);
  await page.browserContext().close();
  fs.rmSync(reference, { recursive: true, force: true });
});

test('S over a level changed in the game folder since it was loaded asks: Go back saves nothing, Save over it keeps the other in backups/', async () => {
  const page = await openPage();
  page.on('dialog', (d) => d.accept());
  const forest = fs.readFileSync(path.join(GAME, 'forest.vmp'));
  const edit = [...LOAD_CAVES, { click: [100, 100] }];
  await runOnPage(page, edit);
  // Another level dropped in its place while it is edited.
  await dropFiles(page, [{ name: 'caves.vmp', data: forest }]);
  await waitFor('the level replaced', async () => Buffer.from((await page.evaluate(() => window.vornedit.readFile('caves.vmp'))) || '', 'base64').equals(forest));
  const changed = () => page.evaluate(() => document.getElementById('changed-question').open);
  const answerChanged = async (key) => {
    await waitFor('the question', changed);
    assert.equal(await page.evaluate(() => document.getElementById('changed-text').textContent), 'caves.vmp changed on disk since you opened it.');
    await page.keyboard.press(key);
    await waitFor('the question answered', async () => !(await changed()));
  };
  await page.keyboard.type('s');
  await answerChanged('Escape');
  await settle(page);
  assert.ok(Buffer.from(await page.evaluate(() => window.vornedit.readFile('caves.vmp')), 'base64').equals(forest), 'Go back saved');
  assert.equal(await title(page), 'caves.vmp* - Veldrune Mapeditor');
  const backupsBefore = await page.evaluate(() => window.vornedit.listFiles('backups'));
  await page.keyboard.type('s');
  await answerChanged('Enter');
  await waitFor('the save', async () => (await title(page)) === 'caves.vmp - Veldrune Mapeditor');
  const reference = gameCopy('changed-reference');
  runHeadless([...edit, ...SAVE_AND_LEAVE], reference);
  assert.ok(Buffer.from(await page.evaluate(() => window.vornedit.readFile('caves.vmp')), 'base64').equals(fs.readFileSync(path.join(reference, 'caves.vmp'))), 'saved as S saves');
  const added = (await page.evaluate(() => window.vornedit.listFiles('backups'))).filter((n) => !backupsBefore.includes(n));
  assert.equal(added.length, 1, 'one backup more');
  assert.ok(Buffer.from(await page.evaluate((n) => window.vornedit.readFile('backups/' + n), added[0]), 'base64').equals(forest), 'the level saved over is kept');
  assert.deepEqual(page.errors, []);
  await page.browserContext().close();
  fs.rmSync(reference, { recursive: true, force: true });
});

test('a level saved in another tab is a level changed on disk: S asks before saving over it', async () => {
  const first = await openPage();
  const second = await openPage(first.browserContext());
  await runOnPage(first, [...LOAD_CAVES, { click: [100, 100] }]);
  await runOnPage(second, [...LOAD_CAVES, { click: [200, 60] }]);
  await runOnPage(first, [{ type: 's' }, { type: 'x' }]);
  const savedFirst = await waitFor('the first tab\'s save', () => first.evaluate(() => window.vornedit.storedFile('caves.vmp')));
  await waitFor('the save in the second tab', async () => (await second.evaluate(() => window.vornedit.readFile('caves.vmp'))) === savedFirst);
  await second.keyboard.type('s');
  await waitFor('the question', () => second.evaluate(() => document.getElementById('changed-question').open));
  await second.keyboard.press('Escape');
  await settle(second);
  assert.equal(await second.evaluate(() => window.vornedit.storedFile('caves.vmp')), savedFirst, 'Go back saved over the first tab\'s save');
  assert.equal(await title(second), 'caves.vmp* - Veldrune Mapeditor');
  assert.deepEqual([first.errors, second.errors], [[], []]);
  await first.browserContext().close();
});

test('unsaved work is kept over a reload and offered back: Restore puts it in place with a backup, Discard forgets it', async () => {
  const page = await openPage();
  const dialogs = [];
  page.on('dialog', (d) => {
    dialogs.push(d.type());
    d.accept();
  });
  const edit = [...LOAD_CAVES, { type: 'a' }, { click: [120, 80] }, { type: 'h' }];
  await runOnPage(page, edit);
  const reference = gameCopy('restore');
  runHeadless([...edit, ...SAVE_AND_LEAVE], reference);
  const wanted = fs.readFileSync(path.join(reference, 'caves.vmp'));
  await page.reload();
  assert.deepEqual(dialogs, ['beforeunload'], 'leaving with unsaved work asks');
  await waitFor('the menu', () => page.evaluate(() => window.vornedit.console().includes('Mapeditor')));
  const offer = () => page.evaluate(() => [...document.querySelectorAll('#recovery .offer')].map((o) => o.textContent));
  const offered = await waitFor('the offer', async () => (await offer()).length && (await offer()));
  assert.equal(offered.length, 1);
  assert.match(offered[0], /^Unsaved edits of caves\.vmp from \d\d:\d\d: Restore \/ Discard$/);
  const [copy] = await page.evaluate(() => window.vornedit.recoveryCopies());
  assert.ok(Buffer.from(copy.data, 'base64').equals(wanted), 'the copy holds what S would have saved');

  await page.evaluate(() => [...document.querySelectorAll('#recovery button')].find((b) => b.textContent === 'Restore').click());
  await waitFor('the restored level', async () => (await state(page)).graphics && (await title(page)) === 'caves.vmp - Veldrune Mapeditor');
  assert.ok(Buffer.from(await page.evaluate(() => window.vornedit.readFile('caves.vmp')), 'base64').equals(wanted));
  const backups = await page.evaluate(() => window.vornedit.listFiles('backups'));
  assert.equal(backups.length, 1);
  const original = fs.readFileSync(path.join(GAME, 'caves.vmp'));
  assert.ok(Buffer.from(await page.evaluate((n) => window.vornedit.readFile('backups/' + n), backups[0]), 'base64').equals(original), 'the level replaced is kept');
  await waitFor('the restored level kept', async () => Buffer.from((await page.evaluate(() => window.vornedit.storedFile('caves.vmp'))) || '', 'base64').equals(wanted));
  await waitFor('the backup kept', () => page.evaluate((n) => window.vornedit.storedFile('backups/' + n), backups[0]));
  assert.deepEqual(await page.evaluate(() => window.vornedit.recoveryCopies()), []);
  assert.equal((await offer()).length, 0);

  // Esc with unsaved work, left without saving, keeps it too; Discard forgets it.
  await runOnPage(page, [{ type: 'h' }, { mouse: [60, 60] }, { type: 'h' }, { key: 'Escape' }]);
  await answer(page, 'Leave without saving');
  await waitFor('the editor ended', async () => !(await state(page)).running);
  const [ended] = await waitFor('the copy at Esc', async () => {
    const c = await page.evaluate(() => window.vornedit.recoveryCopies());
    return c.length && c;
  });
  assert.equal(ended.level, 'caves.vmp');
  await page.reload();
  await waitFor('the offer', async () => (await offer()).length === 1);
  await page.evaluate(() => [...document.querySelectorAll('#recovery button')].find((b) => b.textContent === 'Discard').click());
  await waitFor('the copy forgotten', async () => (await page.evaluate(() => window.vornedit.recoveryCopies())).length === 0);
  await page.reload();
  await waitFor('the menu', () => page.evaluate(() => window.vornedit.console().includes('Mapeditor')));
  assert.equal((await offer()).length, 0);
  assert.deepEqual(page.errors, []);
  await page.browserContext().close();
  fs.rmSync(reference, { recursive: true, force: true });
});

test('two unsaved starts keep two recovery copies side by side, offered both; a later save forgets neither', async () => {
  const page = await openPage();
  const here = [...LOAD_CAVES, { click: [100, 100] }], there = [...LOAD_CAVES, { click: [200, 60] }];
  const expected = [];
  for (const edit of [here, there]) {
    const reference = gameCopy('sessions-reference');
    runHeadless([...edit, ...SAVE_AND_LEAVE], reference);
    expected.push(fs.readFileSync(path.join(reference, 'caves.vmp')).toString('base64'));
    fs.rmSync(reference, { recursive: true, force: true });
  }
  const menu = () => waitFor('the menu', () => page.evaluate(() => window.vornedit.state().running && window.vornedit.console().includes('Mapeditor')));
  const copies = () => page.evaluate(() => window.vornedit.recoveryCopies());
  for (const [i, edit] of [here, there].entries()) {
    await runOnPage(page, [...edit, { key: 'Escape' }]);
    await answer(page, 'Leave without saving');
    await waitFor('the editor ended', async () => !(await state(page)).running);
    await waitFor('the copy kept', async () => (await copies()).length === i + 1);
    await page.click('#restart');
    await menu();
  }
  assert.deepEqual((await copies()).map((c) => c.data).sort(), [...expected].sort(), 'each start\'s edits kept');
  // A start that saves the level forgets only its own copy.
  await runOnPage(page, [...here, { type: 's' }, { type: 'x' }]);
  await waitFor('the save', async () => (await title(page)) === 'caves.vmp - Veldrune Mapeditor');
  await page.reload();
  await menu();
  const offer = () => page.evaluate(() => [...document.querySelectorAll('#recovery .offer')].map((o) => o.textContent));
  const offered = await waitFor('the offers', async () => (await offer()).length === 2 && (await offer()));
  for (const text of offered) assert.match(text, /^Unsaved edits of caves\.vmp from \d\d:\d\d: Restore \/ Discard$/);
  assert.deepEqual((await copies()).map((c) => c.data).sort(), [...expected].sort());
  assert.deepEqual(page.errors, []);
  await page.browserContext().close();
});

test('each save of the demo folder keeps the level it replaces, the last ten', async () => {
  const page = await openPage();
  await runOnPage(page, LOAD_CAVES);
  let before = null;
  for (let i = 0; i < 12; ++i) {
    before = await page.evaluate(() => window.vornedit.readFile('caves.vmp'));
    await runOnPage(page, [{ type: 'a' }, { click: [20 + 14 * i, 100] }, { type: 's' }, { type: 'x' }]);
  }
  const backups = (await page.evaluate(() => window.vornedit.listFiles('backups'))).sort();
  assert.equal(backups.length, 10, backups.join(' '));
  for (const b of backups) assert.match(b, /^caves\.\d{8}-\d{6}(-\d+)?\.vmp$/);
  const stored = await waitFor('the backups kept', async () => {
    const names = (await page.evaluate(() => window.vornedit.storedNames('backups/'))).sort();
    return names.length === 10 && names;
  });
  assert.deepEqual(stored, backups);
  const newest = await page.evaluate(() => {
    const files = window.vornedit.listFiles('backups');
    const key = (n) => n.replace(/^caves\.|\.vmp$/g, '').replace(/^(\d{8}-\d{6})$/, '$1-0').replace(/-(\d+)$/, (m, d) => '-' + d.padStart(8, '0'));
    return window.vornedit.readFile('backups/' + files.sort((a, b) => (key(a) < key(b) ? -1 : 1)).at(-1));
  });
  assert.equal(newest, before, 'the newest backup is the level before the last save');
  assert.deepEqual(page.errors, []);
  await page.browserContext().close();
});

test('a save that can keep no backup of the level it replaces says so on the notice line, and saves', async () => {
  const page = await openPage();
  await runOnPage(page, LOAD_CAVES);
  await page.evaluate(() => window.vornedit.writeFile('backups', 'a file where the backups folder would be'));
  const before = await page.evaluate(() => window.vornedit.readFile('caves.vmp'));
  await runOnPage(page, [{ type: 'a' }, { click: [150, 100] }, { type: 's' }, { type: 'x' }]);
  const said = await waitFor('the notice of no backup', () => page.evaluate(() => !document.getElementById('notice').hidden && document.getElementById('notice-text').textContent));
  assert.match(said, /^No backup kept: caves\.vmp is saved, but no backup of the level it replaced was kept \(.+\)\.$/);
  assert.notEqual(await page.evaluate(() => window.vornedit.readFile('caves.vmp')), before, 'the level is saved');
  assert.deepEqual(page.errors, []);
  await page.browserContext().close();
});

test('unsaved work of a folder opened in place is restored into it, and of an uploaded copy goes to the downloads', async () => {
  const dir = scratch('restore-kinds');
  const page = await openPage();
  page.on('dialog', (d) => d.accept());
  const cdp = await browser.target().createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: dir, browserContextId: page.browserContext().id });
  await folderInBrowser(page, 'MyGame', folderFiles(GAME));
  await folderInBrowser(page, 'elsewhere/MyGame', folderFiles(GAME));  // another folder of that name
  const menu = () => waitFor('the menu', () => page.evaluate(() => window.vornedit.state().running && window.vornedit.console().includes('Mapeditor')));
  const offer = () => page.evaluate(() => [...document.querySelectorAll('#recovery .offer')].map((o) => o.textContent));
  const click = (words) => page.evaluate((w) => [...document.querySelectorAll('#recovery button')].find((b) => b.textContent === w).click(), words);

  const edit = [...LOAD_CAVES, { type: 'a' }, { click: [90, 110] }];
  const reference = gameCopy('restore-kinds-reference');
  runHeadless([...edit, ...SAVE_AND_LEAVE], reference);
  const wanted = fs.readFileSync(path.join(reference, 'caves.vmp'));
  // The edit in the folder just opened, then a reload: the one offer's words.
  const editAndComeBack = async () => {
    await menu();
    await runOnPage(page, edit);
    await page.reload();
    await menu();
    const offered = await waitFor('the offer', async () => (await offer()).length && (await offer()));
    assert.equal(offered.length, 1);
    return offered[0];
  };

  // Edited in MyGame, then left without saving for another folder of the same name: the copy
  // belongs to the first.
  await pickFolder(page, 'MyGame');
  await page.click('#open');
  await waitFor('the folder opened', async () => (await folderName(page)).includes('MyGame'));
  await menu();
  await runOnPage(page, edit);
  const before = (await state(page)).frames;
  await pickFolder(page, 'elsewhere/MyGame');
  await page.click('#open');
  await answer(page, 'Leave without saving');
  await waitFor('the program started again', async () => (await state(page)).frames < before);
  await menu();
  await page.reload();
  await menu();
  const [text] = await waitFor('the offer', async () => (await offer()).length && (await offer()));
  assert.match(text, /^Unsaved edits of caves\.vmp in MyGame from \d\d:\d\d: Restore \/ Discard$/);
  await click('Restore');
  await waitFor('the restored level', async () => (await state(page)).graphics && (await title(page)) === 'caves.vmp - Veldrune Mapeditor');
  assert.match(await folderName(page), /MyGame/);
  const inFolder = (name, where = 'MyGame') => page.evaluate(async (n, w) => {
    let d = await navigator.storage.getDirectory();
    for (const part of w.split('/')) d = await d.getDirectoryHandle(part);
    const parts = n.split('/');
    try {
      for (const part of parts.slice(0, -1)) d = await d.getDirectoryHandle(part);
      if (!parts.at(-1)) return [...(await Array.fromAsync(d.keys()))];
      const bytes = new Uint8Array(await (await (await d.getFileHandle(parts.at(-1))).getFile()).arrayBuffer());
      let s = '';
      for (const b of bytes) s += String.fromCharCode(b);
      return btoa(s);
    } catch (e) {
      return null;
    }
  }, name, where);
  await waitFor('the level written back', async () => (await inFolder('caves.vmp')) === wanted.toString('base64'));
  const backups = await waitFor('the backup written back', async () => {
    const names = await inFolder('backups/');
    return names && names.length === 1 && names;
  });
  assert.equal(await inFolder('backups/' + backups[0]), fs.readFileSync(path.join(GAME, 'caves.vmp')).toString('base64'));
  assert.equal(await page.evaluate(() => window.vornedit.storedFile('caves.vmp')), null, 'nothing went to the demo folder');
  assert.equal(await inFolder('caves.vmp', 'elsewhere/MyGame'), fs.readFileSync(path.join(GAME, 'caves.vmp')).toString('base64'), 'the other MyGame is untouched');
  assert.equal(await inFolder('backups/', 'elsewhere/MyGame'), null);

  // An uploaded copy: the page no longer has it at the next visit.
  await runOnPage(page, [{ key: 'Escape' }]);
  const game = path.join(dir, 'OTHER');
  copyTree(GAME, game);
  await uploadFolder(page, game);
  await waitFor('the copy', async () => (await folderName(page)).includes('OTHER'));
  assert.match(await editAndComeBack(), /^Unsaved edits of caves\.vmp in the copy of OTHER from \d\d:\d\d: Restore \/ Discard$/);
  await click('Restore');
  const file = await waitFor('the download', () => fs.readdirSync(dir).find((f) => f.endsWith('.vmp')));
  await waitFor('the download whole', () => fs.readFileSync(path.join(dir, file)).length === wanted.length);
  assert.ok(fs.readFileSync(path.join(dir, file)).equals(wanted));
  assert.match(await page.evaluate(() => document.getElementById('notice-text').textContent), /caves\.vmp are in your downloads/);
  assert.deepEqual(await page.evaluate(() => window.vornedit.recoveryCopies()), []);
  assert.deepEqual(page.errors, []);
  await page.browserContext().close();
  fs.rmSync(dir, { recursive: true, force: true });
  fs.rmSync(reference, { recursive: true, force: true });
});

// ---- sessions on record ----

const VMPTOOL = process.env.VMPTOOL;

// The sessions the page keeps, newest first, with their bytes.
async function storedSessions(page) {
  return page.evaluate(async () => {
    const out = [];
    for (const s of await window.vornSessions.list()) {
      const bytes = new Uint8Array(await window.vornSessions.read(s.key));
      let text = '';
      for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
      out.push({ ...s, data: btoa(text) });
    }
    return out;
  });
}

test('a session recorded in the page replays headless and verifies, every save byte-exact', async () => {
  const steps = [
    ...LOAD_CAVES, { click: [100, 100] }, { type: 'aaa' }, { click: [120, 110] },
    { type: 's' }, { type: 'x' }, { click: [140, 120] }, { type: 'z' }, { click: [150, 90] }, ...SAVE_AND_LEAVE,
  ];
  const page = await openPage();
  await runOnPage(page, steps);
  await waitFor('the end', async () => !(await state(page)).running);
  const kept = await waitFor('the save kept', () => page.evaluate(() => window.vornedit.storedFile('caves.vmp')));
  const sessions = await waitFor('the session kept to its end', async () => {
    const all = await storedSessions(page);
    return all.length === 1 && all;
  });
  assert.equal(sessions[0].folder, 'demo');
  assert.match(sessions[0].name, /^\d{8}-\d{6}(-\d+)?\.vrec$/);
  const bytes = Buffer.from(sessions[0].data, 'base64');
  assert.equal(bytes.subarray(0, 4).toString('latin1'), 'VREC');
  assert.equal(bytes[6], 0, 'the page writes its records as they are');

  const dir = gameCopy('page-session');
  const file = path.join(dir, 'page.vrec');
  fs.writeFileSync(file, bytes);
  const info = spawnSync(VMPTOOL, ['session', 'info', file], { encoding: 'utf8' });
  assert.equal(info.status, 0, info.stderr);
  assert.match(info.stdout, /caves\.vmp/);
  const verify = spawnSync(VMPTOOL, ['session', 'verify', file, '--game', dir], { encoding: 'utf8' });
  assert.equal(verify.status, 0, verify.stdout + verify.stderr);

  // The headless replay plays to the page's end (its Esc leaves the editor), writing nothing.
  const before = fs.readFileSync(path.join(dir, 'caves.vmp'));
  const replay = spawnSync(HEADLESS, ['--replay', file], { cwd: dir, encoding: 'utf8', input: '' });
  assert.equal(replay.status, 0, replay.stderr);
  assert.ok(fs.readFileSync(path.join(dir, 'caves.vmp')).equals(before), 'the replayed saves are checked, not written');
  assert.deepEqual(page.errors, []);
  await page.browserContext().close();
  fs.rmSync(dir, { recursive: true, force: true });
});

// A headless session recorded (its records deflated, as the window and the headless editor
// write them) in a folder whose caves.vmp is another level than the page's: the page's replay
// takes the level from the session, and ends on the headless run's last picture.
test('a headless session replays in the page with its keys and frame counter, ending on the headless picture', async () => {
  const dir = gameCopy('headless-session');
  fs.copyFileSync(path.join(dir, 'forest.vmp'), path.join(dir, 'caves.vmp'));
  const dumps = scratch('headless-session-dumps');
  const steps = [...LOAD_CAVES, { click: [100, 100] }, { type: 'aaa' }, { click: [120, 110] }, { type: 's' }, { check: 'last' }];
  const recorded = spawnSync(HEADLESS, ['--record'], { cwd: dir, input: headlessScript(steps, dumps), encoding: 'utf8', timeout: 60000 });
  assert.equal(recorded.status, 2, recorded.stderr);
  const [name] = fs.readdirSync(path.join(dir, 'sessions'));
  const bytes = fs.readFileSync(path.join(dir, 'sessions', name));
  assert.equal(bytes[6], 1, 'the headless editor deflates its records');
  const last = readPng(path.join(dumps, 'last.png'));

  const page = await openPage();
  const input = await page.$('#session-file');
  const file = path.join(dumps, name);
  fs.copyFileSync(path.join(dir, 'sessions', name), file);
  // Slowed, then paused: the counter stands; '.' plays exactly one frame.
  await input.uploadFile(file);
  await waitFor('the replay', async () => (await state(page)).replaying);
  await page.keyboard.press('-');
  await page.keyboard.press('-');
  await page.keyboard.press(' ');
  const paused = await waitFor('the counter shown', async () => {
    const text = await page.$eval('#replay-frame', (e) => (e.hidden ? '' : e.textContent));
    return /paused at frame \d+ of \d+/.test(text) && text;
  });
  const at = (await state(page)).sessionFrame;
  await new Promise((r) => setTimeout(r, 300));
  assert.equal((await state(page)).sessionFrame, at, `paused (${paused})`);
  await page.keyboard.press('.');
  await waitFor('one frame more', async () => (await state(page)).sessionFrame === at + 1);
  await new Promise((r) => setTimeout(r, 300));
  assert.equal((await state(page)).sessionFrame, at + 1);
  // As fast as it draws, to its end, where the designer has it.
  for (let i = 0; i < 8; ++i) await page.keyboard.press('+');
  await page.keyboard.press(' ');
  await waitFor('the replay to end', async () => !(await state(page)).replaying, 60000);
  assert.ok((await state(page)).running);
  assert.equal(await page.$eval('#replay-frame', (e) => e.hidden), true);
  await settle(page);
  assertSamePicture('last', await page.evaluate(() => window.vornedit.sourcePixels()), last);

  // Dropped on the page, it plays again; Enter takes over at once.
  await dropFiles(page, [{ name, data: fs.readFileSync(file) }]);
  await waitFor('the replay again', async () => (await state(page)).replaying);
  await page.keyboard.press('Enter');
  await waitFor('taken over', async () => !(await state(page)).replaying);
  assert.ok((await state(page)).running);
  assert.equal(await page.evaluate(() => window.vornedit.readFile('caves.vmp')), fs.readFileSync(path.join(GAME, 'caves.vmp')).toString('base64'),
    'the folder\'s level is untouched by the replay');
  assert.deepEqual(page.errors, []);
  await page.browserContext().close();
  for (const d of [dir, dumps]) fs.rmSync(d, { recursive: true, force: true });
});

test('the page keeps its last 20 sessions, offers none unasked, and says why a damaged one is not replayed', async () => {
  const page = await openPage();
  const cdp = await page.createCDPSession();
  const downloads = scratch('session-downloads');
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads, browserContextId: page.browserContext().id });
  // 22 sessions of an uploaded copy, as its program would write them: the oldest two go.
  const names = await page.evaluate(async () => {
    const names = [];
    for (let i = 0; i < 22; ++i) {
      const name = `20270101-0000${String(i).padStart(2, '0')}.vrec`;
      names.push(name);
      await window.vornSessions.keep({ kind: 'upload', base: 'mine' }, 'sessions/' + name, new Uint8Array([86, 82, 69, 67, i]));
    }
    return names;
  });
  const kept = await page.evaluate(async () => (await window.vornSessions.list()).map((s) => s.folder + '/' + s.name));
  assert.deepEqual(kept, names.slice(2).reverse().map((n) => 'mine/' + n));
  // Listed under Sessions; downloaded only from its row.
  await page.click('#sessions');
  await waitFor('the list', () => page.$$eval('#sessions-list button', (b) => b.length === 40));
  assert.deepEqual(fs.readdirSync(downloads), [], 'nothing downloaded unasked');
  await page.click(`#sessions-list button[data-key="sessions/mine/${names[21]}"]`);
  const file = await waitFor('the download', () => fs.readdirSync(downloads).find((f) => !f.endsWith('.crdownload')));
  assert.equal(file, names[21]);
  assert.deepEqual([...fs.readFileSync(path.join(downloads, file))], [86, 82, 69, 67, 21]);

  // Damaged sessions are refused with their reasons: deflated records that do not unpack (the
  // page's own check), and records as they are that end inside a record (the program's).
  for (const [name, bytes, reason] of [
    ['deflated.vrec', 'VREC\x01\x00\x01\x031.0\x00\xff\xff\xff\xff', /cannot be replayed: damaged/],
    ['plain.vrec', 'VREC\x01\x00\x00\x031.0\x00\x01\x00', /was not replayed: .+/],
    ['palette.vrec', null, /was not replayed: the game file data\\ulvane\.pal differs/],
  ]) {
    const damaged = path.join(downloads, name);
    if (bytes) fs.writeFileSync(damaged, Buffer.from(bytes, 'latin1'));
    else {
      // Recorded with another palette than the page's.
      const other = gameCopy('other-palette');
      const pal = fs.readFileSync(path.join(other, 'data', 'ulvane.pal'));
      pal[5] ^= 1;
      fs.writeFileSync(path.join(other, 'data', 'ulvane.pal'), pal);
      const r = spawnSync(HEADLESS, ['--record'], { cwd: other, input: 'type 2caves.vmp\nkey Enter\nframes 8\n', encoding: 'utf8', timeout: 60000 });
      assert.equal(r.status, 2, r.stderr);
      fs.copyFileSync(path.join(other, 'sessions', fs.readdirSync(path.join(other, 'sessions'))[0]), damaged);
      fs.rmSync(other, { recursive: true, force: true });
    }
    await page.evaluate(() => document.getElementById('notice-close').click());
    await (await page.$('#session-file')).uploadFile(damaged);
    const said = await waitFor(`the reason for ${name}`, () => page.$eval('#notice-text', (e, n) => e.textContent.startsWith(n) && e.textContent, name));
    assert.match(said, reason);
  }
  assert.deepEqual(page.errors, []);
  await page.browserContext().close();
  fs.rmSync(downloads, { recursive: true, force: true });
});

test('a session recorded in the page, still going, replays headless to the page\'s picture', async () => {
  const steps = [...LOAD_CAVES, { click: [100, 100] }, { type: 'aaa' }, { click: [120, 110] }, { mouse: [200, 80] }, { check: 'last' }];
  const page = await openPage();
  const pictures = await runOnPage(page, steps);
  await page.evaluate(() => window.vornPage.module()._web_session_flush());
  const [session] = await waitFor('the session kept', async () => {
    const all = await storedSessions(page);
    return all.length === 1 && all[0].size > 0 && all;
  });
  const dir = gameCopy('page-session-going');
  const file = path.join(dir, 'going.vrec');
  fs.writeFileSync(file, Buffer.from(session.data, 'base64'));
  const dump = path.join(dir, 'last.png');
  const r = spawnSync(HEADLESS, ['--replay', file], { cwd: dir, encoding: 'utf8', input: `frames 8\ndump screen ${dump}\n`, timeout: 60000 });
  assert.equal(r.status, 2, r.stderr);  // the script ends with the editor still going
  assertSamePicture('last', pictures.last, readPng(dump));
  assert.deepEqual(page.errors, []);
  await page.browserContext().close();
  fs.rmSync(dir, { recursive: true, force: true });
});
