// The help beside the picture: the keys, the buttons and where saves go, from the bar's ? button
// or the ? key outside the picture.
import { state } from './state.js';

const view = state.view;
const helpButton = document.getElementById('help');
const helpPanel = document.getElementById('help-panel');

function showHelp(open) {
  helpPanel.hidden = !open;
  helpButton.setAttribute('aria-expanded', String(open));
  if (open) helpPanel.focus();
  else view.focus();
}
helpButton.addEventListener('click', () => showHelp(helpPanel.hidden));
document.getElementById('help-close').addEventListener('click', () => showHelp(false));
// '?' opens and closes it from the bar and the panel; on the picture every key is the
// program's. Esc closes it.
export function helpKey(e) {
  const inPanel = !helpPanel.hidden && outsidePicture(e) && e.target.closest('#help-panel');
  if (e.key === '?' && outsidePicture(e)) showHelp(helpPanel.hidden);
  else if (e.key === 'Escape' && inPanel) showHelp(false);
  else return false;
  return true;
}
// Whether a key went to the bar, the help or the level list rather than to the picture.
export function outsidePicture(e) {
  return e.target instanceof Element && e.target.closest('#bar, #help-panel, #levels') !== null;
}
