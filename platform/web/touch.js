// Touch: a tap is a left click, a finger held still half a second a right press, a drag a
// painted trail; and the bar of the editor's keys below the picture.
import { PLAIN } from './keys.js';
import { buttonsNow, driverPoint } from './pointer.js';
import { live, state } from './state.js';

const view = state.view;
const keyBar = document.getElementById('keys');

const HOLD_MS = 500, DRAG_PX = 8;
let touch = null;  // the finger down: { id, x, y (CSS px), start (driver point), mode, timer, edge, down }

// Where the editing screen scrolls: the pointer within 10 picture pixels of the view's left
// and right edges, above its top edge or below its bottom one (driver units).
function atViewEdge(p) {
  return state.program.graphics && (p.x < 20 || p.x >= 612 || p.y < 25 || p.y > 172);
}

// A finger lifted at an edge takes the pointer just inside it, once the editor has seen the
// release where the finger was; else the view would scroll on to the map's end.
function offViewEdge(point) {
  const m = state.program.module, frame = m._web_frames();
  const step = () => {
    if (!live() || state.program.module !== m || touch) return;
    if (m._web_frames() <= frame) {
      requestAnimationFrame(step);
      return;
    }
    state.lastPointer = { x: Math.min(Math.max(point.x, 20), 611), y: Math.min(Math.max(point.y, 25), 172), over: true };
    buttonsNow(state.lastPointer, state.held);
  };
  requestAnimationFrame(step);
}

export function touchDown(e) {
  if (touch || !live()) return;
  const point = driverPoint(e);
  showKeyBar();
  if (!point) return;
  state.lastPointer = point;
  buttonsNow(point, state.held);  // the pointer goes where the finger is, nothing pressed yet
  touch = { id: e.pointerId, x: e.clientX, y: e.clientY, start: point, mode: 'pending', timer: 0, edge: atViewEdge(point), down: performance.now() };
  const mine = touch;
  // A finger held at an edge scrolls the view: that is no right press.
  if (!touch.edge) touch.timer = setTimeout(() => {
    if (touch !== mine || mine.mode !== 'pending' || !live()) return;
    mine.mode = 'hold';
    buttonsNow(state.lastPointer, 2);
  }, HOLD_MS);
}

export function touchMove(e) {
  if (!touch || e.pointerId !== touch.id || !live()) return;
  if (touch.mode === 'pending') {
    if (Math.hypot(e.clientX - touch.x, e.clientY - touch.y) < DRAG_PX) return;
    clearTimeout(touch.timer);
    touch.mode = 'drag';
    buttonsNow(touch.start, 1);  // the trail starts where the finger went down
    return;
  }
  state.lastPointer = driverPoint(e) || state.lastPointer;
  buttonsNow(state.lastPointer, state.held);
}

export function touchUp(e) {
  if (!touch || e.pointerId !== touch.id) return;
  clearTimeout(touch.timer);
  const { mode, edge, down } = touch;
  touch = null;
  if (!live()) return;
  if (mode === 'pending' && !(edge && performance.now() - down >= HOLD_MS)) {
    // Pressed and let go at once: the driver still reports the press at its next request.
    buttonsNow(state.lastPointer, 1);
    buttonsNow(state.lastPointer, 0);
  } else buttonsNow(state.lastPointer, 0);
  if (atViewEdge(state.lastPointer)) offViewEdge(state.lastPointer);
}

// A tablet shows no keyboard for a canvas: a bar of the editor's keys, below the picture,
// on a touch screen. Its keys go to the program as typed keys do.
function showKeyBar() {
  keyBar.classList.add('shown');
}
if (matchMedia('(pointer: coarse)').matches) showKeyBar();
keyBar.addEventListener('click', (e) => {
  const button = e.target instanceof Element && e.target.closest('button');
  if (!button) return;
  view.focus();
  if (!live()) return;
  const key = button.dataset.key;
  if (!key) return;  // the bar's other buttons (phone.js)
  const m = state.program.module;
  m._web_key(key in PLAIN ? PLAIN[key] : key.charCodeAt(0));
  if (m.vornInput) m.vornInput();
});
keyBar.addEventListener('pointerdown', (e) => e.preventDefault());  // the canvas keeps the focus
