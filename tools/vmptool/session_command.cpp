/*
 * Reports on, checks and animates recorded editing sessions. The command line setup fills one set
 * of options, and the run step hands them to one of three functions, each of which first loads and
 * parses the session file itself. Info prints straight from the parsed records. Verify and
 * time-lapse instead start the headless editor as a child in a scratch game folder that must
 * outlive it; verify needs just its exit status, while time-lapse also reads screen pictures from
 * a pipe. Those pictures become a GIF in memory or go down a second pipe to ffmpeg, and the
 * finished file is written to its real place only after the children have ended well.
 */
#include "session_command.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <vector>

#include "commands.h"
#include "gif_movie.h"
#include "platform/careful_files.h"
#include "platform/machine.h"
#include "platform/questions.h"
#include "platform/session/format.h"

namespace vmp {

namespace {

namespace session = pc::session;
using pc::files::printable;

// One picture on the pipe: 256 palette entries of 3 bytes make the first 768, then comes one byte
// for each screen pixel.
constexpr size_t kPicture = 768 + size_t(pc::kScreenW) * pc::kScreenH;

// Reading stops at kMaxSessionFile, and a failed read and a failed parse both leave their reason
// in why, so one message serves for the two. The commands answer false with kUsage.
bool load(const std::string& file, session::Session* s) {
    std::string bytes, why;
    if (!pc::files::read_file(file, session::kMaxSessionFile, &bytes, &why) ||
        !session::parse(bytes, s, &why)) {
        say_error("cannot read the session " + printable(file) + ": " + why);
        return false;
    }
    return true;
}

// The game folder a session was recorded in: the one its sessions folder lies in.
fs::path game_of(const std::string& file, const std::string& game) {
    if (!game.empty()) return game;
    std::error_code e;
    // The path is made absolute first so that a bare name has a parent: a.vrec named from inside
    // /g/Sessions becomes /g/Sessions/a.vrec, and the game folder is /g. The case of the folder's
    // name does not matter.
    const fs::path folder = fs::absolute(file, e).parent_path();
    if (!e && strcasecmp(folder.filename().c_str(), "sessions") == 0) return folder.parent_path();
    return ".";
}

// A scratch game folder for a replay: the game's own folders (graphics, data) as links to the
// real ones, read only; the keeper's files of the replay (a recovery copy) land here.
class Scratch {
public:
    bool make(const fs::path& game, std::string* why) {
        std::error_code e;
        if (!fs::is_directory(game, e)) {
            *why = "no game folder " + printable(game.string());
            return false;
        }
        // mkdtemp writes the name it chose over the X's, so it needs this string's own writable
        // buffer.
        std::string pattern = (fs::temp_directory_path(e) / "vmptool-session.XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            *why = std::string("cannot make a scratch folder: ") + std::strerror(errno);
            return false;
        }
        // Set only once the folder exists: the destructor deletes whatever path_ names, and an
        // empty path_ means there is nothing to delete.
        path_ = pattern;
        // The links need an absolute target; a relative one would be looked up from the scratch
        // folder, not from where the tool was started.
        const fs::path real = fs::canonical(game, e);
        for (const fs::directory_entry& d : fs::directory_iterator(real, e)) {
            const std::string name = d.path().filename().string();
            // The folders are matched in any case, but each link keeps the spelling found on the
            // disk.
            if (strcasecmp(name.c_str(), "graphics") != 0 && strcasecmp(name.c_str(), "data") != 0) continue;
            std::error_code link_error;
            fs::create_directory_symlink(d.path(), path_ / name, link_error);
        }
        return true;
    }
    // remove_all deletes a symbolic link itself and does not follow it, so the game's real folders
    // stay. The replay must have been waited for by now, as this is its working folder.
    ~Scratch() {
        std::error_code e;
        if (!path_.empty()) fs::remove_all(path_, e);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Prefers the editor lying in the same folder as the running tool. Otherwise the bare name is
// returned, and its lack of a folder part is what makes start_replay search PATH.
fs::path headless_editor() {
    std::error_code e;
    fs::path beside = fs::read_symlink("/proc/self/exe", e).parent_path() / "vornedit-headless";
    if (!e && access(beside.c_str(), X_OK) == 0) return beside;
    return "vornedit-headless";  // on PATH
}

// Runs the headless editor's replay of `file` in `folder` with `extra` arguments; its
// standard output into *out_fd when asked (the caller reads it), else nowhere. Returns the
// child's pid, or -1.
pid_t start_replay(const fs::path& folder, const std::string& file, const std::vector<std::string>& extra,
                   int* out_fd) {
    std::error_code e;
    // Made absolute before the child changes folder, or a relative session name would be looked up
    // in the scratch folder.
    const std::string session_path = fs::absolute(file, e).string();
    const fs::path program = headless_editor();
    std::vector<std::string> args = {program.string(), "--replay", session_path};
    args.insert(args.end(), extra.begin(), extra.end());
    // These pointers lead into the strings of args, so args must not change from here until the
    // exec. execv wants the list closed by a null pointer.
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int pipe_fds[2] = {-1, -1};
    // Close-on-exec keeps stray pipe ends out of the programs started here, the encoder forked
    // later included. The copy dup2 makes on descriptor 1 does not carry the flag, so the replay
    // keeps its output.
    if (out_fd && pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        // The child leaves through _exit so that it does not flush output buffers copied from the
        // parent. Status 2 is neither 0 nor 1, so the callers report it as trouble.
        if (chdir(folder.c_str()) != 0) _exit(2);
        dup2(null, 0);
        // Standard error is left as inherited, so what the replay says there still reaches the
        // user even when its output is dropped.
        dup2(out_fd ? pipe_fds[1] : null, 1);
        if (program.has_parent_path()) execv(program.c_str(), argv.data());
        else execvp(program.c_str(), argv.data());
        std::fprintf(stderr, "vmptool: cannot run %s: %s\n", program.c_str(), std::strerror(errno));
        _exit(2);
    }
    if (out_fd) {
        // The parent must give up its write end, or read_all would wait forever for an end of file
        // once the replay is gone.
        close(pipe_fds[1]);
        if (pid < 0) close(pipe_fds[0]);
        else *out_fd = pipe_fds[0];
    }
    return pid;
}

// Gives the exit status, or -1 when waiting fails or a signal killed the child, so a crash is
// never taken for status 0 or 1. A wait broken off by a signal is begun again.
int wait_status(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Fills data completely, as a pipe may hand over a picture in many pieces. On false, ended tells a
// stop before the first byte from one partway through; on true it is left untouched.
bool read_all(int fd, void* data, size_t size, bool* ended) {
    char* p = static_cast<char*>(data);
    size_t got = 0;
    while (got < size) {
        const ssize_t n = read(fd, p + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *ended = got == 0;
            return false;
        }
        got += size_t(n);
    }
    return true;
}

// Writes the whole block, going on after short writes and interruptions. False means the other end
// takes no more, which needs SIGPIPE ignored to be seen here at all.
bool write_all(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

// ffmpeg making `made` from raw RGB frames of `size` at `fps` on its standard input, whose
// write end goes to *in; its pid, or -1.
pid_t start_encoder(const std::string& size, double fps, const fs::path& made, int* in) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        // ffmpeg's messages are dropped, so the caller learns of a failure only from the exit
        // status or a failed write.
        dup2(fds[0], 0), dup2(null, 1), dup2(null, 2);
        const std::string rate = std::to_string(fps);
        // The options before -i describe the input, since raw frames carry no size, rate or pixel
        // format of their own; those after it describe the file made.
        execlp("ffmpeg", "ffmpeg", "-loglevel", "error", "-f", "rawvideo", "-pix_fmt", "rgb24", "-s",
               size.c_str(), "-r", rate.c_str(), "-i", "-", "-pix_fmt", "yuv420p", "-y", made.c_str(),
               static_cast<char*>(nullptr));
        // Reached only when ffmpeg could not be started; the nonzero status makes the caller count
        // the video as failed.
        _exit(127);
    }
    // With the read end held open here, a write after ffmpeg had quit would block on a full pipe
    // instead of failing.
    close(fds[0]);
    if (pid < 0) {
        close(fds[1]);
        return -1;
    }
    *in = fds[1];
    return pid;
}

// A picture of the replay (the DAC, then display memory) as RGB rows, each pixel `scale`
// times across and down, into *rgb.
void rgb_frame(const uint8_t* picture, int scale, std::string* rgb) {
    // The palette is turned into shown colours once for each picture, so the loop below only
    // copies three bytes for each pixel.
    uint8_t colour[256][3];
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) colour[i][c] = pc::shown_component(picture[3 * i + c]);
    // Whole-number division repeats the pixels: at scale 3, output rows 6, 7 and 8 all read screen
    // row 2.
    const int w = pc::kScreenW * scale, h = pc::kScreenH * scale;
    rgb->resize(size_t(w) * h * 3);
    char* out = rgb->data();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x, out += 3)
            std::memcpy(out, colour[picture[768 + size_t(y / scale) * pc::kScreenW + x / scale]], 3);
}

// Local time as text; the question mark stays when the time cannot be converted.
std::string when(uint64_t unix_time) {
    const std::time_t t = static_cast<std::time_t>(unix_time);
    std::tm local{};
    char text[32] = "?";
    if (localtime_r(&t, &local)) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// Compares without regard to case, so OUT.GIF counts as a .gif. The length test comes first
// because the subtraction would wrap round for a name shorter than the suffix.
bool has_suffix(const std::string& s, const char* suffix) {
    const size_t n = std::strlen(suffix);
    return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, suffix) == 0;
}

}  // namespace

// Only the file itself is read, with no replay and no game folder. The records are gone through
// once for each section, so each kind is listed together and in recorded order.
int run_session_info(const std::string& file) {
    session::Session s;
    if (!load(file, &s)) return kUsage;
    std::printf("session    %s\n", printable(file).c_str());
    std::printf("recorded   %s by version %s\n", when(s.header.started).c_str(),
                printable(s.header.program_version).c_str());
    std::printf("length     %llu frames, %.1f minutes%s\n", static_cast<unsigned long long>(s.frames()),
                s.minutes(), s.ended() ? "" : " (the session did not end: it is kept up to its last write)");
    // Looking up a kind that never occurred adds it with a count of 0, so the line below needs no
    // test for missing kinds.
    std::map<session::Kind, uint64_t> counts;
    for (const session::Record& r : s.records) ++counts[r.kind];
    std::printf("input      %llu keys, %llu mouse moves, %llu presses, %llu undos and redos\n",
                static_cast<unsigned long long>(counts[session::Kind::key]),
                static_cast<unsigned long long>(counts[session::Kind::move]),
                static_cast<unsigned long long>(counts[session::Kind::press]),
                static_cast<unsigned long long>(counts[session::Kind::shell]));
    std::printf("levels read\n");
    for (const session::Record& r : s.records)
        if (r.kind == session::Kind::level_read)
            std::printf("  frame %-8llu %s: %s\n", static_cast<unsigned long long>(r.frame), r.name.c_str(),
                        r.value ? (std::to_string(r.bytes.size()) + " bytes").c_str()
                                : ("not read: " + printable(r.text)).c_str());
    std::printf("saves\n");
    for (const session::Record& r : s.records)
        if (r.kind == session::Kind::save)
            std::printf("  frame %-8llu %s: %llu bytes%s, sha256 %s\n",
                        static_cast<unsigned long long>(r.frame), r.name.c_str(),
                        static_cast<unsigned long long>(r.size), r.value ? "" : " (not written)",
                        session::hex(r.hash).substr(0, 16).c_str());
    bool answers = false;
    for (const session::Record& r : s.records)
        if (r.kind == session::Kind::answer) {
            // The heading waits for the first answer, so a session without any shows no empty
            // section; the notes below do the same.
            if (!answers) std::printf("answers\n");
            answers = true;
            std::printf("  frame %-8llu %s (%s): %s\n", static_cast<unsigned long long>(r.frame),
                        pc::question_name(static_cast<pc::Question>(r.y)), printable(r.name).c_str(),
                        pc::answer_name(static_cast<pc::Answer>(r.value)));
        }
    bool notes = false;
    for (const session::Record& r : s.records)
        if (r.kind == session::Kind::note) {
            if (!notes) std::printf("notes\n");
            notes = true;
            std::printf("  frame %-8llu %s\n", static_cast<unsigned long long>(r.frame),
                        printable(r.name).c_str());
        }
    std::printf("game files\n");
    // emplace keeps the first record of a name and ignores later ones, and the map lists the files
    // sorted by name.
    std::map<std::string, const session::Record*> games;
    for (const session::Record& r : s.records)
        if (r.kind == session::Kind::game_file) games.emplace(r.name, &r);
    for (const auto& [name, r] : games)
        std::printf(
            "  %s: %s\n", name.c_str(),
            r->value
                ? (std::to_string(r->size) + " bytes, sha256 " + session::hex(r->hash).substr(0, 16)).c_str()
                : "missing");
    return kDone;
}

// The verdict is the replay's exit status alone: 0 becomes kDone, 1 becomes kProblems, and
// anything else, -1 for a killed child included, is trouble and becomes kUsage.
int run_session_verify(const std::string& file, const std::string& game) {
    session::Session s;
    if (!load(file, &s)) return kUsage;
    Scratch scratch;
    std::string why;
    if (!scratch.make(game_of(file, game), &why)) {
        say_error(why);
        return kUsage;
    }
    const pid_t pid = start_replay(scratch.path(), file, {"--verify"}, nullptr);
    if (pid < 0) {
        say_error(std::string("cannot start the replay: ") + std::strerror(errno));
        return kUsage;
    }
    const int status = wait_status(pid);
    if (status == 0) return kDone;
    if (status == 1) return kProblems;
    say_error("the replay ended in trouble (status " + std::to_string(status) + ")");
    return kUsage;
}

// Checks the output name and ffmpeg before any work, then runs the replay and takes its frames one
// at a time. Nothing is written to the output path until the replay and the encoding have both
// succeeded.
int run_session_timelapse(const std::string& file, const std::string& game, const TimelapseOptions& o) {
    session::Session s;
    if (!load(file, &s)) return kUsage;
    const bool gif = has_suffix(o.out, ".gif");
    const bool video = has_suffix(o.out, ".webm") || has_suffix(o.out, ".mp4");
    if (!gif && !video) {
        say_error("-o names a .gif, .webm or .mp4 file, not " + printable(o.out));
        return kUsage;
    }
    if (video && system("command -v ffmpeg >/dev/null 2>&1") != 0) {
        say_error(
            "a .webm or .mp4 time-lapse is made by ffmpeg, which is not installed here; -o OUT.gif needs "
            "nothing");
        return kUsage;
    }
    Scratch scratch;
    std::string why;
    if (!scratch.make(game_of(file, game), &why)) {
        say_error(why);
        return kUsage;
    }
    std::vector<std::string> args = {"--frames", "--every", std::to_string(o.every), "--from",
                                     std::to_string(o.from)};
    // UINT64_MAX stands for no last frame, and then the option is not passed on.
    if (o.to != UINT64_MAX) args.insert(args.end(), {"--to", std::to_string(o.to)});
    int fd = -1;
    const pid_t pid = start_replay(scratch.path(), file, args, &fd);
    if (pid < 0) {
        say_error(std::string("cannot start the replay: ") + std::strerror(errno));
        return kUsage;
    }
    // The delay is in hundredths of a second: 15 frames a second gives 6.67, rounded to 7. A rate
    // above 200 would round to 0 and is held at 1.
    const int delay = std::max(1, int(std::lround(100.0 / o.fps)));
    GifMovie movie(delay, o.scale);
    // A video's frames go to ffmpeg as they come, which writes into the scratch folder; the
    // careful layer puts the file in place.
    const fs::path made = scratch.path() / (std::string("out") + fs::path(o.out).extension().string());
    int encoder_in = -1;
    pid_t encoder = -1;
    if (video) {
        // Set after the replay was started, so the replay does not inherit it, and before the
        // first write to the encoder.
        signal(SIGPIPE, SIG_IGN);  // an encoder that gives up is a failed write, not our end
        encoder = start_encoder(
            std::to_string(pc::kScreenW * o.scale) + "x" + std::to_string(pc::kScreenH * o.scale), o.fps,
            made, &encoder_in);
    }
    std::vector<uint8_t> picture(kPicture);
    std::string rgb;
    int video_frames = 0;
    // ok follows the making of the picture and ended the replay's stream; they are kept apart so
    // that the two kinds of failure can be told apart afterwards.
    bool ok = !video || encoder > 0, ended = false;
    // Reading goes on after ok turns false, so the replay is not stopped by a full pipe and its
    // own status can still be learned.
    for (;;) {
        uint8_t head[12];
        if (!read_all(fd, head, sizeof head, &ended)) break;
        if (std::memcmp(head, "VFRM", 4) != 0 || !read_all(fd, picture.data(), picture.size(), &ended)) {
            // A stream that stops right after a header makes read_all report a clean end, yet a
            // picture is missing. Only a stop before a header counts as the end.
            ended = false;
            break;
        }
        if (gif) {
            if (ok && !movie.add(picture.data(), picture.data() + 768, &why)) ok = false;
        } else if (ok) {
            rgb_frame(picture.data(), o.scale, &rgb);
            ok = write_all(encoder_in, rgb.data(), rgb.size());
            ++video_frames;
        }
    }
    // Both pipes are closed before either wait. A replay still writing after a bad header then
    // fails instead of blocking, and ffmpeg sees the end of its input, without which it would not
    // finish the file.
    close(fd);
    if (encoder_in >= 0) close(encoder_in);
    const int encoded = encoder > 0 ? wait_status(encoder) : -1;
    const int status = wait_status(pid);
    // The replay is judged first: if it failed, the picture is incomplete whatever became of the
    // encoding.
    if (!ended || status != 0) {
        say_error(status == 1 ? "the replay went out of sync (vmptool session verify says where)"
                              : "the replay ended in trouble (status " + std::to_string(status) + ")");
        return status == 1 ? kProblems : kUsage;
    }
    std::string bytes;
    if (gif) {
        if (!ok || !movie.finish(&bytes, &why)) {
            say_error("no time-lapse: " + why);
            return kProblems;
        }
    } else {
        if (video_frames == 0) {
            say_error("no time-lapse: the session never showed the editing screen");
            return kProblems;
        }
        // All three must hold: every frame was taken, ffmpeg ended with 0, and its file could be
        // read back within 2 GiB.
        if (!ok || encoded != 0 || !pc::files::read_file(made.string(), size_t{1} << 31, &bytes, &why)) {
            say_error("ffmpeg could not make " + printable(o.out));
            return kProblems;
        }
    }
    if (!pc::files::write_file(o.out, bytes, &why, pc::files::Flush::none)) {
        say_error("cannot write " + printable(o.out) + ": " + why);
        return kProblems;
    }
    say(printable(o.out) + ": " + std::to_string(gif ? movie.frames() : video_frames) + " frames of " +
        std::to_string(s.frames()));
    return kDone;
}

// The options are bound to this object's members, which the parser fills later, so the object must
// stay in place until parsing is over. The three subcommands can share file_ because exactly one
// of them is required.
SessionCommands::SessionCommands(CLI::App& app) {
    session_ = app.add_subcommand(
        "session", "What a recorded editing session (.vrec) holds, its check, its time-lapse.");
    session_->require_subcommand(1);
    const char* game_help =
        "the game folder (by default the one whose sessions folder holds FILE, else the current one)";
    info_ = session_->add_subcommand(
        "info", "Length, levels read and saved, saves with their frames, the game files.");
    info_->add_option("FILE", file_, "the session file (.vrec)")->required();
    verify_ = session_->add_subcommand(
        "verify", "Replay the session headless and check that every save is as recorded.");
    verify_->add_option("FILE", file_, "the session file (.vrec)")->required();
    verify_->add_option("--game", game_, game_help);
    verify_->footer(
        "The replay runs in a scratch folder with the game folder's graphics and data; nothing is written to "
        "the game "
        "folder. Exit status: 0 in sync, 1 out of sync (the first frame that differs is named) or refused (a "
        "game "
        "file differs from the one recorded: it is named), 2 trouble.");
    timelapse_ = session_->add_subcommand("timelapse", "An animated picture of the session's screen.");
    timelapse_->add_option("FILE", file_, "the session file (.vrec)")->required();
    timelapse_
        ->add_option("-o,--output", timelapse_options_.out, "OUT.gif, or OUT.webm / OUT.mp4 (with ffmpeg)")
        ->required();
    timelapse_->add_option("--every", timelapse_options_.every, "one frame in N of the session's")
        ->check(CLI::Range(uint64_t{1}, uint64_t{1} << 32))
        ->capture_default_str();
    timelapse_->add_option("--fps", timelapse_options_.fps, "frames a second of the picture")
        ->check(CLI::Range(1.0, 100.0))
        ->capture_default_str();
    timelapse_->add_option("--scale", timelapse_options_.scale, "each pixel S x S")
        ->check(CLI::Range(1, 8))
        ->capture_default_str();
    // The parser does not compare the two ends; run refuses a --from beyond --to.
    timelapse_->add_option("--from", timelapse_options_.from, "the first frame of the session to show");
    timelapse_->add_option("--to", timelapse_options_.to, "the last frame of the session to show");
    timelapse_->add_option("--game", game_, game_help);
    timelapse_->footer(
        "The GIF's colour table is the VGA palette; each frame holds only the rectangle that changed, and "
        "frames "
        "where nothing changed are left out.");
}

bool SessionCommands::chosen() const { return session_->parsed(); }

// Meant to be called after parsing, when chosen is true. One subcommand is required, so what is
// neither info nor verify is the time-lapse. Equal ends pass the test and ask for a single frame's
// range.
int SessionCommands::run() const {
    if (*info_) return run_session_info(file_);
    if (*verify_) return run_session_verify(file_, game_);
    if (timelapse_options_.from > timelapse_options_.to) {
        say_error("--from comes after --to");
        return kUsage;
    }
    return run_session_timelapse(file_, game_, timelapse_options_);
}

}  // namespace vmp
