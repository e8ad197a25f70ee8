// Programs under test as child processes: started in a working folder of the test's choice,
// with a script on standard input and additions to the environment, their output kept apart
// from that folder, and a limit on how long a test waits for them.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace support {

struct Command {
    std::vector<std::string> argv;           // argv[0] is a path, or a name looked up on PATH
    fs::path dir;                            // the working folder; the test's own when empty
    std::string input;                       // standard input (empty: nothing to read)
    std::map<std::string, std::string> env;  // set in the child's environment
    std::chrono::seconds patience{300};      // for run(): how long it may take
    // The most memory the child may take, in MB (0: no limit): its address space, or under
    // AddressSanitizer (whose shadow takes terabytes of addresses) its resident size. A child
    // that wants more fails to allocate, or is ended by the sanitizer.
    size_t memory_mb = 0;
};

struct Outcome {
    int status = -1;  // the exit status, 128 + the signal for a signal, -1 when it did not end in time
    std::string out, err;
};

class Process {
public:
    explicit Process(const Command& command);
    ~Process();  // a child still running is killed
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return pid_; }

    // Reads the dump the child's script writes into the named pipe `fifo`, so that the child
    // stands at that line until the test gets there. False when the child ends, or takes
    // longer than `patience`, before it writes.
    bool meet(const fs::path& fifo, std::chrono::seconds patience = std::chrono::seconds(120));

    // The exit status (128 + signal for a signal), or -1 when it does not end within `patience`.
    int wait(std::chrono::seconds patience = std::chrono::seconds(120));

    // What the child has written so far.
    std::string out() const;
    std::string err() const;

private:
    bool alive();

    TempDir io_{"vorn-io"};
    pid_t pid_ = -1;
    int pidfd_ = -1;
    bool done_ = false;
    int status_ = -1;
};

// Runs `command` to its end (or kills it after its patience) and returns what it did.
Outcome run(const Command& command);

// The headless editor of this build, on `script`, in `dir`.
Outcome run_editor(const TempDir& dir, const std::string& script,
                   const std::map<std::string, std::string>& env = {});
// The same as a command, for a Process; `program` is another build's editor when given.
Command editor_command(const fs::path& dir, const std::string& script,
                       const std::map<std::string, std::string>& env = {}, const fs::path& program = {});

// vmptool of this build with `args`, in `dir`, within `patience` and, when given, `memory_mb`.
Outcome run_vmptool(const fs::path& dir, const std::vector<std::string>& args,
                    std::chrono::seconds patience = std::chrono::seconds(300), size_t memory_mb = 0);

// The programs of this build.
const fs::path& headless_editor();
const fs::path& vmptool();

// Whether `program` is found on PATH.
bool on_path(const std::string& program);

}  // namespace support
