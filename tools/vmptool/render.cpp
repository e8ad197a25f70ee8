// render: pictures of levels, one file for one level, or a folder of them for several levels
// and folders of levels.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "commands.h"
#include "level.h"
#include "level_files.h"
#include "picture.h"
#include "platform/careful_files.h"

namespace vmp {

namespace {

// The folder pictures are drawn into and the folders in it, as folders of our own: a link or a
// file standing in the place of one is refused, so that no picture lands outside the folder
// named, and a link standing in the place of a picture is replaced, not written through.
class PictureFolders {
public:
    explicit PictureFolders(fs::path out) : out_(std::move(out)) {}

    bool write(const fs::path& picture, const std::vector<UINT8>& png, std::string& why) {
        if (!root_.valid()) {
            if (said_) {
                why.clear();  // said with the first picture
                return false;
            }
            root_ = output_folder(out_, why);
            said_ = !root_.valid();
            if (said_) return false;
        }
        const fs::path under = picture.lexically_relative(out_);
        const std::string folder = under.parent_path().generic_string();
        const pc::files::Folder* into = &root_;
        if (!folder.empty()) {
            auto [at, fresh] = folders_.try_emplace(folder);
            if (fresh) {
                at->second = root_.own(folder, &why);
                if (!at->second.valid()) {
                    why += "; the pictures of the levels in it are not drawn";
                    return false;
                }
            } else if (!at->second.valid()) {
                why.clear();  // said with the folder's first picture
                return false;
            }
            into = &at->second;
        }
        return write_into(*into, under.filename().string(), png, why, pc::files::Flush::none);
    }

    // Each picture is written without a flush of its own, as a picture can be made again; the
    // batch is on the disk, and done, after one flush of the file systems its folders are on.
    bool flush(std::string& why) const {
        std::vector<dev_t> flushed;
        auto flush_one = [&](const pc::files::Folder& folder) {
            struct stat st {};
            if (!folder.valid() || ::fstat(folder.fd(), &st) != 0 ||
                std::find(flushed.begin(), flushed.end(), st.st_dev) != flushed.end())
                return true;
            flushed.push_back(st.st_dev);
#if defined(__linux__)
            if (::syncfs(folder.fd()) == 0) return true;
#else
            ::sync();
            return true;
#endif
            why = "cannot flush the pictures in " + pc::files::printable(folder.path()) +
                  " to the disk: " + std::strerror(errno);
            return false;
        };
        bool ok = flush_one(root_);
        for (const auto& [name, folder] : folders_) ok = flush_one(folder) && ok;
        return ok;
    }

private:
    fs::path out_;
    pc::files::Folder root_;
    bool said_ = false;
    std::map<std::string, pc::files::Folder> folders_;
};

}  // namespace

int run_render(const std::vector<fs::path>& paths, const fs::path& out, const fs::path& game,
               const RenderLook& look, bool recursive) {
    std::vector<LevelFile> levels;
    std::string why;
    if (!find_levels(paths, recursive, levels, why)) {
        say_error(why);
        return kProblems;
    }
    std::error_code ec;
    const fs::path out_path = full_path(out);
    const bool one_file =
        paths.size() == 1 && !fs::is_directory(paths[0], ec) && !fs::is_directory(out_path, ec);
    if (levels.empty()) {
        say_error("no levels (files named *.vmp) in " + paths[0].string() +
                  (paths.size() > 1 ? " and the rest" : "") +
                  (recursive ? "" : " (--recursive searches the folders in it)"));
        return kProblems;
    }
    if (!one_file && fs::exists(out_path, ec) && !fs::is_directory(out_path, ec)) {
        say_error("-o " + out.string() +
                  " is a file; for several levels it names the folder their pictures go in");
        return kUsage;
    }
    // Every picture's name, before any is drawn: two levels of one name would overwrite each other.
    std::vector<fs::path> pictures;
    std::map<fs::path, const LevelFile*> taken;
    for (const LevelFile& level : levels) {
        fs::path picture = one_file ? out_path : out_path / fs::path(level.under).replace_extension(".png");
        if (const auto [at, fresh] = taken.emplace(picture, &level); !fresh) {
            say_error(level.named + " and " + at->second->named + " would both be drawn into " +
                      picture.string() + "; render them into different folders");
            return kUsage;
        }
        pictures.push_back(picture);
    }
    size_t failed = 0;
    PictureFolders folders(one_file ? fs::path() : out_path);
    // Drawing a level enters its game folder: one named relative to where we started is taken
    // from there for every level, not from the game folder of the level before.
    const fs::path game_dir = game.empty() ? game : full_path(game);
    for (size_t i = 0; i < levels.size(); ++i) {
        const std::vector<UINT8> png = render_png(levels[i].path, game_dir, look);
        if (png.empty() || !(one_file ? write_file(pictures[i], png, why, pc::files::Flush::none)
                                      : folders.write(pictures[i], png, why))) {
            if (!png.empty() && !why.empty()) say_error(why);
            ++failed;
        }
    }
    bool flushed = true;
    if (!one_file && failed < levels.size() && !folders.flush(why)) {
        say_error(why);
        flushed = false;
    }
    if (!one_file)
        std::printf("%zu of %zu levels drawn into %s\n", levels.size() - failed, levels.size(),
                    pc::files::printable(out.string()).c_str());
    return failed || !flushed ? kProblems : kDone;
}

}  // namespace vmp
