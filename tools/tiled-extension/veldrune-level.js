// Veldrune levels (.vmp) as a Tiled map format, "Veldrune level (*.vmp)", and postcards (PNG
// pictures that carry a level) as one to open, "Veldrune postcard (*.png)".
//
// vmptool does all the converting, so the level format has one home: opening a level runs
// `vmptool export` into a cache folder and reads the TMX it wrote with Tiled's own reader;
// saving writes the map as TMX into the cache with Tiled's own writer and runs `vmptool import`,
// which either writes the level or refuses with its reasons and leaves the level as it was.
//
// vmptool is looked for in this order: the program named by the environment variable VMPTOOL,
// PATH, the program named in vmptool.path beside this script (`vmptool tiled-extension install`
// and `vmptool tiled-project` write the path of the vmptool that installed it there). It is
// looked up each time it runs, so that a moved or removed build leaves nothing dangling.
//
// A level's game folder, where the game's files are: the project's folder when this script is
// the one a game's Tiled project (veldrune.tiled-project) brought along, else the nearest folder
// up from the level that holds both `graphics` and `data` (in any case), else the level's own.
//
// The cache is one folder a level and game folder, under $XDG_CACHE_HOME/veldrune-tiled (by
// default ~/.cache/veldrune-tiled). It stays: the map Tiled holds refers to the files in it for
// as long as it is open (and, where the game has a project, to the tilesets in its tiled/
// folder). Each opening exports again, and files that come out as they were are left
// untouched, so an open map never sees its tilesets change for nothing. Nothing in the cache is
// written through a symbolic link: a link found where a file or folder is written is removed
// first, so that no link planted there can make opening or saving write somewhere else.

