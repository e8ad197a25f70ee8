// `vmptool tiled-extension install`: puts the Tiled extension that opens and saves levels
// (.vmp) into Tiled's extensions folder.
#pragma once

#include <CLI/CLI.hpp>
#include <filesystem>
#include <string>

namespace pc::files {
class Folder;
}

namespace vmp {

class TiledExtensionCommand {
public:
    explicit TiledExtensionCommand(CLI::App& app);
    bool chosen() const { return command_->parsed(); }
    // The exit status: 0 installed, 1 it could not be, 2 an empty --dir.
    int run() const;

private:
    CLI::App* command_;
    CLI::Option* dir_option_;
    std::string folder_;
};

// The folder of its own the extension goes into, in an extensions folder.
constexpr const char* kExtensionSubfolder = "veldrune";

// The file beside the extension's script naming the vmptool that installed it, which the
// extension runs when there is no vmptool on PATH.
constexpr const char* kProgramFile = "vmptool.path";

// Puts the extension's script into `folder` (a folder of our own), with the file naming this
// vmptool beside it; `program` is that vmptool, empty where this system does not say where it
// is. Links standing where the files go are replaced, never followed.
bool install_extension(const pc::files::Folder& folder, std::filesystem::path& program, std::string& why);

// Says on standard output which vmptool the extension runs.
void say_program(const std::filesystem::path& program);

// Tiled's own extensions folder for this user: $XDG_CONFIG_HOME/tiled/extensions, by default
// ~/.config/tiled/extensions (~/Library/Preferences/Tiled/extensions on macOS). Empty when
// neither variable says where home is.
std::filesystem::path tiled_extensions_folder();

}  // namespace vmp
