// The program: each start of it (vornedit.js) on the game folder, with what the page gives it
// (its folder's files, the answers to its questions, where its picture and title go), and its
// end.
import { keepRecovery, dropRecovery, storedFiles } from './folder_store.js';
import { writeTree, watchWrites } from './folder_files.js';
import { say } from './bar.js';
import { learnKeys } from './keys.js';
import { askForProgram } from './leaving.js';
import { show } from './picture.js';
import { fetchSecond, instantiateProgram } from './program_code.js';
import { recoveryKey, restored } from './recovery.js';
import { REPLAY_FILE, showReplayFrame } from './replay.js';
import { ROOT_DEMO, ROOT_OWN, state } from './state.js';
import { tellOtherPages } from './tabs.js';

const view = state.view;
const endedBox = document.getElementById('ended');
const endedText = document.getElementById('ended-text');
const folderLabel = document.getElementById('folder');

// Starts the program on the current folder; with `restore` (a recovery copy of a level of
// that folder), the program puts the copy in place of the level and loads it; with `level`
// (a path in the folder) it loads that level, as its command line does; with `replay` (a
// session's name and bytes) it replays that session.
export async function start({ restore = null, level = null, replay = null } = {}) {
  endedBox.classList.remove('shown');
  folderLabel.textContent = 'Game folder: ' + state.folder.name;
  const where = state.folder;
  const root = where.kind === 'demo' ? ROOT_DEMO : ROOT_OWN;
  let saved = [];
  if (where.kind === 'demo') {
    try {
      saved = await storedFiles('demo/');
    } catch (e) {
      // Told, not passed over: the editor starts on the demo's own levels, and a save then
      // replaces the one this browser kept.
      say(`Your levels kept in this browser could not be read (${e.message || e}): the demo's own levels are shown, and saving one replaces the copy kept here.`);
    }
  }
  const current = { module: null, ready: false, running: true, status: 0, graphics: false, root, restoring: restore, said: '' };
  // A replay's refusal is said whole: which game file differs, then that it is not played.
  current.replaying = replay ? replay.name : null;
  current.told = [];
  // Each start keeps its unsaved edits under a key of its own: a copy another start left
  // (unsaved, or not yet offered) is never written over, nor forgotten by this one's save.
  const session = `${Date.now().toString(36)}-${Math.floor(Math.random() * 1e9).toString(36)}`;
  state.program = current;
  const module = {
    arguments: restore ? ['--game', root, '--restore', root + '/' + restore.level]
      : level ? ['--game', root, '--', root + '/' + level] : replay ? ['--replay', REPLAY_FILE] : [],
    // The unsaved edits of a level of this folder, kept in the browser (null once saved).
    vornRecovery: (level, bytes) => {
      const key = recoveryKey(where, level) + '#' + session;
      if (bytes) keepRecovery({ key, kind: where.kind, folder: where.base, folderId: where.id || null, level, time: Date.now(), data: bytes });
      else dropRecovery(key);
    },
    // The shell's questions the program asks (Esc with unsaved work, S over a level changed
    // on disk): the answer's number, as the program numbers them.
    vornAsk: (q, about) => (current === state.program ? askForProgram(q, about) : -1),
    // Only the program started last shows its picture. Once one is on screen, the rest of the
    // program's code is fetched.
    vornShow: (...args) => {
      if (current !== state.program) return;
      if (current.restoring) restored(current);
      show(...args);
      fetchSecond();
    },
    instantiateWasm: (imports, receive) =>
      instantiateProgram(imports, receive, (e) => finished(current, `the editor's code did not load: ${e.message || e}`)),
    // The page's title follows the window's: the level's name, marked while it is unsaved.
    vornTitle: (title) => {
      if (current !== state.program) return;
      document.title = title;
      showReplayFrame(module);
    },
    // What the shell tells the designer (a save that kept no backup), on the notice line.
    vornNotice: (title, text) => {
      if (current === state.program) say(`${title}: ${text}`);
    },
    print: (text) => console.log(text),
    printErr: (text) => {
      console.error(text);
      current.said = text;
      // Without the program's name, nor the command line's way round it, which the page has not.
      if (current.replaying) current.told.push(text.replace(/^[\w.-]+: /, '').replace(/ \(--force[^)]*\)/, ''));
    },
    onRuntimeInitialized() {
      if (!module.FS.analyzePath(root).exists) module.FS.mkdir(root);
      for (const f of where.kind === 'demo' ? saved : where.files) writeTree(module.FS, root, f.path, f.data, f.time);
      if (restore) writeTree(module.FS, root, 'recovery/' + restore.level, restore.data);
      if (replay) module.FS.writeFile(REPLAY_FILE, replay.data);
      watchWrites(module, root, where);
      tellOtherPages(module, root, where);
      module.FS.chdir(root);
      module._web_canvas(view.width, view.height);
      learnKeys(module);
      current.ready = true;
    },
    onExit(status) { finished(current, status); },
    onAbort(what) { finished(current, 'aborted: ' + what); },
  };
  current.module = module;
  try {
    await createVornedit(module);
  } catch (e) {
    if (!(e && e.name === 'ExitStatus')) finished(current, String(e));
  }
  view.focus();
}

function finished(which, status) {
  if (which !== state.program || !which.running) return;
  which.running = false;
  which.status = status;
  // Left for a level chosen from the list: the program starts again on it.
  if (which.nextLevel && status === 0) {
    start({ level: which.nextLevel });
    return;
  }
  if (which.restoring) {
    say(`The unsaved edits of ${which.restoring.level} were not restored: ${which.said}`);
    which.restoring = null;
  }
  if (which.replaying && status !== 0) say(`${which.replaying} was not replayed: ${which.told.slice(-4).join('; ') || status}`);
  endedText.textContent = status === 0 ? 'The editor has ended.' : 'The editor has ended (' +
    (typeof status === 'number' ? 'status ' + status : status) + ').';
  endedBox.classList.add('shown');
  view.style.cursor = '';
  document.getElementById('restart').focus();
}

// A new start leaves the old program where it sleeps: it never wakes again.
export function restart(options) {
  if (state.program && state.program.ready && state.program.running) state.program.module._web_session_flush();
  if (state.program) state.program.module.vornAbandoned = true;
  state.program = null;
  start(options);
}

// The program's exit ends its JavaScript call stack with an ExitStatus: that is no error.
window.addEventListener('error', (e) => {
  if (e.error && e.error.name === 'ExitStatus') e.preventDefault();
});
window.addEventListener('unhandledrejection', (e) => {
  if (e.reason && e.reason.name === 'ExitStatus') e.preventDefault();
});

document.getElementById('restart').addEventListener('click', (e) => {
  e.currentTarget.blur();
  restart();
});
