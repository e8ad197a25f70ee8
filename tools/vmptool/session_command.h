// vmptool session: what a recorded editing session holds, whether it replays in sync, and
// its time-lapse.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <string>

namespace vmp {

struct TimelapseOptions {
    std::string out;
    uint64_t every = 1;
    double fps = 30;
    int scale = 1;
    uint64_t from = 0, to = UINT64_MAX;
};

int run_session_info(const std::string& file);
// Exit status: 0 in sync, 1 out of sync (or refused: the game's files differ), 2 trouble.
int run_session_verify(const std::string& file, const std::string& game);
int run_session_timelapse(const std::string& file, const std::string& game, const TimelapseOptions& options);

class SessionCommands {
public:
    explicit SessionCommands(CLI::App& app);
    bool chosen() const;
    int run() const;

private:
    CLI::App *session_, *info_, *verify_, *timelapse_;
    std::string file_, game_;
    TimelapseOptions timelapse_options_;
};

}  // namespace vmp
