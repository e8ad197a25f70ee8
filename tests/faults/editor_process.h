// The headless editor as a child process that a test can meet half way: the script dumps the
// console into a named pipe, and the editor stands at that line until the test reads it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <thread>

class EditorProcess {
public:
    // Starts `program` in `dir` with `script` on standard input, its standard error into
    // dir/.stderr and these additions to the environment.
    EditorProcess(const std::string& program, const std::string& dir, const std::string& script,
                  const std::map<std::string, std::string>& env = {}) {
        std::ofstream(dir + "/.script") << script;
        pid_ = fork();
        if (pid_ == 0) {
            if (chdir(dir.c_str()) != 0) _exit(120);
            int in = open(".script", O_RDONLY);
            int err = open(".stderr", O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (in < 0 || err < 0) _exit(121);
            dup2(in, 0);
            dup2(err, 2);
            for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
            execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            _exit(122);
        }
    }
    EditorProcess(const EditorProcess&) = delete;
    EditorProcess& operator=(const EditorProcess&) = delete;
    ~EditorProcess() {
        if (pid_ > 0 && !done_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    pid_t pid() const { return pid_; }

    // Reads the dump the script writes into the named pipe `fifo`. False when the editor
    // ends, or takes longer than `patience`, before it gets there.
    bool meet(const std::string& fifo, std::chrono::seconds patience = std::chrono::seconds(120)) {
        int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
        if (fd < 0) return false;
        bool got = false;
        const auto until = std::chrono::steady_clock::now() + patience;
        while (std::chrono::steady_clock::now() < until) {
            char buf[4096];
            ssize_t n = read(fd, buf, sizeof buf);
            if (n > 0) {
                got = true;
                continue;
            }
            if (n == 0 && got) break;
            if (!alive()) break;
            pollfd p{fd, POLLIN, 0};
            poll(&p, 1, 20);
            if (!got) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        close(fd);
        return got;
    }

    // The exit status (128 + signal for a signal), or -1 when it does not end in time.
    int wait(std::chrono::seconds patience = std::chrono::seconds(120)) {
        const auto until = std::chrono::steady_clock::now() + patience;
        while (std::chrono::steady_clock::now() < until) {
            if (!alive()) return status_;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

private:
    bool alive() {
        if (done_) return false;
        int raw = 0;
        if (waitpid(pid_, &raw, WNOHANG) != pid_) return true;
        done_ = true;
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
        return false;
    }

    pid_t pid_ = -1;
    bool done_ = false;
    int status_ = -1;
};
