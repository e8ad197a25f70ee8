// The program's code, in two parts: the first (vornedit.wasm) holds what the program runs from
// its start through editing, the second (vornedit.second.wasm) the rest (saving, backups,
// recovery, sessions, postcards, the shell's errors). A first visit waits for the first part
// only; the second is fetched once the menu is on screen (fetchSecond) and put in place the
// first time the program calls into it. A call that comes before the fetch is done fetches
// it there and then: the program waits for it as for a slow disk, and never goes without.
// Once the service worker keeps the page, both parts come from its cache at the start.
const FIRST = 'vornedit.wasm';
const SECOND = 'vornedit.second.wasm';

let compiling = null;  // the second part's fetch and compiling, once begun (only once)
let compiled = null;   // the second part, compiled

export function fetchSecond() {
  if (!compiling) {
    compiling = fetch(SECOND)
      .then((r) => {
        if (!r.ok) throw new Error(`${SECOND}: ${r.status} ${r.statusText}`);
        return r.arrayBuffer();
      })
      .then((bytes) => WebAssembly.compile(bytes))
      .then((m) => { compiled = m; })
      // Not fetched again until the program calls into it (secondNow).
      .catch((e) => console.warn(`The editor's second part of code is fetched when it is needed (${e.message || e})`));
  }
  return compiling;
}

// The second part now, fetched and compiled while the caller waits when it is not yet here.
function secondNow() {
  if (compiled) return compiled;
  const request = new XMLHttpRequest();
  request.open('GET', SECOND, false);
  // Bytes through a synchronous request: each character one byte.
  request.overrideMimeType('text/plain; charset=x-user-defined');
  request.send();
  if (request.status !== 200) throw new Error(`${SECOND}: ${request.status} ${request.statusText}`);
  const text = request.responseText;
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i) & 0xff;
  compiled = new WebAssembly.Module(bytes);
  return compiled;
}

// The program's instantiateWasm (the glue hands it the imports and where the instance goes):
// the first part, with a stand-in for each function of the second, which puts the second in
// place and then calls the function the table now holds. `failed` hears of a part that does
// not load.
export function instantiateProgram(imports, receive, failed) {
  let instance = null;
  let table = null;
  let second = null;
  let missing = null;  // why the second part could not be had: this start of the program ended
  const call = (index, args) => {
    if (missing) throw missing;
    if (!second) {
      try {
        second = new WebAssembly.Instance(secondNow(), { primary: instance.exports });
      } catch (e) {
        // The program cannot go on without it: it ends, saying why (its unsaved edits are
        // kept as they are at every frame); a new start tries again.
        missing = e;
        failed(e);
        throw e;
      }
    }
    return table.get(index)(...args);
  };
  imports.placeholder = new Proxy({}, { get: (_, index) => (...args) => call(Number(index), args) });
  // A page the service worker serves has both parts at hand: it takes the second with the
  // first, before the program starts. The worker serves no synchronous request, so without
  // a network the fetch at the first call would fail.
  const kept = !!(navigator.serviceWorker && navigator.serviceWorker.controller);
  if (kept) fetchSecond();
  const got = (result) => {
    instance = result.instance;
    table = Object.values(instance.exports).find((e) => e instanceof WebAssembly.Table);
    if (!kept) return receive(instance, result.module);
    compiling.then(() => {
      if (compiled && !second) second = new WebAssembly.Instance(compiled, { primary: instance.exports });
      receive(instance, result.module);
    }).catch(failed);
  };
  WebAssembly.instantiateStreaming(fetch(FIRST), imports)
    // A server that does not name .wasm as such: compiled from its bytes.
    .catch(() => fetch(FIRST).then((r) => {
      if (!r.ok) throw new Error(`${FIRST}: ${r.status} ${r.statusText}`);
      return r.arrayBuffer();
    }).then((bytes) => WebAssembly.instantiate(bytes, imports)))
    .then(got, failed);
  return {};
}
