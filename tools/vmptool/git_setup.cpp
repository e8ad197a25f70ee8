// git-setup: git shows a level's changes as text. The attribute goes into the repository's
// .gitattributes, to be committed with the levels; the command it names into the repository's
// own config, since it is the path of this machine's vmptool.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "picture.h"
#include "tiled/file.h"

// POSIX leaves it to the program to declare this. Handing it to the child gives git the same PATH,
// HOME and other settings as vmptool.
extern char** environ;

namespace vmp {

namespace {

// The bracket pairs match the extension in either case, so both LEVEL.VMP and level.vmp get the
// attribute.
constexpr const char* kAttribute = "*.[vV][mM][pP] diff=vmp";
// The middle part must stay the same as the name after `diff=` in kAttribute, or git finds no
// command for the files.
constexpr const char* kConfigKey = "diff.vmp.textconv";

// git with `args`, no shell between; what it writes on standard output into `out`, without the
// last newline. Its exit status, or -1 when it cannot be run.
int git(const std::vector<std::string>& args, std::string& out) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the pipe's write end; its two original descriptors are
    // then closed, as the copy is enough.
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[1]);
    std::vector<std::string> all = {"git"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(all.size() + 1);
    // argv points into the strings of `all`, which must stay unchanged until the spawn. The null
    // added after them ends the list.
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "git", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end has to go before the reading starts: while it is open, read would
    // wait for more instead of reporting the end. After a failed spawn the loop then ends at once.
    close(pipe_fds[1]);
    out.clear();
    char buffer[4096];
    // The output is drained before waitpid, since a child blocked on a full pipe would never exit.
    for (ssize_t n; (n = read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<size_t>(n));
    close(pipe_fds[0]);
    if (spawned != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    // A git ended by a signal has no exit status and gives -1, like one that could not be started.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The word the shell git runs textconv with reads back as `text`.
std::string shell_quoted(const std::string& text) {
    // Between single quotes the shell takes everything literally except the quote itself. That one
    // closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

bool has_line(const std::string& text, const std::string& wanted) {
    size_t start = 0;
    // Trailing blanks and carriage returns are ignored in the comparison, leading ones are not. A
    // last line without a newline is looked at too: `end` becomes the text's size, and the next
    // start is past it.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        if (line == wanted) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

// Running this again is harmless: each half first looks whether its setting is already there. The
// attribute is written before the config, so it stays in place if the config step fails.
int run_git_setup(const fs::path& repository, const fs::path& program) {
    const std::string dir = repository.empty() ? std::string(".") : repository.string();
    std::string top;
    // Asking for the top level lets `repository` be any folder inside the working tree.
    const int found = git({"-C", dir, "rev-parse", "--show-toplevel"}, top);
    if (found == -1) {
        say_error("cannot run git; is it installed?");
        return kProblems;
    }
    if (found != 0 || top.empty()) {
        say_error(dir + " is not in a git working tree (git init makes one)");
        return kProblems;
    }

    const fs::path attributes = fs::path(top) / ".gitattributes";
    std::string text, why;
    std::error_code ec;
    // symlink_status looks at the link itself, so a link whose target is gone still goes to
    // read_file rather than passing for a missing file. With no file at all, `text` stays empty
    // and a new one is written.
    if (fs::exists(fs::symlink_status(attributes, ec)) && !tiled::read_file(attributes, 1 << 20, text, why)) {
        say_error(why);
        return kProblems;
    }
    if (has_line(text, kAttribute)) {
        std::printf("%s already has %s\n", attributes.string().c_str(), kAttribute);
    } else {
        // Without this, the attribute would run on from an unfinished last line and spoil both.
        if (!text.empty() && text.back() != '\n') text += '\n';
        text += std::string(kAttribute) + "\n";
        if (!write_file(attributes, text, why)) {
            say_error(why);
            return kProblems;
        }
        std::printf("added %s to %s\n", kAttribute, attributes.string().c_str());
    }

    // git passes this to a shell with the file's name after it, so a program path with spaces must
    // stay one word: '/my tools/vmptool' textconv.
    const std::string command = shell_quoted(program.string()) + " textconv";
    std::string current;
    // `--get` exits with a nonzero status when the key is unset. A different value is replaced
    // below and shown in the message.
    if (git({"-C", top, "config", "--local", "--get", kConfigKey}, current) == 0 && current == command) {
        std::printf("%s is already %s\n", kConfigKey, command.c_str());
        return kDone;
    }
    std::string ignored;
    if (git({"-C", top, "config", "--local", kConfigKey, command}, ignored) != 0) {
        say_error("git config could not set " + std::string(kConfigKey) + " in " + top);
        return kProblems;
    }
    std::printf("set %s to %s in the config of %s%s\n", kConfigKey, command.c_str(), top.c_str(),
                current.empty() ? "" : (" (it was " + current + ")").c_str());
    return kDone;
}

}  // namespace vmp
