// The page around the editor: it starts the program (vornedit.js) on a game folder, shows
// its picture, hands it keys and the pointer, and keeps what it saves. Its parts, one job
// each, share the page's state (state.js): the program (program.js), the picture and the
// canvas (picture.js), the keys (keys.js), the pointer (pointer.js), touch and the key bar
// (touch.js), the help (help.js), the bar and its notice (bar.js), drops (drop.js), leaving
// and the page's questions (leaving.js), recovery copies (recovery.js), replaying a session
// (replay.js), the same folder in other tabs (tabs.js); the game folders' files
// (folder_*.js).
//
// Game folders: the demo folder packed with the page (its saves kept in IndexedDB), a folder
// opened in place (saves are written straight back), or an uploaded copy (each save is also
// offered as a download).
import { say } from './bar.js';
import { dropLevel } from './drop.js';
import { endAndOpen } from './leaving.js';
import { PLAIN, SCAN } from './keys.js';
import { fitView } from './picture.js';
import { start } from './program.js';
import { offerRecovery } from './recovery.js';
import { replaySession } from './replay.js';
import { folderRoot, live, state } from './state.js';
import { testApi } from './testapi.js';
import './pointer.js';
import './touch.js';
import './tabs.js';

const view = state.view;

if (new URLSearchParams(location.search).has('test')) window.vornedit = testApi;

// What the page's other scripts use: picker.js and phone.js (the running program, its folder,
// its keys, leaving the level for another) and share.js (whether the program shows
// graphics, a level put in as a drop, the folder's level of a name, in any case as the
// editor matches names, and its bytes).
window.vornPage = {
  live,
  module: () => (live() ? state.program.module : null),
  graphics: () => !!(state.program && state.program.graphics),
  root: folderRoot,
  say,
  focus: () => view.focus(),
  endAndOpen,
  plainKeys: PLAIN,
  scanKeys: SCAN,
  dropLevel,
  replay: replaySession,
  levelNamed(name) {
    if (!live()) return null;
    const root = folderRoot();
    return state.program.module.FS.readdir(root).find((n) => n.toLowerCase() === name.toLowerCase()) || null;
  },
  readLevel(name) {
    const root = folderRoot();
    return live() ? state.program.module.FS.readFile(root + '/' + name) : null;
  },
};

fitView(null);
start();
offerRecovery();
