// The page's side of the machine's imports (web_backend.cpp and the keeper). The page script
// (page.js) sets Module.vornShow, Module.vornTitle and Module.vornRecovery, and calls
// Module.vornInput() after each key or button it hands over.
// Module.vornWork counts the program's runs between sleeps and their time, for measurements.
mergeInto(LibraryManager.library, {
  web_wait__deps: ['$Asyncify', 'exit'],
  web_wait: function (ms, wakeOnInput) {
    return Asyncify.handleSleep(function (wakeUp) {
      var timer = 0;
      var wake = function () {
        if (Module.vornAbandoned) return;  // a new start has replaced this program
        clearTimeout(timer);
        Module.vornInput = null;
        // A main that returns once the program has slept ends it as an exit would.
        if (!Asyncify.asyncPromiseHandlers) {
          Asyncify.asyncPromiseHandlers = {
            resolve: function (status) { _exit(status); },
            reject: function (e) { throw e; },
          };
        }
        var start = performance.now();
        wakeUp();  // the program runs until it sleeps again
        var work = Module.vornWork || (Module.vornWork = { wakes: 0, ms: 0 });
        work.wakes++;
        work.ms += performance.now() - start;
      };
      timer = setTimeout(wake, ms);
      Module.vornInput = wakeOnInput ? wake : null;
    });
  },

  // Asks the designer the shell's `question` about `about` through Module.vornAsk, which
  // resolves to the answer's number as pc::Answer numbers them; the program sleeps meanwhile.
  web_ask__deps: ['$Asyncify', 'exit'],
  web_ask: function (question, about) {
    var q = UTF8ToString(question), a = UTF8ToString(about);
    return Asyncify.handleSleep(function (wakeUp) {
      var ask = Module.vornAsk ? Promise.resolve(Module.vornAsk(q, a)) : Promise.resolve(-1);
      ask.then(function (answer) { return answer; }, function () { return -1; }).then(function (answer) {
        if (Module.vornAbandoned) return;
        if (!Asyncify.asyncPromiseHandlers) {
          Asyncify.asyncPromiseHandlers = {
            resolve: function (status) { _exit(status); },
            reject: function (e) { throw e; },
          };
        }
        wakeUp(answer);
      });
    });
  },

  // Module.vornRecovery(name, bytes) keeps the unsaved edits of the level `name`;
  // Module.vornRecovery(name, null) forgets them once the level is saved.
  web_keep_recovery: function (name, bytes, size) {
    if (Module.vornRecovery) Module.vornRecovery(UTF8ToString(name), HEAPU8.slice(bytes, bytes + size));
  },
  web_drop_recovery: function (name) {
    if (Module.vornRecovery) Module.vornRecovery(UTF8ToString(name), null);
  },

  // Module.vornNotice(title, text) tells the designer something the shell has to say.
  web_notice: function (title, text) {
    if (Module.vornNotice) Module.vornNotice(UTF8ToString(title), UTF8ToString(text));
  },

  web_title_changed: function (title) {
    if (Module.vornTitle) Module.vornTitle(UTF8ToString(title));
  },

  web_show: function (pixels, w, h, x, y, dx, dy, dw, dh, graphics) {
    Module.vornShow(HEAPU8, pixels, w, h, x, y, dx, dy, dw, dh, graphics !== 0);
  },
});
