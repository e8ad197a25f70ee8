// Folders and files for tests: a checked temporary folder, a scoped working directory, the
// demo game folder and scratch copies of it, and whole-file reads and writes.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace support {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

// A fresh folder under the system's temporary folder, removed with everything in it when the
// object goes (read-only entries included). Throws when the folder cannot be made, so a test
// never runs in a folder that is not its own.
class TempDir {
public:
    explicit TempDir(std::string_view prefix = "vorn");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const fs::path& path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

// Makes `dir` the working directory until the object goes, then puts the old one back.
class WorkingDir {
public:
    explicit WorkingDir(const fs::path& dir);
    ~WorkingDir();
    WorkingDir(const WorkingDir&) = delete;
    WorkingDir& operator=(const WorkingDir&) = delete;

private:
    fs::path previous_;
};

// The demo game folder the build generates. Tests read it but never write into it: a test
// that lets a program write works in a copy.
const fs::path& game_dir();
// The levels the generator makes, by name.
const std::vector<std::string>& demo_levels();
// A copy of the demo game folder into `dir`, where the editor finds all its data.
void copy_game(const TempDir& dir);

std::string read_text(const fs::path& path);
// The names of the entries of a folder.
std::set<std::string> names_in(const fs::path& dir);
Bytes read_bytes(const fs::path& path);
void write_text(const fs::path& path, std::string_view text);
void write_bytes(const fs::path& path, const Bytes& bytes);

}  // namespace support
