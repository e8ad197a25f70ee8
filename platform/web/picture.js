// The picture: the program's 320 x 200 (or 640 x 400 text) pixels go the window's way,
// enlarged by whole factors and then scaled linearly into the largest centred 4:3 rectangle of
// the canvas, black around it. The program scales it (the window's own scaler, in the
// program) and hands over only the rectangle a frame changed, which goes onto the canvas as
// it is. Here also the canvas's size, the pointer's place over it, and fullscreen.
//
// The canvas is desynchronised: what goes onto it reaches the screen on its own, without the
// page's compositor taking in a changed page for every frame the picture changed (half that
// thread's work with the pointer moving, in headless Chromium), and without the canvas copying
// itself before each change. A canvas of the picture's own size enlarged by the browser costs
// about as much and cannot show the crisp scaling; a WebGL canvas scaled in a shader costs
// more where the browser composites without the graphics card, as it reads each frame back.
import { live, state } from './state.js';

const DRIVER_W = 640, DRIVER_H = 200;
const view = state.view;
const stage = document.getElementById('stage');
const ctx = view.getContext('2d', { alpha: false, desynchronized: true });

// The scaled picture (w x h RGBA in the program's memory), its top left at (x, y) of the
// canvas; the rectangle (dx, dy, dw, dh) of it changed.
export function show(heap, pixels, w, h, x, y, dx, dy, dw, dh, graphics) {
  const data = new Uint8ClampedArray(heap.buffer, pixels, w * h * 4);
  ctx.putImageData(new ImageData(data, w, h), x, y, dx, dy, dw, dh);
  if (state.program && state.program.graphics !== graphics) {
    state.program.graphics = graphics;
    updateCursor();
  }
  if (state.firstPicture === null) state.firstPicture = performance.now();
}

// The largest centred 4:3 rectangle of a w x h area.
export function pictureRect(w, h) {
  let rw, rh;
  if (w * 3 >= h * 4) {
    rh = h;
    rw = Math.floor(h * 4 / 3);
  } else {
    rw = w;
    rh = Math.floor(w * 3 / 4);
  }
  return { x: Math.floor((w - rw) / 2), y: Math.floor((h - rh) / 2), w: rw, h: rh };
}

// Canvas pixel (px, py) of a w x h canvas in driver units, clamped to the picture's edges,
// and whether it lies over the picture (as present/geometry.h has it for the window).
export function canvasDriverPoint(px, py, w, h) {
  const r = pictureRect(w, h);
  const x = Math.floor((px - r.x) * DRIVER_W / r.w), y = Math.floor((py - r.y) * DRIVER_H / r.h);
  return {
    x: Math.min(Math.max(x, 0), DRIVER_W - 1), y: Math.min(Math.max(y, 0), DRIVER_H - 1),
    over: px >= r.x && px < r.x + r.w && py >= r.y && py < r.y + r.h,
  };
}

// The machine's own pointer stands for the system's over the editing screen's picture.
export function updateCursor() {
  view.style.cursor = live() && state.program.graphics && state.lastPointer && state.lastPointer.over ? 'none' : '';
}

// The canvas holds as many pixels as the screen shows in its place.
export function fitView(entry) {
  let w, h;
  if (entry && entry.devicePixelContentBoxSize) {
    w = entry.devicePixelContentBoxSize[0].inlineSize;
    h = entry.devicePixelContentBoxSize[0].blockSize;
  } else {
    w = Math.round(view.clientWidth * devicePixelRatio);
    h = Math.round(view.clientHeight * devicePixelRatio);
  }
  if (w === view.width && h === view.height) return;
  view.width = w;  // clears the canvas to black
  view.height = h;
  if (state.program && state.program.ready) state.program.module._web_canvas(w, h);
}
new ResizeObserver((entries) => fitView(entries[0])).observe(view);

// ---- fullscreen ----

export function toggleFullscreen() {
  if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
  else stage.requestFullscreen().catch(() => {});
  view.focus();
}
document.getElementById('fullscreen').addEventListener('click', (e) => {
  e.currentTarget.blur();
  toggleFullscreen();
});
