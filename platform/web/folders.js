// The game folders of the page (page.js): the demo folder packed with the page, whose saves
// are kept in IndexedDB; a folder opened in place (File System Access API), where each save is
// written straight back; or an uploaded copy, whose saves are offered as downloads. It writes
// a folder's files into the program's file system and keeps what the program saves.
'use strict';

window.vornFolders = (function () {
  // ---- files ----

  function writeTree(FS, root, path, data) {
    const parts = path.split('/').filter((p) => p && p !== '.' && p !== '..');
    let dir = root;
    for (const part of parts.slice(0, -1)) {
      dir += '/' + part;
      if (!FS.analyzePath(dir).exists) FS.mkdir(dir);
    }
    if (parts.length) FS.writeFile(dir + '/' + parts[parts.length - 1], data);
  }

  // Files the program replaces (a save writes a temporary file and renames it over the old
  // one) or writes in place, inside its game folder; kept once the program next yields. While
  // module.vornKeepsNothing is set, writes are the page's own and are not kept.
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
          for (const abs of paths) {
            const info = FS.analyzePath(abs);
            if (!info.exists || FS.isDir(info.object.mode)) continue;
            keep(where, abs.slice(root.length + 1), FS.readFile(abs));
          }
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
  }

  // Where the level at `path` is kept when it is replaced at `when`: backups/NAME.YYYYMMDD-HHMMSS.vmp.
  function backupName(path, when) {
    const two = (n) => String(n).padStart(2, '0');
    const stamp = `${when.getFullYear()}${two(when.getMonth() + 1)}${two(when.getDate())}-` +
      `${two(when.getHours())}${two(when.getMinutes())}${two(when.getSeconds())}`;
    return `backups/${path.split('/').pop().replace(/\.vmp$/i, '')}.${stamp}.vmp`;
  }
  // A file the program wrote, at `path` (with '/') in the folder.
  async function keep(where, path, data) {
    if (path.split('/').pop().startsWith('.')) return;  // a save's temporary file
    try {
      if (where.kind === 'demo') await storeFile('demo/' + path, data);
      else if (where.kind === 'folder') await writeBack(where.handle, path, data);
      else offerDownload(path, data);
    } catch (e) {
      console.error('Could not keep ' + path + ': ' + e);
      alert('The level was saved in the page, but could not be kept: ' + e.message);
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

  // ---- saves of the demo folder, kept in IndexedDB ----

  let database = null;
  function db() {
    if (!database) {
      database = new Promise((resolve, reject) => {
        const open = indexedDB.open('veldrune-mapeditor', 1);
        open.onupgradeneeded = () => open.result.createObjectStore('files');
        open.onsuccess = () => resolve(open.result);
        open.onerror = () => reject(open.error);
      });
    }
    return database;
  }

  async function storeFile(key, data) {
    const d = await db();
    await new Promise((resolve, reject) => {
      const t = d.transaction('files', 'readwrite');
      t.objectStore('files').put(new Uint8Array(data), key);
      t.oncomplete = resolve;
      t.onerror = () => reject(t.error);
    });
  }

  async function storedFiles(prefix) {
    try {
      const d = await db();
      return await new Promise((resolve, reject) => {
        const out = [];
        const t = d.transaction('files', 'readonly');
        const range = IDBKeyRange.bound(prefix, prefix + '\uffff');
        const req = t.objectStore('files').openCursor(range);
        req.onsuccess = () => {
          const c = req.result;
          if (!c) return resolve(out);
          out.push({ path: c.key.slice(prefix.length), data: c.value });
          c.continue();
        };
        req.onerror = () => reject(req.error);
      });
    } catch (e) {
      console.error('Saved levels could not be read: ' + e);
      return [];
    }
  }

  // ---- what the page reads from a folder ----

  // The page copies into the program only the files the editor can open: levels anywhere in
  // the folder, and the game's graphics and palette files in graphics/ and data/ (any case),
  // each within what the editor could use. Everything else (a video, a build folder) is
  // skipped unread, so a folder of any size opens.
  const LEVEL_MAX = 675 + 32767;  // a level's header and its largest grid
  const GAME_FILE_MAX = 1 << 20;  // far above the largest sprite or tile file the game has
  const GAME_FILE = /^(graphics|data)\/[^/]+\.(til|spr|nfo|pic|pal)$/i;

  // null when the editor may read the file at `path` (with '/'), else why not.
  function refusal(path, size) {
    const name = path.split('/').pop();
    if (/\.vmp$/i.test(name)) return size <= LEVEL_MAX ? null : `above the ${LEVEL_MAX.toLocaleString('en')} bytes a level can hold`;
    if (GAME_FILE.test(path)) return size <= GAME_FILE_MAX ? null : 'above the 1 MB a game file can be';
    return 'skip';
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
          files.push({ path: entry.path, data: await entry.read() });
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
        out.push({ path: prefix + name, size: file.size, read: async () => new Uint8Array(await file.arrayBuffer()) });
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
    return list.map(({ path, file }) => ({ path, size: file.size, read: async () => new Uint8Array(await file.arrayBuffer()) }));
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
        } else if (FS.isFile(mode) && /\.vmp$/i.test(name)) out.push({ path: prefix + name, data: FS.readFile(at) });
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

  // A .zip of `files` ({ path, data }), stored as they are (levels compress little and are small).
  function zip(files) {
    const enc = new TextEncoder(), parts = [], central = [];
    let offset = 0;
    const header = (size) => {
      const b = new Uint8Array(size);
      return { b, v: new DataView(b.buffer) };
    };
    for (const f of files) {
      const name = enc.encode(f.path), crc = crc32(f.data), n = f.data.length;
      const local = header(30);
      local.v.setUint32(0, 0x04034b50, true);
      local.v.setUint16(4, 20, true);
      local.v.setUint16(6, 0x0800, true);  // names in UTF-8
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
      c.v.setUint32(16, crc, true);
      c.v.setUint32(20, n, true);
      c.v.setUint32(24, n, true);
      c.v.setUint16(28, name.length, true);
      c.v.setUint32(42, offset, true);
      central.push(c.b, name);
      offset += 30 + name.length + n;
    }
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
    backupName, levelFiles, zip, downloadBlob,
    writeTree, watchWrites, storedFiles, readGameFiles, reportText, directoryEntries, fileEntries,
    droppedFolderFiles,
  };
})();
