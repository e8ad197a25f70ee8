// What the page's tests read, only in a page opened for them (index.html?test): a page
// opened as designers open it carries none of it (page.js hands it out only then).
import { keptAll, recoveryCopies, storedFiles } from './folder_store.js';
import { zip } from './folder_zip.js';
import { canvasDriverPoint, pictureRect } from './picture.js';
import { folderRoot, live, state } from './state.js';

const view = state.view;

function base64(bytes) {
  let s = '';
  for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  return btoa(s);
}

export const testApi = {
  // The levels zip as Download levels makes it, of the files given.
  zip,
  state() {
    const p = state.program;
    return {
      running: live(), status: p ? p.status : null, graphics: !!(p && p.graphics),
      frames: live() ? p.module._web_frames() : 0,
      keysWaiting: live() ? p.module._web_keys_waiting() : 0,
      replaying: live() && p.module._web_replaying() !== 0,
      sessionFrame: live() ? p.module._web_session_frame() : 0,
    };
  },
  console() {
    return live() ? state.program.module.UTF8ToString(state.program.module._web_console_text()) : '';
  },
  // The canvas as shown, as RGB bytes in base64; and the canvas drawn anew whole.
  canvasPixels() {
    const px = view.getContext('2d').getImageData(0, 0, view.width, view.height).data;
    let s = '';
    for (let i = 0; i < px.length; i += 4) s += String.fromCharCode(px[i], px[i + 1], px[i + 2]);
    return { width: view.width, height: view.height, rgb: btoa(s) };
  },
  redrawWhole() {
    if (state.program && state.program.ready) state.program.module._web_canvas(view.width, view.height);
  },
  // The picture before scaling, as RGB bytes in base64.
  sourcePixels() {
    const m = state.program && state.program.ready ? state.program.module : null;
    if (!m) return { width: 0, height: 0, rgb: '' };
    const w = m._web_picture_width(), h = m._web_picture_height();
    const px = new Uint32Array(m.HEAPU8.buffer, m._web_picture(), w * h);
    let s = '';
    for (const c of px) s += String.fromCharCode(c >> 16 & 255, c >> 8 & 255, c & 255);
    return { width: w, height: h, rgb: btoa(s) };
  },
  // A file of the game folder as the program sees it (null when it has none), and one kept
  // in IndexedDB for the demo folder, in base64.
  readFile(name) {
    const p = state.program;
    if (!p || !p.ready) return null;
    const at = folderRoot() + '/' + name;
    return p.module.FS.analyzePath(at).exists ? base64(p.module.FS.readFile(at)) : null;
  },
  // Writes `text` as the file `name` of the game folder, as the program sees it (a game folder
  // can hold anything, even a file where the editor keeps a folder of its own).
  writeFile(name, text) {
    const p = state.program;
    if (p && p.ready) p.module.FS.writeFile(folderRoot() + '/' + name, text);
  },
  // The names in a folder of the game folder as the program sees it.
  listFiles(sub) {
    const p = state.program;
    if (!p || !p.ready) return [];
    const at = folderRoot() + '/' + sub;
    return p.module.FS.analyzePath(at).exists ? p.module.FS.readdir(at).filter((n) => n !== '.' && n !== '..') : [];
  },
  async storedFile(name) {
    const f = (await storedFiles('demo/')).find((x) => x.path === name);
    return f ? base64(f.data) : null;
  },
  // The names kept in IndexedDB for the demo folder under `prefix`.
  async storedNames(prefix) {
    return (await storedFiles('demo/' + prefix)).map((f) => f.path);
  },
  // The recovery copies kept in the browser, their bytes in base64.
  async recoveryCopies() {
    await keptAll();
    return (await recoveryCopies()).map((c) => ({ key: c.key, kind: c.kind, folder: c.folder, level: c.level, time: c.time, data: base64(c.data) }));
  },
  // Whether the program's game folder takes new files (a folder that cannot be written to
  // makes every save fail).
  writable(yes) {
    if (!state.program || !state.program.ready) return;
    const FS = state.program.module.FS, root = folderRoot();
    for (const name of FS.readdir(root)) {
      const at = root + '/' + name;
      if (name !== '.' && name !== '..' && FS.isFile(FS.stat(at).mode)) FS.chmod(at, yes ? 0o644 : 0o444);
    }
    FS.chmod(root, yes ? 0o755 : 0o555);
  },
  // The program's runs between sleeps so far: their time in ms from the wake to the next
  // sleep, and within the program alone; when the first picture showed, in ms from the
  // page's start.
  work() {
    const w = state.program && state.program.module.vornWork;
    const m = live() ? state.program.module : null;
    return {
      wakes: w ? w.wakes : 0, ms: w ? w.ms : 0, firstPicture: state.firstPicture,
      runs: m ? m._web_work_runs() : 0, programMs: m ? m._web_work_ns() / 1e6 : 0,
    };
  },
  // The buttons the page holds down for the driver.
  buttonsHeld() {
    return state.held;
  },
  // The page's geometry beside the machine's, which the tests compare: the picture's place
  // and a canvas point in driver units, as web_geometry gives them.
  geometry(w, h, px, py) {
    const r = pictureRect(w, h), p = canvasDriverPoint(px, py, w, h);
    const m = live() ? state.program.module : null;
    return {
      page: [r.x, r.y, r.w, r.h, p.x, p.y, p.over ? 1 : 0].join(' '),
      machine: m ? m.UTF8ToString(m._web_geometry(w, h, px, py)) : null,
    };
  },
  // Where the picture lies, in CSS pixels of the page.
  pictureRect() {
    const box = view.getBoundingClientRect();
    const r = pictureRect(view.width, view.height);
    const sx = box.width / view.width, sy = box.height / view.height;
    return { x: box.left + r.x * sx, y: box.top + r.y * sy, w: r.w * sx, h: r.h * sy };
  },
};
