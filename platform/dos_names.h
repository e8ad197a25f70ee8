// DOS names and the host paths they stand for: "\" separates a DOS name's folders, "/" a path's.
#pragma once

#include <algorithm>
#include <string>

namespace pc {

// "lv\a.vmp" as the path "lv/a.vmp".
inline std::string dos_name_to_path(std::string name) {
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

// "lv/a.vmp" as the DOS name "lv\a.vmp".
inline std::string path_to_dos_name(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

}  // namespace pc
