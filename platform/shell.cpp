// The shell around the machine: the command line, the game folder, and the keys that load a
// level named on the command line through the menu's own dialogue.
#include "shell.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "careful_files.h"
#include "dos_aliases.h"
#include "dos_names.h"
#include "game_folder.h"
#include "keys.h"
#include "level_backups.h"
#include "machine.h"
#include "new_game.h"
#include "session/session.h"
#include "shell_postcard.h"
#include "work_keeper.h"

namespace pc {

namespace {

constexpr const char* kVersion = VORN_VERSION;
constexpr int kStatusBadCommandLine = 2;

ShellOptions the_options;

// stat follows symbolic links, so a link to a folder counts; a path that cannot be looked at
// counts as no folder.
bool is_folder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// How the designer started the editor, for the commands messages name: run.sh says so in
// VORNEDIT_STARTED_AS ("./run.sh"), else the program as it was typed; with the game folder
// when it was named.
std::string started_as = "vornedit";
std::string game_option;

std::string when_text(std::time_t time) {
    // Written out by hand, as the stamps of backups and sessions are: strftime would bring the
    // page a locale's worth of glue for the numbers alone.
    char when[80] = "";
    // When the time cannot be converted the text stays empty. tm_year counts from 1900 and tm_mon
    // from 0, so a tm_mon of 2 prints as 03.
    std::tm local{};
    if (localtime_r(&time, &local))
        std::snprintf(when, sizeof when, "%d-%02d-%02d %02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                      local.tm_mday, local.tm_hour, local.tm_min);
    return when;
}

// Starts in lower case and has no full stop, because it follows "program: " on standard error;
// offer_recovery_copies turns it into a sentence for the window.
std::string copy_words(const RecoveryCopy& copy) {
    return "unsaved edits of " + files::printable(copy.level) + " from " + when_text(copy.time) +
           " are kept in " + kRecoveryFolder + "/" + files::printable(copy.name);
}

// One line for each recovery copy the game folder holds, with the command that brings it back.
void say_recovery_copies(const std::string& program, const std::vector<RecoveryCopy>& copies) {
    for (const RecoveryCopy& copy : copies)
        std::fprintf(stderr, "%s: %s; `%s` brings them back\n", program.c_str(), copy_words(copy).c_str(),
                     restore_command(copy.name).c_str());
}

// Puts the copy in place of its level and reports the outcome. True means restored, not that it
// will be loaded: *typed changes only when the load name fits name_capacity, and otherwise keeps
// what the caller had in it.
bool puts_back(const RecoveryCopy& copy, const std::string& program, int name_capacity, std::string* typed) {
    WorkKeeper* keeper = work_keeper();
    // An empty text means that the level is whole. With no keeper set there is nothing to judge
    // the bytes by, so the check then finds no problem.
    const LevelCheck whole_level = [keeper](const std::string& bytes) {
        return keeper ? keeper->whole_level_problem(bytes) : std::string();
    };
    std::string why;
    if (!restore_recovery(copy.name, whole_level, &why)) {
        std::fprintf(stderr, "%s: cannot restore %s: %s\n", program.c_str(),
                     files::printable(copy.name).c_str(), why.c_str());
        return false;
    }
    std::fprintf(stderr, "%s: %s restored from %s/%s\n", program.c_str(),
                 files::printable(copy.level).c_str(), kRecoveryFolder, files::printable(copy.name).c_str());
    // Loaded by the name the load takes for it, an alias where its own does not fit.
    if (const std::string load = dos_load_name(copy.level); static_cast<int>(load.size()) <= name_capacity)
        *typed = load;
    return true;
}

// Each recovery copy asked about, where there is somebody to ask (the window): Restore puts it
// in place and loads it (and asks no more), Discard moves it into backups/, Keep for later
// leaves it.
void offer_recovery_copies(const std::string& program, const std::vector<RecoveryCopy>& copies,
                           int name_capacity, std::string* typed) {
    for (const RecoveryCopy& copy : copies) {
        std::string about = copy_words(copy) + ".";
        // Replaces the first letter of copy_words, so that text has to go on beginning with
        // "unsaved".
        about[0] = 'U';
        // The answer passes through answered() with the copy's name, and the code below acts on
        // what that returns rather than on the backend's own reply.
        const Answer a = answered(Question::recovery_copy, copy.name,
                                  backend().ask(Question::recovery_copy, about, Answer::keep));
        // One level can be loaded at the start, so the first successful restore ends the
        // questions. A restore that fails falls through to the next line, which goes on to the
        // next copy.
        if (a == Answer::restore && puts_back(copy, program, name_capacity, typed)) return;
        if (a != Answer::discard) continue;
        std::string made, why;
        if (discard_recovery(copy.name, &made, &why))
            std::fprintf(stderr, "%s: the unsaved edits of %s are kept in %s\n", program.c_str(),
                         files::printable(copy.level).c_str(), files::printable(made).c_str());
        else
            std::fprintf(stderr, "%s: cannot discard %s: %s\n", program.c_str(),
                         files::printable(copy.name).c_str(), files::printable(why).c_str());
    }
}

}  // namespace

// Only reads the arguments: nothing is printed, opened or ended here, and start_shell acts on the
// result. The first error stops the reading and becomes the action. A folder option given twice
// keeps the later value, while a second level is an error.
CommandLine parse_command_line(int argc, const char* const* argv) {
    CommandLine line;
    // Returns a copy of the line with the error in it, so that a caller can write `return
    // fail(...)` from any depth of the loop.
    auto fail = [&line](std::string why) {
        line.action = CommandLine::Action::error;
        line.error = std::move(why);
        return line;
    };
    bool options_end = false;
    bool help = false, version = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An empty argument comes in here as well, which also keeps arg[0] from being asked of an
        // empty text. After "--" a name such as "-x.vmp" is a level, and a lone "-" is one
        // anywhere.
        if (options_end || arg.empty() || arg[0] != '-' || arg == "-") {
            if (!line.options.level.empty()) return fail("more than one level given: " + arg);
            if (arg.empty()) return fail("an empty level name");
            line.options.level = arg;
        } else if (arg == "--") {
            options_end = true;
        } else if (arg == "--help" || arg == "-h") {
            help = true;
        } else if (arg == "--version") {
            version = true;
        } else if (arg == "--restore") {
            line.options.restore = true;
        } else if (arg == "--replace") {
            line.options.replace = true;
        } else if (arg == "--fullscreen") {
            // rfind with position 0 can match only at the very start, so it serves as a prefix
            // test.
            line.options.fullscreen = true;
        } else if (arg == "--new-game" || arg.rfind("--new-game=", 0) == 0) {
            if (arg == "--new-game" && i + 1 >= argc) return fail("--new-game needs a folder");
            // 11 is the length of "--new-game=", so "--new-game=demo" gives "demo". In the
            // two-word form the next argument is taken as it stands, even when it begins with a
            // dash, and ++i keeps it from being read again as a level.
            line.new_game_dir = arg == "--new-game" ? argv[++i] : arg.substr(11);
            if (line.new_game_dir.empty()) return fail("--new-game needs a folder");
        } else if (arg == "--game" || arg.rfind("--game=", 0) == 0) {
            std::string dir;
            if (arg == "--game") {
                if (i + 1 >= argc) return fail("--game needs a folder");
                dir = argv[++i];
            } else {
                // 7 is the length of "--game=".
                dir = arg.substr(7);
            }
            if (dir.empty()) return fail("--game needs a folder");
            line.options.game_dir = dir;
        } else {
            return fail("unknown option " + arg);
        }
    }
    // Can be tested only after the loop, since the level may stand before or after --restore.
    if (line.options.restore && line.options.level.empty()) return fail("--restore needs the level's name");
    // Asking for help or the version is answered whatever else the line holds.
    if (help) line.action = CommandLine::Action::help;
    else if (version) line.action = CommandLine::Action::version;
    else if (!line.new_game_dir.empty()) {
        const ShellOptions& o = line.options;
        // --restore needs no test of its own: it cannot get this far without a level, and a level
        // is refused here.
        if (!o.game_dir.empty() || o.fullscreen || !o.level.empty())
            return fail("--new-game DIR makes a game folder and starts nothing: give it alone");
        line.action = CommandLine::Action::new_game;
    }
    return line;
}

// Works out the folder to enter and the level's path within it, without entering or making
// anything. Relative paths are taken from the current folder, so this has to run before
// start_shell changes it. `own_game` says whether the designer's own game may be used;
// plan.own_game says whether it will be. With plan.error set, the other fields are not to be used.
StartPlan plan_start(const ShellOptions& options, bool own_game) {
    namespace fs = std::filesystem;
    StartPlan plan;
    plan.folder = options.game_dir.empty() ? "." : options.game_dir;
    if (options.level.empty()) {
        // Started from a desktop's menu, in a folder that is no game's: the designer's own.
        if (options.game_dir.empty() && !holds_game_files(".")) plan.own_game = own_game;
    } else {
        const fs::path level(options.level);
        // "levels/" has no file name at all, while "levels/.." has one that still means a folder;
        // both are refused.
        if (!level.has_filename() || level.filename() == "." || level.filename() == "..") {
            plan.error = options.level + " names a folder, not a level";
            return plan;
        }
        // A level without a folder is one in the game folder: --game's, else the current one.
        const fs::path in_folder = level.parent_path().empty()
                                       ? fs::path(options.game_dir.empty() ? "." : options.game_dir)
                                       : level.parent_path();
        std::error_code e1, e2;
        // Only the folder is made canonical, not the level's whole path, because canonical fails
        // for a file that does not exist and a missing level is not this function's error.
        const fs::path folder = fs::canonical(in_folder, e2);
        if (e2 || !is_folder(folder)) {
            plan.error = "no folder " + in_folder.string() + " for " + options.level;
            return plan;
        }
        // Stays empty when --game was not given and no game folder is found for the level; the
        // branches below turn on that.
        fs::path game;
        if (!options.game_dir.empty()) {
            game = fs::canonical(options.game_dir, e1);
            if (e1 || !is_folder(game)) {
                plan.error = "no game folder " + options.game_dir;
                return plan;
            }
        } else if (const std::string found = game_folder_of((folder / level.filename()).string());
                   !found.empty()) {
            game = found;
            std::error_code e;
            // "." when the game folder is the current one, since start_shell then skips the chdir
            // and leaves --game out of the commands it prints.
            plan.folder = fs::equivalent(found, ".", e) ? std::string(".") : found;
        }
        // Three cases follow. With no game and no own game allowed, the level's folder is entered;
        // with no game but an own game allowed, the level keeps its full path; with a game, the
        // path is made relative to it.
        if (game.empty() && !own_game) {
            // No game anywhere: the level's own folder, where the editor says what it lacks.
            plan.folder = folder.string();
            plan.level_path = level.filename().string();
        } else if (game.empty()) {
            // A level no game folder holds (one in Downloads, on a stick) is edited with the
            // designer's own game.
            plan.own_game = true;
            plan.level_path = (folder / level.filename()).string();
            // A bare name that is no file here names a level of that game.
            std::error_code e;
            // Only a name typed without a folder is turned into one of the own game's levels.
            // "stick/a.vmp" keeps its full path even when no such file exists.
            if (level.parent_path().empty() && !fs::exists(plan.level_path, e))
                plan.level_path = level.filename().string();
        } else {
            // A comparison of path text, without a look at the disk, which is why the folders were
            // made canonical before it. With the game in /g, a level in /g/levels gives "levels"
            // and the path "levels/a.vmp"; one in /g itself gives "." and just "a.vmp"; one in /h
            // gives "../h" and is refused.
            const fs::path inside = folder.lexically_relative(game);
            if (inside.empty() || *inside.begin() == "..") {
                plan.error = options.level + " is not inside the game folder " + options.game_dir;
                return plan;
            }
            plan.level_path = (inside == "." ? level.filename() : inside / level.filename()).generic_string();
        }
    }
    // Replaces whatever folder was chosen above. Whether it exists is not tested, because
    // make_own_game is called for it only after the plan is returned.
    if (plan.own_game) {
        plan.folder = own_game_folder();
        if (plan.folder.empty()) plan.error = "no game folder: HOME is not set (name one with --game DIR)";
    } else if (!is_folder(plan.folder)) {
        plan.error = "no game folder " + plan.folder;
    }
    return plan;
}

// One of the two names is enough, in any mix of case, and it is not tested for being a folder. A
// folder that cannot be opened counts as holding none.
bool holds_game_files(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return false;
    bool found = false;
    while (const dirent* e = readdir(dir)) {
        if (strcasecmp(e->d_name, "graphics") == 0 || strcasecmp(e->d_name, "data") == 0) {
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}

// Has no newline at its end, so callers add their own; the second line is indented by the seven
// characters of "usage: ".
std::string usage_line(const std::string& program) {
    return "usage: " + program + " [--game DIR] [--fullscreen] [LEVEL.vmp]\n       " + program +
           " [--game DIR] [--fullscreen] --restore LEVEL.vmp";
}

// Joins fixed text with what session::options_help and editor_keys_help return. Those pieces sit
// between whole lines, so each has to end in a newline or the next heading runs on from it.
std::string help_text(const std::string& program) {
    return usage_line(program) + "\n       " + program +
           " --new-game DIR\n"
           "\n"
           "The Veldrune level editor. It starts at its menu; given a LEVEL it loads that level\n"
           "as the menu's \"2: Load map\" does.\n"
           "\n"
           "Options:\n"
           "  --game DIR    the game folder: where the game's files are read and levels are\n"
           "                loaded and saved (default: the nearest folder from LEVEL's up\n"
           "                that holds graphics and data, else the current folder); a LEVEL\n"
           "                without a folder is a level there\n"
           "  --fullscreen  start in fullscreen (Alt+Enter switches back and forth)\n"
           "  --new-game DIR\n"
           "                copy the demo game into DIR, a new or empty folder, to start\n"
           "                from, and print how to start the editor there (--game DIR)\n"
           "  --restore LEVEL\n"
           "                put the unsaved edits kept in recovery/LEVEL in place of LEVEL\n"
           "                (the level replaced is kept in backups/), then load it; LEVEL.2 ...\n"
           "                names a later session's copy of LEVEL\n"
           "  CARD.png      a postcard (a picture carrying a level): its level goes into the\n"
           "                game folder (--game, else the one found from the current folder)\n"
           "                under its name, then loads; a different level of that name is\n"
           "                replaced only when you agree in the window, or with --replace (it\n"
           "                is kept in backups/)\n"
           "  --replace     a postcard's level replaces one of its name without asking\n" +
           session::options_help() +
           "  --help        this text\n"
           "  --version     the name and version\n"
           "\n"
           "Editing:\n" +
           editor_keys_help() +
           "\n"
           "The game folder holds graphics\\*.spr and *.nfo (the enemies), graphics\\hero.spr,\n"
           "graphics\\pointer.pic, graphics\\wood.til, graphics\\cave.til and data\\ulvane.pal;\n"
           "names are matched without regard to case. The load takes names of at most 11\n"
           "characters (such as forest.vmp); a longer name, or one with spaces or other letters,\n"
           "is also known by a short alias as DOS gave one (Team Mates.vmp is TEAMM~1.VMP), which\n"
           "the load takes and the save writes back to the long name. Screenshots go to its\n"
           "screenshots folder. Before a save replaces a level, the level is kept in\n"
           "backups/NAME.YYYYMMDD-HHMMSS.vmp (the last ten); an editor that ends with unsaved\n"
           "edits keeps them in recovery/NAME (recovery/NAME.2 ... when an earlier session's copy\n"
           "is there).\n"
           "\n"
           "Started in a folder without the game's files, without --game and without a LEVEL in\n"
           "a game folder (as a desktop's menu starts it), the editor in a window works in the\n"
           "designer's own game folder, $XDG_DATA_HOME/veldrune/game (by default\n"
           "~/.local/share/veldrune/game), made from the demo game at the first such start;\n"
           "a LEVEL outside any game folder is then edited where it is with that game.\n";
}

// Holds the defaults until start_shell has entered the game folder. After that the level in it is
// without a recovery suffix, and for a postcard it is the name on the card.
const ShellOptions& shell_options() { return the_options; }

// Built from started_as and game_option, so it names the right command only after start_shell has
// set both; that is done before the first recovery message is printed.
std::string restore_command(const std::string& copy_name) {
    return files::printable(started_as) + game_option + " --restore " + files::printable(copy_name);
}

// Takes the run from the command line to a filled keyboard buffer. The order matters: paths given
// by the user are read before the chdir, and the recovery copies, the session and the load name
// are dealt with after it, in the game folder. Anything that rules out the start ends the process
// here, so a return means the editor can go on.
void start_shell(int argc, char** argv, int name_capacity) {
    set_program_name(argc > 0 ? argv[0] : nullptr);
    const std::string program = program_name();
    std::string session_why;
    int session_status = 0;
    // Comes before parse_command_line, which would refuse the session options as unknown. It
    // changes argc and argv, so the line below sees only what is left.
    if (!session::take_options(&argc, argv, &session_why, &session_status)) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), session_why.c_str());
        std::exit(session_status);
    }
    const CommandLine line = parse_command_line(argc, argv);
    // Every action but run ends the process, so the code after the switch can count on an ordinary
    // start.
    switch (line.action) {
        case CommandLine::Action::help: std::fputs(help_text(program).c_str(), stdout); std::exit(0);
        case CommandLine::Action::version: std::printf("%s %s\n", program.c_str(), kVersion); std::exit(0);
        case CommandLine::Action::new_game: std::exit(make_new_game(program, line.new_game_dir));
        case CommandLine::Action::error:
            std::fprintf(stderr, "%s: %s\n%s\n", program.c_str(), line.error.c_str(),
                         usage_line(program).c_str());
            std::exit(kStatusBadCommandLine);
        case CommandLine::Action::run: break;
    }
    // --restore NAME.2 (a later session's copy) loads the level NAME.
    ShellOptions options = line.options;
    std::string copy_suffix;
    if (options.restore) {
        const std::string level = recovery_level(options.level);
        // The level is the front part of the name given, so what is left after it is the suffix:
        // "forest.vmp.2" has the level "forest.vmp" of 10 characters and the suffix ".2". For a
        // plain name the suffix is empty.
        copy_suffix = options.level.substr(level.size());
        options.level = level;
    }
    // A postcard's level goes into the game folder by its name: --game, else the one found
    // from the current folder, never the postcard's own.
    postcard::Card card;
    // With --restore the name is that of a recovery copy, so it is not tried as a postcard.
    const bool from_card = !options.level.empty() && !options.restore && names_postcard(options.level);
    if (from_card) {
        std::string why;
        // Read now, while a relative path still means what the user typed. The level waits in
        // `card` and is put in place only once the window is open.
        if (!read_postcard_file(options.level, &card, &why)) {
            std::fprintf(stderr, "%s: cannot open the postcard %s: %s\n", program.c_str(),
                         files::printable(options.level).c_str(), why.c_str());
            std::exit(1);
        }
        // From here the card's level is planned like one typed by name, which is how --game or the
        // current folder comes to decide where it goes.
        options.level = card.name;
    }
    const StartPlan plan = plan_start(options, backend().without_terminal());
    if (!plan.error.empty()) {
        std::fprintf(stderr, "%s: %s\n%s\n", program.c_str(), plan.error.c_str(),
                     usage_line(program).c_str());
        std::exit(kStatusBadCommandLine);
    }
    // Done before the chdir, since the folder may have to be made first. When the own game is not
    // used the empty OwnGame has no text and no title, so neither message appears.
    const OwnGame own = plan.own_game ? make_own_game(plan.folder) : OwnGame{};
    if (!own.said.empty()) std::fprintf(stderr, "%s: %s\n", program.c_str(), own.said.c_str());
    // From here on "." is the game folder, and the calls below that pass "." or a path within the
    // game depend on it.
    if (plan.folder != "." && chdir(plan.folder.c_str()) != 0) {
        std::fprintf(stderr, "%s: cannot work in %s: %s\n", program.c_str(), plan.folder.c_str(),
                     std::strerror(errno));
        std::exit(kStatusBadCommandLine);
    }
    the_options = options;
    // An empty variable counts as unset. When argv[0] is missing or empty as well, started_as
    // keeps its initial "vornedit".
    if (const char* as = std::getenv("VORNEDIT_STARTED_AS"); as && *as) started_as = as;
    else if (argc > 0 && argv[0] && *argv[0]) started_as = argv[0];
    if (plan.folder != ".") game_option = " --game " + files::printable(plan.folder);
    // Only a warning: the start goes on.
    if (!holds_game_files(".")) {
        std::error_code e;
        // Asked with an error code so that a failure does not throw; the message then names the
        // planned folder instead.
        const std::string here = std::filesystem::current_path(e).string();
        std::fprintf(
            stderr,
            "%s: %s holds none of the game's files (no graphics or data folder); start the editor "
            "in the game folder or name it with --game DIR (--new-game DIR makes one from the demo game)\n",
            program.c_str(), e ? plan.folder.c_str() : here.c_str());
    }
    // The name the load dialogue takes: the level's path in the game folder, with short
    // aliases for names it cannot take, or a name of its own for this run.
    const std::string typed = plan.level_path.empty() ? std::string() : dos_load_name(plan.level_path);
    // Tested before anything is restored or recorded, so a name the load dialogue cannot hold ends
    // the run with the folder's levels as they were.
    if (static_cast<int>(typed.size()) > name_capacity) {
        std::fprintf(stderr, "%s: no name the editor takes reaches %s\n", program.c_str(),
                     files::printable(plan.level_path).c_str());
        std::exit(kStatusBadCommandLine);
    }
    const std::string dos_path = path_to_dos_name(plan.level_path);
    // The two differ when an alias or a name made for this run stands in for the real one. The
    // user is told, since that other name is what the load dialogue will show.
    if (typed != dos_path)
        std::fprintf(stderr, "%s: %s is loaded as %s, the name the editor takes for it\n", program.c_str(),
                     files::printable(plan.level_path).c_str(), typed.c_str());
    if (options.restore) {
        // Goes back from the typed name to a path, so that the copy is looked for under the
        // level's own name, with the suffix put on again to choose a later session's copy.
        const std::string level = dos_name_to_path(typed);
        std::string restored;
        // The time is 0 because puts_back does not use it. `restored` is not read afterwards:
        // `typed` already holds the name to load, and it has been tested for length.
        if (!puts_back({level + copy_suffix, 0, level}, program, name_capacity, &restored)) std::exit(1);
    }
    // Listed after the restore, so the messages and the questions below go by what the folder
    // holds once that is done.
    const std::vector<RecoveryCopy> copies = recovery_copies(".");
    say_recovery_copies(program, copies);
    // Needs the game folder to be current, as recordings go into its sessions folder. It also has
    // to come before the replay test and the recovery questions below, which depend on the
    // session's state.
    session::start(program, backend().records_sessions());
    // The window opens now, so a display that cannot show it is known before anything runs.
    backend().pump();
    if (!own.title.empty()) backend().notice(own.title, own.said);
    std::string load = typed;
    if (from_card) {
        // An empty name means that no level was placed, so nothing is loaded and the editor stays
        // at its menu. Otherwise the load name is worked out afresh from the name the level was
        // really given.
        const std::string placed = put_postcard_level(program, card, line.options.replace);
        load = placed.empty() ? placed : dos_load_name(placed);
    }
    // A replay starts from the session's own levels and keys: no recovery copy is offered.
    if (session::replaying()) load.clear();
    else offer_recovery_copies(program, copies, name_capacity, &load);
    // Nothing is loaded here; the keys wait in the buffer until the program reads them as if
    // typed. For "forest.vmp" that is 12 pushes: '2' for the menu's load, ten characters and
    // Enter. With an empty name the menu simply waits for the user.
    if (!load.empty()) {
        Keyboard& keys = machine().keyboard;
        keys.push('2');
        // Taken as unsigned char so that a byte above 127 is passed on as a positive value, not a
        // negative one.
        for (unsigned char c : load) keys.push_char(c);
        keys.push(key_code(Key::enter).code);
    }
}

}  // namespace pc
