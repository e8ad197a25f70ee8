/*
 * Gives tests scratch folders, a scoped working directory, and whole-file reads and writes. The
 * two scoped classes do their work in the constructor and undo it in the destructor, where errors
 * go into an error_code because a destructor must not throw. A test typically makes a TempDir,
 * fills it with copy_game, then checks results with the readers and names_in.
 */
#include "tests/support/files.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#ifndef VORN_GAME_DIR
#error "VORN_GAME_DIR names the generated demo game folder"
#endif

namespace support {

TempDir::TempDir(std::string_view prefix) {
    std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    // mkdtemp overwrites the X's in pattern itself, so afterwards pattern holds the real folder
    // name.
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::system_error(errno, std::generic_category(), "cannot make a temporary folder " + pattern);
    path_ = pattern;
}

TempDir::~TempDir() {
    // Tests make folders read-only; they must still go, with what is in them.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(path_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Deleting an entry needs write permission on its folder, so only folders matter. Links
        // are skipped because permissions() would follow them and change the target. A folder is
        // opened up before increment() descends into it.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

WorkingDir::WorkingDir(const fs::path& dir) : previous_(fs::current_path()) { fs::current_path(dir); }

WorkingDir::~WorkingDir() {
    std::error_code ec;
    fs::current_path(previous_, ec);
}

const fs::path& game_dir() {
    static const fs::path dir = VORN_GAME_DIR;
    return dir;
}

const std::vector<std::string>& demo_levels() {
    static const std::vector<std::string> levels = {"forest.vmp", "caves.vmp"};
    return levels;
}

void copy_game(const TempDir& dir) {
    if (!fs::is_directory(game_dir()))
        throw std::runtime_error("no demo game folder at " + game_dir().string() + " (build game_data)");
    fs::copy(game_dir(), dir.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

Bytes read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    Bytes bytes;
    // In blocks rather than a byte at a time: a sanitizer build reads files of many MB.
    char block[1 << 16];
    // The last, short block sets the fail state but still has a count: 70000 bytes arrive as
    // 65536, then 4464, then 0, which ends the loop.
    while (in.read(block, sizeof block) || in.gcount() > 0)
        bytes.insert(bytes.end(), block, block + in.gcount());
    return bytes;
}

void write_text(const fs::path& path, std::string_view text) {
    // The temporary stream closes at the end of this statement, so the text is flushed before
    // returning.
    std::ofstream(path, std::ios::binary).write(text.data(), std::streamsize(text.size()));
}

void write_bytes(const fs::path& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

}  // namespace support
