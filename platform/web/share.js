// Sharing levels from the page: postcards, PNG pictures of a level that carry the level itself
// (its exact bytes, its name and a checksum in a chunk of their own, "vmLv"), and links, the
// page's address with #level=NAME:DATA, DATA the level deflated and in base64url.
//
// A postcard dropped or opened goes into the game folder as a dropped level does; a link does
// too when the page opens, and loads at once when the editor stands at its menu. The Share
// button (Ctrl+Shift+L) copies the current level's link and downloads its postcard; Shift+F12
// downloads the postcard alone. Both take the level as it is edited, unsaved edits included.
//
// What comes in is hostile like any file: the chunk's size is bounded before it is read and
// both its checksums checked; a link's data is bounded before it is inflated and the inflating
// stops at the largest level's size; names are checked as a dropped level's are, and the level
// as the editor's load takes it.
import { downloadBlob } from './folder_zip.js';

(function () {
  const CHUNK = 'vmLv';
  const HEADER = 675;                   // a level's header: the grid follows
  const MAX_SIDE = 2340, MAX_CELLS = 32767;
  const LEVEL_MAX = HEADER + MAX_CELLS;  // the most bytes a level can need
  const NAME_MAX = 64;
  const PAYLOAD_MAX = 1 + 1 + NAME_MAX + 4 + LEVEL_MAX + 4;
  const CARD_MAX = 32 << 20;
  // The largest level deflated takes at most its own size and a few bytes: 44,590 characters.
  const LINK_DATA_MAX = 45000;
  const SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];

  const CRC_TABLE = (() => {
    const t = new Uint32Array(256);
    for (let n = 0; n < 256; ++n) {
      let c = n;
      for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
      t[n] = c >>> 0;
    }
    return t;
  })();
  function crc32(bytes) {
    let c = 0xffffffff;
    for (let i = 0; i < bytes.length; ++i) c = CRC_TABLE[(c ^ bytes[i]) & 255] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  }

  // Why `name` cannot name a shared level, or null when it can (the editor's tools say the same).
  function nameProblem(name) {
    if (!name) return 'it is empty';
    if (name.length > NAME_MAX) return 'it is longer than 64 characters';
    if (name[0] === '.') return 'it starts with a dot';
    if (/[^\x21-\x7e]/.test(name)) return 'it holds a space, a control character or a non-ASCII letter';
    if (/[/\\:*?"<>|%#]/.test(name)) return 'it holds a character a file name cannot take (/ \\ : * ? " < > | % #)';
    if (!/.\.vmp$/i.test(name)) return 'it does not end in .vmp';
    return null;
  }

  // Why `level` is no level the editor loads on its own, or null.
  function levelProblem(level) {
    if (level.length > LEVEL_MAX) return `${level.length} bytes, more than the ${LEVEL_MAX} a level can have`;
    const header = new Uint8Array(8);
    header.set(level.subarray(0, 8));
    const v = new DataView(header.buffer), w = v.getInt16(4, true), h = v.getInt16(6, true);
    let problem = null;
    if (w < 1 || h < 1) problem = 'width and height start at 1';
    else if (w > MAX_SIDE || h > MAX_SIDE) problem = 'width and height up to 2340';
    else if (w * h > MAX_CELLS) problem = 'at most 32767 tiles in all';
    if (!problem) return null;
    return level.length < HEADER ? `not a level: ${level.length} bytes` : `${w} x ${h} cells: not possible: ${problem}`;
  }

  function isPng(bytes) {
    return bytes.length >= 8 && SIGNATURE.every((b, i) => bytes[i] === b);
  }

  // The level a postcard's bytes carry: { name, level }; throws an Error saying why not.
  function readCard(bytes) {
    if (!isPng(bytes)) throw new Error('not a PNG picture');
    const v = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    let at = 8, card = null;
    for (;;) {
      if (bytes.length - at < 12) throw new Error('no level in it: the picture is cut short before its end');
      const length = v.getUint32(at), type = String.fromCharCode(...bytes.subarray(at + 4, at + 8));
      const ours = type === CHUNK;
      if (ours && length > PAYLOAD_MAX)
        throw new Error(`the level in it is refused: its chunk is ${length} bytes, more than the ${PAYLOAD_MAX} a level needs`);
      if (length > bytes.length - at - 12) throw new Error('no level in it: the picture is damaged (a chunk runs past its end)');
      if (ours) {
        if (card) throw new Error('it holds two levels');
        if (v.getUint32(at + 8 + length) !== crc32(bytes.subarray(at + 4, at + 8 + length)))
          throw new Error("the level in it is damaged: checksum mismatch (its chunk's CRC)");
        card = readPayload(bytes.subarray(at + 8, at + 8 + length));
      }
      at += 12 + length;
      if (type === 'IEND') break;
    }
    if (!card) throw new Error('no level in it: a picture without a Veldrune level');
    return card;
  }

  function readPayload(p) {
    const damaged = (what) => new Error('the level in it is damaged: ' + what);
    if (p.length < 10) throw damaged('its chunk is too short');
    const v = new DataView(p.buffer, p.byteOffset, p.byteLength);
    if (v.getUint32(p.length - 4) !== crc32(p.subarray(0, p.length - 4))) throw damaged('checksum mismatch');
    if (p[0] !== 1) throw new Error(`its level is of a newer kind (version ${p[0]}) than this page reads`);
    const nameSize = p[1];
    if (2 + nameSize + 8 > p.length) throw damaged('its chunk is too short for its name');
    const name = String.fromCharCode(...p.subarray(2, 2 + nameSize));
    const levelSize = v.getUint32(2 + nameSize);
    if (2 + nameSize + 4 + levelSize + 4 !== p.length) throw damaged('its length does not match its chunk');
    const nameWrong = nameProblem(name);
    if (nameWrong) throw new Error(`its level's name is refused: ${nameWrong}`);
    const level = p.slice(2 + nameSize + 4, 2 + nameSize + 4 + levelSize);
    const levelWrong = levelProblem(level);
    if (levelWrong) throw new Error(`its level is refused: ${levelWrong}`);
    return { name, level };
  }

  // ---- links ----

  const DIGITS = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_';

  function base64url(bytes) {
    let s = '';
    for (let i = 0; i < bytes.length; i += 3) {
      const n = bytes[i] << 16 | (bytes[i + 1] || 0) << 8 | (bytes[i + 2] || 0);
      s += DIGITS[n >> 18 & 63] + DIGITS[n >> 12 & 63];
      if (i + 1 < bytes.length) s += DIGITS[n >> 6 & 63];
      if (i + 2 < bytes.length) s += DIGITS[n & 63];
    }
    return s;
  }

  function unbase64url(text) {
    const out = new Uint8Array(Math.floor(text.length * 6 / 8));
    let bits = 0, count = 0, at = 0;
    for (const c of text) {
      const d = DIGITS.indexOf(c);
      if (d < 0) throw new Error('its data holds a character that is no base64url');
      bits = (bits << 6 | d) & 0xffffff;
      count += 6;
      if (count >= 8) {
        count -= 8;
        out[at++] = bits >> count & 255;
      }
    }
    return out.subarray(0, at);
  }

  async function deflate(bytes) {
    const stream = new Blob([bytes]).stream().pipeThrough(new CompressionStream('deflate-raw'));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }

  // Inflates `bytes`, stopping as soon as the output passes `max`.
  async function inflateBounded(bytes, max) {
    const reader = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate-raw')).getReader();
    const parts = [];
    let total = 0;
    for (;;) {
      let step;
      try {
        step = await reader.read();
      } catch (e) {
        throw new Error('its data is damaged (it does not inflate)');
      }
      if (step.done) break;
      total += step.value.length;
      if (total > max) {
        reader.cancel().catch(() => {});
        throw new Error(`its data inflates past the ${max.toLocaleString('en')} bytes a level can have`);
      }
      parts.push(step.value);
    }
    const out = new Uint8Array(total);
    let at = 0;
    for (const p of parts) {
      out.set(p, at);
      at += p.length;
    }
    return out;
  }

  async function linkOf(name, level, page) {
    return `${page}#level=${encodeURIComponent(name)}:${base64url(await deflate(level))}`;
  }

  // The level an address's fragment holds ("#level=NAME:DATA"): { name, level }; null when the
  // fragment holds none; throws an Error saying what is wrong with one that does.
  async function levelOfFragment(fragment) {
    const m = /^#level=([^:]*):(.*)$/s.exec(fragment);
    if (!m) return null;
    let name;
    try {
      name = decodeURIComponent(m[1]);
    } catch (e) {
      throw new Error('its name is not written as an address writes one');
    }
    const nameWrong = nameProblem(name);
    if (nameWrong) throw new Error(`the name ${JSON.stringify(name)} is refused: ${nameWrong}`);
    if (m[2].length > LINK_DATA_MAX)
      throw new Error(`its data is ${m[2].length.toLocaleString('en')} characters, more than the ${LINK_DATA_MAX.toLocaleString('en')} a level needs`);
    const level = await inflateBounded(unbase64url(m[2]), LEVEL_MAX);
    const levelWrong = levelProblem(level);
    if (levelWrong) throw new Error(`its level is refused: ${levelWrong}`);
    return { name, level };
  }

  // ---- the page ----

  const page = () => window.vornPage;

  // The postcard of the level edited now: { name, png, level }, or null with the reason said.
  function currentCard() {
    const m = page().module();
    if (!m) {
      page().say('There is no level to share: the editor is not running.');
      return null;
    }
    const size = m._web_make_postcard();
    if (!size) {
      page().say(`There is no level to share: ${m.UTF8ToString(m._web_postcard_problem())}.`);
      return null;
    }
    const png = m.HEAPU8.slice(m._web_postcard(), m._web_postcard() + size);
    return { ...readCard(png), png };
  }

  function downloadCard(card) {
    const file = card.name.replace(/\.vmp$/i, '') + '-postcard.png';
    downloadBlob(file, new Blob([card.png], { type: 'image/png' }));
    return file;
  }

  async function share() {
    const card = currentCard();
    if (!card) return;
    const link = await linkOf(card.name, card.level, location.href.split('#')[0]);
    shared.lastLink = link;
    let copied = false;
    try {
      await navigator.clipboard.writeText(link);
      copied = true;
    } catch (e) {
      copied = false;
    }
    const file = downloadCard(card);
    page().say(copied
      ? `The link to ${card.name} (${link.length.toLocaleString('en')} characters) is copied; its postcard is downloaded as ${file}.`
      : `The postcard of ${card.name} is downloaded as ${file}. The browser did not let the page copy the link; here it is: ${link}`);
  }

  function postcardKey() {
    const card = currentCard();
    if (card) page().say(`The postcard of ${card.name} is downloaded as ${downloadCard(card)}.`);
  }

  // A postcard dropped or opened: its level joins the game folder as a dropped level does.
  async function openCard(file) {
    if (file.size > CARD_MAX) return page().say(`${file.name} was not opened: above the ${CARD_MAX >> 20} MB a postcard may have.`);
    let card;
    try {
      card = readCard(new Uint8Array(await file.arrayBuffer()));
    } catch (e) {
      return page().say(`${file.name} was not opened: ${e.message}.`);
    }
    await page().dropLevel(new File([card.level], card.name));
  }

  // The level in the address, once the editor runs: into the game folder, and loaded when the
  // editor stands at its menu. The address then forgets it, so a reload adds nothing again.
  async function openLink() {
    if (!location.hash.startsWith('#level=')) return;
    const fragment = location.hash;
    history.replaceState(null, '', location.pathname + location.search);
    let got;
    try {
      got = await levelOfFragment(fragment);
    } catch (e) {
      return page().say(`The level in the link was not opened: ${e.message}.`);
    }
    const deadline = Date.now() + 60000;
    while (!page().module() && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
    const m = page().module();
    if (!m) return page().say(`${got.name} from the link was not added: the editor is not running (Start again first).`);
    const equal = (a, b) => !!a && a.length === b.length && a.every((x, i) => x === b[i]);
    const before = page().levelNamed(got.name);
    const already = equal(before && page().readLevel(before), got.level);
    if (!already) await page().dropLevel(new File([got.level], got.name));
    const name = page().levelNamed(got.name);
    if (!equal(name && page().readLevel(name), got.level)) {
      // Refused (the drop said why), or the level there kept.
      if (before && name) page().say(`${got.name} from the link was not added: the ${before} there was kept.`);
      return;
    }
    // A page just opened shows its menu after a few frames; the editing screen is no menu.
    const menuBy = page().graphics() ? 0 : Date.now() + 3000;
    while (!m._web_at_menu() && Date.now() < menuBy && page().module() === m) await new Promise((r) => setTimeout(r, 50));
    // Opened as the level list opens it: by the name the editor's load takes (a long file name
    // by its alias).
    const kept = before && !already ? ' (the old one kept in backups/)' : '';
    if (page().module() === m && m._web_at_menu() && window.vornPicker.choose(name)) {
      page().say(`${name} from the link is in the game folder${kept}, and loaded.`);
    } else {
      page().say(`${name} from the link is in the game folder${kept}: load it from the menu with 2 and ${window.vornPicker.typed(name) || name}.`);
    }
  }

  const input = document.createElement('input');
  input.type = 'file';
  input.accept = '.png,image/png';
  input.hidden = true;
  document.body.appendChild(input);
  input.addEventListener('change', async () => {
    const file = input.files[0];
    input.value = '';
    if (file) await openCard(file);
  });

  document.getElementById('share').addEventListener('click', (e) => {
    e.currentTarget.blur();
    share();
  });
  document.getElementById('open-card').addEventListener('click', (e) => {
    e.currentTarget.blur();
    input.click();
  });
  // Before the page hands keys to the editor.
  window.addEventListener('keydown', (e) => {
    const shareKey = e.ctrlKey && e.shiftKey && !e.altKey && e.key.toLowerCase() === 'l';
    const cardKey = e.key === 'F12' && e.shiftKey && !e.ctrlKey && !e.altKey;
    if (!shareKey && !cardKey) return;
    e.preventDefault();
    e.stopImmediatePropagation();
    if (e.repeat) return;
    if (shareKey) share();
    else postcardKey();
  }, true);
  window.addEventListener('hashchange', openLink);

  const shared = { readCard, linkOf, levelOfFragment, openCard, openLink, share, isPng, lastLink: null };
  window.vornShare = shared;
  openLink();
})();
