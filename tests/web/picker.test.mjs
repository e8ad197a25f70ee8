// The level list beside the picture and the phone's page in headless Chromium: choosing a
// level at the menu and from the editing screen (with the leave question when unsaved; a long
// name by its alias), the
// system keyboard's typing, Undo, saving, a finger lifted at the view's edge, and the bars
// fitting a phone's width. WWW (the built page) and GAME (its demo game folder) come from the
// environment (tests/web/run.sh sets them).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { copyTree, launch, newContext, pagePoint, scratch, serve, settle, state, waitFor } from './lib.mjs';

const WWW = process.env.WWW, GAME = process.env.GAME;
let server, browser;

before(async () => {
  for (const [name, p] of Object.entries({ WWW, GAME })) assert.ok(p && fs.existsSync(p), `${name} is set`);
  server = await serve(WWW);
  browser = await launch();
});
after(async () => {
  await browser?.close();
  await server?.close();
});

const PHONE = { width: 390, height: 844, hasTouch: true, isMobile: true, deviceScaleFactor: 1 };

async function openPage(viewport) {
  const ctx = await newContext(browser);
  const page = await ctx.newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  if (viewport) await page.setViewport(viewport);
  await page.goto(server.url);
  await menuShown(page);
  return page;
}

const menuShown = (page) => waitFor('the menu', () => page.evaluate(() => window.vornedit.state().running && window.vornedit.console().includes('2: Load map')));
const waitTitle = (page, title) => waitFor(`the title "${title}"`, () => page.evaluate((t) => document.title === t, title));

const listed = (page) => page.evaluate(() => [...document.querySelectorAll('#levels-list button')].map((b) => (b.disabled ? '-' : '') + b.dataset.path));
const levelButton = (name) => `#levels-list button[data-path="${name}"]`;
const picture = (page) => page.evaluate(() => window.vornedit.sourcePixels().rgb);

test('the list beside the picture opens a level from the menu, and from the editing screen after the leave question', async () => {
  const dir = scratch('picker');
  const game = path.join(dir, 'TEAMGAME');
  copyTree(GAME, game);
  fs.mkdirSync(path.join(game, 'deep'));
  fs.copyFileSync(path.join(game, 'forest.vmp'), path.join(game, 'deep', 'd1.vmp'));
  fs.copyFileSync(path.join(game, 'caves.vmp'), path.join(game, 'teammate_map.vmp'));
  fs.mkdirSync(path.join(game, 'backups'));
  fs.copyFileSync(path.join(game, 'caves.vmp'), path.join(game, 'backups', 'caves.20260101-000000.vmp'));

  const page = await openPage();
  const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#copy')]);
  await chooser.accept([game]);
  await waitFor('the uploaded folder', () => page.evaluate(() => document.getElementById('folder').textContent.includes('TEAMGAME')));
  await menuShown(page);
  await waitFor('the folder\'s levels listed', async () => (await listed(page)).includes('deep/d1.vmp'));
  assert.deepEqual(await listed(page), ['caves.vmp', 'forest.vmp', 'teammate_map.vmp', 'deep/d1.vmp']);
  assert.equal(await page.$eval(`${levelButton('teammate_map.vmp')} .alias`, (e) => e.textContent), 'as TEAMM~1.VMP');
  const boxes = await page.evaluate(() => ({ list: document.getElementById('levels').getBoundingClientRect().toJSON(), picture: window.vornedit.pictureRect() }));
  assert.ok(boxes.list.width > 0 && boxes.picture.x + boxes.picture.w <= boxes.list.left + 0.5, 'the list lies beside the picture');

  // At the menu: 2, the name, Enter.
  await page.click(levelButton('deep/d1.vmp'));
  await waitTitle(page, 'deep\\d1.vmp - Veldrune Mapeditor');

  // Unsaved: the question; Go back stays on the level, unsaved.
  const cell = await pagePoint(page, 150, 90);
  await page.mouse.click(cell.x, cell.y);
  await waitTitle(page, 'deep\\d1.vmp* - Veldrune Mapeditor');
  await page.click(levelButton('caves.vmp'));
  await waitFor('the leave question', () => page.evaluate(() => document.getElementById('leave-question').open));
  await page.click('#leave-question button[value="back"]');
  await settle(page);
  assert.equal(await page.evaluate(() => document.title), 'deep\\d1.vmp* - Veldrune Mapeditor');
  assert.ok((await state(page)).graphics, 'still editing after Go back');

  // Save and leave: saved, and the editor starts again on the level chosen.
  await page.click(levelButton('caves.vmp'));
  await waitFor('the leave question', () => page.evaluate(() => document.getElementById('leave-question').open));
  await page.click('#leave-question button[value="save"]');
  await waitTitle(page, 'caves.vmp - Veldrune Mapeditor');
  const d1 = await page.evaluate(() => window.vornedit.readFile('deep/d1.vmp'));
  assert.ok(!Buffer.from(d1, 'base64').equals(fs.readFileSync(path.join(game, 'forest.vmp'))), 'the new start sees the saved level');
  assert.equal(await page.evaluate(() => document.querySelector('#levels-list [aria-current="true"]').dataset.path), 'caves.vmp');

  // Nothing unsaved: no question.
  await page.click(levelButton('forest.vmp'));
  await waitTitle(page, 'forest.vmp - Veldrune Mapeditor');
  assert.equal(await page.evaluate(() => document.getElementById('leave-question').open), false);
  // A long name by its alias: the level edited is marked by it.
  await page.click(levelButton('teammate_map.vmp'));
  await waitTitle(page, 'TEAMM~1.VMP - Veldrune Mapeditor');
  await waitFor('the level edited marked', () => page.evaluate(() => document.querySelector('#levels-list [aria-current="true"]')?.dataset.path === 'teammate_map.vmp'));
  await page.click(levelButton('forest.vmp'));
  await waitTitle(page, 'forest.vmp - Veldrune Mapeditor');

  // Go back keeps the level: the designer's own Esc later ends the editor there.
  await page.mouse.click(cell.x, cell.y);
  await waitTitle(page, 'forest.vmp* - Veldrune Mapeditor');
  await page.click(levelButton('caves.vmp'));
  await waitFor('the leave question', () => page.evaluate(() => document.getElementById('leave-question').open));
  await page.click('#leave-question button[value="back"]');
  await settle(page, 140);
  await page.focus('#screen');
  await page.keyboard.type('s');
  await waitTitle(page, 'forest.vmp - Veldrune Mapeditor');
  await page.keyboard.type('y');
  await page.keyboard.press('Escape');
  await waitFor('the end', () => page.evaluate(() => document.getElementById('ended').classList.contains('shown')));
  assert.deepEqual(page.errors, []);
  await page.browserContext().close();
  fs.rmSync(dir, { recursive: true, force: true });
});

