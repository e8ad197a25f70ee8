// Recovery copies: unsaved work kept in the browser, offered back at the next visit (Restore
// or Discard), and let go once the program has put one in place.
import { openFolder, progress, say } from './bar.js';
import { directoryEntries } from './folder_read.js';
import { dropRecovery, recoveryCopies, rememberedFolder } from './folder_store.js';
import { downloadBlob } from './folder_zip.js';
import { answered, leaveRunningEditor } from './leaving.js';
import { restart } from './program.js';
import { DEMO, state } from './state.js';

const view = state.view;

export function recoveryKey(where, level) {
  return `${where.kind}:${where.id || where.base}:${level.toLowerCase()}`;
}

const offers = document.getElementById('recovery');

function whenText(time) {
  const t = new Date(time), now = new Date();
  const two = (n) => String(n).padStart(2, '0');
  const clock = `${two(t.getHours())}:${two(t.getMinutes())}`;
  return t.toDateString() === now.toDateString() ? clock : `${t.getFullYear()}-${two(t.getMonth() + 1)}-${two(t.getDate())} ${clock}`;
}

// One line for each recovery copy kept from an earlier visit.
export async function offerRecovery() {
  for (const copy of await recoveryCopies()) {
    const row = document.createElement('div');
    row.className = 'offer';
    const where = copy.kind === 'demo' ? '' : ` in ${copy.kind === 'upload' ? 'the copy of ' : ''}${copy.folder}`;
    const text = document.createElement('span');
    text.textContent = `Unsaved edits of ${copy.level}${where} from ${whenText(copy.time)}: `;
    const restoreButton = document.createElement('button');
    restoreButton.type = 'button';
    restoreButton.textContent = 'Restore';
    restoreButton.addEventListener('click', () => {
      answered('recovery-copy', copy.level, 'restore');
      restoreCopy(copy, row);
    });
    const discard = document.createElement('button');
    discard.type = 'button';
    discard.textContent = 'Discard';
    discard.addEventListener('click', async () => {
      answered('recovery-copy', copy.level, 'discard');
      row.remove();
      await dropRecovery(copy.key, copy.time);
      view.focus();
    });
    row.append(text, restoreButton, ' / ', discard);
    offers.append(row);
  }
  offers.hidden = !offers.children.length;
}

// Puts a recovery copy in place of its level (the level there now kept in backups/) and
// loads it: in the demo folder, or in a folder opened in place once the browser lets the
// page open it again. A copy of an uploaded folder (which the page no longer has) goes to
// the downloads instead.
async function restoreCopy(copy, row) {
  let target = copy.kind === 'demo' ? DEMO : null;
  const handle = copy.kind === 'folder' && copy.folderId ? await rememberedFolder(copy.folderId) : null;
  if (handle) {
    try {
      if ((await handle.requestPermission({ mode: 'readwrite' })) === 'granted') target = handle;
    } catch (e) {
      console.error('The folder could not be opened again: ' + e);
    }
  }
  if (!target) {
    downloadBlob(copy.level.split('/').pop(), new Blob([copy.data], { type: 'application/octet-stream' }));
    await dropRecovery(copy.key, copy.time);
    finishOffer(row);
    return say(`The unsaved edits of ${copy.level} are in your downloads: the folder ${copy.folder} is not open here.`);
  }
  if (!(await leaveRunningEditor())) return;
  finishOffer(row);
  if (target === DEMO) {
    state.folder = DEMO;
    say('');
    restart({ restore: copy });
  } else {
    const entries = await directoryEntries(target, '', [], progress);
    await openFolder({ kind: 'folder', name: target.name, base: target.name, id: copy.folderId, handle: target }, entries, { restore: copy });
  }
}

function finishOffer(row) {
  row.remove();
  offers.hidden = !offers.children.length;
  view.focus();
}

// The program has put the copy in place: the copy is no longer needed.
export function restored(which) {
  const copy = which.restoring;
  which.restoring = null;
  if (!which.module.FS.analyzePath(which.root + '/recovery/' + copy.level).exists) dropRecovery(copy.key, copy.time);
}
