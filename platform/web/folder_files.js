// The files of a game folder in the program's file system: written there from the folder,
// and what the program writes kept where the folder keeps it (the demo folder's in IndexedDB,
// a folder opened in place written straight back, an uploaded copy's saves offered as
// downloads).
import { removeStored, storeFile, track } from './folder_store.js';
import { downloadBlob } from './folder_zip.js';

// Writes `data` at `path` under `root`, dated `time` (ms) where given: the file's own time,
// which the levels' zip then carries.
export function writeTree(FS, root, path, data, time) {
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
export function watchWrites(module, root, where) {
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
