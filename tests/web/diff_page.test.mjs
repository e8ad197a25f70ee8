// vmptool diff --html in headless Chromium: the page shows both pictures, its slider moves the
// line between them, hovering a change marks it, and the page asks nothing of any network.
// VMPTOOL and GAME name the tool and a game folder of the build (run.sh sets them).
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { pathToFileURL } from 'node:url';
import { copyTree, launch, scratch } from './lib.mjs';

const VMPTOOL = process.env.VMPTOOL;
const GAME = process.env.VMPTOOL_GAME;

test('the diff page: both pictures, a slider that moves, hover marks, no request leaves it', { skip: !VMPTOOL && 'VMPTOOL not set' }, async () => {
  const dir = scratch('diff-page');
  copyTree(GAME, dir);
  // B: forest.vmp with three cells of row 2 painted and the first enemy moved 30 pixels left.
  const a = fs.readFileSync(path.join(dir, 'forest.vmp'));
  const b = Buffer.from(a);
  const width = b.readInt16LE(4);
  for (let x = 3; x < 6; ++x) b[675 + 2 * width + x] = 7;
  b.writeInt16LE(b.readInt16LE(14) - 30, 14);
  fs.writeFileSync(path.join(dir, 'forest-new.vmp'), b);
  const run = spawnSync(VMPTOOL, ['diff', 'forest.vmp', 'forest-new.vmp', '--html', 'review <1>.html'], { cwd: dir, encoding: 'utf8' });
  assert.equal(run.status, 1, run.stderr);
  assert.match(run.stdout, /enemy moved: /);

  const browser = await launch();
  try {
    const page = await browser.newPage();
    const url = pathToFileURL(path.join(dir, 'review <1>.html')).href;
    const asked = [];
    await page.setRequestInterception(true);
    page.on('request', (request) => {
      if (request.url() !== url && !request.url().startsWith('data:')) asked.push(request.url());
      request.continue();
    });
    const refused = [];
    page.on('console', (m) => { if (/Content Security Policy|Refused/.test(m.text())) refused.push(m.text()); });
    await page.goto(url, { waitUntil: 'load' });

    const pictures = await page.evaluate(() => [...document.querySelectorAll('.compare img')].map((i) => ({
      id: i.id, complete: i.complete, width: i.naturalWidth, height: i.naturalHeight, data: i.src.startsWith('data:image/png;base64,'),
    })));
    assert.equal(pictures.length, 2);
    for (const p of pictures) {
      assert.ok(p.complete && p.data, JSON.stringify(p));
      assert.equal(p.width, width * 14, JSON.stringify(p));
    }
    assert.deepEqual(pictures.map((p) => p.id), ['a', 'b']);

    // The slider: dragged to its ends, B is hidden, then shows whole, and the line moves.
    const box = await (await page.$('#slider')).boundingBox();
    const shot = async () => (await (await page.$('.compare')).screenshot({ encoding: 'base64' }));
    const line = () => page.$eval('.compare .line', (l) => l.getBoundingClientRect().left);
    const middle = await line();
    const half = await shot();
    await page.mouse.click(box.x + box.width - 1, box.y + box.height / 2);
    assert.equal(await page.$eval('#slider', (s) => s.value), '100');
    const right = await line();
    const onlyA = await shot();
    await page.mouse.click(box.x + 1, box.y + box.height / 2);
    assert.equal(await page.$eval('#slider', (s) => s.value), '0');
    const left = await line();
    const onlyB = await shot();
    assert.ok(left < middle && middle < right, `${left} < ${middle} < ${right}`);
    assert.notEqual(onlyA, onlyB);
    assert.notEqual(half, onlyA);

    // The changed cells are framed, on the compared pictures and on each of the two side by side.
    assert.equal(await page.$$eval('.compare rect.cell', (r) => r.length), 2);
    assert.equal(await page.$$eval('rect.cell', (r) => r.length), 6);
    // Hovering the enemy's line marks where it was and is.
    const item = await page.$('.changes li[data-mark]');
    assert.match(await item.evaluate((i) => i.textContent), /^enemy moved: /);
    await item.hover();
    assert.equal(await page.$$eval('.compare rect.hot', (r) => r.length), 2);
    assert.match(await page.$eval('pre', (p) => p.textContent), /cells 3-4, row 2: 0 -> 7/);

    assert.deepEqual(asked, []);
    assert.deepEqual(refused, []);
  } finally {
    await browser.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
