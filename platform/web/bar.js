// The bar above the picture: its buttons that choose a game folder (open one in place, upload
// a copy) and take its levels out (one .zip), the folder's name, and the notice line below it.
import { directoryEntries, fileEntries, readGameFiles, reportText } from './folder_read.js';
import { rememberFolder } from './folder_store.js';
import { downloadBlob, levelFiles, zip } from './folder_zip.js';
import { leaveRunningEditor } from './leaving.js';
import { restart } from './program.js';
import { folderRoot, state } from './state.js';

const view = state.view;
const folderLabel = document.getElementById('folder');
const upload = document.getElementById('upload');

// How far the reading of a large folder is, in the folder's place on the bar.
export function progress(text) {
  folderLabel.textContent = text;
}

// A line above the picture saying what happened to a folder or a drop, until OK.
const notice = document.getElementById('notice');
export function say(text) {
  document.getElementById('notice-text').textContent = text;
  notice.hidden = !text;
}
document.getElementById('notice-close').addEventListener('click', () => {
  say('');
  view.focus();
});

// Opens a game folder from its entries ({ path, size, read() }), reading only what the editor
// can open, and says what was left out.
export async function openFolder(what, entries, options) {
  const report = await readGameFiles(entries, progress);
  state.folder = { ...what, files: report.files };
  say(report.files.length || entries.length ? reportText(report) : 'The folder is empty.');
  restart(options);
}

document.getElementById('open').addEventListener('click', async (e) => {
  e.currentTarget.blur();
  if (!window.showDirectoryPicker) {
    upload.click();
    return;
  }
  let handle;
  try {
    handle = await showDirectoryPicker({ id: 'game', mode: 'readwrite' });
  } catch (err) {
    view.focus();
    return;  // the choice was cancelled
  }
  if (!(await leaveRunningEditor())) return view.focus();
  const id = await rememberFolder(handle);
  const entries = await directoryEntries(handle, '', [], progress);
  await openFolder({ kind: 'folder', name: handle.name, base: handle.name, id, handle }, entries);
});

// Every level of the current folder as the program has it (saves included), so that work
// saved in the browser can always be taken out.
document.getElementById('download').addEventListener('click', (e) => {
  e.currentTarget.blur();
  view.focus();
  if (!state.program || !state.program.ready) return say('The game folder is not open yet.');
  const files = levelFiles(state.program.module.FS, folderRoot());
  if (!files.length) return say('The game folder holds no levels.');
  const name = state.folder.kind === 'demo' ? 'demo game' : state.folder.name.replace(/ \(a copy.*$/, '');
  const renamed = [];
  downloadBlob(`${name.replace(/[\\/:*?"<>|]+/g, '_')} levels.zip`, zip(files, renamed));
  if (renamed.length) say(`In the zip, names that would unpack elsewhere or onto another are renamed: ${renamed.map((r) => `${r.path} as ${r.name}`).join('; ')}.`);
});

document.getElementById('copy').addEventListener('click', (e) => {
  e.currentTarget.blur();
  upload.click();
});

export function openCopy(name, list) {
  return openFolder({ kind: 'upload', name: name + ' (a copy: saves are downloaded)', base: name }, fileEntries(list));
}

upload.addEventListener('change', async () => {
  const list = [...upload.files];
  upload.value = '';
  if (!list.length || !(await leaveRunningEditor())) return view.focus();
  const name = (list[0].webkitRelativePath || '').split('/')[0] || 'uploaded folder';
  await openCopy(name, list.map((f) => ({
    path: (f.webkitRelativePath || f.name).split('/').slice(1).join('/') || f.name, file: f,
  })));
});
