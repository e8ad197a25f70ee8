// A long session on the headless editor: seeded random input for 200,000 frames (pointer
// over the whole screen, status area included, both buttons, every key of the key table and
// others, enemy prompts with numbers in and out of range, saves). At checkpoints the editor
// waits while its memory is read from /proc; after warm-up it stays flat. Every saved level
// is whole and consistent, and the last one loads and saves back to the same bytes.
//
//   soak_test HEADLESS_BIN GAME_DIR [FRAMES]
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tests/support/editor_script.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

constexpr int kWidth = 60, kHeight = 40, kTiles = 88;
constexpr long kCheckpointEvery = 20000;
// Growth allowed after warm-up: five bytes a frame. The plain build stays flat to the page;
// the sanitizer's allocator touches about 50 KiB more every 20,000 frames.
constexpr long kGrowthAllowedKiB = 1024;

int failures = 0;

void expect(bool ok, const std::string& what) {
    if (!ok) {
        std::printf("FAILED: %s\n", what.c_str());
        ++failures;
    }
}

using support::le16;
using support::pointer;
using support::read_bytes;

// The session's script, and the number of checkpoints in it.
struct Session {
    std::string script;
    int checkpoints = 0;
};

const char* const kCheckpoint = "dump console arrive.fifo\ndump console release.fifo\n";

Session random_session(long frames, uint32_t seed) {
    std::mt19937 rng(seed);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    Session s;
    // A new level, wood, 60 x 40, every kind of the demo chosen.
    s.script = "type 1\ntype 1\ntype " + std::to_string(kWidth) + "\nkey Enter\ntype " +
               std::to_string(kHeight) + "\nkey Enter\ntype soak\nkey Enter\ntype y\n";
    for (int k = 1; k <= 7; ++k) s.script += "type " + std::to_string(k) + "\nkey Enter\n";
    s.script += "type 0\nkey Enter\nframes 2\n";

    // Keys of the key table (Esc aside) and some it does not have; extended keys arrive as
    // 0 and a scan code, which the loop then takes as a second key (Up's 72 is an H).
    const char* const keys[] = {"a",    "A",     "z",         "Z",     "h",    "H",   "q",
                                "1",    "Enter", "Backspace", "Space", "Tab",  "255", "Up",
                                "Down", "Left",  "Right",     "F1",    "Home", "PgUp"};
    const char* const numbers[] = {"1",  "2",  "3",   "4",  "5",  "6",      "7",     "8",
                                   "21", "22", "23",  "0",  "-3", "99999",  "40000", "65538",
                                   "ab", "",   "  5", "+2", "7x", "12\b\b3"};
    long done = 0, next_checkpoint = kCheckpointEvery;
    while (done < frames) {
        const int action = pick(0, 99);
        long n = 1;
        if (action < 55) {
            // The pointer anywhere, the edges and the status area more often than by chance.
            int x = pick(0, 319), y = pick(0, 199);
            if (pick(0, 9) == 0) x = pick(0, 1) ? pick(0, 12) : pick(303, 319);
            if (pick(0, 9) == 0) y = pick(0, 1) ? pick(0, 27) : pick(170, 199);
            const int buttons_by_chance[] = {0, 0, 0, 0, 1, 1, 1, 2, 2, 3};
            n = pick(1, 40);
            s.script += pointer(x, y, buttons_by_chance[pick(0, 9)]) + "frames " + std::to_string(n) + "\n";
        } else if (action < 75) {
            n = pick(1, 3);
            s.script += "key " + std::string(keys[pick(0, int(std::size(keys)) - 1)]) + "\nframes " +
                        std::to_string(n) + "\n";
        } else if (action < 87) {
            std::string typed = numbers[pick(0, int(std::size(numbers)) - 1)];
            s.script += pick(0, 1) ? "key e\n" : "key E\n";
            for (char c : typed) s.script += "key " + std::to_string(static_cast<unsigned char>(c)) + "\n";
            n = pick(1, 5);
            s.script += "key Enter\nframes " + std::to_string(n) + "\n";
        } else if (action < 92) {
            // Save; the x takes the message away.
            s.script += pick(0, 1) ? "type sx\nframes 1\n" : "type Sx\nframes 1\n";
        } else {
            n = pick(10, 200);
            s.script += "frames " + std::to_string(n) + "\n";
        }
        done += n;
        if (done >= next_checkpoint && done < frames) {
            s.script += "type sx\nframes 1\n" + std::string(kCheckpoint);
            ++s.checkpoints;
            next_checkpoint += kCheckpointEvery;
        }
    }
    // Still and with no button held, save twice with a checkpoint between, and leave.
    s.script += pointer(150, 100, 0) + "frames 2\ntype sx\nframes 1\n" + kCheckpoint;
    ++s.checkpoints;
    s.script += "type sx\nframes 1\nkey Esc\nframes 2\n";
    return s;
}

// What any level the session saves holds: its size, enemies only of the chosen kinds and
// counted exactly, tiles only of the tileset.
void check_level(const Bytes& level, const std::string& when) {
    if (level.size() != 675u + kWidth * kHeight) {
        expect(false, when + ": the saved level has " + std::to_string(level.size()) + " bytes");
        return;
    }
    expect(le16(level, 4) == kWidth && le16(level, 6) == kHeight && level[12] == 1,
           when + ": the header's size");
    int filled = 0;
    bool kinds_ok = true;
    for (int i = 0; i < 30; ++i) {
        const int sort = static_cast<signed char>(level[13 + 5 * size_t(i)]);
        if (sort == 0) continue;
        ++filled;
        kinds_ok &= sort >= 1 && sort <= 7;
    }
    expect(kinds_ok, when + ": an enemy of a kind not chosen");
    expect(le16(level, 8) == filled, when + ": antalfiender " + std::to_string(le16(level, 8)) + " for " +
                                         std::to_string(filled) + " enemies placed");
    expect(std::all_of(level.begin() + 675, level.end(), [](unsigned char c) { return c < kTiles; }),
           when + ": a cell holds a tile the tileset does not have");
}

