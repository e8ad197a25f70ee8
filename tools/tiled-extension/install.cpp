#include "tools/tiled-extension/install.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "commands.h"
#include "platform/careful_files.h"
#include "tools/tiled-extension/extension_script.h"

namespace vmp {

namespace fs = std::filesystem;

namespace {

constexpr const char* kScriptName = "veldrune-level.js";
// Earlier installs put a link to their vmptool here, which dangled once that program was moved
// or removed; the extension now looks the program up as it runs.
constexpr const char* kOldLinkName = "vmptool";

// This program's own file, so that the extension can run the vmptool that installed it when
// there is none on PATH.
fs::path own_program() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec || !self.is_absolute() ? fs::path() : self;
}

}  // namespace

bool install_extension(const pc::files::Folder& folder, fs::path& program, std::string& why) {
    program = own_program();
    if (!folder.write(kScriptName, tiled_extension_script(), &why)) return false;
    // The program's path, a line, for the script to fall back on; an empty file where this
    // system does not say where the program is.
    if (!folder.write(kProgramFile, program.empty() ? std::string() : program.string() + "\n", &why))
        return false;
    struct stat st {};
    return !(::fstatat(folder.fd(), kOldLinkName, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode) &&
             !folder.remove(kOldLinkName, &why));
}

void say_program(const fs::path& program) {
    if (program.empty())
        std::printf("  vmptool: the one on PATH (this system does not say where this program is)\n");
    else
        std::printf("  vmptool: the one on PATH, else %s (named in %s)\n",
                    pc::files::printable(program.string()).c_str(), kProgramFile);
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
    CLI::App* install =
        command_->add_subcommand("install", "Put the extension into Tiled's extensions folder.");
    dir_option_ =
        install->add_option("--dir", folder_, "the extensions folder (by default Tiled's own for this user)");
    install->footer(
        "Tiled's extensions folder is $XDG_CONFIG_HOME/tiled/extensions, by default "
        "~/.config/tiled/extensions. The extension goes into its own folder there, veldrune/. "
        "Start Tiled again after installing; then File > Open reads .vmp levels and Save writes them.");
}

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
    // Tiled's extensions folder is the designer's own, made where it is missing; the folder of
    // the extension in it is ours.
    std::error_code ec;
    const fs::path absolute = fs::absolute(base, ec);
    fs::create_directories(absolute, ec);
    std::string why;
    const pc::files::Folder extensions = pc::files::Folder::open(absolute.string(), &why);
    const pc::files::Folder folder =
        extensions.valid() ? extensions.own(kExtensionSubfolder, &why) : pc::files::Folder();
    fs::path program;
    if (!folder.valid() || !install_extension(folder, program, why)) {
        say_error(why);
        return 1;
    }
    std::printf("Installed the Tiled extension in %s\n", pc::files::printable(folder.path()).c_str());
    std::printf("  %s  the \"Veldrune level (*.vmp)\" map format\n", kScriptName);
    say_program(program);
    std::printf("Start Tiled again; then File > Open reads .vmp levels and Save writes them back.\n");
    return 0;
}

}  // namespace vmp