test('on a phone the bars fit the width, and caves.vmp opens by the system keyboard and by the list; painting, Undo and S work', async () => {
  const page = await openPage(PHONE);
  const fit = await page.evaluate(() => {
    const outside = [...document.querySelectorAll('#bar button, #keys button')]
      .filter((b) => b.getClientRects().length)
      .map((b) => [b.textContent, b.getBoundingClientRect()])
      .filter(([, r]) => r.left < -0.5 || r.right > innerWidth + 0.5)
      .map(([t]) => t);
    const bar = document.getElementById('bar').getBoundingClientRect(), stage = document.getElementById('stage').getBoundingClientRect();
    const keys = document.getElementById('keys').getBoundingClientRect(), r = window.vornedit.pictureRect();
    return { outside, overflow: document.documentElement.scrollWidth > innerWidth, barBottom: bar.bottom, stage: stage.toJSON(), keysTop: keys.top, keysBottom: keys.bottom, h: innerHeight, w: innerWidth, picture: r };
  });
  assert.deepEqual(fit.outside, [], 'every button lies within the width');
  assert.equal(fit.overflow, false);
  assert.ok(Math.abs(fit.stage.top - fit.barBottom) < 1 && Math.abs(fit.stage.bottom - fit.keysTop) < 1 && Math.abs(fit.keysBottom - fit.h) < 1,
    `the picture's stage takes the height between the bars: ${JSON.stringify(fit)}`);
  assert.ok(Math.abs(fit.picture.w - fit.w) < 1, 'and the picture the whole width');

  // The system keyboard: its characters, Backspace and Enter reach the editor.
  await page.tap('#keys button[data-action="keyboard"]');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'type-in');
  await page.keyboard.type('2');
  // A word composed as a phone's keyboard does (its letters shown as they come), then committed.
  const cdp = await page.createCDPSession();
  for (const text of ['c', 'ca', 'cav']) await cdp.send('Input.imeSetComposition', { text, selectionStart: text.length, selectionEnd: text.length });
  await settle(page);
  assert.ok(!(await page.evaluate(() => window.vornedit.console())).includes('ca'), 'nothing typed while composing');
  await cdp.send('Input.insertText', { text: 'cavez' });
  await page.keyboard.press('Backspace');
  await page.keyboard.type('s.vmp');
  await page.keyboard.press('Enter');
  await waitTitle(page, 'caves.vmp - Veldrune Mapeditor');
  await settle(page);

  // A tap paints, Undo takes it back, Redo brings it again, and S saves it.
  const cell = await pagePoint(page, 150, 90);
  await page.touchscreen.tap(cell.x, cell.y);
  await waitTitle(page, 'caves.vmp* - Veldrune Mapeditor');
  await page.tap('#keys button[data-action="undo"]');
  await waitTitle(page, 'caves.vmp - Veldrune Mapeditor');  // the level as loaded again
  await page.tap('#keys button[data-action="redo"]');
  await waitTitle(page, 'caves.vmp* - Veldrune Mapeditor');
  await page.tap('#keys button[data-key="s"]');
  await waitTitle(page, 'caves.vmp - Veldrune Mapeditor');
  await page.tap('#keys button[data-key="y"]');  // the key that takes "map saved" away
  const saved = await waitFor('the save kept', () => page.evaluate(() => window.vornedit.storedFile('caves.vmp')));
  assert.equal(saved, await page.evaluate(() => window.vornedit.readFile('caves.vmp')));
  assert.ok(!Buffer.from(saved, 'base64').equals(fs.readFileSync(path.join(GAME, 'caves.vmp'))), 'the painted cell is saved');

  // The list over the picture, from the touch bar: forest.vmp (nothing unsaved), then caves.vmp
  // again with unsaved work, saved on the way.
  await page.tap('#keys button[data-action="levels"]');
  await waitFor('the list shown', () => page.evaluate(() => document.getElementById('levels').classList.contains('open')));
  await page.tap(levelButton('forest.vmp'));
  await waitTitle(page, 'forest.vmp - Veldrune Mapeditor');
  assert.equal(await page.evaluate(() => document.getElementById('levels').classList.contains('open')), false, 'the list goes once chosen');
  await page.touchscreen.tap(cell.x, cell.y);
  await waitTitle(page, 'forest.vmp* - Veldrune Mapeditor');
  await page.tap('#keys button[data-action="levels"]');
  await page.tap(levelButton('caves.vmp'));
  await waitFor('the leave question', () => page.evaluate(() => document.getElementById('leave-question').open));
  await page.tap('#leave-question button[value="save"]');
  await waitTitle(page, 'caves.vmp - Veldrune Mapeditor');
  const forest = await waitFor('forest.vmp kept', () => page.evaluate(() => window.vornedit.storedFile('forest.vmp')));
  assert.ok(!Buffer.from(forest, 'base64').equals(fs.readFileSync(path.join(GAME, 'forest.vmp'))), 'Save and leave saved forest.vmp');
  assert.deepEqual(page.errors, []);
  await page.browserContext().close();
});

