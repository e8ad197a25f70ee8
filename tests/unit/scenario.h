// Running vornedit-headless as a process on a script, in a folder of its own.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace scenario {

namespace fs = std::filesystem;

// A fresh temporary folder, removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "vorn-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ec;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

// A copy of the demo game folder, where the editor finds all its data.
inline void copy_game(const TempDir& dir) {
    fs::copy(GAME_DIR, dir.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

struct Run {
    int status = -1;
    std::string err;  // standard error
};

// Run the headless editor in `dir` with `script` on standard input.
inline Run run(const TempDir& dir, const std::string& script) {
    std::string script_file = dir / ".script";
    std::string err_file = dir / ".stderr";
    std::ofstream(script_file) << script;
    std::string cmd = "cd '" + dir.path().string() + "' && '" HEADLESS_BIN "' < '" + script_file + "' 2> '" +
                      err_file + "'";
    int raw = std::system(cmd.c_str());
    Run r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    std::ifstream in(err_file);
    r.err.assign(std::istreambuf_iterator<char>(in), {});
    fs::remove(script_file);
    fs::remove(err_file);
    return r;
}

inline std::string read_text(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::vector<unsigned char> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// Row `row` (1..25) of a console dump.
inline std::string console_row(const std::string& dump, int row) {
    size_t pos = 0;
    for (int r = 1; r < row && pos != std::string::npos; ++r) {
        pos = dump.find('\n', pos);
        if (pos != std::string::npos) ++pos;
    }
    if (pos == std::string::npos) return "";
    return dump.substr(pos, dump.find('\n', pos) - pos);
}

}  // namespace scenario
