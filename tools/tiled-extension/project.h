// `vmptool tiled-project`: a Tiled project for a game folder, so that opening it in Tiled is
// all a designer needs: the level format comes with it, Tiled knows the game's enemy kinds,
// and the tilesets in its tiled/ folder keep what the designer adds to them.
#pragma once

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>
#include <string>

namespace vmp {

class TiledProjectCommand {
public:
    explicit TiledProjectCommand(CLI::App& app);
    bool chosen() const { return command_->parsed(); }
    // The exit status: 0 written, 1 it could not be (nothing was changed).
    int run() const;

private:
    CLI::App* command_;
    std::string game_;
};

// `project` with what vmptool owns in it brought up to date: the game's custom property types
// (replaced by name, keeping their ids), and the folders and extensions path where it has none.
// Everything else the designer set is kept as it is.
nlohmann::ordered_json updated_project(nlohmann::ordered_json project);

}  // namespace vmp
