// Short names for the files the program's load cannot name, as DOS gave its long file names:
// `Team Mates Level.vmp` is also `TEAMM~1.VMP`. The program's load takes at most 11
// printable characters without spaces, so an alias keeps the DOS form BASE~N.EXT with the
// base cut to what fits them (seven characters before a three-letter extension). Aliases are made from the
// sorted names of their folder, so they stay the same while the folder's names do, and each is unique within
// its folder (real names come first). The file layer takes an alias wherever it takes a name.
#pragma once

#include <map>
#include <string>

namespace pc {

// Whether the program's load takes the file name `name` as it is.
bool dos_name_fits(const std::string& name);

// The name the program's load reaches the file `long_name` of `folder` by: `long_name`
// itself when it fits, else its alias there (given as if the file were there when it is not).
std::string dos_alias(const std::string& folder, const std::string& long_name);

// The file of `folder` whose alias is `alias`, in any case, into *long_name.
bool dos_alias_target(const std::string& folder, const std::string& alias, std::string* long_name);

// The file at `path` (relative to the folder `root`, '/' between folders) by its DOS name,
// each component that does not fit by its alias, '\\' between them; it may be too long.
std::string dos_short_path(const std::string& root, const std::string& path);

// dos_short_path for many files of folders that do not change meanwhile (a check of a whole
// tree of levels): each folder is read once for the aliases of all its names, however many of
// its files are asked for, where dos_short_path reads it for each.
class DosShortPaths {
public:
    std::string operator()(const std::string& root, const std::string& path);

private:
    std::map<std::string, std::map<std::string, std::string>> aliases_;  // folder -> long name -> alias
};

// The name the program's load reaches the file at `path` (relative to the working folder,
// the game folder, '/' between folders; or absolute) by: dos_short_path when that fits;
// else a name of its own for the rest
// of this run, the alias of the file's name in the game folder (A1~1.VMP), which the file
// layer then takes for `path`.
std::string dos_load_name(const std::string& path);

// For the file layer: the entry of the folder `dir` that `part` (one component, not found
// as it is nor in any case) names as an alias, or as a name of its own given out by
// dos_load_name when `dir` is the working folder (".").
bool dos_alias_match(const std::string& dir, const std::string& part, std::string& match);

}  // namespace pc
