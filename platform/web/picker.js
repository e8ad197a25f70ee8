// The level list beside the picture: every level of the current game folder (its folders'
// too, not the editor's own backups/, recovery/ and sessions/). A click or a tap chooses one,
// which the editor gets as the keys a designer would type: at the menu 2, the name, Enter; at
// its load prompt the name and Enter; in the editing screen Esc (which the editor's keeper
// asks the leave question about when the level is unsaved), and the program starts again on
// the level. A name the editor's load cannot take is shown greyed.
'use strict';

(function () {
  const page = window.vornPage;
  const KEEPING = new Set(['backups', 'recovery', 'sessions']);
  const MAX_LEVELS = 5000, MAX_DEPTH = 8;
  const panel = document.getElementById('levels');
  const list = document.getElementById('levels-list');
  const openButton = document.getElementById('levels-open');

  const byName = (a, b) => a.toLowerCase().localeCompare(b.toLowerCase()) || (a < b ? -1 : a > b ? 1 : 0);

  // The levels under `dir` of the program's file system, as paths from the game folder: a
  // folder's levels before its folders', each by name. Links are not followed.
  function levelsOf(FS, dir, prefix = '', depth = 0, out = []) {
    let names;
    try {
      names = FS.readdir(dir).filter((n) => n !== '.' && n !== '..' && !n.startsWith('.')).sort(byName);
    } catch (e) {
      return out;
    }
    const folders = [];
    for (const name of names) {
      let st;
      try {
        st = FS.lstat(dir + '/' + name);
      } catch (e) {
        continue;
      }
      if (FS.isDir(st.mode)) folders.push(name);
      else if (FS.isFile(st.mode) && /\.vmp$/i.test(name) && name.length > 4 && out.length < MAX_LEVELS) out.push(prefix + name);
    }
    if (depth >= MAX_DEPTH) return out;
    for (const name of folders) {
      if (depth === 0 && KEEPING.has(name.toLowerCase())) continue;
      levelsOf(FS, dir + '/' + name, prefix + name + '/', depth + 1, out);
    }
    return out;
  }

  // The name the program's load takes for `path`, or '' when it takes none.
  function typedName(m, path) {
    const at = m.allocateUTF8(path);
    const name = m.UTF8ToString(m._web_level_name(at));
    m._free(at);
    return name;
  }

  // The level edited now, from the page's title ("deep\a1.vmp* - Veldrune Mapeditor").
  function editedLevel() {
    const t = document.title.match(/^(.+?)\*? - /);
    return t ? t[1].replace(/\\/g, '/').toLowerCase() : '';
  }

  // What the list shows, and for which program, so that an unchanged list is not built again.
  let shownFor = '', shownModule = null;

  const REPLAY_TITLE = /^Replay (paused at )?frame \d+ of \d+, /;

  function refresh() {
    const m = page.module();
    // Nothing to keep up while the list is not on screen (a phone's closed list) or a replay
    // runs (its title, which this follows, changes every frame; the list is made anew once the
    // designer takes over and the program's own title is back).
    if (panel.offsetParent === null || REPLAY_TITLE.test(document.title)) return;
    const levels = m ? levelsOf(m.FS, page.root()) : [];
    const current = editedLevel();
    const key = JSON.stringify([levels, current, !!m]);
    if (key === shownFor && m === shownModule) return;
    shownFor = key;
    shownModule = m;
    const rows = levels.map((path) => ({ path, typed: typedName(m, path) }));
    list.replaceChildren();
    if (!m) return;
    if (!rows.length) {
      const li = document.createElement('li');
      li.className = 'why';
      li.textContent = 'No levels (.vmp) in this game folder.';
      list.append(li);
    }
    for (const { path, typed } of rows) {
      const li = document.createElement('li');
      const button = document.createElement('button');
      button.type = 'button';
      button.dataset.path = path;
      button.textContent = path;
      if (path.toLowerCase() === current || typed.replace(/\\/g, '/').toLowerCase() === current) button.setAttribute('aria-current', 'true');
      const dos = path.replace(/\//g, '\\');
      if (!typed) {
        button.disabled = true;
        const why = document.createElement('span');
        why.className = 'why';
        why.textContent = /^[!-~]*$/.test(dos) ? 'longer than the 11 characters the editor takes' : 'a character the editor cannot take';
        button.append(why);
      } else if (typed !== dos) {
        const alias = document.createElement('span');
        alias.className = 'alias';
        alias.textContent = 'as ' + typed;
        button.append(alias);
      }
      li.append(button);
      list.append(li);
    }
  }

  function showPanel(open) {
    panel.classList.toggle('open', open);
    openButton.setAttribute('aria-expanded', String(open));
    if (open) refresh();
  }

  // Opens the level at `path` of the game folder as the editor's load takes it; true once its
  // keys are given (at the menu or the load prompt).
  function choose(path) {
    const m = page.module();
    if (!m) return page.say(`${path} was not opened: the editor is not running (Start again first).`);
    const typed = typedName(m, path);
    if (!typed) return;
    const at = m.allocateUTF8(typed);
    const done = m._web_load_level(at);
    m._free(at);
    if (done === 1) {
      if (m.vornInput) m.vornInput();
      showPanel(false);
      page.focus();
      return true;
    }
    if (done === 0) {
      page.say(`${path} can be opened from the menu or the editing screen: finish what the editor asks first.`);
      page.focus();
      return;
    }
    showPanel(false);
    page.focus();
    page.endAndOpen(path);
  }

  list.addEventListener('click', (e) => {
    const button = e.target instanceof Element && e.target.closest('button[data-path]');
    if (button && !button.disabled) choose(button.dataset.path);
  });
  // The canvas keeps the keyboard: a tap on the list is no key for the list.
  panel.addEventListener('pointerdown', (e) => {
    if (e.pointerType !== 'mouse') e.preventDefault();
  });
  openButton.addEventListener('click', (e) => {
    e.currentTarget.blur();
    showPanel(!panel.classList.contains('open'));
  });
  document.getElementById('levels-close').addEventListener('click', () => {
    showPanel(false);
    page.focus();
  });

  // The list follows the folder: when the program starts, saves (its title changes) or a level
  // is added.
  new MutationObserver(refresh).observe(document.querySelector('title'), { childList: true, characterData: true, subtree: true });
  setInterval(refresh, 1000);

  const typed = (path) => {
    const m = page.module();
    return m ? typedName(m, path) : '';
  };
  window.vornPicker = { refresh, show: showPanel, levelsOf, choose, typed };
})();