struct Memory {
    long rss_kib = -1, hwm_kib = -1;
};

Memory memory_of(pid_t pid) {
    Memory m;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) m.rss_kib = std::atol(line.c_str() + 6);
        if (line.rfind("VmHWM:", 0) == 0) m.hwm_kib = std::atol(line.c_str() + 6);
    }
    return m;
}

// Sanitizer builds: leaks are reported when the session ends. The sanitizer keeps freed blocks
// in a quarantine that grows with every block freed (each save scans folders, and each opendir
// frees a 32 KiB buffer) up to its 256 MB default, which reads as growth; a 1 MB quarantine fills
// during warm-up, so what grows after it is memory the editor holds.
std::map<std::string, std::string> sanitizer_settings() {
    const char* asan = std::getenv("ASAN_OPTIONS");
    return {{"ASAN_OPTIONS", std::string(asan ? asan : "") + ":detect_leaks=1:quarantine_size_mb=1"}};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: soak_test HEADLESS_BIN GAME_DIR [FRAMES]\n");
        return 2;
    }
    const std::string program = fs::absolute(argv[1]).string();
    const long frames = argc > 3 ? std::atol(argv[3]) : 200000;

    const support::TempDir scratch("vorn-soak");
    const fs::path& dir = scratch.path();
    fs::copy(argv[2], dir, fs::copy_options::recursive);
    mkfifo((dir / "arrive.fifo").c_str(), 0600);
    mkfifo((dir / "release.fifo").c_str(), 0600);

    const Session session = random_session(frames, 20240611u);
    std::printf("soak: %ld frames, %d checkpoints, script of %zu bytes\n", frames, session.checkpoints,
                session.script.size());
    const auto start = std::chrono::steady_clock::now();
    std::vector<Memory> samples;
    Bytes last_save;
    {
        support::Process editor(support::editor_command(dir, session.script, sanitizer_settings(), program));
        for (int i = 0; i < session.checkpoints; ++i) {
            if (!editor.meet((dir / "arrive.fifo").string(), std::chrono::seconds(600))) {
                expect(false, "the editor did not reach checkpoint " + std::to_string(i + 1));
                break;
            }
            samples.push_back(memory_of(editor.pid()));
            last_save = read_bytes(dir / "soak.vmp");
            check_level(last_save, "checkpoint " + std::to_string(i + 1));
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            std::printf("checkpoint %2d  %6.1f s  VmRSS %7ld KiB  VmHWM %7ld KiB\n", i + 1, seconds,
                        samples.back().rss_kib, samples.back().hwm_kib);
            editor.meet((dir / "release.fifo").string());
        }
        const int status = editor.wait(std::chrono::seconds(600));
        const std::string errors = editor.err();
        expect(status == 0,
               "the session ended with status " + std::to_string(status) + ": " + errors.substr(0, 4000));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("soak: %.1f s, %.0f frames a second\n", seconds, double(frames) / seconds);

    // Flat after warm-up: measured from the second checkpoint on.
    if (samples.size() >= 3) {
        long lowest = samples[1].rss_kib, highest = samples[1].rss_kib;
        for (size_t i = 1; i < samples.size(); ++i) {
            lowest = std::min(lowest, samples[i].rss_kib);
            highest = std::max(highest, samples[i].rss_kib);
        }
        std::printf("soak: VmRSS after warm-up %ld..%ld KiB, peak %ld KiB\n", lowest, highest,
                    samples.back().hwm_kib);
        expect(samples.back().rss_kib - samples[1].rss_kib <= kGrowthAllowedKiB, "memory grew after warm-up");
    }

    // The final save, made with nothing changed since the last checkpoint, is the same level;
    // a fresh editor loads it and saves back the same bytes.
    const Bytes final_save = read_bytes(dir / "soak.vmp");
    check_level(final_save, "the final save");
    expect(final_save == last_save, "two saves of the same level in memory differ");
    if (final_save.size() > 675) {
        const long painted =
            std::count_if(final_save.begin() + 675, final_save.end(), [](unsigned char c) { return c != 0; });
        std::printf("soak: the level holds %d enemies, %ld painted cells, the hero at (%d, %d)\n",
                    le16(final_save, 8), painted, le16(final_save, 0), le16(final_save, 2));
        expect(le16(final_save, 8) > 0 && painted > 0, "the session placed no enemy or painted nothing");
    }
    const fs::path copy = dir / "again.vmp";
    std::error_code ec;
    fs::copy_file(dir / "soak.vmp", copy, ec);
    {
        support::Process again(support::editor_command(
            dir, "type 2\ntype again.vmp\nkey Enter\nframes 2\ntype sx\nframes 1\nkey Esc\nframes 2\n", {},
            program));
        expect(again.wait() == 0, "the saved level does not load");
    }
    expect(read_bytes(copy) == final_save, "the saved level does not load and save back to the same bytes");

    std::printf(failures ? "soak: FAILED\n" : "soak: passed\n");
    return failures ? 1 : 0;
}
