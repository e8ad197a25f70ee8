/*
 * Starts programs as child processes and collects what they did. Input and output go through files
 * in a temporary folder of the Process object's own rather than through pipes, so a child that
 * writes a lot never blocks on a reader and its output can be read at any moment. The child is
 * reaped in one place while it is being watched, and its status is remembered from then on; the
 * destructor kills and reaps one that is still running. The run functions are thin layers that
 * fill in a Command, wait for it and gather an Outcome.
 */
#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#ifndef VORN_HEADLESS_BIN
#error "VORN_HEADLESS_BIN names the headless editor"
#endif
#ifndef VORN_VMPTOOL_BIN
#error "VORN_VMPTOOL_BIN names the level tool"
#endif

extern char** environ;

namespace support {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

// Folds a wait status into one number: exit code 3 stays 3, and death by signal 9 gives 137. It
// expects a child that has ended, not one that is stopped.
int status_of(int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw); }

// The parent's environment with `extra` set over it, built before fork so the child only
// execs.
std::vector<std::string> environment(const std::map<std::string, std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        // Inherited entries that `extra` overrides are left out, so no name appears twice in the
        // child's environment.
        if (!extra.count(name)) env.push_back(entry);
    }
    for (const auto& [name, value] : extra) env.push_back(name + "=" + value);
    return env;
}

// The null-terminated array that exec expects. It points into `strings`, which must outlive it and
// not be changed meanwhile.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> p;
    for (std::string& s : strings) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

}  // namespace

Process::Process(const Command& command) {
    if (command.argv.empty()) throw std::invalid_argument("a command needs a program");
    const std::string in = io_ / "stdin", out = io_ / "stdout", err = io_ / "stderr";
    write_text(in, command.input);
    const std::string dir = command.dir.empty() ? std::string() : command.dir.string();
    std::map<std::string, std::string> extra = command.env;
    if (command.memory_mb && kAddressSanitizer) {
        const char* asan = std::getenv("ASAN_OPTIONS");
        std::string& options = extra["ASAN_OPTIONS"];
        // Options given in the command win over the test's own; the limit is appended to whichever
        // is used, so the other sanitizer settings still hold.
        if (options.empty() && asan) options = asan;
        options += ":hard_rss_limit_mb=" + std::to_string(command.memory_mb);
    }
    // Megabytes to bytes: 512 becomes 536870912. Zero means that no address-space limit is set in
    // the child.
    const rlim_t address_space = kAddressSanitizer ? 0 : rlim_t{command.memory_mb} << 20;
    std::vector<std::string> argv = command.argv, env = environment(extra);
    std::vector<char*> argv_p = pointers(argv), env_p = pointers(env);

    // Everything that allocates is done by now; between fork and exec the child makes only plain
    // system calls, because another thread of the test might have held the heap lock at the fork.
    pid_ = fork();
    if (pid_ < 0) throw std::system_error(errno, std::generic_category(), "fork");
    if (pid_ == 0) {
        // A failed setup step shows as exit status 120, 121 or 122, and a failed exec as 127.
        // _exit keeps the child from running the test program's exit handlers or flushing its
        // buffers.
        if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(120);
        const int fd_in = open(in.c_str(), O_RDONLY);
        const int fd_out = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int fd_err = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd_in < 0 || fd_out < 0 || fd_err < 0) _exit(121);
        const rlimit limit{address_space, address_space};
        if (address_space && setrlimit(RLIMIT_AS, &limit) != 0) _exit(122);
        dup2(fd_in, 0);
        dup2(fd_out, 1);
        dup2(fd_err, 2);
        // A name without a slash is looked up on the test's own PATH, not on one set in
        // command.env; a relative path with a slash is taken from the new working folder.
        execvpe(argv_p[0], argv_p.data(), env_p.data());
        _exit(127);
    }
    // Where the kernel offers no pidfd this stays negative, and wait() falls back to short sleeps.
    pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
}

Process::~Process() {
    // Once the child is reaped its pid may belong to another process, so `done_` must keep the
    // kill from being sent.
    if (pid_ > 0 && !done_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (pidfd_ >= 0) close(pidfd_);
}

// Also reaps the child when it has ended and stores its status; after that waitpid must not be
// called for this pid again.
bool Process::alive() {
    if (done_) return false;
    int raw = 0;
    if (waitpid(pid_, &raw, WNOHANG) != pid_) return true;
    done_ = true;
    status_ = status_of(raw);
    return false;
}

bool Process::meet(const fs::path& fifo, std::chrono::seconds patience) {
    // Without O_NONBLOCK the open would wait for a writer, and `patience` could not be kept.
    const int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return false;
    bool got = false;
    const auto until = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < until) {
        char buf[4096];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0) {
            got = true;
            continue;
        }
        // A read of 0 means that no writer has the pipe open: before any data the child has not
        // got there yet, after some it has finished its dump.
        if (n == 0 && got) break;
        if (!alive()) break;
        // Until a writer opens the pipe, poll reports it as hung up at once: sleep a little.
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, 20);
        if (!got) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    close(fd);
    return got;
}

// The child is checked before the clock, so one that has already ended gives its status even with
// no patience left. A timeout does not kill it; that is left to the destructor.
int Process::wait(std::chrono::seconds patience) {
    const auto until = std::chrono::steady_clock::now() + patience;
    while (alive()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return -1;
        if (pidfd_ >= 0) {
            // The descriptor turns readable when the child ends.
            pollfd p{pidfd_, POLLIN, 0};
            // Waiting at most a second at a time keeps the value within poll's int, however long
            // the patience.
            poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    return status_;
}

std::string Process::out() const { return read_text(io_.path() / "stdout"); }
std::string Process::err() const { return read_text(io_.path() / "stderr"); }

Outcome run(const Command& command) {
    Process p(command);
    Outcome o;
    o.status = p.wait(command.patience);
    // After a timeout the child is still running here, so this is its output so far; `p` kills it
    // on return.
    o.out = p.out();
    o.err = p.err();
    if (o.status == -1)
        o.err += "\n(" + command.argv[0] + " did not end within " + std::to_string(command.patience.count()) +
                 " s and was killed)";
    return o;
}

Command editor_command(const fs::path& dir, const std::string& script,
                       const std::map<std::string, std::string>& env, const fs::path& program) {
    Command c;
    c.argv = {(program.empty() ? headless_editor() : program).string()};
    c.dir = dir;
    c.input = script;
    c.env = env;
    return c;
}

Outcome run_editor(const TempDir& dir, const std::string& script,
                   const std::map<std::string, std::string>& env) {
    return run(editor_command(dir.path(), script, env));
}

Outcome run_vmptool(const fs::path& dir, const std::vector<std::string>& args, std::chrono::seconds patience,
                    size_t memory_mb) {
    Command c;
    c.memory_mb = memory_mb;
    c.argv = {vmptool().string()};
    c.argv.insert(c.argv.end(), args.begin(), args.end());
    c.dir = dir;
    c.patience = patience;
    return run(c);
}

const fs::path& headless_editor() {
    static const fs::path p = VORN_HEADLESS_BIN;
    return p;
}

const fs::path& vmptool() {
    static const fs::path p = VORN_VMPTOOL_BIN;
    return p;
}

bool on_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    size_t start = 0;
    // `<=` lets the last entry through: for "/bin:/usr/bin" `start` goes 0, 5, 14, and 14 is past
    // the size of 13. Empty entries are skipped, and an unset PATH finds nothing.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string dir = dirs.substr(start, end - start);
        if (!dir.empty() && access((fs::path(dir) / program).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace support
