// The level files a command line names: files as given, folders searched for levels.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vmp {

namespace fs = std::filesystem;

// Paths as strings: a search of a large tree makes a great many, and a path is made of one only
// where it is needed.
struct LevelFile {
    std::string path;     // absolute
    std::string named;    // as the user knows it: the path given, or the folder given joined to the
                          // file's path under it
    std::string under;    // for a file found in a folder, its path under that folder; else its name
    bool listed = false;  // found in a folder's listing as a regular file of its own (not a link)
};

// Whether a name ends in .vmp, in any case, with something before it.
bool level_name(const fs::path& file);

// The files `paths` name, in their order: a file whatever its name; a folder gives the files in
// it whose names end in .vmp in any case, by name, and with `recursive` those of the folders in it
// too (a link to a folder is not followed, so no search goes round in a circle), but for the
// editor's own folders backups/, recovery/ and sessions/. False, with
// `why`, for a path that is not there or a folder that cannot be read.
bool find_levels(const std::vector<fs::path>& paths, bool recursive, std::vector<LevelFile>& found,
                 std::string& why);

// Before a write replaces the level at `level` (absolute): the level kept in backups/ beside
// it, as the editor keeps one before a save; a backup that cannot be made is said on stderr
// and the write goes on.
void keep_replaced_level(const fs::path& level);

}  // namespace vmp
