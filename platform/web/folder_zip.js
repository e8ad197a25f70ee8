// Taking levels out of the page: every level of a folder as one .zip, and a download.

// The levels (*.vmp, any case) under `root` of the program's file system, paths as stored,
// leaving out backups/ and recovery/ and a save's temporary files.
export function levelFiles(FS, root) {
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
export function zipNames(paths) {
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
export function zip(files, renamed = []) {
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

export function downloadBlob(name, blob) {
  const url = URL.createObjectURL(blob);
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}
