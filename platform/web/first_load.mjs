// Makes first_load.txt: the functions of the program that go into the first part of its code
// (vornedit.wasm), those a designer's first minutes run: the page loaded to the menu, a level
// opened, the pointer moving over it and drawing, on a first visit and on the next. It runs the page in headless Chromium with
// the instrumented program the build made (build-web/platform/web/linked), which counts the
// functions that ran, and asks wasm-split for their names.
//
//   node platform/web/first_load.mjs      (after cmake --build --preset web; tests/web/setup.sh)
//
// Run it again when the build says functions of the list are no longer in the program: the
// page works the same either way, but a function left out is fetched with the second part.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { launch, serve, waitFor } from '../../tests/web/lib.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const WWW = path.join(root, 'build-web/www');
const LINKED = path.join(root, 'build-web/platform/web/linked');
const LIST = path.join(root, 'platform/web/first_load.txt');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vornedit-first-load-'));
try {
  fs.cpSync(WWW, dir, { recursive: true });
  fs.copyFileSync(path.join(LINKED, 'vornedit.instrumented.wasm'), path.join(dir, 'vornedit.wasm'));
  // Neither the second part nor the service worker: everything runs from the one module.
  fs.rmSync(path.join(dir, 'vornedit.second.wasm'));
  fs.rmSync(path.join(dir, 'sw.js'));

  const server = await serve(dir, { isolated: true });
  const browser = await launch();
  const page = await (await browser.createBrowserContext()).newPage();
  // A first visit, and the next, which starts on what the first left (its session, its
  // saves): the functions either runs, counted in a profile each.
  const profiles = [];
  // Leaving with the level's edits unsaved: the page asks, and is told to go.
  page.on('dialog', (d) => d.accept());
  await page.goto(server.url);
  for (const visit of ['first', 'next']) {
    if (visit === 'next') await page.reload();
    await waitFor('the menu', () => page.evaluate(() => window.vornedit && window.vornedit.console().includes('Mapeditor')));
    await page.keyboard.type('2caves.vmp');
    await page.keyboard.press('Enter');
    await waitFor('the editor', () => page.evaluate(() => window.vornedit.state().graphics));
    const r = await page.evaluate(() => window.vornedit.pictureRect());
    for (let i = 0; i < 120; ++i) {
      await page.mouse.move(r.x + r.w * (0.2 + 0.6 * ((i % 60) / 60)), r.y + r.h * (0.3 + 0.4 * ((i % 17) / 17)));
      await sleep(15);
    }
    await page.mouse.click(r.x + r.w * 0.5, r.y + r.h * 0.5);
    await sleep(300);
    const profile = await page.evaluate(() => {
      const m = window.vornPage.module();
      const size = 1 << 20, at = m._malloc(size);
      const n = m.asm.__write_profile(at, size);
      return Array.from(m.HEAPU8.subarray(at, at + n));
    });
    profiles.push(path.join(dir, `profile.${visit}`));
    fs.writeFileSync(profiles.at(-1), Buffer.from(profile));
  }
  await browser.close();
  await server.close();

  const file = path.join(dir, 'profile');
  execFileSync('wasm-split', ['--merge-profiles', ...profiles, '-o', file]);
  const told = execFileSync('wasm-split', [path.join(LINKED, 'vornedit.wasm'), `--profile=${file}`, '-v',
    '-o1', path.join(dir, 'first.wasm'), '-o2', path.join(dir, 'second.wasm'),
    '--enable-mutable-globals', '--enable-sign-ext'], { encoding: 'utf8', maxBuffer: 1 << 28, stdio: ['ignore', 'pipe', 'pipe'] });
  const line = told.split('\n').find((l) => l.startsWith('Keeping functions: '));
  if (!line) throw new Error('wasm-split named no functions to keep');
  const names = line.slice('Keeping functions: '.length).split(', ').filter((n) => n).sort();
  fs.writeFileSync(LIST, '# Made by first_load.mjs: the functions the program runs from its start through editing.\n' +
    names.join('\n') + '\n');
  console.log(`first_load.mjs: ${names.length} functions in ${path.relative(root, LIST)}`);
} finally {
  fs.rmSync(dir, { recursive: true, force: true });
}
