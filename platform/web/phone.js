// The touch bar's own buttons: Undo and Redo (as Ctrl+Z and Ctrl+Y), Levels (the level list),
// and Keyboard, which brings up the system keyboard: a hidden input takes the focus, and what
// is typed into it reaches the editor as typed keys, Enter and Backspace too.
'use strict';

(function () {
  const page = window.vornPage;
  const input = document.getElementById('type-in');
  const bar = document.getElementById('keys');
  // The input always holds these characters, so a Backspace has something to take away even
  // where a system keyboard sends no key for it: what the input gains or loses is what was typed.
  const KEPT = '    ';

  function send(codes) {
    const m = page.module();
    if (!m || !codes.length) return;
    for (const c of codes) m._web_key(c);
    if (m.vornInput) m.vornInput();
  }

  function reset() {
    input.value = KEPT;
    input.setSelectionRange(KEPT.length, KEPT.length);
  }

  function showKeyboard() {
    reset();
    input.focus({ preventScroll: true });
  }

  bar.addEventListener('click', (e) => {
    const button = e.target instanceof Element && e.target.closest('button[data-action]');
    if (!button) return;
    const action = button.dataset.action;
    if (action === 'keyboard') return showKeyboard();
    if (action === 'levels') return window.vornPicker.show(!document.getElementById('levels').classList.contains('open'));
    const m = page.module();
    page.focus();
    if (m && m._web_history(action === 'redo' ? 1 : 0) && m.vornInput) m.vornInput();
  });

  // Keys without a character (Enter, Esc, Tab, the arrows) come as key presses; the keyboard's
  // characters and Backspace as changes of the input's text. None reaches the page's own keys.
  input.addEventListener('keydown', (e) => {
    e.stopPropagation();
    if (e.isComposing || e.ctrlKey || e.altKey || e.metaKey || e.key === 'Backspace') return;
    if (e.key in page.plainKeys) send([page.plainKeys[e.key]]);
    else if (e.key in page.scanKeys) send([0, page.scanKeys[e.key]]);
    else return;
    e.preventDefault();
  });
  // A keyboard that composes words (suggestions) changes the text many times a word: what it
  // typed is taken when the composition ends.
  function typed() {
    const text = input.value;
    const codes = [];
    if (text.startsWith(KEPT)) {
      for (const ch of text.slice(KEPT.length)) {
        const c = ch.charCodeAt(0);
        if (ch === '\n') codes.push(13);
        else if (c >= 32 && c < 127) codes.push(c);
      }
    } else {
      for (let i = text.length; i < KEPT.length; ++i) codes.push(8);
    }
    reset();
    send(codes);
  }
  input.addEventListener('input', (e) => {
    if (!e.isComposing) typed();
  });
  input.addEventListener('compositionend', typed);
  // Leaving the input (the keyboard put away) gives the picture its keys back.
  input.addEventListener('blur', reset);
})();
