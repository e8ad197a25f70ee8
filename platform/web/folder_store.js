// What the page keeps in the browser (IndexedDB): the demo folder's files (its saves and
// backups), the recovery copies of unsaved work (of any folder), and the folders opened in
// place; and the keeping yet to finish.

// What the page has yet to finish keeping: saves, removals and recovery copies.
let pending = Promise.resolve();
export function track(work) {
  pending = pending.then(() => work);
}
// Resolves once everything the program wrote so far is kept.
export function keptAll() {
  return new Promise((resolve) => setTimeout(resolve, 0)).then(() => pending);
}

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
export function transact(store, mode, work) {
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

export function storeFile(key, data) {
  return transact('files', 'readwrite', (s) => s.put(new Uint8Array(data), key));
}

export function removeStored(key) {
  return transact('files', 'readwrite', (s) => s.delete(key));
}

// The files kept under `prefix`, { path, data } each; rejects when the browser's store cannot
// be read (an empty list would pass for a folder with nothing saved).
export async function storedFiles(prefix) {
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
    throw e;
  }
}

// A recovery copy: { key, kind, folder (its name), folderId, level, time, data }, plain bytes,
// so that it is written quickly even as the page goes.
export function keepRecovery(copy) {
  const work = transact('recovery', 'readwrite', (s) => s.put(copy))
    .catch((e) => console.error(`The unsaved edits of ${copy.level} could not be kept: ${e}`));
  track(work);
  return work;
}

// The folders opened in place, { id, name, handle } each, so that a later visit can ask the
// browser for one again. Resolves with the folder's id: the same folder keeps its id, and two
// folders of one name have two.
export async function rememberFolder(handle) {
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
export async function rememberedFolder(id) {
  try {
    const known = await transact('folders', 'readonly', (s) => s.get(id));
    return known ? known.handle : null;
  } catch (e) {
    return null;
  }
}

// Forgets the recovery copy `key`; with `time`, only while it is still the copy of that time.
export function dropRecovery(key, time) {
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

export async function recoveryCopies() {
  try {
    const all = await transact('recovery', 'readonly', (s) => s.getAll());
    return (all || []).sort((a, b) => a.time - b.time);
  } catch (e) {
    console.error('Recovery copies could not be read: ' + e);
    return [];
  }
}
