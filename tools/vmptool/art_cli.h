// The command lines of the art pipeline's commands: palette, tiles, sprite and new.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "art.h"

namespace vmp {

class ArtCommands {
public:
    explicit ArtCommands(CLI::App& app);
    bool chosen() const;
    int run() const;

private:
    CLI::App *palette_export_, *palette_import_, *tiles_export_, *tiles_import_, *sprite_export_,
        *sprite_import_, *new_;
    std::string in_, out_, size_, game_, palette_;
    std::vector<std::string> enemies_;
    int columns_ = 0, count_ = 0, width_ = 0, tileset_ = 0;
    bool nearest_ = false, force_ = false;
};

}  // namespace vmp
