// The page as an installed app: Chromium finds it installable, it opens and keeps its folder
// features with the server stopped after the first visit, and a changed build takes the kept
// files' place at a later visit. WWW and GAME come from the environment (tests/web/run.sh).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { copyTree, launch, scratch, serve, waitFor } from './lib.mjs';

const WWW = process.env.WWW, GAME = process.env.GAME;
let browser;

before(async () => {
  for (const [name, p] of Object.entries({ WWW, GAME })) assert.ok(p && fs.existsSync(p), `${name} is set`);
  browser = await launch();
});
after(async () => {
  await browser?.close();
});

async function menu(page) {
  await waitFor('the menu', () => page.evaluate(() => window.vornedit.state().running &&
    window.vornedit.console().includes('Mapeditor')));
}

async function open(ctx, url) {
  const page = await ctx.newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  await page.goto(url);
  return page;
}

// Loads a level from the menu, waits for its editing screen, saves it and leaves the editor.
async function loadSaveAndLeave(page, level) {
  await page.keyboard.type('2');
  await page.keyboard.type(level);
  await page.keyboard.press('Enter');
  await waitFor(`${level} in the editor`, () => page.evaluate(() => window.vornedit.state().graphics));
  await page.keyboard.type('s');
  await page.keyboard.type('x');
  await page.keyboard.press('Escape');
  await waitFor('the end', () => page.evaluate(() => !window.vornedit.state().running));
}

test('the page is an installable app that opens and keeps its folders with no network, and takes a new build later', async () => {
  const dir = scratch('app');
  const www = path.join(dir, 'www');
  copyTree(WWW, www);
  let server = await serve(www);
  // The profile's own context: an incognito one is never installable.
  const ctx = browser.defaultBrowserContext();
  const page = await open(ctx, server.url);
  await menu(page);

  const cdp = await page.createCDPSession();
  const manifest = await cdp.send('Page.getAppManifest');
  assert.deepEqual(manifest.errors, [], 'the manifest parses');
  const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
  assert.deepEqual(installabilityErrors, [], 'Chromium finds the page installable');
  await waitFor('the page kept', () => page.evaluate(() => navigator.serviceWorker.controller !== null));

  // No network: the page, the program and the demo game come from what was kept.
  await server.close();
  await page.reload();
  await menu(page);
  await loadSaveAndLeave(page, 'forest.vmp');
  const kept = await waitFor('the save kept', () => page.evaluate(() => window.vornedit.storedFile('forest.vmp')));
  assert.ok(kept, 'a save of the demo game is kept offline as online');
  // A folder of one's own, uploaded, as online.
  const game = path.join(dir, 'MYGAME');
  copyTree(GAME, game);
  await page.click('#restart');
  await menu(page);
  const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#copy')]);
  await chooser.accept([game]);
  await waitFor('the uploaded folder', () => page.evaluate(() => document.getElementById('folder').textContent.includes('MYGAME')));
  await menu(page);
  await page.keyboard.type('2');
  await page.keyboard.type('caves.vmp');
  await page.keyboard.press('Enter');
  await waitFor('caves.vmp of the uploaded folder in the editor', () => page.evaluate(() => window.vornedit.state().graphics));
  assert.deepEqual(page.errors, []);
  await page.close();

  // A new build on the same address: the next visit still runs the kept one, whole, and fetches
  // the new one, which is in place once no page of the old one is open.
  const index = path.join(www, 'index.html');
  fs.writeFileSync(index, fs.readFileSync(index, 'utf8').replace('<title>Veldrune Mapeditor</title>',
    '<title>Veldrune Mapeditor, rebuilt</title>'));
  const worker = path.join(www, 'sw.js');
  const rebuilt = fs.readFileSync(worker, 'utf8').replace(/const BUILD = '([^']*)'/, "const BUILD = '$1-rebuilt'");
  assert.match(rebuilt, /-rebuilt'/, 'the service worker names its build');
  fs.writeFileSync(worker, rebuilt);
  server = await serve(www, { port: server.port });
  const second = await open(ctx, server.url);
  await menu(second);
  assert.equal(await second.title(), 'Veldrune Mapeditor', 'a running build is not mixed with the new one');
  await waitFor('the new build fetched', () => second.evaluate(async () => {
    const r = await navigator.serviceWorker.getRegistration();
    return r && r.waiting !== null;
  }));
  await second.close();
  await waitFor('the new build in place', async () => {
    const p = await open(ctx, server.url);
    const title = await p.title();
    await p.close();
    return title === 'Veldrune Mapeditor, rebuilt';
  });
  const third = await open(ctx, server.url);
  await menu(third);
  const caches = await third.evaluate(() => caches.keys());
  assert.equal(caches.length, 1, `one build kept: ${caches}`);
  assert.match(caches[0], /-rebuilt$/);
  assert.deepEqual(third.errors, []);
  await third.close();
  await server.close();
  fs.rmSync(dir, { recursive: true, force: true });
});

test('the page\'s folder holds the files its service worker keeps and the worker itself, no more', () => {
  const worker = fs.readFileSync(path.join(WWW, 'sw.js'), 'utf8');
  const kept = JSON.parse(worker.match(/const FILES = (\[[^\]]*\])/)[1].replace(/'/g, '"'));
  assert.deepEqual(fs.readdirSync(WWW).filter((f) => f !== 'sw.js').sort(), [...kept].sort());
});
