// The game folders of the page (page.js): the demo folder packed with the page, whose saves
// and backups are kept in IndexedDB; a folder opened in place (File System Access API), where
// each save is written straight back; or an uploaded copy, whose saves are offered as
// downloads. It writes a folder's files into the program's file system, keeps what the
// program saves, and keeps the recovery copies of unsaved work (IndexedDB, any folder).
'use strict';

window.vornFolders = (function () {
  // ---- files ----

  // Writes `data` at `path` under `root`, dated `time` (ms) where given: the file's own time,
  // which the levels' zip then carries.
  function writeTree(FS, root, path, data, time) {
    const parts = path.split('/').filter((p) => p && p !== '.' && p !== '..');
    let dir = root;
    for (const part of parts.slice(0, -1)) {
      dir += '/' + part;
      if (!FS.analyzePath(dir).exists) FS.mkdir(dir);
    }
    if (!parts.length) return;
    const at = dir + '/' + parts[parts.length - 1];
    FS.writeFile(at, data);
    if (time) FS.utime(at, time, time);
  }

  // Files the program replaces (a save writes a temporary file and renames it over the old
  // one), writes in place or removes (a backup beyond the last ten), inside its game folder;
  // kept (or forgotten) once the program next yields. While module.vornKeepsNothing is set,
  // writes are the page's own and are not kept.
  function watchWrites(module, root, where) {
    const FS = module.FS;
    const changed = new Set();
    let due = false;
    const absolute = (p) => {
      const parts = [];
      for (const part of (p.startsWith('/') ? p : FS.cwd() + '/' + p).split('/')) {
        if (!part || part === '.') continue;
        if (part === '..') parts.pop();
        else parts.push(part);
      }
      return '/' + parts.join('/');
    };
    const note = (p) => {
      if (module.vornKeepsNothing) return;
      const abs = absolute(p);
      if (!abs.startsWith(root + '/')) return;
      changed.add(abs);
      if (!due) {
        due = true;
        setTimeout(() => {
          due = false;
          const paths = [...changed];
          changed.clear();
          const work = paths.map((abs) => {
            const info = FS.analyzePath(abs), path = abs.slice(root.length + 1);
            if (!info.exists) {
              remember(where, path, null);
              return forget(where, path);
            }
            if (FS.isDir(info.object.mode)) return null;
            const data = FS.readFile(abs);
            remember(where, path, data);
            return keep(where, path, data);
          });
          track(Promise.all(work));
        }, 0);
      }
    };
    const rename = FS.rename;
    FS.rename = function (from, to) {
      const r = rename.call(FS, from, to);
      note(to);
      return r;
    };
    const close = FS.close;
    FS.close = function (stream) {
      const written = stream.path && (stream.flags & 3) !== 0;
      const r = close.call(FS, stream);
      if (written) note(stream.path);
      return r;
    };
    const unlink = FS.unlink;
    FS.unlink = function (path) {
      const r = unlink.call(FS, path);
      note(path);
      return r;
    };
  }

  // What the page has yet to finish keeping: saves, removals and recovery copies.
  let pending = Promise.resolve();
  function track(work) {
    pending = pending.then(() => work);
  }
  // Resolves once everything the program wrote so far is kept.
  function keptAll() {
    return new Promise((resolve) => setTimeout(resolve, 0)).then(() => pending);
  }

  // The shell's own temporary files, and a save's (a name starting with '.'), are never kept.
  function temporary(path) {
    const name = path.split('/').pop();
    return name.startsWith('.') || name.endsWith('.part');
  }

  // The files a folder opened in place or uploaded starts the program with follow what the
  // program wrote, so the next start (Start again, another level) sees its saves.
  function remember(where, path, data) {
    if (where.kind === 'demo' || !where.files || temporary(path)) return;
    where.files = where.files.filter((f) => f.path !== path);
    if (data) where.files.push({ path, data });
  }

  // A file the program wrote, at `path` (with '/') in the folder.
  async function keep(where, path, data) {
    if (temporary(path)) return;
    // Sessions on record stay in the page's own storage, offered for download only when asked.
    if (/^sessions\//i.test(path)) {
      if (window.vornSessions) await window.vornSessions.keep(where, path, data);
      return;
    }
    // An uploaded copy's backups stay in the page: only saves go to the downloads.
    if (where.kind === 'upload' && /^backups\//i.test(path)) return;
    try {
      if (where.kind === 'demo') await storeFile('demo/' + path, data);
      else if (where.kind === 'folder') await writeBack(where.handle, path, data);
      else offerDownload(path, data);
    } catch (e) {
      console.error('Could not keep ' + path + ': ' + e);
      alert('The level was saved in the page, but could not be kept: ' + e.message);
    }
  }

  // A file the program removed (an old backup).
  async function forget(where, path) {
    // The page keeps its own sessions (sessions.js): a folder's own are never removed from here.
    if (temporary(path) || /^sessions\//i.test(path)) return;
    try {
      if (where.kind === 'demo') await removeStored('demo/' + path);
      else if (where.kind === 'folder') {
        const parts = path.split('/');
        let dir = where.handle;
        for (const part of parts.slice(0, -1)) dir = await dir.getDirectoryHandle(part);
        await dir.removeEntry(parts[parts.length - 1]);
      }
    } catch (e) {
      if (e.name !== 'NotFoundError') console.error('Could not remove ' + path + ': ' + e);
    }
  }

  async function writeBack(handle, path, data) {
    const parts = path.split('/');
    let dir = handle;
    for (const part of parts.slice(0, -1)) dir = await dir.getDirectoryHandle(part, { create: true });
    const file = await dir.getFileHandle(parts[parts.length - 1], { create: true });
    const out = await file.createWritable();  // replaces the file only when closed
    await out.write(data);
    await out.close();
  }

  function offerDownload(path, data) {
    downloadBlob(path.split('/').pop(), new Blob([data], { type: 'application/octet-stream' }));
  }

  // ---- IndexedDB: the demo folder's files (its saves and backups), and recovery copies ----

  let database = null, opened = null;
  function db() {
    if (!database) {
      database = new Promise((resolve, reject) => {
        const open = indexedDB.open('veldrune-mapeditor', 2);
        open.onupgradeneeded = () => {
          const names = open.result.objectStoreNames;
          if (!names.contains('files')) open.result.createObjectStore('files');
          if (!names.contains('recovery')) open.result.createObjectStore('recovery', { keyPath: 'key' });
          if (!names.contains('folders')) open.result.createObjectStore('folders', { keyPath: 'id' });
        };
        open.onsuccess = () => resolve((opened = open.result));
        open.onerror = () => reject(open.error);
      });
    }
    return database;
  }

  // One transaction on `store`, in which `work` makes its requests; resolves with the result
  // of the request it returns. Begun at once when the database is open, so that what a page
  // going away asks for is on its way before it goes.
  function transact(store, mode, work) {
    const run = (d) => new Promise((resolve, reject) => {
      const t = d.transaction(store, mode);
      let request;
      try {
        request = work(t.objectStore(store));
      } catch (e) {
        t.abort();
        reject(e);
        return;
      }
      t.oncomplete = () => resolve(request ? request.result : undefined);
      t.onerror = t.onabort = () => reject(t.error);
      // A write asks to be committed at once rather than when the page next yields.
      if (mode === 'readwrite' && request && t.commit) t.commit();
    });
    return opened ? run(opened) : db().then(run);
  }

  function storeFile(key, data) {
    return transact('files', 'readwrite', (s) => s.put(new Uint8Array(data), key));
  }

  function removeStored(key) {
    return transact('files', 'readwrite', (s) => s.delete(key));
  }

  async function storedFiles(prefix) {
    try {
      const out = [];
      await transact('files', 'readonly', (s) => {
        const req = s.openCursor(IDBKeyRange.bound(prefix, prefix + '\uffff'));
        req.onsuccess = () => {
          const c = req.result;
          if (!c) return;
          out.push({ path: c.key.slice(prefix.length), data: c.value });
          c.continue();
        };
        return null;
      });
      return out;
    } catch (e) {
      console.error('Saved levels could not be read: ' + e);
      return [];
    }
  }

  // A recovery copy: { key, kind, folder (its name), folderId, level, time, data }, plain bytes,
  // so that it is written quickly even as the page goes.
  function keepRecovery(copy) {
    const work = transact('recovery', 'readwrite', (s) => s.put(copy))
      .catch((e) => console.error(`The unsaved edits of ${copy.level} could not be kept: ${e}`));
    track(work);
    return work;
  }

  // The folders opened in place, { id, name, handle } each, so that a later visit can ask the
  // browser for one again. Resolves with the folder's id: the same folder keeps its id, and two
  // folders of one name have two.
  async function rememberFolder(handle) {
    try {
      for (const known of (await transact('folders', 'readonly', (s) => s.getAll())) || [])
        if (await known.handle.isSameEntry(handle)) return known.id;
      const id = `${handle.name}#${Date.now().toString(36)}${Math.random().toString(36).slice(2, 6)}`;
      await transact('folders', 'readwrite', (s) => s.put({ id, name: handle.name, handle }));
      return id;
    } catch (e) {
      console.error(`The folder ${handle.name} will not be known at the next visit: ${e}`);
      return handle.name;
    }
  }
  // The handle of the folder `id`, or null.
  async function rememberedFolder(id) {
    try {
      const known = await transact('folders', 'readonly', (s) => s.get(id));
      return known ? known.handle : null;
    } catch (e) {
      return null;
    }
  }

  // Forgets the recovery copy `key`; with `time`, only while it is still the copy of that time.
  function dropRecovery(key, time) {
    const work = transact('recovery', 'readwrite', (s) => {
      const req = s.get(key);
      req.onsuccess = () => {
        if (req.result && (time === undefined || req.result.time === time)) s.delete(key);
      };
      return null;
    }).catch((e) => console.error('A recovery copy could not be removed: ' + e));
    track(work);
    return work;
  }

  async function recoveryCopies() {
    try {
      const all = await transact('recovery', 'readonly', (s) => s.getAll());
      return (all || []).sort((a, b) => a.time - b.time);
    } catch (e) {
      console.error('Recovery copies could not be read: ' + e);
      return [];
    }
  }

  // ---- what the page reads from a folder ----

  // The page copies into the program only the files the editor can open: levels anywhere in
  // the folder, and the game's graphics and palette files in graphics/ and data/ (any case),
  // each within what the editor could use. Everything else (a video, a build folder) is
  // skipped unread, so a folder of any size opens. Of a level only what the editor reads is
  // read: its header and the largest grid; what a longer file holds past them it never reads.
  const LEVEL_MAX = 675 + 32767;  // a level's header and its largest grid
  const GAME_FILE_MAX = 1 << 20;  // far above the largest sprite or tile file the game has
  const GAME_FILE = /^(graphics|data)\/[^/]+\.(til|spr|nfo|pic|pal)$/i;

  // null when the editor may read the file at `path` (with '/'), else why not.
  function refusal(path, size) {
    const name = path.split('/').pop();
    if (/\.vmp$/i.test(name)) return null;
    if (GAME_FILE.test(path)) return size <= GAME_FILE_MAX ? null : 'above the 1 MB a game file can be';
    return 'skip';
  }

  // The bytes of a File, or only its first `most` where that is given.
  async function head(file, most) {
    return new Uint8Array(await (most === undefined ? file : file.slice(0, most)).arrayBuffer());
  }

  function sizeText(n) {
    if (n >= 1e9) return (n / 1e9).toFixed(1) + ' GB';
    if (n >= 1e6) return (n / 1e6).toFixed(1) + ' MB';
    return Math.ceil(n / 1e3) + ' KB';
  }

  // Reads the files the editor can open from `entries` ({ path, size, read() } each), saying
  // how far it is for large folders and letting the page breathe between batches. Returns the
  // files and a report: how many were skipped and which were refused with why.
  async function readGameFiles(entries, progress) {
    const files = [], refused = [];
    let skipped = 0, seen = 0;
    for (const entry of entries) {
      if (++seen % 250 === 0) {
        progress(`Reading the folder: ${seen.toLocaleString('en')} of ${entries.length.toLocaleString('en')} files...`);
        await new Promise((resolve) => setTimeout(resolve, 0));
      }
      const why = refusal(entry.path, entry.size);
      if (why === 'skip') ++skipped;
      else if (why) refused.push(`${entry.path} (${sizeText(entry.size)}, ${why})`);
      else {
        try {
          files.push({ path: entry.path, data: await entry.read(/\.vmp$/i.test(entry.path) ? LEVEL_MAX : undefined), time: entry.time });
        } catch (e) {
          refused.push(`${entry.path} (could not be read: ${e.message})`);
        }
      }
    }
    return { files, skipped, refused };
  }

  // What a report says on the page; empty when nothing was left out.
  function reportText(report) {
    const parts = [];
    if (report.skipped) parts.push(`${report.skipped.toLocaleString('en')} files the editor does not read were skipped`);
    if (report.refused.length) parts.push(`refused: ${report.refused.join('; ')}`);
    return parts.length ? parts.join('. ') + '.' : '';
  }

  // The entries of a folder opened in place (a directory handle), names first, reading nothing.
  async function directoryEntries(dir, prefix, out, progress) {
    for await (const [name, h] of dir.entries()) {
      if (h.kind === 'directory') await directoryEntries(h, prefix + name + '/', out, progress);
      else if (refusal(prefix + name, 0) === 'skip') out.push({ path: prefix + name, size: 0, read: null });
      else {
        const file = await h.getFile();
        out.push({ path: prefix + name, size: file.size, time: file.lastModified, read: (most) => head(file, most) });
      }
      if (out.length % 1000 === 0) {
        progress(`Looking through the folder: ${out.length.toLocaleString('en')} files...`);
        await new Promise((resolve) => setTimeout(resolve, 0));
      }
    }
    return out;
  }

  // The entries of uploaded or dropped File objects, at `path` each.
  function fileEntries(list) {
    return list.map(({ path, file }) => ({ path, size: file.size, time: file.lastModified, read: (most) => head(file, most) }));
  }

  // The files of a dropped folder (a FileSystemDirectoryEntry), with their paths inside it.
  async function droppedFolderFiles(dir, prefix, out) {
    const reader = dir.createReader();
    for (;;) {
      const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
      if (!batch.length) return out;
      for (const entry of batch) {
        if (entry.isDirectory) await droppedFolderFiles(entry, prefix + entry.name + '/', out);
        else out.push({ path: prefix + entry.name, file: await new Promise((resolve, reject) => entry.file(resolve, reject)) });
      }
    }
  }

  // ---- every level of a folder as one .zip ----

  // The levels (*.vmp, any case) under `root` of the program's file system, paths as stored,
  // leaving out backups/ and recovery/ and a save's temporary files.
  function levelFiles(FS, root) {
    const out = [];
    const walk = (dir, prefix) => {
      for (const name of FS.readdir(dir)) {
        if (name.startsWith('.')) continue;
        const at = dir + '/' + name, mode = FS.stat(at).mode;
        if (FS.isDir(mode)) {
          if (!prefix && /^(backups|recovery)$/i.test(name)) continue;
          walk(at, prefix + name + '/');
        } else if (FS.isFile(mode) && /\.vmp$/i.test(name)) {
          out.push({ path: prefix + name, data: FS.readFile(at), time: FS.stat(at).mtime });
        }
      }
    };
    walk(root, '');
    return out.sort((a, b) => (a.path < b.path ? -1 : 1));
  }

  const CRC_TABLE = (() => {
    const t = new Uint32Array(256);
    for (let n = 0; n < 256; ++n) {
      let c = n;
      for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
      t[n] = c >>> 0;
    }
    return t;
  })();
  function crc32(bytes) {
    let c = 0xFFFFFFFF;
    for (const b of bytes) c = CRC_TABLE[(c ^ b) & 255] ^ (c >>> 8);
    return (c ^ 0xFFFFFFFF) >>> 0;
  }

  // The names `paths` take in a zip, in order: relative, '/' between folders, no drive letter,
  // no "." or ".." and no control characters, since an unpacking tool would take a name such as
  // C:\Users\x.vmp or ..\..\escape.vmp as a place outside the folder it unpacks into (or strip
  // it onto another file's name). A part that needs it is renamed ("C:" as "C_", ".." as "__").
  // No two names are one where case is not told apart (as DOS and most desktops unpack): the
  // later of two, or a renamed one meeting a name, is "NAME (2).vmp". Each { path, name }.
  function zipNames(paths) {
    const clean = (path) => {
      const parts = [];
      for (const part of path.split(/[\\/]/)) {
        if (part === '' || part === '.') continue;
        parts.push(part === '..' ? '__' : part.replace(/[\x00-\x1f\x7f:]/g, '_'));
      }
      return parts.join('/') || 'level.vmp';
    };
    const names = paths.map((path) => ({ path, name: clean(path) }));
    const taken = new Set();
    // Names kept as they are first, so that a renamed one never takes the name of another.
    const order = [...names.filter((n) => n.name === n.path), ...names.filter((n) => n.name !== n.path)];
    for (const n of order) {
      const dot = n.name.lastIndexOf('.') > n.name.lastIndexOf('/') ? n.name.lastIndexOf('.') : n.name.length;
      let name = n.name;
      for (let i = 2; taken.has(name.toLowerCase()); ++i) name = `${n.name.slice(0, dot)} (${i})${n.name.slice(dot)}`;
      n.name = name;
      taken.add(name.toLowerCase());
    }
    return names;
  }

  // A time as a zip stores it, in local time as DOS kept it: { date, time }, from 1980-01-01
  // (the first the format holds) to 2107-12-31.
  function dosTime(when) {
    let d = new Date(when === undefined ? Date.now() : when);
    if (isNaN(d.getTime()) || d.getFullYear() < 1980) d = new Date(1980, 0, 1);
    if (d.getFullYear() > 2107) d = new Date(2107, 11, 31, 23, 59, 58);
    return {
      date: ((d.getFullYear() - 1980) << 9) | ((d.getMonth() + 1) << 5) | d.getDate(),
      time: (d.getHours() << 11) | (d.getMinutes() << 5) | (d.getSeconds() >> 1),
    };
  }

  // A .zip of `files` ({ path, data, time }), stored as they are (levels compress little and
  // are small), each named as zipNames names it and dated by its time. The files renamed are
  // added to `renamed` ({ path, name } each), for the page to say.
  function zip(files, renamed = []) {
    const enc = new TextEncoder(), parts = [], central = [];
    let offset = 0;
    const header = (size) => {
      const b = new Uint8Array(size);
      return { b, v: new DataView(b.buffer) };
    };
    const names = zipNames(files.map((f) => f.path));
    for (const n of names) if (n.name !== n.path) renamed.push(n);
    files.forEach((f, i) => {
      const name = enc.encode(names[i].name), crc = crc32(f.data), n = f.data.length;
      const { date, time } = dosTime(f.time);
      const local = header(30);
      local.v.setUint32(0, 0x04034b50, true);
      local.v.setUint16(4, 20, true);
      local.v.setUint16(6, 0x0800, true);  // names in UTF-8
      local.v.setUint16(10, time, true);
      local.v.setUint16(12, date, true);
      local.v.setUint32(14, crc, true);
      local.v.setUint32(18, n, true);
      local.v.setUint32(22, n, true);
      local.v.setUint16(26, name.length, true);
      parts.push(local.b, name, f.data);
      const c = header(46);
      c.v.setUint32(0, 0x02014b50, true);
      c.v.setUint16(4, 20, true);
      c.v.setUint16(6, 20, true);
      c.v.setUint16(8, 0x0800, true);
      c.v.setUint16(12, time, true);
      c.v.setUint16(14, date, true);
      c.v.setUint32(16, crc, true);
      c.v.setUint32(20, n, true);
      c.v.setUint32(24, n, true);
      c.v.setUint16(28, name.length, true);
      c.v.setUint32(42, offset, true);
      central.push(c.b, name);
      offset += 30 + name.length + n;
    });
    const size = central.reduce((a, b) => a + b.length, 0);
    const end = header(22);
    end.v.setUint32(0, 0x06054b50, true);
    end.v.setUint16(8, files.length, true);
    end.v.setUint16(10, files.length, true);
    end.v.setUint32(12, size, true);
    end.v.setUint32(16, offset, true);
    return new Blob([...parts, ...central, end.b], { type: 'application/zip' });
  }

  function downloadBlob(name, blob) {
    const url = URL.createObjectURL(blob);
    const a = document.createElement('a');
    a.href = url;
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  return {
    levelFiles, zip, zipNames, downloadBlob, transact, writeTree, watchWrites, keptAll, storedFiles, keepRecovery,
    dropRecovery, recoveryCopies, rememberFolder, rememberedFolder, readGameFiles, reportText, directoryEntries, fileEntries,
    droppedFolderFiles,
  };
})();
