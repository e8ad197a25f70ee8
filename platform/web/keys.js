// The keyboard: a key press as the codes the PC's BIOS gave for it, handed to the program, and
// the page's own keys (the history's, the help's, fullscreen's) before it.
import { helpKey, outsidePicture } from './help.js';
import { questionOpen } from './leaving.js';
import { toggleFullscreen } from './picture.js';
import { live, state } from './state.js';

// The keys without a character of their own, by the browser's name: their code (PLAIN) or
// the scan code that follows a 0 (SCAN), as the machine's own key table gives them when the
// program starts, so that the page and the window never disagree.
export const PLAIN = {};
export const SCAN = {};
export function learnKeys(m) {
  for (const line of m.UTF8ToString(m._web_key_table()).trim().split('\n')) {
    const [name, ...codes] = line.split(' ');
    if (codes.length === 2) SCAN[name] = Number(codes[1]);
    else PLAIN[name] = Number(codes[0]);
  }
}
// Keys the browser keeps for itself as well: reload, its fullscreen, its tools.
const BROWSER_KEYS = new Set(['F5', 'F11', 'F12']);

// The codes of a key press, and whether the browser's own meaning of it stays.
function keyCodes(e) {
  if (e.key in PLAIN) return { codes: [PLAIN[e.key]], browser: e.ctrlKey || e.metaKey };
  if (e.key in SCAN) return { codes: [0, SCAN[e.key]], browser: BROWSER_KEYS.has(e.key) || e.ctrlKey || e.metaKey };
  const altGr = e.ctrlKey && e.altKey;
  if (e.ctrlKey && !e.altKey && /^[a-zA-Z]$/.test(e.key))
    return { codes: [e.key.toLowerCase().charCodeAt(0) - 96], browser: true };
  if (e.key.length === 1 && e.key.charCodeAt(0) < 128 && !e.metaKey && (!e.ctrlKey || altGr))
    return { codes: [e.key.charCodeAt(0)], browser: false };
  return { codes: [], browser: true };
}

// Ctrl+Z undoes, Ctrl+Y and Ctrl+Shift+Z redo a step of the level; in the menu they are the
// program's keys.
function historyKey(e) {
  if (!live() || !e.ctrlKey || e.altKey || e.metaKey) return false;
  const key = e.key.toLowerCase();
  if (key !== 'z' && key !== 'y') return false;
  const m = state.program.module;
  if (!m._web_history(key === 'y' || e.shiftKey ? 1 : 0)) return false;
  e.preventDefault();
  if (m.vornInput) m.vornInput();
  return true;
}

window.addEventListener('keydown', (e) => {
  if (questionOpen()) return;  // the question's own keys
  if (historyKey(e)) return;
  if (helpKey(e)) {
    e.preventDefault();
    return;
  }
  if (e.altKey && e.key === 'Enter') {
    e.preventDefault();
    if (!e.repeat) toggleFullscreen();
    return;
  }
  if (!live() || e.isComposing || outsidePicture(e)) return;
  const { codes, browser } = keyCodes(e);
  if (!codes.length) return;
  if (!browser) e.preventDefault();
  const m = state.program.module;
  for (const c of codes) m._web_key(c);
  if (m.vornInput) m.vornInput();
});
