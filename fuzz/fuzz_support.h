// What the fuzz targets share: reading the input, a scratch folder, the editor's globals put
// back between runs, and a way to survive the program's own exits.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "editor/VORNEDIT.h"
#include "graphics/GRAFIK2.h"
#include "platform/headless/headless.h"

namespace fuzz {

// A finding: print it and stop, so that libFuzzer keeps the input (and a replay fails).
[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

inline void check(bool ok, const char* what) {
    if (!ok) fail(what);
}

// Bytes taken from the front of the input; an exhausted input reads as zeros.
class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t u8() { return at_ < size_ ? data_[at_++] : 0; }
    uint16_t u16() {
        uint16_t lo = u8();
        return static_cast<uint16_t>(lo | u8() << 8);
    }
    int16_t i16() { return static_cast<int16_t>(u16()); }
    size_t left() const { return size_ - at_; }
    const uint8_t* rest() const { return data_ + at_; }
    std::vector<uint8_t> take(size_t n) {
        n = n < left() ? n : left();
        std::vector<uint8_t> out(data_ + at_, data_ + at_ + n);
        at_ += n;
        return out;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// A folder for the files a target writes in every run: FUZZ_SCRATCH when set (the runner
// gives each target one and removes it afterwards), else a folder of this process's own on a
// memory file system when there is one, removed at exit.
inline const std::filesystem::path& scratch() {
    // Never destroyed, so that the clean-up at exit can still read it.
    static const std::filesystem::path* dir = [] {
        if (const char* given = std::getenv("FUZZ_SCRATCH")) {
            std::filesystem::create_directories(given);
            return new std::filesystem::path(given);
        }
        std::filesystem::path base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
        std::string pattern = (base / "vorn-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) fail("no scratch folder");
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(scratch(), ec);
        });
        return new std::filesystem::path(pattern);
    }();
    return *dir;
}

inline void write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) fail("cannot write a scratch file");
    if (!bytes.empty() && std::fwrite(bytes.data(), bytes.size(), 1, f) != 1) fail("short scratch write");
    std::fclose(f);
}

inline std::vector<uint8_t> read_file(const std::filesystem::path& path) {
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    uint8_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
    return bytes;
}

// Thrown by the exit hook where the program would have ended the process.
struct ProgramEnded {};

inline void catch_program_exits() {
    headless::set_exit_hook([] { throw ProgramEnded{}; });
}

// The editor's globals as a fresh process has them, the buffers of the last run released.
inline void reset_editor() {
    std::free(tile);
    std::free(map);
    std::free(hero);
    std::free(mousepic);
    tile = map = hero = mousepic = nullptr;
    for (UINT8*& sprite : fiende_sprite) {
        std::free(sprite);
        sprite = nullptr;
    }
    std::memset(fiendesaker, 0, sizeof fiendesaker);
    std::memset(&mapsaker, 0, sizeof mapsaker);
    kartbredd = karthojd = 50;
    startX = startY = 0;
    std::strcpy(mapname, "nonname.vmp");
    newmap = 0;
    AntalTiles = 88;
    tilesheme = 1;
    Xmin = 0;
    Xmax = 319;
    Ymin = 0;
    Ymax = 199;
}

// The editor's own virtual screen, made once per process.
inline void ensure_virtual_screen() {
    if (!vrt) SetUpVirtual(vrt, virt);
}

// The map view clip window that start-up sets.
inline void map_window() {
    Xmin = 9;
    Xmax = 309;
    Ymin = 24;
    Ymax = 174;
}

struct Rect {
    int x0, x1, y0, y1;  // columns [x0, x1), rows [y0, y1)
};

// Whether a 320 x 200 surface is as `before` everywhere outside the rectangles. Whole rows are
// compared at once: these checks run on every input.
inline bool same_outside(const uint8_t* surface, const uint8_t* before, std::initializer_list<Rect> allowed) {
    static std::vector<uint8_t> masked(64000);
    std::memcpy(masked.data(), surface, masked.size());
    for (Rect r : allowed) {
        const int x0 = r.x0 < 0 ? 0 : r.x0, x1 = r.x1 > 320 ? 320 : r.x1;
        const int y0 = r.y0 < 0 ? 0 : r.y0, y1 = r.y1 > 200 ? 200 : r.y1;
        for (int y = y0; y < y1 && x0 < x1; ++y)
            std::memcpy(&masked[size_t(y) * 320 + size_t(x0)], before + size_t(y) * 320 + size_t(x0),
                        size_t(x1 - x0));
    }
    return std::memcmp(masked.data(), before, masked.size()) == 0;
}

}  // namespace fuzz
