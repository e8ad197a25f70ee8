// The page's state, which its parts share: the program started last, the game folder it
// edits, the canvas that shows its picture, and the pointer as the page last gave it.

export const ROOT_DEMO = '/game', ROOT_OWN = '/folder';

// The game folder: its kind, the name shown, its own name (`base`), and its files; of a
// folder opened in place also its handle and the id the page knows it by.
export const DEMO = { kind: 'demo', name: 'the demo game', base: 'demo', files: [] };

export const state = {
  // The program started last: { module, ready, running, status, graphics, root (its game
  // folder in its file system), restoring (a recovery copy it restores), said (its last line
  // on stderr), nextLevel (the level it starts again on when it ends), replaying (the session
  // it replays) and told (what it said about that session) }.
  program: null,
  folder: DEMO,
  // The canvas the picture goes onto, and when its first picture showed (ms from the page's
  // start).
  view: document.getElementById('screen'),
  firstPicture: null,
  // The pointer's last place in driver units, and whether over the picture; the buttons down,
  // as the driver numbers them.
  lastPointer: null,
  held: 0,
};

// Whether a program runs that takes input.
export function live() {
  const program = state.program;
  return program && program.ready && program.running;
}

// The game folder's place in the program's file system.
export function folderRoot() {
  return state.folder.kind === 'demo' ? ROOT_DEMO : ROOT_OWN;
}
