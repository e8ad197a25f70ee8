// The same folder in other tabs of the page.
import { writeTree } from './folder_files.js';
import { state } from './state.js';

// A level saved in one tab is a level changed on disk for another tab editing it in the same
// folder (the demo game, or one folder opened in place): each save is told to the others,
// which put it in their program's folder, where S then asks before saving over it.
const tabs = typeof BroadcastChannel === 'function' ? new BroadcastChannel('vornedit-saves') : null;
const sharedFolder = (where) => (where.kind === 'demo' ? 'demo' : where.kind === 'folder' && where.id ? 'folder:' + where.id : null);
export function tellOtherPages(module, root, where) {
  const shared = sharedFolder(where);
  if (!tabs || !shared) return;
  const FS = module.FS, rename = FS.rename;
  FS.rename = function (from, to) {
    const r = rename.call(FS, from, to);
    const at = to.startsWith('/') ? to : FS.cwd() + '/' + to;
    if (!module.vornKeepsNothing && at.startsWith(root + '/') && /\.vmp$/i.test(at))
      tabs.postMessage({ folder: shared, path: at.slice(root.length + 1), data: FS.readFile(at) });
    return r;
  };
}
if (tabs) {
  tabs.onmessage = ({ data }) => {
    if (!state.program || !state.program.ready || sharedFolder(state.folder) !== data.folder) return;
    const m = state.program.module;
    m.vornKeepsNothing = true;  // the other tab keeps it
    try {
      writeTree(m.FS, state.program.root, data.path, data.data);
    } finally {
      m.vornKeepsNothing = false;
    }
  };
}
