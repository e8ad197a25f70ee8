#include "dos_aliases.h"

#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

namespace {

constexpr size_t kLoadName = 11;  // the characters the program's load takes
constexpr size_t kBase = 8;       // of a DOS name, BASE.EXT
constexpr size_t kExtension = 3;

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The characters a DOS short name holds besides letters and digits.
bool dos_character(unsigned char c) {
    return std::isalnum(c) ||
           std::string_view("!#$%&'()-@^_`{}~").find(static_cast<char>(c)) != std::string_view::npos;
}

// `part` as a short name's characters: letters in upper case, spaces and dots dropped, any
// other character (a UTF-8 sequence counts as one) as '_'.
std::string dos_characters(const std::string& part) {
    std::string out;
    for (size_t i = 0; i < part.size(); ++i) {
        const auto c = static_cast<unsigned char>(part[i]);
        if (c == ' ' || c == '.') continue;
        if (c >= 0x80) {
            while (i + 1 < part.size() && (static_cast<unsigned char>(part[i + 1]) & 0xC0) == 0x80) ++i;
            out += '_';
        } else {
            out += dos_character(c) ? static_cast<char>(std::toupper(c)) : '_';
        }
    }
    return out;
}

// A name's base and extension as a short name has them: the extension is what follows the
// last dot (leading dots are no extension's), cut to three characters.
void dos_parts(const std::string& name, std::string& base, std::string& extension) {
    const size_t first = name.find_first_not_of('.');
    const size_t dot = name.rfind('.');
    if (first == std::string::npos || dot == std::string::npos || dot < first) {
        base = dos_characters(name);
        extension.clear();
    } else {
        base = dos_characters(name.substr(0, dot));
        extension = dos_characters(name.substr(dot + 1)).substr(0, kExtension);
    }
}

// The first BASE~N.EXT not in `taken`, which it is then added to. `next` holds, for each
// base and extension, the number after the last one given: the numbers below it are taken,
// so a folder of many names of one start costs no search from 1 for each.
std::string first_free(const std::string& name, std::set<std::string>& taken,
                       std::map<std::string, unsigned>& next) {
    std::string base, extension;
    dos_parts(name, base, extension);
    const size_t room = std::min(kBase, kLoadName - (extension.empty() ? 0 : 1 + extension.size()));
    unsigned& n = next[base.substr(0, room - 2) + "." + extension];
    for (n = std::max(n, 1u);; ++n) {
        const std::string tail = "~" + std::to_string(n);
        std::string alias = base.substr(0, room - std::min(room, tail.size())) + tail;
        if (!extension.empty()) alias += "." + extension;
        if (taken.insert(alias).second) {
            ++n;
            return alias;
        }
    }
}

// A folder's names and their aliases.
struct Aliases {
    std::set<std::string> taken;               // every name and alias, in upper case
    std::map<std::string, unsigned> next;      // for first_free
    std::map<std::string, std::string> alias;  // long name -> alias
};

// The names of the folder with `also` among them, in the order aliases are given.
Aliases aliases_of(const std::string& folder, const std::string& also = "") {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.empty() ? "." : folder.c_str())) {
        while (const dirent* e = readdir(dir)) names.emplace_back(e->d_name);
        closedir(dir);
    }
    if (!also.empty() && std::find(names.begin(), names.end(), also) == names.end()) names.push_back(also);
    std::sort(names.begin(), names.end());
    Aliases a;
    for (const std::string& name : names) a.taken.insert(upper(name));
    // Hidden files (a save's temporary among them) get none and move nobody's.
    for (const std::string& name : names)
        if (name[0] != '.' && !dos_name_fits(name)) a.alias[name] = first_free(name, a.taken, a.next);
    return a;
}

// Names of their own given out by dos_load_name, by upper case: what they stand for.
std::map<std::string, std::string>& stand_ins() {
    static std::map<std::string, std::string> names;
    return names;
}

}  // namespace

bool dos_name_fits(const std::string& name) {
    if (name.empty() || name.size() > kLoadName) return false;
    return std::all_of(name.begin(), name.end(),
                       [](unsigned char c) { return c > ' ' && c <= '~' && c != '\\'; });
}

std::string dos_alias(const std::string& folder, const std::string& long_name) {
    if (dos_name_fits(long_name)) return long_name;
    return aliases_of(folder, long_name).alias[long_name];
}

bool dos_alias_target(const std::string& folder, const std::string& alias, std::string* long_name) {
    if (alias.find('~') == std::string::npos) return false;
    const std::string wanted = upper(alias);
    for (const auto& [name, short_name] : aliases_of(folder).alias)
        if (short_name == wanted) {
            *long_name = name;
            return true;
        }
    return false;
}

namespace {

// dos_short_path with `alias` giving a component's name in its folder.
template <typename Alias>
std::string short_path(const std::string& root, const std::string& path, Alias alias) {
    std::string name, folder = root.empty() ? "." : root;
    for (size_t pos = 0; pos <= path.size();) {
        size_t end = path.find('/', pos);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(pos, end - pos);
        pos = end + 1;
        if (part.empty() || part == ".") continue;
        name += (name.empty() ? "" : "\\") + (part == ".." ? part : alias(folder, part));
        folder += "/" + part;
    }
    return name;
}

}  // namespace

std::string dos_short_path(const std::string& root, const std::string& path) {
    return short_path(root, path, dos_alias);
}

std::string DosShortPaths::operator()(const std::string& root, const std::string& path) {
    return short_path(root, path, [this](const std::string& folder, const std::string& part) {
        if (dos_name_fits(part)) return part;
        const auto [known, fresh] = aliases_.try_emplace(folder);
        if (fresh) known->second = std::move(aliases_of(folder).alias);
        // A name the folder did not hold when it was read is given as dos_alias gives it.
        const auto it = known->second.find(part);
        return it != known->second.end() ? it->second : dos_alias(folder, part);
    });
}

std::string dos_load_name(const std::string& path) {
    if (path.empty()) return "";
    if (path[0] != '/')
        if (std::string name = dos_short_path(".", path); name.size() <= kLoadName) return name;
    for (const auto& [stand_in, target] : stand_ins())
        if (target == path) return stand_in;
    Aliases here = aliases_of(".");
    for (const auto& [stand_in, target] : stand_ins()) here.taken.insert(stand_in);
    const size_t slash = path.rfind('/');
    std::string stand_in =
        first_free(slash == std::string::npos ? path : path.substr(slash + 1), here.taken, here.next);
    stand_ins()[stand_in] = path;
    return stand_in;
}

bool dos_alias_match(const std::string& dir, const std::string& part, std::string& match) {
    if (part.find('~') == std::string::npos) return false;
    if (dir.empty() || dir == "." || dir == "./") {
        const auto it = stand_ins().find(upper(part));
        if (it != stand_ins().end()) {
            match = it->second;
            return true;
        }
    }
    return dos_alias_target(dir, part, &match);
}

}  // namespace pc
