// Dropping on the page: a level joins the game folder, a game folder opens as an uploaded
// copy, a postcard joins the folder as the level it carries, a session file is replayed.
import { openCopy, say } from './bar.js';
import { writeTree } from './folder_files.js';
import { droppedFolderFiles, fileEntries, readGameFiles } from './folder_read.js';
import { leaveRunningEditor } from './leaving.js';
import { folderRoot, live, state } from './state.js';

// A dropped level goes into the current game folder, kept as the folder keeps saves; one of
// the same name (in any case, as the editor matches names) is replaced only when the designer
// agrees, and kept in backups/ first.
export async function dropLevel(file) {
  if (!live()) return say(`${file.name} was not added: the editor is not running (Start again first).`);
  const read = await readGameFiles(fileEntries([{ path: file.name, file }]), () => {});
  if (read.refused.length || !read.files.length) return say(`${file.name} was not added: ${read.refused[0] || 'not a level'}`);
  const data = read.files[0].data;  // as the editor reads it
  const FS = state.program.module.FS;
  const root = folderRoot();
  const same = FS.readdir(root).find((n) => n.toLowerCase() === file.name.toLowerCase());
  const name = same || file.name;
  if (same) {
    if (!confirm(`Replace ${same} in the game folder with the dropped one? The one there now is kept in backups/.`)) return;
    const m = state.program.module, at = m.allocateUTF8(same);
    const kept = m._web_keep_backup(at);
    m._free(at);
    if (!kept) return say(`${same} was not replaced: no backup of it could be made (${state.program.said}).`);
  }
  putFile(name, data);
  if (state.folder.files) state.folder.files = [...state.folder.files.filter((f) => f.path !== name), { path: name, data }];
  say(`${name} is in the game folder${same ? ' (the old one kept in backups/)' : ''}: load it with 2.`);
}

// Into the running program's folder, kept as its saves are (an upload copy's are not
// offered as downloads: nothing was saved).
function putFile(path, data) {
  const m = state.program.module;
  m.vornKeepsNothing = state.folder.kind === 'upload';
  try {
    writeTree(m.FS, folderRoot(), path, data);
  } finally {
    m.vornKeepsNothing = false;
  }
}

window.addEventListener('dragover', (e) => {
  e.preventDefault();
  e.dataTransfer.dropEffect = 'copy';
});
window.addEventListener('drop', async (e) => {
  e.preventDefault();
  const items = [...e.dataTransfer.items].filter((i) => i.kind === 'file');
  const entries = items.map((i) => (i.webkitGetAsEntry ? i.webkitGetAsEntry() : null));
  const files = items.map((i) => i.getAsFile());
  const dir = entries.find((en) => en && en.isDirectory);
  if (dir) {
    if (items.length > 1) return say('Drop one game folder at a time.');
    if (!(await leaveRunningEditor())) return;
    return openCopy(dir.name, await droppedFolderFiles(dir, '', []));
  }
  // A session file is replayed.
  if (files.length === 1 && files[0] && /\.vrec$/i.test(files[0].name)) return window.vornSessions.playFile(files[0]);
  // Postcards (share.js) join the folder as the levels they carry.
  if (files.some((f) => f && /\.png$/i.test(f.name)) && files.every((f) => f && /\.(png|vmp)$/i.test(f.name))) {
    for (const f of files) await (/\.png$/i.test(f.name) ? window.vornShare.openCard(f) : dropLevel(f));
    return;
  }
  const others = files.filter((f) => f && !/\.vmp$/i.test(f.name));
  if (!files.length || others.length)
    return say(`Only levels (.vmp) and game folders can be dropped here${others.length ? `: ${others.map((f) => f.name).join(', ')} is neither` : ''}.`);
  for (const f of files) await dropLevel(f);
});
