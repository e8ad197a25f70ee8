// Sessions on record in the page: the program records each session into sessions/ of its game
// folder (docs/SESSIONS.md); the page keeps them in its own storage (IndexedDB, beside the demo
// folder's saves), the last KEEP of them and at most KEEP_BYTES, lists them for download under
// "Sessions", and plays a session file opened or dropped (replay.js starts the program with
// --replay). Beside each session's bytes its size is kept under SIZES, so that listing them
// (on every write of the session going on) reads none of their bytes.
import { transact } from './folder_store.js';
import { downloadBlob } from './folder_zip.js';

window.vornSessions = (function () {
  const PREFIX = 'sessions/', SIZES = 'session-sizes/';
  const KEEP = 20, KEEP_BYTES = 100 << 20;
  const MOST = 64 << 20;  // the largest session a reader takes

  // The stored key of a session `name` recorded in the folder `where`.
  function keyOf(where, name) {
    const folder = (where.base || where.kind || 'folder').replace(/[/\\]/g, '_');
    return PREFIX + folder + '/' + name;
  }

  // What the program wrote at `path` (sessions/NAME.vrec) in the folder `where`: kept, and
  // the oldest beyond the last KEEP go.
  let pending = Promise.resolve();
  function keep(where, path, data) {
    const name = path.split('/').pop();
    if (!/\.vrec$/i.test(name)) return Promise.resolve();
    const work = pending.then(async () => {
      try {
        const key = keyOf(where, name);
        await transact('files', 'readwrite', (s) => {
          s.put(new Uint8Array(data), key);
          return s.put(data.byteLength, SIZES + key.slice(PREFIX.length));
        });
        await prune();
      } catch (e) {
        console.error('The session ' + name + ' could not be kept: ' + e);
      }
      refresh();
    });
    pending = work;
    return work;
  }

  // Resolves once every session written so far is kept.
  function keptAll() {
    return pending;
  }

  // The stored sessions, newest first: { key, folder, name, size }.
  async function list() {
    const out = [];
    await transact('files', 'readonly', (s) => {
      const req = s.openCursor(IDBKeyRange.bound(SIZES, SIZES + '\uffff'));
      req.onsuccess = () => {
        const c = req.result;
        if (!c) return;
        const rest = c.key.slice(SIZES.length), at = rest.lastIndexOf('/');
        out.push({ key: PREFIX + rest, folder: rest.slice(0, at), name: rest.slice(at + 1), size: c.value });
        c.continue();
      };
      return null;
    });
    // Names begin with the time they were recorded (YYYYMMDD-HHMMSS).
    return out.sort((a, b) => (a.name < b.name ? 1 : a.name > b.name ? -1 : a.key < b.key ? 1 : -1));
  }

  // Beyond the newest KEEP, and beyond KEEP_BYTES of them (the newest always stays), they go.
  async function prune() {
    let total = 0;
    const all = await list();
    for (let i = 0; i < all.length; ++i) {
      total += all[i].size;
      if (i >= KEEP || (i > 0 && total > KEEP_BYTES)) {
        await transact('files', 'readwrite', (st) => {
          st.delete(all[i].key);
          return st.delete(SIZES + all[i].key.slice(PREFIX.length));
        });
      }
    }
  }

  function read(key) {
    return transact('files', 'readonly', (s) => s.get(key));
  }

  async function download(key) {
    const data = await read(key);
    if (data) downloadBlob(key.split('/').pop(), new Blob([data], { type: 'application/octet-stream' }));
  }

  // ---- a session file to play ----

  // A varint at `at` of `bytes`: [value, the offset after it], or null.
  function varint(bytes, at) {
    let v = 0, shift = 0;
    for (; at < bytes.length && shift < 35; shift += 7) {
      const b = bytes[at++];
      v += (b & 0x7f) * 2 ** shift;
      if (!(b & 0x80)) return [v, at];
    }
    return null;
  }

  // The session's bytes as the page's program reads them: records as they are. The page links
  // no compressor, so a session whose records are deflated (as the window and the headless
  // editor write them) is unpacked here, by the browser's own zlib, into the same session
  // with its records as they are. Resolves to { data } or { why }.
  async function playable(bytes) {
    if (bytes.length > MOST) return { why: 'it is larger than a session can be (64 MB)' };
    const magic = String.fromCharCode(...bytes.subarray(0, 4));
    if (bytes.length < 7 || magic !== 'VREC') return { why: 'it is not a session file' };
    if (bytes[6] !== 1) return { data: bytes };  // as it is (the program refuses what it cannot read)
    const text = varint(bytes, 7);
    const started = text && text[1] + text[0] <= bytes.length ? varint(bytes, text[1] + text[0]) : null;
    if (!started) return { why: 'damaged: its header is cut short' };
    const head = bytes.slice(0, started[1]);
    head[6] = 0;
    const parts = [head];
    let total = head.length;
    const reader = new Blob([bytes.subarray(started[1])]).stream().pipeThrough(new DecompressionStream('deflate')).getReader();
    try {
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        total += value.length;
        if (total > MOST) return { why: 'its records unpack to more than a session can hold' };
        parts.push(value);
      }
    } catch (e) {
      // A stream with no end (its editor was ended before finishing the file) gives what was
      // flushed: records cut short are refused by the program as damaged.
      if (parts.length === 1) return { why: 'damaged: its records do not unpack' };
    }
    const out = new Uint8Array(total);
    let at = 0;
    for (const p of parts) {
      out.set(p, at);
      at += p.length;
    }
    return { data: out };
  }

  // Plays the session file `file` (a File or { name, data }): replay.js restarts the program
  // on it; its problem said when it cannot be played.
  async function play(name, bytes) {
    const got = await playable(bytes);
    if (got.why) {
      window.vornPage.say(`${name} cannot be replayed: ${got.why}.`);
      return false;
    }
    return window.vornPage.replay(name, got.data);
  }

  async function playFile(file) {
    if (file.size > MOST) {
      window.vornPage.say(`${file.name} cannot be replayed: it is larger than a session can be (64 MB).`);
      return false;
    }
    return play(file.name, new Uint8Array(await file.arrayBuffer()));
  }

  // ---- the list under "Sessions" ----

  const panel = document.getElementById('sessions-panel');
  const rows = document.getElementById('sessions-list');
  const button = document.getElementById('sessions');
  const picker = document.getElementById('session-file');

  function sizeText(n) {
    return n < 1024 ? n + ' bytes' : n < 1 << 20 ? (n / 1024).toFixed(1) + ' KB' : (n / (1 << 20)).toFixed(1) + ' MB';
  }

  async function refresh() {
    if (!panel || panel.hidden) return;
    let all = [];
    try {
      all = await list();
    } catch (e) {
      console.error('The sessions could not be read: ' + e);
    }
    rows.replaceChildren();
    if (!all.length) {
      const li = document.createElement('li');
      li.textContent = 'No sessions recorded yet.';
      rows.append(li);
    }
    for (const s of all) {
      const li = document.createElement('li');
      const label = document.createElement('span');
      label.textContent = `${s.name} (${s.folder}, ${sizeText(s.size)}) `;
      const get = document.createElement('button');
      get.type = 'button';
      get.textContent = 'Download';
      get.dataset.key = s.key;
      get.addEventListener('click', () => download(s.key));
      const again = document.createElement('button');
      again.type = 'button';
      again.textContent = 'Replay';
      again.addEventListener('click', async () => {
        const data = await read(s.key);
        if (data) play(s.name, new Uint8Array(data));
      });
      li.append(label, get, again);
      rows.append(li);
    }
  }

  if (button && panel) {
    button.addEventListener('click', () => {
      panel.hidden = !panel.hidden;
      button.setAttribute('aria-expanded', String(!panel.hidden));
      refresh();
    });
    document.getElementById('sessions-close').addEventListener('click', () => {
      panel.hidden = true;
      button.setAttribute('aria-expanded', 'false');
    });
    document.getElementById('session-open').addEventListener('click', () => picker.click());
    picker.addEventListener('change', () => {
      const file = picker.files[0];
      picker.value = '';
      if (file) playFile(file);
    });
  }

  return { keep, keptAll, list, read, download, playable, play, playFile };
})();
