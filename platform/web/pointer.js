// The pointer: the mouse over the picture is the machine's mouse, its buttons the driver's;
// the pointer events of the canvas (a finger's go to touch.js); and the pause while the page
// has no focus.
import { canvasDriverPoint, updateCursor } from './picture.js';
import { live, state } from './state.js';
import { touchDown, touchMove, touchUp } from './touch.js';

const view = state.view;
const pausedSign = document.getElementById('paused');

// The pointer's place in driver units, or null when it lies outside the canvas (captured
// while a button is held): as in the window, the driver's pointer then stays where it was.
export function driverPoint(e) {
  const box = view.getBoundingClientRect();
  const px = (e.clientX - box.left) * view.width / box.width;
  const py = (e.clientY - box.top) * view.height / box.height;
  if (px < 0 || py < 0 || px >= view.width || py >= view.height) return null;
  return canvasDriverPoint(px, py, view.width, view.height);
}

// The buttons held come from every pointer event's `buttons` (left 1, right 2, middle 4: the
// driver's own bits), since a browser reports a second button pressed or let go during a held
// press as a move, not as a press or a release.
export function buttonsNow(point, now) {
  const pressed = now & ~state.held, released = state.held & ~now;
  state.held = now;
  const m = state.program.module;
  m._web_pointer(point.x, point.y, pressed, released);
  if (m.vornInput) m.vornInput();
}

function pointer(e) {
  if (!live()) return;
  state.lastPointer = driverPoint(e) || state.lastPointer;
  if (!state.lastPointer) return;
  updateCursor();
  buttonsNow(state.lastPointer, e.buttons & 7);
}

// A release outside the canvas (the pointer not captured) still lets the button go, where the
// pointer was last over the canvas.
function releasedElsewhere(e) {
  if (!live() || e.target === view || !(state.held & ~e.buttons)) return;
  buttonsNow(state.lastPointer, state.held & e.buttons);
}

// Without the focus the machine pauses, and says so over the picture; buttons held then are
// let go, as their release would go elsewhere.
function showPaused(shown) {
  pausedSign.classList.toggle('shown', shown);
}
window.addEventListener('blur', () => {
  if (!live()) return;
  const m = state.program.module;
  if (state.held && state.lastPointer) m._web_pointer(state.lastPointer.x, state.lastPointer.y, 0, state.held);
  state.held = 0;
  m._web_focus(0);
  showPaused(true);
});
window.addEventListener('focus', () => {
  showPaused(false);
  if (!live()) return;
  const m = state.program.module;
  m._web_focus(1);
  if (m.vornInput) m.vornInput();
});
window.addEventListener('pointerdown', () => showPaused(false), true);
window.addEventListener('keydown', () => showPaused(false), true);

view.addEventListener('pointermove', (e) => (e.pointerType === 'touch' ? touchMove(e) : pointer(e)));
view.addEventListener('pointerdown', (e) => {
  view.focus();
  view.setPointerCapture(e.pointerId);
  if (e.pointerType === 'touch') touchDown(e);
  else pointer(e);
});
view.addEventListener('pointerup', (e) => (e.pointerType === 'touch' ? touchUp(e) : pointer(e)));
view.addEventListener('pointercancel', (e) => {
  if (e.pointerType === 'touch') touchUp(e);
});
window.addEventListener('pointerup', releasedElsewhere);
window.addEventListener('mouseup', releasedElsewhere);

view.addEventListener('contextmenu', (e) => e.preventDefault());
