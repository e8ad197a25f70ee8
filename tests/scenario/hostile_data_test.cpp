// Game files that are short, empty, oversized or hold impossible values, each in an otherwise
// good copy of the demo game: start-up either ends with the fatal message for that file
// (status 1 after a key) or goes on, and editing with what was loaded reads and writes
// nothing outside a buffer (these run under the sanitizers in the sanitizer build).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/editor_script.h"
#include "tests/support/files.h"
#include "tests/support/process.h"

using namespace support;

namespace {

using Bytes = std::vector<unsigned char>;

Bytes description(int hojd, int bredd) {
    Bytes nfo(92, 0);
    const int16_t h = static_cast<int16_t>(hojd), b = static_cast<int16_t>(bredd);
    std::memcpy(&nfo[14], &h, 2);
    std::memcpy(&nfo[16], &b, 2);
    return nfo;
}

Bytes cut(Bytes b, size_t n) {
    b.resize(n);
    return b;
}

Bytes filled(size_t n, unsigned char value) { return Bytes(n, value); }

struct Case {
    const char* what;
    const char* file;              // in the game folder
    std::optional<Bytes> content;  // none: the file is missing
    int tileset;
    const char* fatal;  // the file the fatal message names, or null when start-up goes on
};

// The bat (menu number 2) is the kind these levels use.
const Case kCases[] = {
    {"description empty", "graphics/bat.nfo", Bytes{}, 1, "graphics\\bat.spr"},
    {"description without its width", "graphics/bat.nfo", cut(description(30, 29), 16), 1,
     "graphics\\bat.spr"},
    {"height 0", "graphics/bat.nfo", description(0, 29), 1, "graphics\\bat.spr"},
    {"width 0", "graphics/bat.nfo", description(30, 0), 1, "graphics\\bat.spr"},
    {"height negative", "graphics/bat.nfo", description(-30, 29), 1, "graphics\\bat.spr"},
    {"both negative, product positive", "graphics/bat.nfo", description(-1, -1), 1, "graphics\\bat.spr"},
    {"product 32768", "graphics/bat.nfo", description(128, 256), 1, "graphics\\bat.spr"},
    {"product 65535", "graphics/bat.nfo", description(257, 255), 1, "graphics\\bat.spr"},
    {"product 32767, a column taller than the view", "graphics/bat.nfo", description(32767, 1), 1, nullptr},
    {"taller than the view", "graphics/bat.nfo", description(151, 200), 1, nullptr},
    {"wider than the view", "graphics/bat.nfo", description(100, 301), 1, nullptr},
    {"description oversized", "graphics/bat.nfo", cut(description(30, 29), 5000), 1, nullptr},
    {"sprite empty", "graphics/bat.spr", Bytes{}, 1, nullptr},
    {"sprite oversized", "graphics/bat.spr", filled(1 << 20, 7), 1, nullptr},
    {"sprite missing", "graphics/bat.spr", std::nullopt, 1, "graphics\\bat.spr"},
    {"hero empty", "graphics/hero.spr", Bytes{}, 1, nullptr},
    {"hero one byte", "graphics/hero.spr", Bytes{9}, 1, nullptr},
    {"pointer one byte", "graphics/pointer.pic", Bytes{0}, 1, nullptr},
    {"tileset one byte", "graphics/wood.til", Bytes{5}, 1, nullptr},
    {"tileset empty", "graphics/cave.til", Bytes{}, 3, nullptr},
    {"tileset oversized", "graphics/cave.til", filled(1 << 20, 40), 3, nullptr},
    {"palette of 10 bytes", "data/ulvane.pal", filled(10, 63), 1, nullptr},
    {"palette empty", "data/ulvane.pal", Bytes{}, 1, nullptr},
    {"palette oversized", "data/ulvane.pal", filled(100000, 20), 1, nullptr},
    {"palette components above 63", "data/ulvane.pal", filled(768, 0xFF), 1, nullptr},
    {"palette missing", "data/ulvane.pal", std::nullopt, 1, nullptr},
};

// Place three bats (inside the view and at two of its edges), scroll right and down, step
// through the tiles, paint, pick, save and leave.
std::string editing() {
    std::string s = "frames 2\ntype e2\nkey Enter\nframes 1\n";
    for (const auto& [x, y] : {std::pair{150, 100}, std::pair{10, 25}, std::pair{300, 170}})
        s += pointer(x, y, 1) + "frames 1\n" + pointer(x, y, 0) + "frames 1\n";
    s += pointer(150, 100, 2) + "frames 1\n" + pointer(150, 100, 0) + "frames 1\n";  // disarm
    s += pointer(315, 180) + "frames 60\n" + pointer(150, 100) + "frames 1\n";
    for (int i = 0; i < 3; ++i) s += "type z\nframes 1\n";
    s += pointer(150, 100, 1) + "frames 2\n" + pointer(200, 120, 2) + "frames 2\n" + pointer(200, 120) +
         "frames 1\n";
    return s + save_and_leave;
}

bool sanitizer_spoke(const std::string& err) {
    return err.find("Sanitizer") != std::string::npos || err.find("runtime error") != std::string::npos;
}

}  // namespace

TEST(HostileGameData, StartUpEndsWithTheFilesMessageOrGoesOnSafely) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        copy_game(dir);
        const std::string path = dir / c.file;
        if (c.content) {
            std::ofstream(path, std::ios::binary | std::ios::trunc)
                .write(reinterpret_cast<const char*>(c.content->data()), std::streamsize(c.content->size()));
        } else {
            std::filesystem::remove(path);
        }
        const std::string level = new_level(c.tileset, 40, 30, "host", {2});
        if (c.fatal) {
            auto r = run_editor(dir, level + "key x\n");
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_NE(r.err.find(std::string("Could not find file ") + c.fatal + "!"), std::string::npos)
                << r.err;
            EXPECT_NE(r.err.find("Push any key to exit..."), std::string::npos);
            EXPECT_FALSE(sanitizer_spoke(r.err)) << r.err;
            EXPECT_FALSE(std::filesystem::exists(dir / "host.vmp"));
        } else {
            auto r = run_editor(dir, level + editing());
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_FALSE(sanitizer_spoke(r.err)) << r.err;
            const auto saved = read_bytes(dir / "host.vmp");
            ASSERT_EQ(saved.size(), 675u + 40 * 30);
            EXPECT_EQ(le16(saved, 8), 3) << "the three bats";
            for (int i = 0; i < 3; ++i) EXPECT_EQ(saved[13 + 5 * size_t(i)], 2);
        }
    }
}
