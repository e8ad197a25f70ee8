// The page around the editor: it starts the program (vornedit.js) on a game folder, shows
// its picture, hands it keys and the pointer, and keeps what it saves.
//
// The picture goes the window's way: the program's 320 x 200 (or 640 x 400 text) pixels,
// enlarged by whole factors and then scaled linearly into the largest centred 4:3 rectangle of
// the canvas, black around it. The program scales it (the window's own scaler, in the
// program) and hands over only the rectangle a frame changed, which goes onto the canvas as
// it is.
//
// Game folders (folders.js): the demo folder packed with the page (its saves kept in
// IndexedDB), a folder opened in place (saves are written straight back), or an uploaded copy
// (each save is also offered as a download); here the buttons that choose one.
'use strict';

(function () {
  const {
    levelFiles, zip, downloadBlob, writeTree, watchWrites, keptAll, storedFiles, keepRecovery, dropRecovery,
    recoveryCopies, rememberFolder, rememberedFolder, readGameFiles, reportText, directoryEntries, fileEntries, droppedFolderFiles,
  } = window.vornFolders;
  const DRIVER_W = 640, DRIVER_H = 200;
  const ROOT_DEMO = '/game', ROOT_OWN = '/folder';

  const view = document.getElementById('screen');
  const stage = document.getElementById('stage');
  const endedBox = document.getElementById('ended');
  const endedText = document.getElementById('ended-text');
  const folderLabel = document.getElementById('folder');
  const upload = document.getElementById('upload');
  const pausedSign = document.getElementById('paused');
  const helpButton = document.getElementById('help');
  const helpPanel = document.getElementById('help-panel');
  const keyBar = document.getElementById('keys');
  const ctx = view.getContext('2d', { alpha: false });

  // ---- the program ----

  // The program started last: { module, ready, running, status, graphics, root (its game
  // folder in its file system), restoring (a recovery copy it restores), said (its last line
  // on stderr) }.
  let program = null;
  // The game folder: its kind, the name shown, its own name (`base`), and its files; of a
  // folder opened in place also its handle and the id the page knows it by.
  const DEMO = { kind: 'demo', name: 'the demo game', base: 'demo', files: [] };
  let folder = DEMO;

  // Starts the program on the current folder; with `restore` (a recovery copy of a level of
  // that folder), the program puts the copy in place of the level and loads it; with `level`
  // (a path in the folder) it loads that level, as its command line does; with `replay` (a
  // session's name and bytes) it replays that session.
  async function start({ restore = null, level = null, replay = null } = {}) {
    endedBox.classList.remove('shown');
    folderLabel.textContent = 'Game folder: ' + folder.name;
    const where = folder;
    const root = where.kind === 'demo' ? ROOT_DEMO : ROOT_OWN;
    const saved = where.kind === 'demo' ? await storedFiles('demo/') : [];
    const current = { module: null, ready: false, running: true, status: 0, graphics: false, root, restoring: restore, said: '' };
    // A replay's refusal is said whole: which game file differs, then that it is not played.
    current.replaying = replay ? replay.name : null;
    current.told = [];
    // Each start keeps its unsaved edits under a key of its own: a copy another start left
    // (unsaved, or not yet offered) is never written over, nor forgotten by this one's save.
    const session = `${Date.now().toString(36)}-${Math.floor(Math.random() * 1e9).toString(36)}`;
    program = current;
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
      vornAsk: (q, about) => (current === program ? askForProgram(q, about) : -1),
      // Only the program started last shows its picture.
      vornShow: (...args) => {
        if (current !== program) return;
        if (current.restoring) restored(current);
        show(...args);
      },
      // The page's title follows the window's: the level's name, marked while it is unsaved.
      vornTitle: (title) => {
        if (current !== program) return;
        document.title = title;
        showReplayFrame(module);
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
    if (which !== program || !which.running) return;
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

  // Whether a program runs that takes input.
  function live() {
    return program && program.ready && program.running;
  }

  // A new start leaves the old program where it sleeps: it never wakes again.
  function restart(options) {
    if (program && program.ready && program.running) program.module._web_session_flush();
    if (program) program.module.vornAbandoned = true;
    program = null;
    start(options);
  }

  // The program's exit ends its JavaScript call stack with an ExitStatus: that is no error.
  window.addEventListener('error', (e) => {
    if (e.error && e.error.name === 'ExitStatus') e.preventDefault();
  });
  window.addEventListener('unhandledrejection', (e) => {
    if (e.reason && e.reason.name === 'ExitStatus') e.preventDefault();
  });

  // ---- the picture ----

  let firstPicture = null;

  // The scaled picture (w x h RGBA in the program's memory), its top left at (x, y) of the
  // canvas; the rectangle (dx, dy, dw, dh) of it changed.
  function show(heap, pixels, w, h, x, y, dx, dy, dw, dh, graphics) {
    const data = new Uint8ClampedArray(heap.buffer, pixels, w * h * 4);
    ctx.putImageData(new ImageData(data, w, h), x, y, dx, dy, dw, dh);
    if (program && program.graphics !== graphics) {
      program.graphics = graphics;
      updateCursor();
    }
    if (firstPicture === null) firstPicture = performance.now();
  }

  // The largest centred 4:3 rectangle of a w x h area.
  function pictureRect(w, h) {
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

  // The canvas holds as many pixels as the screen shows in its place.
  function fitView(entry) {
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
    if (program && program.ready) program.module._web_canvas(w, h);
  }
  new ResizeObserver((entries) => fitView(entries[0])).observe(view);

  // Leaving the page with unsaved work asks first (in the browser's own words: a page may not
  // word that question), and the unsaved work is kept as the page goes or is hidden.
  function unsaved() {
    return live() && program.graphics && program.module._web_unsaved() !== 0;
  }
  window.addEventListener('beforeunload', (e) => {
    if (!unsaved()) return;
    keepUnsavedWork();  // while the browser asks, the copy is written
    e.preventDefault();
    e.returnValue = '';
  });
  function keepUnsavedWork() {
    if (unsaved()) program.module._web_keep_recovery_now();
    if (live()) program.module._web_session_flush();
  }
  window.addEventListener('pagehide', keepUnsavedWork);
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') keepUnsavedWork();
  });

  // ---- fullscreen ----

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
    else stage.requestFullscreen().catch(() => {});
    view.focus();
  }
  document.getElementById('fullscreen').addEventListener('click', (e) => {
    e.currentTarget.blur();
    toggleFullscreen();
  });

  // ---- help ----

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
  function helpKey(e) {
    const inPanel = !helpPanel.hidden && outsidePicture(e) && e.target.closest('#help-panel');
    if (e.key === '?' && outsidePicture(e)) showHelp(helpPanel.hidden);
    else if (e.key === 'Escape' && inPanel) showHelp(false);
    else return false;
    return true;
  }
  // Whether a key went to the bar, the help or the level list rather than to the picture.
  function outsidePicture(e) {
    return e.target instanceof Element && e.target.closest('#bar, #help-panel, #levels') !== null;
  }

  // ---- keys: the codes the PC's BIOS gave ----

  // The keys without a character of their own, by the browser's name: their code (PLAIN) or
  // the scan code that follows a 0 (SCAN), as the machine's own key table gives them when the
  // program starts, so that the page and the window never disagree.
  const PLAIN = {};
  const SCAN = {};
  function learnKeys(m) {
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
    const m = program.module;
    if (!m._web_history(key === 'y' || e.shiftKey ? 1 : 0)) return false;
    e.preventDefault();
    if (m.vornInput) m.vornInput();
    return true;
  }

  window.addEventListener('keydown', (e) => {
    if (question.open || changedQuestion.open) return;  // the question's own keys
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
    const m = program.module;
    for (const c of codes) m._web_key(c);
    if (m.vornInput) m.vornInput();
  });

  // ---- the pointer: the machine's mouse over the picture ----

  // Canvas pixel (px, py) of a w x h canvas in driver units, clamped to the picture's edges,
  // and whether it lies over the picture (as present/geometry.h has it for the window).
  function canvasDriverPoint(px, py, w, h) {
    const r = pictureRect(w, h);
    const x = Math.floor((px - r.x) * DRIVER_W / r.w), y = Math.floor((py - r.y) * DRIVER_H / r.h);
    return {
      x: Math.min(Math.max(x, 0), DRIVER_W - 1), y: Math.min(Math.max(y, 0), DRIVER_H - 1),
      over: px >= r.x && px < r.x + r.w && py >= r.y && py < r.y + r.h,
    };
  }

  // The pointer's place in driver units, or null when it lies outside the canvas (captured
  // while a button is held): as in the window, the driver's pointer then stays where it was.
  function driverPoint(e) {
    const box = view.getBoundingClientRect();
    const px = (e.clientX - box.left) * view.width / box.width;
    const py = (e.clientY - box.top) * view.height / box.height;
    if (px < 0 || py < 0 || px >= view.width || py >= view.height) return null;
    return canvasDriverPoint(px, py, view.width, view.height);
  }

  let lastPointer = null;  // the pointer's last place in driver units, and whether over the picture
  let held = 0;  // buttons down, as the driver numbers them

  function updateCursor() {
    view.style.cursor = live() && program.graphics && lastPointer && lastPointer.over ? 'none' : '';
  }

  // The buttons held come from every pointer event's `buttons` (left 1, right 2, middle 4: the
  // driver's own bits), since a browser reports a second button pressed or let go during a held
  // press as a move, not as a press or a release.
  function buttonsNow(point, now) {
    const pressed = now & ~held, released = held & ~now;
    held = now;
    const m = program.module;
    m._web_pointer(point.x, point.y, pressed, released);
    if (m.vornInput) m.vornInput();
  }

  function pointer(e) {
    if (!live()) return;
    lastPointer = driverPoint(e) || lastPointer;
    if (!lastPointer) return;
    updateCursor();
    buttonsNow(lastPointer, e.buttons & 7);
  }

  // A release outside the canvas (the pointer not captured) still lets the button go, where the
  // pointer was last over the canvas.
  function releasedElsewhere(e) {
    if (!live() || e.target === view || !(held & ~e.buttons)) return;
    buttonsNow(lastPointer, held & e.buttons);
  }

  // Without the focus the machine pauses, and says so over the picture; buttons held then are
  // let go, as their release would go elsewhere.
  function showPaused(shown) {
    pausedSign.classList.toggle('shown', shown);
  }
  window.addEventListener('blur', () => {
    if (!live()) return;
    const m = program.module;
    if (held && lastPointer) m._web_pointer(lastPointer.x, lastPointer.y, 0, held);
    held = 0;
    m._web_focus(0);
    showPaused(true);
  });
  window.addEventListener('focus', () => {
    showPaused(false);
    if (!live()) return;
    const m = program.module;
    m._web_focus(1);
    if (m.vornInput) m.vornInput();
  });
  window.addEventListener('pointerdown', () => showPaused(false), true);
  window.addEventListener('keydown', () => showPaused(false), true);

  // ---- touch: a tap is a left click, a finger held still half a second a right press, a
  // drag a painted trail ----

  const HOLD_MS = 500, DRAG_PX = 8;
  let touch = null;  // the finger down: { id, x, y (CSS px), start (driver point), mode, timer, edge, down }

  // Where the editing screen scrolls: the pointer within 10 picture pixels of the view's left
  // and right edges, above its top edge or below its bottom one (driver units).
  function atViewEdge(p) {
    return program.graphics && (p.x < 20 || p.x >= 612 || p.y < 25 || p.y > 172);
  }

  // A finger lifted at an edge takes the pointer just inside it, once the editor has seen the
  // release where the finger was; else the view would scroll on to the map's end.
  function offViewEdge(point) {
    const m = program.module, frame = m._web_frames();
    const step = () => {
      if (!live() || program.module !== m || touch) return;
      if (m._web_frames() <= frame) {
        requestAnimationFrame(step);
        return;
      }
      lastPointer = { x: Math.min(Math.max(point.x, 20), 611), y: Math.min(Math.max(point.y, 25), 172), over: true };
      buttonsNow(lastPointer, held);
    };
    requestAnimationFrame(step);
  }

  function touchDown(e) {
    if (touch || !live()) return;
    const point = driverPoint(e);
    showKeyBar();
    if (!point) return;
    lastPointer = point;
    buttonsNow(point, held);  // the pointer goes where the finger is, nothing pressed yet
    touch = { id: e.pointerId, x: e.clientX, y: e.clientY, start: point, mode: 'pending', timer: 0, edge: atViewEdge(point), down: performance.now() };
    const mine = touch;
    // A finger held at an edge scrolls the view: that is no right press.
    if (!touch.edge) touch.timer = setTimeout(() => {
      if (touch !== mine || mine.mode !== 'pending' || !live()) return;
      mine.mode = 'hold';
      buttonsNow(lastPointer, 2);
    }, HOLD_MS);
  }

  function touchMove(e) {
    if (!touch || e.pointerId !== touch.id || !live()) return;
    if (touch.mode === 'pending') {
      if (Math.hypot(e.clientX - touch.x, e.clientY - touch.y) < DRAG_PX) return;
      clearTimeout(touch.timer);
      touch.mode = 'drag';
      buttonsNow(touch.start, 1);  // the trail starts where the finger went down
      return;
    }
    lastPointer = driverPoint(e) || lastPointer;
    buttonsNow(lastPointer, held);
  }

  function touchUp(e) {
    if (!touch || e.pointerId !== touch.id) return;
    clearTimeout(touch.timer);
    const { mode, edge, down } = touch;
    touch = null;
    if (!live()) return;
    if (mode === 'pending' && !(edge && performance.now() - down >= HOLD_MS)) {
      // Pressed and let go at once: the driver still reports the press at its next request.
      buttonsNow(lastPointer, 1);
      buttonsNow(lastPointer, 0);
    } else buttonsNow(lastPointer, 0);
    if (atViewEdge(lastPointer)) offViewEdge(lastPointer);
  }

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
    const m = program.module;
    m._web_key(key in PLAIN ? PLAIN[key] : key.charCodeAt(0));
    if (m.vornInput) m.vornInput();
  });
  keyBar.addEventListener('pointerdown', (e) => e.preventDefault());  // the canvas keeps the focus

  view.addEventListener('contextmenu', (e) => e.preventDefault());

  // ---- opening a game folder ----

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
  const ANSWERS = ['save', 'leave', 'back', 'restore', 'keep', 'discard'];
  async function askForProgram(q, about) {
    const answer = q === 'leave' ? await ask() : q === 'changed-on-disk' ? await askChanged(about) : null;
    view.focus();
    return ANSWERS.indexOf(answer);
  }
  // The answers to the page's own questions go where the program's go, to the one place every
  // answer passes.
  function answered(q, about, answer) {
    if (!program || !program.ready) return answer;
    const m = program.module, args = [q, about, answer].map((t) => m.allocateUTF8(t));
    m._web_answered(...args);
    for (const at of args) m._free(at);
    return answer;
  }
  function editedLevel() {
    return document.title.replace(/\*? - Veldrune Mapeditor$/, '');
  }
  async function leaveRunningEditor() {
    if (!unsaved()) return true;
    const m = program.module;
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

  // ---- the same folder in other tabs ----

  // A level saved in one tab is a level changed on disk for another tab editing it in the same
  // folder (the demo game, or one folder opened in place): each save is told to the others,
  // which put it in their program's folder, where S then asks before saving over it.
  const tabs = typeof BroadcastChannel === 'function' ? new BroadcastChannel('vornedit-saves') : null;
  const sharedFolder = (where) => (where.kind === 'demo' ? 'demo' : where.kind === 'folder' && where.id ? 'folder:' + where.id : null);
  function tellOtherPages(module, root, where) {
    const shared = sharedFolder(where);
    if (!tabs || !shared) return;
    const FS = module.FS, rename = FS.rename;
    FS.rename = function (from, to) {
      const r = rename.call(FS, from, to);
      const at = to.startsWith('/') ? to : FS.cwd() + '/' + to;
      if (!module.vornKeepsNothing && at.startsWith(root + '/') && /\.vmp$/i.test(at))
        tabs.postMessage({ folder: shared, path: at.slice(root.length + 1), data: FS.readFile(at) });
      return r;
    };
  }
  if (tabs) {
    tabs.onmessage = ({ data }) => {
      if (!program || !program.ready || sharedFolder(folder) !== data.folder) return;
      const m = program.module;
      m.vornKeepsNothing = true;  // the other tab keeps it
      try {
        writeTree(m.FS, program.root, data.path, data.data);
      } finally {
        m.vornKeepsNothing = false;
      }
    };
  }

  // ---- recovery copies: unsaved work kept in the browser, offered back at the next visit ----

  function recoveryKey(where, level) {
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
  async function offerRecovery() {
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
      folder = DEMO;
      say('');
      restart({ restore: copy });
    } else {
      const entries = await directoryEntries(target, '', [], (text) => { folderLabel.textContent = text; });
      await openFolder({ kind: 'folder', name: target.name, base: target.name, id: copy.folderId, handle: target }, entries, { restore: copy });
    }
  }

  function finishOffer(row) {
    row.remove();
    offers.hidden = !offers.children.length;
    view.focus();
  }

  // The program has put the copy in place: the copy is no longer needed.
  function restored(which) {
    const copy = which.restoring;
    which.restoring = null;
    if (!which.module.FS.analyzePath(which.root + '/recovery/' + copy.level).exists) dropRecovery(copy.key, copy.time);
  }

  // A line above the picture saying what happened to a folder or a drop, until OK.
  const notice = document.getElementById('notice');
  function say(text) {
    document.getElementById('notice-text').textContent = text;
    notice.hidden = !text;
  }
  document.getElementById('notice-close').addEventListener('click', () => {
    say('');
    view.focus();
  });

  // Opens a game folder from its entries ({ path, size, read() }), reading only what the editor
  // can open, and says what was left out.
  async function openFolder(what, entries, options) {
    const report = await readGameFiles(entries, (text) => { folderLabel.textContent = text; });
    folder = { ...what, files: report.files };
    say(report.files.length || entries.length ? reportText(report) : 'The folder is empty.');
    restart(options);
  }

  document.getElementById('open').addEventListener('click', async (e) => {
    e.currentTarget.blur();
    if (!window.showDirectoryPicker) {
      upload.click();
      return;
    }
    let handle;
    try {
      handle = await showDirectoryPicker({ id: 'game', mode: 'readwrite' });
    } catch (err) {
      view.focus();
      return;  // the choice was cancelled
    }
    if (!(await leaveRunningEditor())) return view.focus();
    const id = await rememberFolder(handle);
    const entries = await directoryEntries(handle, '', [], (text) => { folderLabel.textContent = text; });
    await openFolder({ kind: 'folder', name: handle.name, base: handle.name, id, handle }, entries);
  });

  // Every level of the current folder as the program has it (saves included), so that work
  // saved in the browser can always be taken out.
  document.getElementById('download').addEventListener('click', (e) => {
    e.currentTarget.blur();
    view.focus();
    if (!program || !program.ready) return say('The game folder is not open yet.');
    const files = levelFiles(program.module.FS, folder.kind === 'demo' ? ROOT_DEMO : ROOT_OWN);
    if (!files.length) return say('The game folder holds no levels.');
    const name = folder.kind === 'demo' ? 'demo game' : folder.name.replace(/ \(a copy.*$/, '');
    const renamed = [];
    downloadBlob(`${name.replace(/[\\/:*?"<>|]+/g, '_')} levels.zip`, zip(files, renamed));
    if (renamed.length) say(`In the zip, names that would unpack elsewhere or onto another are renamed: ${renamed.map((r) => `${r.path} as ${r.name}`).join('; ')}.`);
  });

  document.getElementById('copy').addEventListener('click', (e) => {
    e.currentTarget.blur();
    upload.click();
  });

  function openCopy(name, list) {
    return openFolder({ kind: 'upload', name: name + ' (a copy: saves are downloaded)', base: name }, fileEntries(list));
  }

  upload.addEventListener('change', async () => {
    const list = [...upload.files];
    upload.value = '';
    if (!list.length || !(await leaveRunningEditor())) return view.focus();
    const name = (list[0].webkitRelativePath || '').split('/')[0] || 'uploaded folder';
    await openCopy(name, list.map((f) => ({
      path: (f.webkitRelativePath || f.name).split('/').slice(1).join('/') || f.name, file: f,
    })));
  });

  // ---- dropping a level or a game folder on the page ----

  // A dropped level goes into the current game folder, kept as the folder keeps saves; one of
  // the same name (in any case, as the editor matches names) is replaced only when the designer
  // agrees, and kept in backups/ first.
  async function dropLevel(file) {
    if (!live()) return say(`${file.name} was not added: the editor is not running (Start again first).`);
    const read = await readGameFiles(fileEntries([{ path: file.name, file }]), () => {});
    if (read.refused.length || !read.files.length) return say(`${file.name} was not added: ${read.refused[0] || 'not a level'}`);
    const data = read.files[0].data;  // as the editor reads it
    const FS = program.module.FS;
    const root = folder.kind === 'demo' ? ROOT_DEMO : ROOT_OWN;
    const same = FS.readdir(root).find((n) => n.toLowerCase() === file.name.toLowerCase());
    const name = same || file.name;
    if (same) {
      if (!confirm(`Replace ${same} in the game folder with the dropped one? The one there now is kept in backups/.`)) return;
      const m = program.module, at = m.allocateUTF8(same);
      const kept = m._web_keep_backup(at);
      m._free(at);
      if (!kept) return say(`${same} was not replaced: no backup of it could be made (${program.said}).`);
    }
    putFile(name, data);
    if (folder.files) folder.files = [...folder.files.filter((f) => f.path !== name), { path: name, data }];
    say(`${name} is in the game folder${same ? ' (the old one kept in backups/)' : ''}: load it with 2.`);
  }

  // Into the running program's folder, kept as its saves are (an upload copy's are not
  // offered as downloads: nothing was saved).
  function putFile(path, data) {
    const m = program.module;
    m.vornKeepsNothing = folder.kind === 'upload';
    try {
      writeTree(m.FS, folder.kind === 'demo' ? ROOT_DEMO : ROOT_OWN, path, data);
    } finally {
      m.vornKeepsNothing = false;
    }
  }

  window.addEventListener('dragover', (e) => {
    e.preventDefault();
    e.dataTransfer.dropEffect = 'copy';
  });
  window.addEventListener('drop', async (e) => {
    e.preventDefault();
    const items = [...e.dataTransfer.items].filter((i) => i.kind === 'file');
    const entries = items.map((i) => (i.webkitGetAsEntry ? i.webkitGetAsEntry() : null));
    const files = items.map((i) => i.getAsFile());
    const dir = entries.find((en) => en && en.isDirectory);
    if (dir) {
      if (items.length > 1) return say('Drop one game folder at a time.');
      if (!(await leaveRunningEditor())) return;
      return openCopy(dir.name, await droppedFolderFiles(dir, '', []));
    }
    // A session file is replayed.
    if (files.length === 1 && files[0] && /\.vrec$/i.test(files[0].name)) return window.vornSessions.playFile(files[0]);
    // Postcards (share.js) join the folder as the levels they carry.
    if (files.some((f) => f && /\.png$/i.test(f.name)) && files.every((f) => f && /\.(png|vmp)$/i.test(f.name))) {
      for (const f of files) await (/\.png$/i.test(f.name) ? window.vornShare.openCard(f) : dropLevel(f));
      return;
    }
    const others = files.filter((f) => f && !/\.vmp$/i.test(f.name));
    if (!files.length || others.length)
      return say(`Only levels (.vmp) and game folders can be dropped here${others.length ? `: ${others.map((f) => f.name).join(', ')} is neither` : ''}.`);
    for (const f of files) await dropLevel(f);
  });

  document.getElementById('restart').addEventListener('click', (e) => {
    e.currentTarget.blur();
    restart();
  });

  // ---- replaying a session (sessions.js) ----

  // Outside the game folder: a replay takes its levels from the session, never from the folder.
  const REPLAY_FILE = '/replay.vrec';
  const replayFrame = document.getElementById('replay-frame');
  // The frame counter beside the bar's buttons while a replay plays (the title says it too).
  function showReplayFrame(module) {
    const on = module._web_replaying() !== 0;
    replayFrame.hidden = !on;
    if (on) replayFrame.textContent = document.title.split(' (Space')[0];
  }
  // Replays the session `data` (its records as they are) from its start (sessions.js).
  async function replaySession(name, data) {
    if (!(await leaveRunningEditor())) return false;
    say(`Replaying ${name}: Space pauses, . plays one frame, + and - change the speed, Enter takes over.`);
    restart({ replay: { name, data } });
    return true;
  }

  // ---- what the page's tests read ----

  function base64(bytes) {
    let s = '';
    for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(s);
  }

  // What the page's tests read, only in a page opened for them (index.html?test): a page
  // opened as designers open it carries none of it.
  const testing = new URLSearchParams(location.search).has('test');
  const testApi = {
    state() {
      const p = program;
      return {
        running: live(), status: p ? p.status : null, graphics: !!(p && p.graphics),
        frames: live() ? p.module._web_frames() : 0,
        keysWaiting: live() ? p.module._web_keys_waiting() : 0,
        replaying: live() && p.module._web_replaying() !== 0,
        sessionFrame: live() ? p.module._web_session_frame() : 0,
      };
    },
    console() {
      return live() ? program.module.UTF8ToString(program.module._web_console_text()) : '';
    },
    // The canvas as shown, as RGB bytes in base64; and the canvas drawn anew whole.
    canvasPixels() {
      const px = view.getContext('2d').getImageData(0, 0, view.width, view.height).data;
      let s = '';
      for (let i = 0; i < px.length; i += 4) s += String.fromCharCode(px[i], px[i + 1], px[i + 2]);
      return { width: view.width, height: view.height, rgb: btoa(s) };
    },
    redrawWhole() {
      if (program && program.ready) program.module._web_canvas(view.width, view.height);
    },
    // The picture before scaling, as RGB bytes in base64.
    sourcePixels() {
      const m = program && program.ready ? program.module : null;
      if (!m) return { width: 0, height: 0, rgb: '' };
      const w = m._web_picture_width(), h = m._web_picture_height();
      const px = new Uint32Array(m.HEAPU8.buffer, m._web_picture(), w * h);
      let s = '';
      for (const c of px) s += String.fromCharCode(c >> 16 & 255, c >> 8 & 255, c & 255);
      return { width: w, height: h, rgb: btoa(s) };
    },
    // A file of the game folder as the program sees it (null when it has none), and one kept
    // in IndexedDB for the demo folder, in base64.
    readFile(name) {
      const p = program;
      if (!p || !p.ready) return null;
      const at = (folder.kind === 'demo' ? ROOT_DEMO : ROOT_OWN) + '/' + name;
      return p.module.FS.analyzePath(at).exists ? base64(p.module.FS.readFile(at)) : null;
    },
    // The names in a folder of the game folder as the program sees it.
    listFiles(sub) {
      const p = program;
      if (!p || !p.ready) return [];
      const at = (folder.kind === 'demo' ? ROOT_DEMO : ROOT_OWN) + '/' + sub;
      return p.module.FS.analyzePath(at).exists ? p.module.FS.readdir(at).filter((n) => n !== '.' && n !== '..') : [];
    },
    async storedFile(name) {
      const f = (await storedFiles('demo/')).find((x) => x.path === name);
      return f ? base64(f.data) : null;
    },
    // The names kept in IndexedDB for the demo folder under `prefix`.
    async storedNames(prefix) {
      return (await storedFiles('demo/' + prefix)).map((f) => f.path);
    },
    // The recovery copies kept in the browser, their bytes in base64.
    async recoveryCopies() {
      await keptAll();
      return (await recoveryCopies()).map((c) => ({ key: c.key, kind: c.kind, folder: c.folder, level: c.level, time: c.time, data: base64(c.data) }));
    },
    // Whether the program's game folder takes new files (a folder that cannot be written to
    // makes every save fail).
    writable(yes) {
      if (!program || !program.ready) return;
      const FS = program.module.FS, root = folder.kind === 'demo' ? ROOT_DEMO : ROOT_OWN;
      for (const name of FS.readdir(root)) {
        const at = root + '/' + name;
        if (name !== '.' && name !== '..' && FS.isFile(FS.stat(at).mode)) FS.chmod(at, yes ? 0o644 : 0o444);
      }
      FS.chmod(root, yes ? 0o755 : 0o555);
    },
    // The program's runs between sleeps so far: their time in ms from the wake to the next
    // sleep, and within the program alone; when the first picture showed, in ms from the
    // page's start.
    work() {
      const w = program && program.module.vornWork;
      const m = live() ? program.module : null;
      return {
        wakes: w ? w.wakes : 0, ms: w ? w.ms : 0, firstPicture,
        runs: m ? m._web_work_runs() : 0, programMs: m ? m._web_work_ns() / 1e6 : 0,
      };
    },
    // The buttons the page holds down for the driver.
    buttonsHeld() {
      return held;
    },
    // The page's geometry beside the machine's, which the tests compare: the picture's place
    // and a canvas point in driver units, as web_geometry gives them.
    geometry(w, h, px, py) {
      const r = pictureRect(w, h), p = canvasDriverPoint(px, py, w, h);
      const m = live() ? program.module : null;
      return {
        page: [r.x, r.y, r.w, r.h, p.x, p.y, p.over ? 1 : 0].join(' '),
        machine: m ? m.UTF8ToString(m._web_geometry(w, h, px, py)) : null,
      };
    },
    // Where the picture lies, in CSS pixels of the page.
    pictureRect() {
      const box = view.getBoundingClientRect();
      const r = pictureRect(view.width, view.height);
      const sx = box.width / view.width, sy = box.height / view.height;
      return { x: box.left + r.x * sx, y: box.top + r.y * sy, w: r.w * sx, h: r.h * sy };
    },
  };

  if (testing) window.vornedit = testApi;

  // What the page's other scripts use: picker.js and phone.js (the running program, its folder,
  // its keys, leaving the level for another) and share.js (whether the program shows
  // graphics, a level put in as a drop, the folder's level of a name, in any case as the
  // editor matches names, and its bytes).
  window.vornPage = {
    live,
    module: () => (live() ? program.module : null),
    root: () => (folder.kind === 'demo' ? ROOT_DEMO : ROOT_OWN),
    graphics: () => !!(program && program.graphics),
    say,
    focus: () => view.focus(),
    // Leaves the editing screen with Esc, as the designer would (with unsaved work the keeper
    // asks first); the program, ending, starts again on `level`. Answered Go back (or with a
    // save that failed) it stays on its level, and a later Esc is the designer's own.
    endAndOpen(level) {
      const which = program, m = which.module;
      which.nextLevel = level;
      m._web_key(27);
      if (m.vornInput) m.vornInput();
      let since = -1;  // the frame the Esc was taken in, no question open
      const watch = () => {
        if (program !== which || !which.running || which.nextLevel !== level) return;
        if (document.querySelector('dialog[open]') || m._web_keys_waiting() > 0) since = -1;
        else if (since < 0) since = m._web_frames();
        else if (m._web_frames() > since + 70) {
          which.nextLevel = null;
          return;
        }
        requestAnimationFrame(watch);
      };
      requestAnimationFrame(watch);
    },
    plainKeys: PLAIN,
    scanKeys: SCAN,
    dropLevel,
    replay: replaySession,
    levelNamed(name) {
      if (!live()) return null;
      const root = folder.kind === 'demo' ? ROOT_DEMO : ROOT_OWN;
      return program.module.FS.readdir(root).find((n) => n.toLowerCase() === name.toLowerCase()) || null;
    },
    readLevel(name) {
      const root = folder.kind === 'demo' ? ROOT_DEMO : ROOT_OWN;
      return live() ? program.module.FS.readFile(root + '/' + name) : null;
    },
  };

  fitView(null);
  start();
  offerRecovery();
})();
