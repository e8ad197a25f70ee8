// What the page reads from a game folder (opened in place, uploaded or dropped): only the
// files the editor can open, and a report of what was left out.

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
export async function readGameFiles(entries, progress) {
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
export function reportText(report) {
  const parts = [];
  if (report.skipped) parts.push(`${report.skipped.toLocaleString('en')} files the editor does not read were skipped`);
  if (report.refused.length) parts.push(`refused: ${report.refused.join('; ')}`);
  return parts.length ? parts.join('. ') + '.' : '';
}

// The entries of a folder opened in place (a directory handle), names first, reading nothing.
export async function directoryEntries(dir, prefix, out, progress) {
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
export function fileEntries(list) {
  return list.map(({ path, file }) => ({ path, size: file.size, time: file.lastModified, read: (most) => head(file, most) }));
}

// The files of a dropped folder (a FileSystemDirectoryEntry), with their paths inside it.
export async function droppedFolderFiles(dir, prefix, out) {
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
