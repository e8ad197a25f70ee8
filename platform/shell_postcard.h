// A postcard named on the editor's command line: its level goes into the game folder under
// the name it carries (a level of that name replaced only when the designer agrees, and kept
// in backups/ first), and is loaded from there.
#pragma once

#include <string>

#include "postcard.h"

namespace pc {

// Whether the LEVEL of a command line names a postcard: a .png file, or a file that begins as
// a PNG does (no level does).
bool names_postcard(const std::string& path);

// The level the postcard at `path` carries; false, with why.
bool read_postcard_file(const std::string& path, postcard::Card* card, std::string* why);

// In the game folder (the working directory): the card's level written under its name, or
// under the name of the level it matches in any case, as the editor's save would write it.
// A level there that holds other bytes is replaced only with `replace`, or when the designer
// agrees in the window, and kept in backups/ first. *name is the name to load. 1 when the level
// is in place, 0 when the designer kept the one there, -1 when it could not be put there (why).
int place_postcard(const postcard::Card& card, bool replace, std::string* name, std::string* why);

// place_postcard as the shell does it, saying on stderr as `program` what became of the level:
// the name to load, empty when the designer kept the level there; a level that cannot be put
// there ends the process (status 1).
std::string put_postcard_level(const std::string& program, const postcard::Card& card, bool replace);

}  // namespace pc
