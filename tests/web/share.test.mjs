// Sharing in the page, in headless Chromium: postcards made by vmptool dropped on the page,
// links made by vmptool opened as the page's address (with and without a level of that name,
// the largest level, an inflate bomb), and the Share button's link and postcard of the level
// as edited. WWW, GAME and HEADLESS as for page.test.mjs; VMPTOOL the tool (by default beside HEADLESS).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { after, before, test } from 'node:test';

import { copyTree, launch, scratch, serve, waitFor, newContext } from './lib.mjs';

const WWW = process.env.WWW, GAME = process.env.GAME, HEADLESS = process.env.HEADLESS;
const VMPTOOL = process.env.VMPTOOL || (HEADLESS && path.join(path.dirname(HEADLESS), 'vmptool'));
const HEADER = 675;
let server, browser, work;

before(async () => {
  for (const [name, p] of Object.entries({ WWW, GAME, HEADLESS, VMPTOOL })) assert.ok(p && fs.existsSync(p), `${name} is set`);
  server = await serve(WWW);
  browser = await launch();
  work = scratch('share');
  copyTree(GAME, work);
});
after(async () => {
  await browser?.close();
  await server?.close();
  if (work) fs.rmSync(work, { recursive: true, force: true });
});

const vmptool = (...args) => execFileSync(VMPTOOL, args, { cwd: work, encoding: 'utf8' });

// A level file of `w` x `h` cells in the work folder, its cells from `cell(i)`.
function makeLevel(name, w, h, cell) {
  const bytes = Buffer.alloc(HEADER + w * h);
  bytes.writeInt16LE(20, 0);
  bytes.writeInt16LE(20, 2);
  bytes.writeInt16LE(w, 4);
  bytes.writeInt16LE(h, 6);
  bytes[12] = 1;
  for (let i = 0; i < w * h; ++i) bytes[HEADER + i] = cell(i);
  fs.writeFileSync(path.join(work, name), bytes);
  return bytes;
}

// A page of its own showing the menu; `at` is the address to open (the page's own by default).
async function openPage(at) {
  const ctx = await newContext(browser);
  const page = await ctx.newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  await page.goto(at || server.url);
  await waitFor('the editor', () => page.evaluate(() => window.vornedit.state().running));
  return page;
}

const notice = (page) => page.evaluate(() => document.getElementById('notice').hidden ? '' : document.getElementById('notice-text').textContent);
const fileOf = async (page, name) => {
  const b = await page.evaluate((n) => window.vornedit.readFile(n), name);
  return b === null ? null : Buffer.from(b, 'base64');
};

