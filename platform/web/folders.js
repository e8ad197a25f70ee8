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
  // one) or writes in place, inside its game folder; kept once the program next yields.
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
    const url = URL.createObjectURL(new Blob([data], { type: 'application/octet-stream' }));
    const a = document.createElement('a');
    a.href = url;
    a.download = path.split('/').pop();
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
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

  async function readDirectory(dir, prefix, out) {
    for await (const [name, h] of dir.entries()) {
      if (h.kind === 'file') out.push({ path: prefix + name, data: new Uint8Array(await (await h.getFile()).arrayBuffer()) });
      else await readDirectory(h, prefix + name + '/', out);
    }
    return out;
  }

  return { writeTree, watchWrites, storedFiles, readDirectory };
})();