(function () {
    "use strict";

    function folderOf(path) {
        var i = path.lastIndexOf("/");
        if (i < 0) return ".";
        return i === 0 ? "/" : path.substring(0, i);
    }

    function nameOf(path) {
        return path.substring(path.lastIndexOf("/") + 1);
    }

    function stem(path) {
        var name = nameOf(path);
        var dot = name.lastIndexOf(".");
        return dot > 0 ? name.substring(0, dot) : name;
    }

    function env(name) {
        var p = new Process();
        var value = p.getEnv(name) || "";
        p.close();
        return value;
    }

    function isAbsolute(path) {
        return path.charAt(0) === "/" || /^[A-Za-z]:[\/\\]/.test(path);
    }

    // Known only while the script is first run.
    var scriptFolder = folderOf(__filename);
    var windows = tiled.platform === "windows";
    var toolName = windows ? "vmptool.exe" : "vmptool";

    // A path as vmptool's command line takes it: never one that reads as an option.
    function argument(path) {
        return path.charAt(0) === "-" ? "./" + path : path;
    }

    // Paths from Tiled's command line may be relative to where it was started, as they are
    // for vmptool, which inherits that folder; the cache is named by the whole path.
    function wholePath(path) {
        if (isAbsolute(path)) return path;
        var here = env("PWD");
        return here ? here + "/" + path.replace(/^\.\//, "") : path;
    }

    function notFound() {
        return "vmptool was not found: it is neither on PATH nor where " + scriptFolder + "/vmptool.path names.\n" +
            "Install the extension again with `vmptool tiled-extension install`, put vmptool on PATH, " +
            "or start Tiled with VMPTOOL=/path/to/vmptool.";
    }

    // The vmptool that installed this script, as vmptool.path beside it names it: a whole
    // path, or "" where there is none.
    function recordedTool() {
        var file = scriptFolder + "/vmptool.path";
        if (!File.exists(file)) return "";
        var text = "";
        try {
            var f = new TextFile(file, TextFile.ReadOnly);
            text = f.readAll();
            f.close();
        } catch (e) {
            return "";
        }
        var path = text.split("\n")[0];
        return isAbsolute(path) && File.exists(path) ? path : "";
    }

    function exec(tool, args) {
        var p = new Process();
        var status = p.exec(tool, args, false);
        var said = (p.readStdErr() + p.readStdOut()).replace(/\s+$/, "");
        p.close();
        return { status: status, said: said };
    }

    // Runs vmptool; { ok, text } with what it said, its errors first.
    function runTool(args) {
        var tool = env("VMPTOOL");
        var run;
        if (tool) {
            if (!File.exists(tool)) return { ok: false, text: "VMPTOOL names " + tool + ", which does not exist." };
            run = exec(tool, args);
            if (run.status < 0) return { ok: false, text: "vmptool could not be started: " + tool };
        } else {
            run = exec(toolName, args);  // found on PATH, or not started at all
            if (run.status < 0) {
                tool = recordedTool();
                if (!tool) return { ok: false, text: notFound() };
                run = exec(tool, args);
                if (run.status < 0) return { ok: false, text: "vmptool could not be started: " + tool };
            }
        }
        return { ok: run.status === 0, text: run.said };
    }

    // vmptool's refusal as the designer needs it: why this level cannot hold the map, one
    // reason a line, without the name of the cache file it was given.
    function refusal(text, level) {
        var lines = text.split("\n");
        var reasons = [];
        for (var i = 0; i < lines.length; ++i) {
            var line = lines[i].replace(/^vmptool: /, "").replace(/^\s+/, "");
            if (/^cannot import .*; nothing was written:$/.test(line) || line === "") continue;
            reasons.push(line);
        }
        return nameOf(level) + " cannot hold this map; it was left as it was:\n" + reasons.join("\n");
    }

    function cacheRoot() {
        var root = env("XDG_CACHE_HOME");
        if (root && isAbsolute(root)) return root;
        if (windows) return env("LOCALAPPDATA");
        var home = env("HOME");
        return tiled.platform === "macos" ? home + "/Library/Caches" : home + "/.cache";
    }

    function cacheFolder(level, game) {
        var whole = wholePath(level);
        return cacheRoot() + "/veldrune-tiled/" + stem(level) + "-" +
            Qt.md5(whole + "\n" + wholePath(game)).substring(0, 12);
    }

    var everything = File.AllEntries | File.Hidden | File.System | File.NoDotAndDotDot;

    // The names in `folder` that are symbolic links (dangling ones included).
    function linksIn(folder) {
        var all = File.directoryEntries(folder, everything);
        var real = File.directoryEntries(folder, everything | File.NoSymLinks);
        return all.filter(function (name) { return real.indexOf(name) < 0; });
    }

    function isLink(path) {
        return linksIn(folderOf(path)).indexOf(nameOf(path)) >= 0;
    }

    // A folder of the cache, made where needed; a link standing in its place is removed first.
    function cacheFolderAt(path) {
        if (isLink(path) && !File.remove(path)) throw new Error("Cannot remove the link " + path);
        if (!File.makePath(path)) throw new Error("Cannot make the folder " + path);
    }

    // Makes `folder` (and what is in it) empty: files and links are removed, never followed.
    function emptied(folder) {
        cacheFolderAt(folder);
        var folders = File.directoryEntries(folder, File.Dirs | File.Hidden | File.NoDotAndDotDot | File.NoSymLinks);
        var names = File.directoryEntries(folder, everything);
        for (var i = 0; i < names.length; ++i) {
            var path = folder + "/" + names[i];
            if (folders.indexOf(names[i]) >= 0) emptied(path);
            else if (!File.remove(path)) throw new Error("Cannot remove " + path);
        }
    }

    function sameBytes(a, b) {
        if (!File.exists(b)) return false;
        var fa = new BinaryFile(a, BinaryFile.ReadOnly);
        var fb = new BinaryFile(b, BinaryFile.ReadOnly);
        var same = fa.size === fb.size;
        if (same) {
            var x = new Uint8Array(fa.readAll()), y = new Uint8Array(fb.readAll());
            for (var i = 0; same && i < x.length; ++i) same = x[i] === y[i];
        }
        fa.close();
        fb.close();
        return same;
    }

    // Moves what vmptool wrote into `from` over to `to`, keeping the files that are unchanged.
    function settle(from, to) {
        cacheFolderAt(to);
        var links = linksIn(to);
        var files = File.directoryEntries(from, File.Files | File.Hidden);
        for (var i = 0; i < files.length; ++i) {
            var a = from + "/" + files[i], b = to + "/" + files[i];
            if (links.indexOf(files[i]) >= 0) {
                if (!File.remove(b)) throw new Error("Cannot remove the link " + b);
            } else if (sameBytes(a, b)) {
                File.remove(a);
                continue;
            }
            if (File.exists(b)) File.remove(b);
            if (!File.move(a, b)) throw new Error("Cannot write " + b);
        }
        var folders = File.directoryEntries(from, File.Dirs | File.NoDotAndDotDot);
        for (var j = 0; j < folders.length; ++j) settle(from + "/" + folders[j], to + "/" + folders[j]);
    }

    var projectName = "veldrune.tiled-project";

    // The game's project folder, when this script is the one its project holds: Tiled loads a
    // project's extensions only while that project is open.
    function projectFolder() {
        for (var folder = scriptFolder; ; folder = folderOf(folder)) {
            if (File.exists(folder + "/" + projectName)) return folder;
            if (folderOf(folder) === folder) return "";
        }
    }

    function holdsGameFiles(folder) {
        var names = File.directoryEntries(folder, File.Dirs | File.NoDotAndDotDot).map(function (name) {
            return name.toLowerCase();
        });
        return names.indexOf("graphics") >= 0 && names.indexOf("data") >= 0;
    }

    // { folder, found }: where a level's game files are, and whether it was found rather than
    // taken for want of one.
    function gameFolder(level) {
        var project = projectFolder();
        if (project) return { folder: project, found: true };
        var own = folderOf(wholePath(level));
        for (var folder = own; ; folder = folderOf(folder)) {
            if (holdsGameFiles(folder)) return { folder: folder, found: true };
            if (folderOf(folder) === folder) return { folder: own, found: false };
        }
    }

    // A level, or a postcard that carries one, as Tiled's map: vmptool export into the cache.
    function readLevel(fileName) {
        var game = gameFolder(fileName);
        var cache = cacheFolder(fileName, game.folder);
        // Beside the cache folder, at its depth, so that the tileset sources vmptool writes
        // relative to the map stay right when the map moves over.
        var incoming = folderOf(cache) + "/." + nameOf(cache) + ".incoming";
        var tmx = stem(fileName) + ".tmx";
        cacheFolderAt(cache);
        emptied(incoming);
        var r = runTool(["export", argument(fileName), "-o", incoming + "/" + tmx, "--game", argument(game.folder)]);
        if (!r.ok) {
            var said = r.text || "vmptool could not open " + fileName;
            if (!game.found)
                said = "No game folder for " + nameOf(fileName) + ": no Veldrune project (" + projectName +
                    ") is open, and no folder from " + game.folder + " up holds both graphics and data; " +
                    "the level's own folder was tried.\n" + said;
            throw new Error(said);
        }
        if (r.text) console.warn(r.text);
        settle(incoming, cache);
        return tiled.mapFormat("tmx").read(cache + "/" + tmx);
    }

    tiled.registerMapFormat("vmp", {
        name: "Veldrune level",
        extension: "vmp",

        read: readLevel,

        write: function (map, fileName) {
            var game = gameFolder(fileName).folder;
            var cache = cacheFolder(fileName, game);
            var tmx = cache + "/" + stem(fileName) + ".tmx";
            try {
                cacheFolderAt(cache);
                // Tiled's writer would write through a link to its target.
                if (isLink(tmx) && !File.remove(tmx)) return "Cannot remove the link " + tmx;
            } catch (e) {
                return e.message;
            }
            var error = tiled.mapFormat("tmx").write(map, tmx);
            if (error) return "Cannot write " + tmx + ": " + error;
            var r = runTool(["import", tmx, "-o", argument(fileName), "--game", argument(game)]);
            if (r.ok) {
                if (r.text) console.warn(r.text);  // notes, such as positions rounded to the pixel
                return "";
            }
            var why = /cannot import .*; nothing was written:/.test(r.text) ? refusal(r.text, fileName)
                : r.text || "vmptool could not write " + fileName;
            // Tiled shows the returned text in its error box; its command line shows only the
            // console, so the reasons go there too.
            console.warn(why);
            return why;
        },
    });
    // A postcard (a PNG picture carrying a level) opens as the level it carries; it is saved
    // as a level (.vmp), never back into the picture.
    tiled.registerMapFormat("vmp-postcard", {
        name: "Veldrune postcard",
        extension: "png",
        read: readLevel,
    });
})();
