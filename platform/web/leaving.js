// Leaving: the page's questions before unsaved work is left (the leave question, and a level
// changed on disk), the answers the program asks of them, the work kept as the page goes, and
// leaving the editing screen for another level.
import { keptAll } from './folder_store.js';
import { live, state } from './state.js';

const view = state.view;

// Leaving the page with unsaved work asks first (in the browser's own words: a page may not
// word that question), and the unsaved work is kept as the page goes or is hidden.
export function unsaved() {
  return live() && state.program.graphics && state.program.module._web_unsaved() !== 0;
}
window.addEventListener('beforeunload', (e) => {
  if (!unsaved()) return;
  keepUnsavedWork();  // while the browser asks, the copy is written
  e.preventDefault();
  e.returnValue = '';
});
function keepUnsavedWork() {
  if (unsaved()) state.program.module._web_keep_recovery_now();
  if (live()) state.program.module._web_session_flush();
}
window.addEventListener('pagehide', keepUnsavedWork);
document.addEventListener('visibilitychange', () => {
  if (document.visibilityState === 'hidden') keepUnsavedWork();
});

// Before the page starts the program anew (another folder, a restored level): with unsaved
// work the designer is asked. "Save and leave" (Enter) saves as S does and leaves once it is
// kept; a failed save goes back to the level, where the program says why. "Leave without
// saving" keeps the unsaved work as a recovery copy. "Go back" (Esc) stays.
const question = document.getElementById('leave-question');
const changedQuestion = document.getElementById('changed-question');
function ask(dialog = question, first = 'leave-save') {
  return new Promise((resolve) => {
    dialog.returnValue = 'back';
    dialog.addEventListener('close', () => resolve(dialog.returnValue || 'back'), { once: true });
    dialog.showModal();
    document.getElementById(first).focus();
  });
}
// "NAME changed on disk since you opened it": Save over it (Enter; the file there is kept in
// backups/ first) or Go back (Esc).
function askChanged(level) {
  document.getElementById('changed-text').textContent = `${level} changed on disk since you opened it.`;
  return ask(changedQuestion, 'changed-save');
}
// Whether one of the questions is open: its keys are its own.
export function questionOpen() {
  return question.open || changedQuestion.open;
}
const ANSWERS = ['save', 'leave', 'back', 'restore', 'keep', 'discard'];
export async function askForProgram(q, about) {
  const answer = q === 'leave' ? await ask() : q === 'changed-on-disk' ? await askChanged(about) : null;
  view.focus();
  return ANSWERS.indexOf(answer);
}
// The answers to the page's own questions go where the program's go, to the one place every
// answer passes.
export function answered(q, about, answer) {
  if (!state.program || !state.program.ready) return answer;
  const m = state.program.module, args = [q, about, answer].map((t) => m.allocateUTF8(t));
  m._web_answered(...args);
  for (const at of args) m._free(at);
  return answer;
}
function editedLevel() {
  return document.title.replace(/\*? - Veldrune Mapeditor$/, '');
}
export async function leaveRunningEditor() {
  if (!unsaved()) return true;
  const m = state.program.module;
  let answer = answered('leave', editedLevel(), await ask());
  view.focus();
  if (answer === 'save' && m._web_changed_on_disk()) {
    answer = answered('changed-on-disk', editedLevel(), await askChanged(editedLevel()));
    view.focus();
    if (answer !== 'save') return false;
  }
  if (answer === 'save') {
    if (m._web_save()) {
      await keptAll();
      return true;
    }
    if (m.vornInput) m.vornInput();
    return false;
  }
  if (answer !== 'leave') return false;
  m._web_keep_recovery_now();
  await keptAll();
  return true;
}

// Leaves the editing screen with Esc, as the designer would (with unsaved work the keeper
// asks first); the program, ending, starts again on `level`. Answered Go back (or with a
// save that failed) it stays on its level, and a later Esc is the designer's own.
export function endAndOpen(level) {
  const which = state.program, m = which.module;
  which.nextLevel = level;
  m._web_key(27);
  if (m.vornInput) m.vornInput();
  let since = -1;  // the frame the Esc was taken in, no question open
  const watch = () => {
    if (state.program !== which || !which.running || which.nextLevel !== level) return;
    if (document.querySelector('dialog[open]') || m._web_keys_waiting() > 0) since = -1;
    else if (since < 0) since = m._web_frames();
    else if (m._web_frames() > since + 70) {
      which.nextLevel = null;
      return;
    }
    requestAnimationFrame(watch);
  };
  requestAnimationFrame(watch);
}
