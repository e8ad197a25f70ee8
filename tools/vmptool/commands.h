// The commands of vmptool. Each returns the exit status: 0 done, 1 problems found or refused,
// 2 a command line that cannot be used. An empty game folder stands for the folder that holds
// the level, where the editor looks for the game's files.
#pragma once

#include <filesystem>

namespace vmp {

namespace fs = std::filesystem;

constexpr int kDone = 0;
constexpr int kProblems = 1;
constexpr int kUsage = 2;

int run_info(const fs::path& level, bool json);
int run_check(const fs::path& level, const fs::path& game);
int run_render(const fs::path& level, const fs::path& out, const fs::path& game, int scale, bool objects);
int run_export(const fs::path& level, const fs::path& out, const fs::path& game);
int run_import(const fs::path& map, const fs::path& out, const fs::path& game);

}  // namespace vmp
