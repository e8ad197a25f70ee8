/*
 * Installs the Tiled extension from the command line: it writes the built-in script into a folder
 * and puts a link to the running vmptool beside it. The constructor only declares the subcommand
 * and its option; `run()` must come after parsing, picks the folder and turns the outcome into
 * messages and an exit code. Both the script and the link are made under a temporary name and then
 * renamed into place, so an existing install is replaced one whole entry at a time.
 */
#include "tools/tiled-extension/install.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "tools/tiled-extension/extension_script.h"

namespace vmp {

namespace fs = std::filesystem;

namespace {

constexpr const char* kScriptName = "veldrune-level.js";

void say_error(const std::string& message) { std::fprintf(stderr, "vmptool: %s\n", message.c_str()); }

// This program's own file, so that the extension runs the vmptool that installed it.
fs::path own_program() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    // Where /proc/self/exe cannot be read the path is empty, which `install_extension` takes as
    // "make no link", not as a failure.
    return ec ? fs::path() : self;
}

// Replaces `target` (a file or a link, never what a link points at) with a new file holding
// `text`, written beside it first so that a failed write leaves the old one.
bool replace_file(const fs::path& target, std::string_view text, std::string& why) {
    // Staying in the target's own folder keeps the rename within one file system.
    const fs::path part = target.string() + ".part";
    std::error_code ec;
    // A leftover link under this name would make the stream below write into whatever it points
    // at.
    fs::remove(part, ec);
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        // Closing flushes the buffer, so a full disk may show only here; test the stream after
        // this, not before.
        out.close();
        if (!out) {
            fs::remove(part, ec);
            why = "cannot write " + part.string();
            return false;
        }
    }
    fs::rename(part, target, ec);
    if (ec) {
        fs::remove(part, ec);
        why = "cannot write " + target.string() + ": " + ec.message();
        return false;
    }
    return true;
}

// Replaces `link` with a symbolic link to `to`, whatever stood there.
bool replace_link(const fs::path& link, const fs::path& to, std::string& why) {
    const fs::path part = link.string() + ".part";
    std::error_code ec;
    // `create_symlink` fails if the name is taken, so a leftover from an interrupted run has to go
    // first.
    fs::remove(part, ec);
    fs::create_symlink(to, part, ec);
    if (!ec) fs::rename(part, link, ec);
    if (ec) {
        fs::remove(part, ec);
        why = "cannot make the link " + link.string() + ": " + ec.message();
        return false;
    }
    return true;
}

}  // namespace

// `program` is an output, left empty when the program's path is unknown; the script alone then
// counts as success. The script goes in first and stays there if the link fails.
bool install_extension(const fs::path& folder, fs::path& program, std::string& why) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder)) {
        why = "cannot make the folder " + folder.string() + (ec ? ": " + ec.message() : "");
        return false;
    }
    program = own_program();
    return replace_file(folder / kScriptName, tiled_extension_script(), why) &&
           (program.empty() || replace_link(folder / "vmptool", program, why));
}

fs::path tiled_extensions_folder() {
    const char* home = std::getenv("HOME");
#ifdef __APPLE__
    if (home && *home) return fs::path(home) / "Library/Preferences/Tiled/extensions";
#else
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative value is ignored and HOME decides: `/cfg` gives `/cfg/tiled/extensions`, while
    // `cfg` falls through.
    if (config && *config == '/') return fs::path(config) / "tiled/extensions";
    if (home && *home) return fs::path(home) / ".config/tiled/extensions";
#endif
    return {};
}

TiledExtensionCommand::TiledExtensionCommand(CLI::App& app) {
    command_ =
        app.add_subcommand("tiled-extension", "The Tiled extension that opens and saves levels (.vmp).");
    command_->require_subcommand(1);
    CLI::App* install = command_->add_subcommand(
        "install", "Put the extension into Tiled's extensions folder, with a link to this vmptool.");
    dir_option_ =
        install->add_option("--dir", folder_, "the extensions folder (by default Tiled's own for this user)");
    install->footer(
        "Tiled's extensions folder is $XDG_CONFIG_HOME/tiled/extensions, by default "
        "~/.config/tiled/extensions. The extension goes into its own folder there, veldrune/. "
        "Start Tiled again after installing; then File > Open reads .vmp levels and Save writes them.");
}

// Returns 2 for a wrong argument, 1 when the install fails and 0 on success, even without a link.
int TiledExtensionCommand::run() const {
    // An empty --dir (an unset variable in a script) would otherwise mean Tiled's own folder.
    if (dir_option_->count() > 0 && folder_.empty()) {
        say_error("--dir needs a folder");
        return 2;
    }
    fs::path base = folder_.empty() ? tiled_extensions_folder() : fs::path(folder_);
    if (base.empty()) {
        say_error("cannot tell where Tiled's extensions folder is (HOME is not set); name it with --dir");
        return 1;
    }
    // With `--dir ext` run from `/tmp`, the base becomes `/tmp/ext`, so the message below shows
    // the full path.
    const fs::path folder = fs::absolute(base) / kExtensionSubfolder;
    fs::path program;
    std::string why;
    if (!install_extension(folder, program, why)) {
        say_error(why);
        return 1;
    }
    std::printf("Installed the Tiled extension in %s\n", folder.string().c_str());
    std::printf("  %s  the \"Veldrune level (*.vmp)\" map format\n", kScriptName);
    if (program.empty())
        std::printf(
            "  (no link to vmptool: this system does not say where the program is; put vmptool on PATH)\n");
    else std::printf("  vmptool -> %s\n", program.string().c_str());
    std::printf("Start Tiled again; then File > Open reads .vmp levels and Save writes them back.\n");
    return 0;
}

}  // namespace vmp