async function dropFiles(page, files) {
  await page.evaluate((files) => {
    const transfer = new DataTransfer();
    for (const { name, base64 } of files) transfer.items.add(new File([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], name));
    document.getElementById('screen').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, files.map(({ name, data }) => ({ name, base64: Buffer.from(data).toString('base64') })));
}

test('a postcard dropped on the page puts its level into the game folder; a damaged one and a plain picture are refused', async () => {
  const level = makeLevel('card1.vmp', 40, 12, (i) => i % 88);
  vmptool('render', 'card1.vmp', '--postcard', '-o', 'card1.png');
  vmptool('render', 'card1.vmp', '-o', 'plain.png');
  const card = fs.readFileSync(path.join(work, 'card1.png'));
  const damaged = Buffer.from(card);
  damaged[card.indexOf('vmLv') + 300] ^= 4;
  const page = await openPage();
  await dropFiles(page, [{ name: 'Shared picture.png', data: card }]);
  await waitFor('the level', async () => (await fileOf(page, 'card1.vmp'))?.equals(level));
  assert.match(await notice(page), /card1\.vmp is in the game folder/);
  for (const [data, said] of [[damaged, /damaged\.png was not opened: the level in it is damaged: checksum mismatch/],
    [fs.readFileSync(path.join(work, 'plain.png')), /plain\.png was not opened: no level in it/]]) {
    const name = data === damaged ? 'damaged.png' : 'plain.png';
    await dropFiles(page, [{ name, data }]);
    await waitFor(`the refusal of ${name}`, async () => said.test(await notice(page)));
  }
  // Chosen with Open postcard... as well.
  const level2 = makeLevel('card2.vmp', 12, 12, (i) => i % 66);
  vmptool('render', 'card2.vmp', '--postcard', '-o', 'card2.png');
  const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#open-card')]);
  await chooser.accept([path.join(work, 'card2.png')]);
  await waitFor('the chosen postcard', async () => (await fileOf(page, 'card2.vmp'))?.equals(level2));
  assert.deepEqual(await page.evaluate(() => window.vornedit.listFiles('').filter((n) => /\.vmp$/i.test(n)).sort()),
    ['card1.vmp', 'card2.vmp', 'caves.vmp', 'forest.vmp']);
  assert.deepEqual(page.errors, []);
  await page.browserContext().close();
});

test('a link opens its level: added and loaded at the menu, or replacing one of its name only when asked, kept in backups', async () => {
  const level = makeLevel('link1.vmp', 30, 20, (i) => (i * 5) % 88);
  const link = vmptool('link', 'link1.vmp', '--page', server.base + 'index.html?test').trim();
  let page = await openPage(link);
  await waitFor('the level', async () => (await fileOf(page, 'link1.vmp'))?.equals(level));
  await waitFor('the level loaded', () => page.evaluate(() => window.vornedit.state().graphics));
  assert.match(await notice(page), /link1\.vmp from the link is in the game folder, and loaded/);
  assert.equal(await page.evaluate(() => location.hash), '', 'the address forgets the level');
  await page.browserContext().close();

  // A long file name, which the editor's load takes by its alias.
  const long = makeLevel('teammateslevel.vmp', 24, 16, (i) => (i * 7) % 88);
  page = await openPage(vmptool('link', 'teammateslevel.vmp', '--page', server.base + 'index.html?test').trim());
  await waitFor('the long-named level', async () => (await fileOf(page, 'teammateslevel.vmp'))?.equals(long));
  await waitFor('the long-named level loaded', () => page.evaluate(() => window.vornedit.state().graphics));
  assert.match(await notice(page), /teammateslevel\.vmp from the link is in the game folder, and loaded/);
  assert.deepEqual(page.errors, []);
  await page.browserContext().close();

  // caves.vmp with other cells: the demo's caves.vmp is there already.
  const caves = fs.readFileSync(path.join(GAME, 'caves.vmp'));
  const other = Buffer.from(caves);
  other[HEADER + 10] ^= 1;
  fs.mkdirSync(path.join(work, 'other'), { recursive: true });
  fs.writeFileSync(path.join(work, 'other', 'caves.vmp'), other);
  const replacing = vmptool('link', 'other/caves.vmp', '--page', server.url).trim();
  for (const answer of ['dismiss', 'accept']) {
    const ctx = await newContext(browser);
    page = await ctx.newPage();
    page.errors = [];
    const asked = [];
    page.on('dialog', (d) => {
      asked.push(d.message());
      return d[answer]();
    });
    await page.goto(replacing);
    await waitFor('the question', () => asked.length === 1);
    assert.match(asked[0], /Replace caves\.vmp/);
    if (answer === 'dismiss') {
      await waitFor('the level kept', async () => /was not added: the caves\.vmp there was kept/.test(await notice(page)));
      assert.ok((await fileOf(page, 'caves.vmp')).equals(caves));
    } else {
      await waitFor('the level replaced', async () => (await fileOf(page, 'caves.vmp'))?.equals(other));
      const backups = await page.evaluate(() => window.vornedit.listFiles('backups'));
      assert.equal(backups.length, 1);
      assert.ok((await fileOf(page, 'backups/' + backups[0])).equals(caves));
      await waitFor('loaded', () => page.evaluate(() => window.vornedit.state().graphics));
      assert.match(await notice(page), /caves\.vmp from the link is in the game folder \(the old one kept in backups\/\), and loaded/);
    }
    assert.deepEqual(page.errors, []);
    await ctx.close();
  }
});

test('a link of the largest level opens whole; an inflate bomb and oversized data are refused before they grow', async () => {
  let seed = 7;
  const random = () => (seed = (seed * 1103515245 + 12345) & 0x7fffffff) >> 16 & 255;
  const level = makeLevel('big.vmp', 181, 181, random);
  const link = vmptool('link', 'big.vmp', '--page', server.url).trim();
  assert.ok(link.length < 45000, `the largest level's link is ${link.length} characters`);
  const page = await openPage(link);
  await waitFor('the largest level', async () => (await fileOf(page, 'big.vmp'))?.equals(level), 30000);

  const b64url = (b) => b.toString('base64').replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  // 16 MB of zeros in 16 kB: short enough to pass the data's bound, stopped while it inflates.
  const bomb = zlib.deflateRawSync(Buffer.alloc(16 << 20), { level: 9 });
  const rows = [
    [`#level=bomb.vmp:${b64url(bomb)}`, /inflates past the 33,442 bytes a level can have/],
    [`#level=long.vmp:${'A'.repeat(60000)}`, /its data is 60,000 characters, more than the 45,000/],
    [`#level=..%2Fup.vmp:${b64url(zlib.deflateRawSync(level))}`, /the name "\.\.\/up\.vmp" is refused/],
    [`#level=wide.vmp:${b64url(zlib.deflateRawSync(Buffer.concat([Buffer.from([0, 0, 0, 0, 0xff, 0x7f, 1, 0]), Buffer.alloc(700)])))}`,
      /its level is refused: 32767 x 1 cells/],
    [`#level=junk.vmp:${b64url(Buffer.from('not deflate at all, not at all'))}`, /its data is damaged/],
  ];
  for (const [fragment, said] of rows) {
    await page.evaluate((f) => { location.hash = f; }, fragment);
    await waitFor(`the refusal of ${fragment.slice(0, 30)}`, async () => said.test(await notice(page)));
  }
  assert.deepEqual(await page.evaluate(() => window.vornedit.listFiles('').filter((n) => /\.vmp$/i.test(n)).sort()),
    ['big.vmp', 'caves.vmp', 'forest.vmp']);
  assert.deepEqual(page.errors, []);
  await page.browserContext().close();
});

test('Share copies the link of the level as edited and downloads its postcard; Shift+F12 the postcard alone', async () => {
  const page = await openPage();
  const downloads = scratch('share-downloads');
  const cdp = await browser.target().createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads, browserContextId: page.browserContext().id });
  await page.browserContext().overridePermissions(server.base, ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
  await waitFor('the menu', () => page.evaluate(() => window.vornedit.console().includes('2: Load map')));
  await page.click('#share');
  await waitFor('nothing to share at the menu', async () => /There is no level to share: no level is open/.test(await notice(page)));
  await page.focus('#screen');
  await page.keyboard.type('2');
  await page.keyboard.type('caves.vmp');
  await page.keyboard.press('Enter');
  await waitFor('the level', () => page.evaluate(() => window.vornedit.state().graphics));
  // The hero put elsewhere: unsaved.
  const r = await page.evaluate(() => window.vornedit.pictureRect());
  await page.mouse.move(r.x + r.w * 0.4, r.y + r.h * 0.5);
  await page.keyboard.type('h');
  await waitFor('unsaved', () => page.evaluate(() => document.title.includes('*')));
  await page.click('#share');
  const link = await waitFor('the link', () => page.evaluate(() => window.vornShare.lastLink));
  const [, name, data] = /#level=([^:]+):(.*)$/.exec(link);
  assert.equal(name, 'caves.vmp');
  const shared = zlib.inflateRawSync(Buffer.from(data.replace(/-/g, '+').replace(/_/g, '/'), 'base64'));
  const saved = fs.readFileSync(path.join(GAME, 'caves.vmp'));
  assert.equal(shared.length, saved.length);
  assert.ok(!shared.equals(saved), 'the unsaved hero move is in the link');
  assert.ok(shared.subarray(HEADER).equals(saved.subarray(HEADER)));
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), link);
  const card = await waitFor('the postcard', () => fs.readdirSync(downloads).find((f) => f === 'caves-postcard.png'));
  fs.copyFileSync(path.join(downloads, card), path.join(work, 'shared.png'));
  vmptool('postcard', 'extract', 'shared.png', '-o', 'from_page.vmp');
  assert.ok(fs.readFileSync(path.join(work, 'from_page.vmp')).equals(shared), 'the postcard carries the same level');
  await page.keyboard.down('Shift');
  await page.keyboard.press('F12');
  await page.keyboard.up('Shift');
  // (The browser holds back a page's second download until asked: the notice tells it was made.)
  await waitFor('the postcard alone', async () => /^The postcard of caves\.vmp is downloaded as caves-postcard\.png\.$/.test(await notice(page)));
  // A link opened while a level is edited: added, and the way to load it said.
  const level = makeLevel('later.vmp', 20, 10, (i) => i % 66);
  const link2 = vmptool('link', 'later.vmp', '--page', server.url).trim();
  await page.evaluate((f) => { location.hash = f; }, link2.slice(link2.indexOf('#')));
  await waitFor('the level added', async () => (await fileOf(page, 'later.vmp'))?.equals(level));
  await waitFor('how to load it', async () => /later\.vmp from the link is in the game folder: load it from the menu with 2 and later\.vmp/.test(await notice(page)));
  assert.equal((await page.evaluate(() => window.vornedit.state().graphics)), true, 'the level edited stays');
  assert.deepEqual(page.errors, []);
  await page.browserContext().close();
  fs.rmSync(downloads, { recursive: true, force: true });
});
