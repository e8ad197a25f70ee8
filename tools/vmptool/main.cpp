// vmptool: information, checks and pictures of Veldrune level files (.vmp), and the way to and
// from Tiled, the tile map editor.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "art_cli.h"
#include "commands.h"
#include "platform/headless/headless.h"
#include "postcard.h"
#include "session_command.h"
#include "tools/tiled-extension/install.h"
#include "tools/tiled-extension/project.h"

namespace {

constexpr const char* kVersion = VORN_VERSION;

// A DOS name of the game's files as this system writes paths.
std::string host(const char* dos_name) { return vmp::dos_path(dos_name); }

}  // namespace

// Declares every command on one parser, with options bound to the locals below, then parses and
// hands the filled locals to the command that was named. The declarations run whatever the command
// is; nothing is read from a bound variable as an answer until parse has returned. The result is
// the process's exit status.
static int run(int argc, char** argv) {
    CLI::App app{
        "Veldrune level files (.vmp): information, checks, pictures, and Tiled maps to and from them; "
        "the game's palette, tiles and sprites to and from pictures; new levels.",
        "vmptool"};
    // Exactly one command must be given. The dispatch at the end rests on this: it tests the
    // commands in turn and takes import when no other one matches.
    app.require_subcommand(1);
    // The parser reports this flag by throwing, as it does for --help, so it comes out through the
    // ParseError handler below, with status kDone.
    app.set_version_flag("--version", std::string("vmptool ") + kVersion, "the name and version");
    // The names are DOS names, with the backslash doubled for C++; host() writes them as paths of
    // this system before they go into the help.
    const std::string game_files = host("graphics\\*.til") + ", " + host("graphics\\*.spr") + ", " +
                                   host("graphics\\*.nfo") + " and " + host(PALETTE_FILE);
    app.footer(
        "check, render, export and import read the game's files (" + game_files +
        ") from the game folder: --game, by default the nearest folder from the level's own up that holds "
        "both graphics and data (in any case), as the editor and the Tiled extension find it, else the "
        "level's own folder.\n"
        "Exit status: 0 done, 1 problems found or refused, 2 a command line that cannot be used; diff and "
        "check say theirs in their --help.");

    // These are shared by several commands, which is sound because one command runs per process. A
    // string whose option was not given stays empty and is passed on that way. What `level` holds
    // depends on the command: a level for info, side A for diff, a Tiled map for import, a
    // postcard for extract.
    std::string level, out, game;
    bool json = false, no_objects = false;
    const char* game_help = "the game folder (by default the level's, found from its folder up)";

    CLI::App* info = app.add_subcommand("info", "Show a level's size, tileset, hero start and enemies.");
    info->add_option("LEVEL", level, "the level file (.vmp)")->required();
    info->add_flag("--json", json, "as JSON");
    info->footer("It reads the level file alone, none of the game's files.");

    // Bound by both check and render. Being a vector, it lets the positional take one or more
    // paths, and required() refuses none at all.
    std::vector<std::string> levels;
    vmp::CheckOptions checking;
    CLI::App* check = app.add_subcommand("check", "List every problem the game or the editor would trip on.");
    check->add_option("LEVEL", levels, "level files (.vmp) or folders of them")->required();
    // check keeps its game folder in its own options, not in the shared `game`, so run_check gets
    // it along with the other settings.
    check->add_option("--game", checking.game,
                      "the game folder (by default each level's, found from its folder up)");
    check->add_flag("-r,--recursive", checking.recursive,
                    "search the folders in the folders named too, but for the editor's backups, recovery and "
                    "sessions");
    // Set before the option is added, because capture_default_str copies the value the variable
    // has at that moment into the help.
    std::string check_format = "text";
    // A word outside these three is refused while parsing, so the choice of CheckFormat after the
    // parse can treat whatever is neither json nor github as text.
    check
        ->add_option("--format", check_format,
                     "text (FILE:OFFSET: error: WHAT), json, or github (annotations)")
        ->check(CLI::IsMember({"text", "json", "github"}))
        ->capture_default_str();
    check->add_flag("--strict", checking.strict, "warnings fail the check too");
    check->footer(
        "Folders are searched for *.vmp in any case; --recursive passes over the editor's own folders "
        "backups/, recovery/ and sessions/, whose copies of levels are no levels of the game. One line a "
        "problem, as compilers write them: "
        "FILE:OFFSET: "
        "error: WHAT, with the byte offset in the file where it has one, or ... warning: ... for what the "
        "editor "
        "and the game take but is likely a mistake; what is wrong with a game folder comes once, under its "
        "name; then a summary line. --format github writes workflow annotations (::error "
        "file=F,title=...::WHAT).\n"
        "Exit status: 0 no errors, 1 errors (with --strict also warnings), 2 trouble: a path that is not "
        "there, "
        "a folder without levels, a game folder that cannot be used.");

    // Filled in place by the options below, except for `objects`, which is set from no_objects
    // after the parse. A field whose option is not given keeps the value it starts with here.
    vmp::RenderLook look;
    // Render's own flag: check has its recursive setting in CheckOptions, while run_render takes
    // this one as a separate argument beside `look`.
    bool recursive = false;
    CLI::App* render = app.add_subcommand(
        "render", "Draw whole levels as the editor shows them: PNG pictures, or thumbnails of them.");
    render->add_option("LEVEL", levels, "level files (.vmp) or folders of them")->required();
    render
        ->add_option("-o,--output", out,
                     "the picture (.png) of a single level, else the folder for the pictures")
        ->required();
    render->add_option("--game", game, game_help);
    // Kept in a variable so that --thumbnail can name it as an option it cannot be combined with.
    // The range takes 1 and 16 themselves; 0 or 17 ends as a usage error.
    CLI::Option* scale_option =
        render->add_option("--scale", look.scale, "pixels a side for each level pixel")
            ->check(CLI::Range(1, 16))
            ->capture_default_str();
    // The exclusion works in both directions, whichever option comes first on the command line. It
    // looks at whether --scale was given, so the default scale does not get in the way of a
    // thumbnail.
    render->add_option("--thumbnail", look.thumbnail, "fit the picture within N x N pixels")
        ->type_name("N")
        ->check(CLI::Range(1, 4096))
        ->excludes(scale_option);
    render->add_flag("--indexed", look.indexed,
                     "a thumbnail in the level's own 256 colours (a palette PNG) instead of smoothed RGB");
    // The flag says what to leave out while RenderLook says what to draw, so it goes into a
    // variable of its own and is turned round before run_render.
    render->add_flag("--no-objects", no_objects, "tiles only: no hero and no enemies");
    // The exclusions are looked up by name at once, and a name not yet added throws, so this must
    // stay after --thumbnail and --indexed. --scale is not excluded: a postcard can be given with
    // a scale from 1 to 16.
    render
        ->add_flag("--postcard", look.postcard,
                   "a postcard: the picture with a caption, carrying the level itself (vmptool postcard)")
        ->excludes("--thumbnail")
        ->excludes("--indexed");
    render->add_flag(
        "-r,--recursive", recursive,
        "search the folders in the folders named too, but for the editor's backups, recovery and "
        "sessions");
    render->add_flag("--demo-fallback", look.or_demo,
                     "a level with no game folder above it is drawn with the art of the demo game installed "
                     "beside vmptool (a file manager's thumbnails)");
    render->footer(
        "A picture is an indexed PNG in the game's palette, each level pixel --scale pixels a side. "
        "--thumbnail shrinks it to fit within N x N pixels (a level already that small keeps its size), "
        "each pixel the average of those it stands for, or with --indexed the one at their middle, so the "
        "level's own colours stay.\n"
        "One level is drawn into the file -o names (or into NAME.png in it, when it is a folder). Several "
        "levels, or folders (searched for *.vmp in any case; --recursive passes over the editor's own "
        "folders backups/, recovery/ and sessions/), are drawn into the folder -o names, one "
        "NAME.png a level, the folders under a folder named kept as they are. A thumbnail of 32 pixels or "
        "less is the level's map: each cell one pixel of its tile's main colour, the hero's start white.");

    // Not named after its command, since `export` is a keyword of C++ and cannot be a variable.
    CLI::App* exporter =
        app.add_subcommand("export", "Write a level as a Tiled map (TMX or JSON) with its tilesets.");
    exporter->add_option("LEVEL", level, "the level file (.vmp)")->required();
    exporter->add_option("-o,--output", out, "the map: NAME.tmx (XML) or NAME.tmj (JSON)")->required();
    exporter->add_option("--game", game, game_help);
    exporter->footer(
        "Beside the map: the level's tileset (wood, cave) with its real tiles in a PNG; NAME-numbers, the "
        "tile numbers the level holds past them, drawn as the editor draws them, when there are any; and "
        "the sprites tileset with the hero's and the enemies' first frames in " +
        host("sprites\\") + ".");

    // Import is the one command without a test of its own in the dispatch, so this pointer serves
    // the declarations alone.
    CLI::App* importer = app.add_subcommand("import", "Write a level from a Tiled map made by export.");
    // The map's path goes into `level`, though it is no level file; the level to be written is
    // `out`.
    importer->add_option("MAP", level, "the Tiled map (.tmx or .tmj)")->required();
    importer->add_option("-o,--output", out, "the level file (.vmp)")->required();
    importer->add_option("--game", game,
                         "the game folder the level is checked against (by default the "
                         "level's, found from its folder up)");
    importer->footer(
        "Nothing is written when the map holds what a level cannot: the reasons are listed. A level that "
        "is written but that check would find fault with (tiles past the tileset, the hero or enemies "
        "outside the map, ...) is written all the same, with warnings.");

    // `other` is side B of diff, with side A in `level`; `png` is diff's picture, and merge has
    // merge_png for its own. `repository` is for git-setup and stays empty when no DIR is given.
    std::string other, png, repository;
    CLI::App* diff = app.add_subcommand("diff", "Say what changed from one level to another.");
    diff->add_option("A", level, "the old level (.vmp)")->required();
    diff->add_option("B", other, "the new level (.vmp)")->required();
    diff->add_flag("--json", json, "as JSON");
    diff->add_option("--png", png, "also a picture of B with every changed cell marked")
        ->type_name("OUT.png");
    std::string diff_html;
    diff->add_option("--html", diff_html,
                     "also a page to open anywhere: A and B with a slider between them, the changes marked")
        ->type_name("OUT.html");
    diff->add_option(
        "--game", game,
        "the game folder the pictures are drawn with (by default B's, found from its folder up)");
    diff->footer(
        "One line a difference: size, tileset, hero start, the enemy kinds chosen, each enemy added, removed "
        "or moved (matched by kind and nearness, not by slot), the changed cells as runs and rectangles with "
        "their old and new tile numbers, and what else of the file differs. Levels of different sizes are "
        "compared in the part both have.\n"
        "The picture is B as render draws it, each changed cell and each enemy added framed in magenta, and "
        "in cyan where A had the hero and the enemies that moved or went.\n"
        "The page (--html) holds everything in itself, the pictures too, and loads nothing: A and B drawn "
        "with "
        "B's game folder, one over the other with a slider between them, the changed cells framed, the "
        "hero's "
        "and the enemies' changes listed (hovering one marks it), and the lines above.\n"
        "Exit status as diff's: 0 the same, 1 different, 2 trouble (a file that is no level, with the reason "
        "check gives).");

    // Merge has strings of its own for its three inputs and its outputs, and shares just `game`
    // with the other commands.
    std::string base_level, ours_level, theirs_level, merge_out, merge_png, merge_name;
    CLI::App* merge =
        app.add_subcommand("merge", "Merge two levels changed from one base: git's merge driver for levels.");
    // Positionals are filled in the order they are added. Git's merge driver placeholders %O, %A
    // and %B stand for the base, our side and their side, the same order as here, so these three
    // must not be rearranged.
    merge->add_option("BASE", base_level, "the level both sides changed (.vmp)")->required();
    merge->add_option("OURS", ours_level, "our side (.vmp); the merge is written here unless -o names a file")
        ->required();
    merge->add_option("THEIRS", theirs_level, "their side (.vmp)")->required();
    // Not required: without it merge_out is empty, which is how run_merge is told that no other
    // output was named.
    merge->add_option("-o,--output", merge_out, "the merged level (by default OURS, in place)");
    merge->add_option("--png", merge_png, "also a picture of the merged level with each conflict framed")
        ->type_name("CONFLICTS.png");
    merge->add_option("--game", game,
                      "the game folder the picture is drawn with (by default the output's folder)");
    merge->add_option("--name", merge_name, "the level's name in the conflict lines (git passes its path)");
    merge->footer(
        "A cell changed on one side only is taken from that side, a cell both changed alike is that tile, a "
        "cell "
        "both changed differently is a conflict. So are the hero start, the tileset and the chosen enemy "
        "kinds "
        "(a kind chosen on either side is chosen; one dropped on one side while the other places an enemy of "
        "it is a conflict), and the enemies, matched as diff matches them: added on either side kept, moved "
        "on one side moved, removed on one side removed unless the other moved it; more than 30 is a "
        "conflict. Levels of different sizes on the two sides are a conflict, never a guess.\n"
        "Each conflict is one line, in diff's words, and the output holds our side for each.\n"
        "Exit status as git wants of a merge driver: 0 merged cleanly, 1 conflicts, 2 trouble (a file that "
        "is no level, an output that cannot be written).");

    // Git calls a textconv program with one argument, the name of a file holding the content, so
    // the command has a single positional and no required option.
    CLI::App* textconv =
        app.add_subcommand("textconv", "Write a level as text for git diff: one line a map row.");
    textconv->add_option("LEVEL", level, "the level file (.vmp)")->required();
    textconv->footer(
        "The header in named lines, then the map row by row, each tile number three wide, 16 cells a line. A "
        "file that is no level (not one, too large, empty, missing) is one line saying what it is, with "
        "status 0, so that git diff and git log -p go on.");

    CLI::App* git_setup = app.add_subcommand(
        "git-setup", "Make git diff, git log and git merge take levels as levels, in a repository.");
    // Neither required nor given a default here: an empty string reaches run_git_setup when DIR is
    // left out.
    git_setup->add_option("DIR", repository, "a folder of the repository (by default the current one)");
    git_setup->footer(
        "Adds \"*.[vV][mM][pP] diff=vmp merge=vmp\" to the repository's .gitattributes and backups/, "
        "recovery/, sessions/ and *.tiled-session (the editor's and Tiled's files of this machine) to its "
        ".gitignore (commit both with the levels), and sets in the repository's own config diff.vmp.textconv "
        "to vmptool textconv, diff.vmp.binary to false (git log --stat counts lines), and merge.vmp.driver "
        "to "
        "vmptool merge. vmptool is named by its bare name where PATH finds this very one, else by its path. "
        "A "
        "symbolic link at .gitattributes or .gitignore is refused. Running it again changes nothing; it says "
        "what it changed.");

    CLI::App* postcard =
        app.add_subcommand("postcard", "Take the level out of a postcard (render --postcard).");
    // A second level of commands: `postcard` alone is a usage error, so a parse that succeeds with
    // postcard has also chosen extract, and the dispatch needs to test extract alone.
    postcard->require_subcommand(1);
    CLI::App* extract = postcard->add_subcommand("extract", "Write the level a postcard carries.");
    extract->add_option("CARD", level, "the postcard (.png)")->required();
    // Optional here, unlike the -o of render, export and import. An empty `out` tells
    // run_postcard_extract that no file was named.
    extract->add_option("-o,--output", out,
                        "the level file (by default the name the postcard carries, here)");
    postcard->footer(
        "A postcard is a PNG picture of a level that carries the level's exact bytes, its name and a "
        "checksum in a chunk of its own: image viewers show the picture, and info, check, render, diff, "
        "export and textconv take a postcard wherever they take a level. Made by render --postcard, and by "
        "Shift+F12 in the editor's window and page. The extracted level replaces -o's file (kept in "
        "backups/ first); without -o a level of that name here is never replaced.");

    // Must hold the default before --page is added below, as the help text takes its default from
    // the variable's value then.
    std::string page = vmp::kDefaultPage;
    CLI::App* link = app.add_subcommand("link", "Print the page address that opens a level in the browser.");
    link->add_option("LEVEL", level, "the level file (.vmp) or a postcard")->required();
    link->add_option("--page", page, "the page's address, where it is hosted")->capture_default_str();
    link->footer(
        "The address is PAGE#level=NAME:DATA, DATA the level deflated and in base64url; the page puts "
        "the level into its game folder (asking before it replaces one) when it is opened.");

    // These four are given the app here, before the command names are gathered and before the
    // parse. They stay in scope to the end of the function because each is asked afterwards
    // whether it was chosen and, if so, run.
    vmp::ArtCommands art(app);
    vmp::TiledExtensionCommand extension(app);
    vmp::TiledProjectCommand project(app);
    vmp::SessionCommands sessions(app);

    // A first word that is neither an option nor a command: say which commands there are.
    std::string names;
    // Turns true once the first argument matches a command's name, and stays true for the rest of
    // the loop, which goes on to collect all the names for the message.
    bool known = false;
    // The empty filter asks for all commands declared on the app; without an argument the call
    // would give the ones parsed, and nothing has been parsed yet. Nested commands such as
    // postcard's extract are not among them.
    for (const CLI::App* command : app.get_subcommands({})) {
        // The separator goes in front of each name but the first: "info", then "info, check", then
        // "info, check, render".
        names += (names.empty() ? "" : ", ") + command->get_name();
        // The test of argc comes first, as there is no word to compare when vmptool is started
        // without arguments.
        known = known || (argc > 1 && command->check_name(argv[1]));
    }
    // A word starting with '-' is left to the parser, so --help and --version work without a
    // command. So is an empty command line, which the parser refuses because a command is
    // required.
    if (argc > 1 && argv[1][0] != '-' && !known) {
        vmp::say(std::string("unknown command '") + argv[1] + "'; the commands are " + names +
                 " (vmptool --help)");
        return vmp::kUsage;
    }

    // Covers the parse alone. A mistake in the declarations above, such as an option name added
    // twice, throws outside it and ends in main's handler instead.
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // exit() prints the help, the version or the error and gives 0 for the first two. The
        // parser has its own number for each kind of error; all of them become kUsage here, so
        // scripts see one status for a bad command line.
        return app.exit(e) == 0 ? vmp::kDone : vmp::kUsage;
    }

    // The editor's code runs on the headless machine; nothing here waits for input.
    headless::reset();
    // A command converts to true when the parse met it. As exactly one was met, at most one of the
    // tests from here on holds, and their order does not matter apart from the last return.
    if (*info) return vmp::run_info(level, json);
    if (*check) {
        checking.format = check_format == "json"     ? vmp::CheckFormat::json
                          : check_format == "github" ? vmp::CheckFormat::github
                                                     : vmp::CheckFormat::text;
        // The parser filled strings; run_check wants paths, so a vector of paths is made from them
        // for the call.
        return vmp::run_check(std::vector<std::filesystem::path>(levels.begin(), levels.end()), checking);
    }
    if (*render) {
        // Has to happen before the call below, which takes `look` with the flag already turned
        // round.
        look.objects = !no_objects;
        return vmp::run_render(std::vector<std::filesystem::path>(levels.begin(), levels.end()), out, game,
                               look, recursive);
    }
    // The arguments do not follow the order in which the options were declared: the picture comes
    // before the game folder and the page last. They are all strings, so two of them swapped would
    // still compile.
    if (*diff) return vmp::run_diff(level, other, json, png, game, diff_html);
    // Seven strings in a row, so the compiler cannot tell a wrong order here either: base, ours,
    // theirs, output, picture, game folder, name.
    if (*merge)
        return vmp::run_merge(base_level, ours_level, theirs_level, merge_out, merge_png, game, merge_name);
    if (*textconv) return vmp::run_textconv(level);
    if (*git_setup) {
        std::error_code ec;
        // On Linux this link leads to the running program's file, however it was started. The
        // error_code form reports a system without it through `ec` rather than by throwing.
        std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
        // Where the link cannot be read, the word vmptool was started with is used: "./vmptool"
        // started in /opt/x becomes a path under /opt/x.
        if (ec) self = std::filesystem::absolute(argv[0], ec);
        return vmp::run_git_setup(repository, self);
    }
    if (*extract) return vmp::run_postcard_extract(level, out);
    if (*link) return vmp::run_link(level, page);
    // Commands with a class of their own hold their options themselves, so run() takes no
    // arguments and none of the shared locals are passed.
    if (extension.chosen()) return extension.run();
    if (project.chosen()) return project.run();
    if (art.chosen()) return art.run();
    if (sessions.chosen()) return sessions.run();
    if (*exporter) return vmp::run_export(level, out, game);
    // Reached when every test above has failed, which leaves import. A command added to the parser
    // needs its own test before this point, or it would run as an import with whatever `level` and
    // `out` hold.
    return vmp::run_import(level, out, game);
}

// Passes run()'s status through unchanged; whatever run() throws is said in one message and
// becomes kTrouble.
int main(int argc, char** argv) {
    // A failure the commands do not report themselves still ends as a refusal, not an abort.
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        vmp::say(e.what());
    } catch (...) {
        // For something thrown that is not a std::exception and so has no text to show.
        vmp::say("unexpected failure");
    }
    // Reached after either handler, never after a run that returned.
    return vmp::kTrouble;
}
