/*
 * Tells a postcard from an ordinary level path, decodes it, and writes the level it carries into
 * the current folder. names_postcard looks only at the name or the first bytes, while
 * read_postcard_file reads and decodes the whole file. place_postcard takes the decoded card and
 * settles any clash with a level already there, and put_postcard_level turns its result into a
 * message and a name to load. Paths are relative, so the game folder must be entered before a
 * level is placed.
 */
#include "shell_postcard.h"

#include <limits.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "careful_files.h"
#include "dos.h"
#include "level_backups.h"
#include "machine.h"
#include "questions.h"

namespace pc {

namespace {

bool ends_in_png(const std::string& path) {
    // Without this, size() - 4 would wrap around for a short path and substr would throw.
    if (path.size() < 4) return false;
    std::string end = path.substr(path.size() - 4);
    // Lowers ASCII letters only, whatever the locale: 'P' (80) becomes 'p' (112), so "A.PNG"
    // matches.
    for (char& c : end) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return end == ".png";
}

// The regular file at `path`, up to `max` bytes, through the careful file layer.
bool read_bounded(const std::string& path, size_t max, std::vector<uint8_t>* bytes, std::string* why) {
    std::string text;
    if (!files::read_file(path, max, &text, why)) return false;
    bytes->assign(text.begin(), text.end());
    return true;
}

}  // namespace

bool names_postcard(const std::string& path) {
    // The name alone is enough, so a missing or damaged .png still counts as a postcard and fails
    // later, when it is read.
    if (ends_in_png(path)) return true;
    std::string head, why;
    bool whole = false;
    return files::read_head(path, 8, &head, &whole, &why) &&
           postcard::is_png(reinterpret_cast<const uint8_t*>(head.data()), head.size());
}

bool read_postcard_file(const std::string& path, postcard::Card* card, std::string* why) {
    std::vector<uint8_t> bytes;
    if (!read_bounded(path, postcard::kMaxCardBytes, &bytes, why)) return false;
    return postcard::read_card(bytes.data(), bytes.size(), card, why);
}

int place_postcard(const postcard::Card& card, bool replace, std::string* name, std::string* why) {
    *name = card.name;
    char existing[PATH_MAX];
    if (dos_existing_name(card.name.c_str(), existing, sizeof existing)) {
        *name = existing;
        std::vector<uint8_t> there;
        std::string not_read;
        // Compared before anything is asked, so an identical level needs no question, backup or
        // write. A file that cannot be read counts as different.
        if (read_bounded(existing, postcard::kMaxLevelBytes + 1, &there, &not_read) && there == card.level)
            return 1;  // the level is here already as the postcard has it
        if (!replace) {
            // Where nobody can be asked (headless) the answer is "back": refused, and said how.
            const Answer answer = answered(Question::replace_level, *name,
                                           backend().ask(Question::replace_level, *name, Answer::back));
            if (answer == Answer::back) {
                *why = "the game folder holds a level " + files::printable(*name) +
                       " already; --replace replaces it (the one there now is kept in backups/)";
                return -1;
            }
            if (answer != Answer::replace) {
                *why = files::printable(*name) + " was kept; the postcard's level was not put in its place";
                return 0;
            }
        }
        std::string made;
        // The backup comes before the write, and a failure returns with the old level untouched.
        if (!keep_backup(".", existing, &made, why)) {
            *why = "no backup of " + *name + " could be made, so it was not replaced: " + *why;
            return -1;
        }
    }
    const void* pieces[] = {card.level.data()};
    const size_t sizes[] = {card.level.size()};
    // *name has the existing file's spelling when there is one, so the write replaces that file
    // instead of adding a second that differs only in case.
    if (!dos_write_file(name->c_str(), pieces, sizes, 1)) {
        *why = "cannot write " + *name + ": " + dos_file_problem();
        return -1;
    }
    return 1;
}

// The postcard's level into the game folder; the name to load, empty when the designer kept
// the level there. A level that cannot be put there ends the editor.
std::string put_postcard_level(const std::string& program, const postcard::Card& card, bool replace) {
    std::string name, why;
    const int placed = place_postcard(card, replace, &name, &why);
    if (placed < 0) {
        std::fprintf(stderr, "%s: the postcard's level %s was not put in the game folder: %s\n",
                     program.c_str(), card.name.c_str(), why.c_str());
        std::exit(1);
    }
    // Here why holds a notice rather than an error, and the process goes on.
    if (placed == 0) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), why.c_str());
        return "";
    }
    std::fprintf(stderr, "%s: the postcard's level is %s in the game folder\n", program.c_str(),
                 name.c_str());
    return name;
}

}  // namespace pc