test('on a phone a finger held at the view\'s edge scrolls without a right press, and lifted there the scrolling stops', async () => {
  const page = await openPage(PHONE);
  await page.tap('#keys button[data-action="levels"]');
  await page.tap(levelButton('caves.vmp'));
  await waitTitle(page, 'caves.vmp - Veldrune Mapeditor');
  await settle(page);

  // Held still at the right edge: the view scrolls, and no right press comes however long.
  const edge = await pagePoint(page, 312, 100);
  const still = await picture(page);
  await page.touchscreen.touchStart(edge.x, edge.y);
  let buttons = 0;
  const start = Date.now();
  await waitFor('the view scrolled', async () => {
    buttons |= await page.evaluate(() => window.vornedit.buttonsHeld());
    return Date.now() - start > 800 && (await picture(page)) !== still;
  });
  assert.equal(buttons & 2, 0, 'a finger held at the edge is no right press');
  await page.touchscreen.touchEnd();
  await settle(page);
  const lifted = await picture(page);
  await settle(page, 40);
  assert.ok((await picture(page)) === lifted, 'the view stands still once the finger is lifted');
  assert.equal(await page.evaluate(() => document.title), 'caves.vmp - Veldrune Mapeditor', 'nothing painted');

  // A trail drawn to the bottom edge and lifted there: painted, and the view stops.
  const from = await pagePoint(page, 150, 100), to = await pagePoint(page, 150, 176);
  await page.touchscreen.touchStart(from.x, from.y);
  await page.touchscreen.touchMove(from.x, from.y + 12);
  await page.touchscreen.touchMove(to.x, to.y);
  await settle(page);
  await page.touchscreen.touchEnd();
  await waitTitle(page, 'caves.vmp* - Veldrune Mapeditor');
  await settle(page);
  const dragged = await picture(page);
  await settle(page, 40);
  assert.ok((await picture(page)) === dragged, 'the view stands still once the trail ends at the edge');
  assert.deepEqual(page.errors, []);
  await page.browserContext().close();
});
