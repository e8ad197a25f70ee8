// render: pictures of levels, one file for one level, or a folder of them for several levels
// and folders of levels.
#include <cstdio>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "commands.h"
#include "level.h"
#include "level_files.h"
#include "picture.h"

namespace vmp {

// Finds the levels, settles the name of every picture, then draws and writes them one by one.
// Trouble with the arguments or names ends the run before anything is drawn, but a level that
// fails later is only counted and the others still get their pictures. One path that is not a
// folder, with an output that is not one either, is drawn straight into that name; otherwise the
// output is the folder.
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
        // A level whose `under` is a/b.vmp goes to a/b.png in the output folder.
        fs::path picture = one_file ? out_path : out_path / fs::path(level.under).replace_extension(".png");
        // emplace keeps the entry already there, so on a clash `at` leads to the level that took
        // the name first.
        if (const auto [at, fresh] = taken.emplace(picture, &level); !fresh) {
            say_error(level.named.string() + " and " + at->second->named.string() +
                      " would both be drawn into " + picture.string() +
                      "; render them into different folders");
            return kUsage;
        }
        pictures.push_back(picture);
    }
    size_t failed = 0;
    for (size_t i = 0; i < levels.size(); ++i) {
        const std::vector<UINT8> png = render_png(levels[i].path, game, look);
        fs::create_directories(pictures[i].parent_path(), ec);
        // An empty PNG means the drawing failed, and `why` has nothing about it; only a failed
        // write prints it.
        if (png.empty() || !write_file(pictures[i], png, why)) {
            if (!png.empty()) say_error(why);
            ++failed;
        }
    }
    if (!one_file)
        std::printf("%zu of %zu levels drawn into %s\n", levels.size() - failed, levels.size(),
                    out.string().c_str());
    // One failed level is enough for kProblems, even when the others were drawn.
    return failed ? kProblems : kDone;
}

}  // namespace vmp
