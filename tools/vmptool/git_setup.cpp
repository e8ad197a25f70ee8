// git-setup: git shows a level's changes as text, counts them in --stat, and merges levels with
// vmptool merge. The attributes go into the repository's .gitattributes and the editor's own
// folders into its .gitignore, to be committed with the levels; the commands they name into the
// repository's own config, since they name this machine's vmptool.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "commands.h"
#include "platform/careful_files.h"

// POSIX leaves it to the program to declare this. Handing it to the child gives git the same PATH,
// HOME and other settings as vmptool.
extern char** environ;

namespace vmp {

namespace {

constexpr const char* kPattern = "*.[vV][mM][pP]";
constexpr const char* kAttributes = "diff=vmp merge=vmp";
constexpr const char* kOldAttribute = "*.[vV][mM][pP] diff=vmp";  // what an earlier git-setup wrote
// The editor's folders and Tiled's session file, which are this machine's and not the team's.
constexpr const char* kIgnored[] = {"backups/", "recovery/", "sessions/", "*.tiled-session"};
constexpr size_t kMostSettings = 1 << 20;  // bytes of .gitattributes or .gitignore read

// git with `args`, no shell between; what it writes on standard output into `out`, without the
// one newline git ends it with. Its exit status, or -1 when it cannot be run.
int git(const std::vector<std::string>& args, std::string& out) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
    std::vector<std::string> all = {"git"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(all.size() + 1);
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "git", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[1]);
    out.clear();
    char buffer[4096];
    for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<size_t>(n));
    close(pipe_fds[0]);
    if (spawned != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    // Exactly one: a working tree's name may itself end in a newline.
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The word the shell git runs textconv and merge drivers with reads back as `text`.
std::string shell_quoted(const std::string& text) {
    // Between single quotes the shell takes everything literally except the quote itself. That one
    // closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The lines of `text`, each without trailing blanks.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// The file `name` of the working tree `top`, read when it is there: false, with the reason, for
// a link (git-setup edits only a real file of the repository) or a file it cannot read.
bool read_setting_file(const pc::files::Folder& top, const std::string& name, std::string& text,
                       bool& there) {
    text.clear();
    struct stat st;
    there = fstatat(top.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!there) return true;
    if (S_ISLNK(st.st_mode)) {
        say_error(
            pc::files::printable(top.path_of(name)) +
            " is a symbolic link; git-setup changes only a file of the repository itself (make it a file, "
            "or add the lines it would add by hand)");
        return false;
    }
    std::string why;
    if (!top.read(name, kMostSettings, &text, &why)) {
        say_error(why);
        return false;
    }
    return true;
}

bool write_setting_file(const pc::files::Folder& top, const std::string& name, const std::string& text) {
    std::string why;
    if (top.write(name, text, &why)) return true;
    say_error(why);
    return false;
}

// The attribute line for levels in .gitattributes: added, or an earlier git-setup's line made
// the whole one.
bool set_attributes(const pc::files::Folder& top) {
    const std::string name = ".gitattributes", shown = pc::files::printable(top.path_of(name));
    const std::string wanted = std::string(kPattern) + " " + kAttributes;
    std::string text;
    bool there = false;
    if (!read_setting_file(top, name, text, there)) return false;
    for (const std::string& line : lines_of(text))
        if (line == wanted) {
            std::printf("%s already has %s\n", shown.c_str(), wanted.c_str());
            return true;
        }
    // The earlier line is changed where it stands; everything else of the file stays as it is.
    bool replaced = false;
    for (size_t start = 0; start < text.size() && !replaced;) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::vector<std::string> one = lines_of(text.substr(start, end - start));
        if (!one.empty() && one[0] == kOldAttribute) {
            text.replace(start, std::string(kOldAttribute).size(), wanted);
            replaced = true;
        }
        start = end + 1;
    }
    if (!replaced) {
        if (!text.empty() && text.back() != '\n') text += '\n';
        text += wanted + "\n";
    }
    if (!write_setting_file(top, name, text)) return false;
    if (replaced) std::printf("changed %s to %s in %s\n", kOldAttribute, wanted.c_str(), shown.c_str());
    else std::printf("added %s to %s\n", wanted.c_str(), shown.c_str());
    return true;
}

bool set_ignored(const pc::files::Folder& top) {
    const std::string name = ".gitignore", shown = pc::files::printable(top.path_of(name));
    std::string text;
    bool there = false;
    if (!read_setting_file(top, name, text, there)) return false;
    const std::vector<std::string> lines = lines_of(text);
    std::string added;
    for (const char* wanted : kIgnored) {
        bool has = false;
        for (const std::string& line : lines)
            has = has || line == wanted || line == "/" + std::string(wanted);
        if (has) continue;
        if (!text.empty() && text.back() != '\n') text += '\n';
        text += std::string(wanted) + "\n";
        added += (added.empty() ? "" : " ") + std::string(wanted);
    }
    if (added.empty()) {
        std::printf("%s already ignores the editor's folders\n", shown.c_str());
        return true;
    }
    if (!write_setting_file(top, name, text)) return false;
    std::printf("added %s to %s\n", added.c_str(), shown.c_str());
    return true;
}

// Sets `key` in the repository's own config to `value`, saying what it did.
bool set_config(const std::string& top, const std::string& key, const std::string& value) {
    std::string current, ignored;
    const bool had = git({"-C", top, "config", "--local", "--get", key}, current) == 0;
    if (had && current == value) {
        std::printf("%s is already %s\n", key.c_str(), value.c_str());
        return true;
    }
    if (git({"-C", top, "config", "--local", "--replace-all", key, value}, ignored) != 0) {
        say_error("git config could not set " + key + " in " + pc::files::printable(top));
        return false;
    }
    std::printf("set %s to %s in the config of %s%s\n", key.c_str(), value.c_str(),
                pc::files::printable(top).c_str(), had ? (" (it was " + current + ")").c_str() : "");
    return true;
}

// Whether the vmptool the shell finds on PATH (an absolute folder of it; a relative one means
// another file wherever git runs) is `program` itself.
bool found_on_path(const fs::path& program) {
    struct stat self;
    if (stat(program.c_str(), &self) != 0) return false;
    const char* path = std::getenv("PATH");
    if (!path) return false;
    const std::string folders = path;
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        const std::string folder = folders.substr(start, end - start);
        start = end + 1;
        if (folder.empty() || folder[0] != '/') continue;
        const std::string candidate = folder + "/vmptool";
        struct stat st;
        if (stat(candidate.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(candidate.c_str(), X_OK) != 0)
            continue;
        // The first one found is the one the shell runs.
        return st.st_dev == self.st_dev && st.st_ino == self.st_ino;
    }
    return false;
}

}  // namespace

int run_git_setup(const fs::path& repository, const fs::path& program) {
    const std::string dir = repository.empty() ? std::string(".") : repository.string();
    std::string top;
    const int found = git({"-C", dir, "rev-parse", "--show-toplevel"}, top);
    if (found == -1) {
        say_error("cannot run git; is it installed?");
        return kProblems;
    }
    if (found != 0 || top.empty()) {
        say_error(pc::files::printable(dir) + " is not in a git working tree (git init makes one)");
        return kProblems;
    }
    std::string why;
    const pc::files::Folder tree = pc::files::Folder::open(top, &why);
    if (!tree.valid()) {
        say_error(why);
        return kProblems;
    }
    if (!set_attributes(tree) || !set_ignored(tree)) return kProblems;

    // By its bare name when the shell finds this very vmptool, so that a moved or reinstalled
    // build keeps working; else by the path of this one.
    const std::string self = found_on_path(program) ? std::string("vmptool") : shell_quoted(program.string());
    const bool ok = set_config(top, "diff.vmp.textconv", self + " textconv") &&
                    // --stat gives figures, not "Bin 4275 -> 4275 bytes"; git counts them on the
                    // file's own bytes (lines end at a byte 10), since it runs no textconv for them
                    set_config(top, "diff.vmp.binary", "false") &&
                    set_config(top, "merge.vmp.name", "Veldrune levels, cell by cell (vmptool merge)") &&
                    set_config(top, "merge.vmp.driver", self + " merge %O %A %B --name %P");
    return ok ? kDone : kProblems;
}

}  // namespace vmp
