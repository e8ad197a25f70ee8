// The commands of vmptool. Each returns the exit status: 0 done, 1 problems found or refused,
// 2 a command line that cannot be used. An empty game folder stands for the level's own game
// folder (game_folder), where the editor looks for the game's files.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "gamedefs/GAMEDEFS.h"
#include "picture.h"

namespace vmp {

namespace fs = std::filesystem;

// Every command's exit status: done (the levels the same, merged cleanly); problems found (the
// levels differ, a merge's conflicts); trouble (a bad command line, a file that cannot be read
// or written).
constexpr int kDone = 0;
constexpr int kProblems = 1;
constexpr int kTrouble = 2;
constexpr int kUsage = kTrouble;
// As the commands that compare name them.
constexpr int kSame = kDone, kDifferent = kProblems;
constexpr int kClean = kDone, kConflicts = kProblems;

// A line on standard error: "vmptool: ", then `level` ("warning: " or nothing), then `what`
// as one_line shows it.
void say(const std::string& what, const char* level = "");
// `text` on one line of a terminal or a log: control characters (a newline in a file's name, an
// escape code) shown as pc::files::printable shows them, everything else (a DOS name's
// backslashes) as it is.
std::string one_line(const std::string& text);
void say_error(const std::string& message);  // say(message)
// A further line of the message just said, indented under it.
void say_more(const std::string& what);

// The game folder of `level`: `given` when it is not empty; else the nearest folder from the
// level's up that holds the game (graphics and data, in any case), as the editor and the Tiled
// extension find it; else, with `or_demo`, the demo game installed beside vmptool; else the
// level's own folder.
fs::path game_folder(const fs::path& given, const fs::path& level, bool or_demo = false);

// Writes the output file `out` a command makes, through the careful file layer (a link standing
// there is replaced, never written through), saying why on standard error when it cannot: kDone
// or kProblems. Empty `bytes` are a picture that could not be made.
int write_output(const fs::path& out, const std::vector<UINT8>& bytes);

int run_info(const fs::path& level, bool json);
enum class CheckFormat { text, json, github };
struct CheckOptions {
    fs::path game;  // empty: each level's own folder
    bool recursive = false;
    CheckFormat format = CheckFormat::text;
    bool strict = false;  // warnings fail the check too
};
// Exit status: 0 no errors, 1 errors (or, strict, warnings), 2 trouble: a path that is not
// there, a folder without levels, a game folder that cannot be used.
int run_check(const std::vector<fs::path>& paths, const CheckOptions& options);
// How render draws a level: each pixel `scale` x `scale`, or, with `thumbnail`, the whole level
// fitted within thumbnail x thumbnail pixels, as averaged RGB or, `indexed`, in its own colours.
struct RenderLook {
    int scale = 1;
    bool objects = true;
    int thumbnail = 0;
    bool indexed = false;
    bool or_demo = false;   // a level without a game folder is drawn with the demo game's art
    bool postcard = false;  // a postcard (postcard.h) instead
};
// Loads `level` and its game's graphics and draws it as render does (with the hero and the
// enemies for `objects`); false, with the reason said on stderr, when it cannot.
bool draw_level(const fs::path& level, const fs::path& game, bool objects, Picture& picture, Palette& palette,
                bool or_demo = false);
// One level as a PNG file's bytes; empty when it cannot be drawn, the reason said on stderr.
std::vector<UINT8> render_png(const fs::path& level, const fs::path& game, const RenderLook& look);
// The levels `paths` name (folders searched, with `recursive` their folders too) into `out`: the
// file itself for a single level, else a folder that gets one NAME.png a level.
int run_render(const std::vector<fs::path>& paths, const fs::path& out, const fs::path& game,
               const RenderLook& look, bool recursive);
int run_export(const fs::path& level, const fs::path& out, const fs::path& game);
int run_import(const fs::path& map, const fs::path& out, const fs::path& game);
// Exit status as diff's: 0 the same, 1 different, 2 trouble (a file that is no level).
// `html` also writes the page diff --html makes.
int run_diff(const fs::path& a, const fs::path& b, bool json, const fs::path& png, const fs::path& game,
             const fs::path& html = {});
// Exit status as git wants of a merge driver: 0 merged (into `out`, by default `ours` in place),
// 1 conflicts (our side kept in each, each said a line, labelled `name` or the output's path),
// 2 trouble. `png` draws the merged level with the conflicts framed.
int run_merge(const fs::path& base, const fs::path& ours, const fs::path& theirs, const fs::path& out,
              const fs::path& png, const fs::path& game, const std::string& name);
// The level as lines of text for a line-by-line diff.
int run_textconv(const fs::path& level);
// Makes git show levels in `repository` (the current one when empty) through textconv.
int run_git_setup(const fs::path& repository, const fs::path& program);

}  // namespace vmp
