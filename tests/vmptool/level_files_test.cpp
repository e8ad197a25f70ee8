// The levels a search of folders finds, in their order, and their reading ahead on threads:
// handed over in the same order, with the same bytes and the same reasons as a read of each
// alone, however the reading is shared out.
#include "level_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "level_reader.h"
#include "vmptool_fixture.h"

using namespace vmptool_test;

namespace {

std::vector<std::string> named(const std::vector<vmp::LevelFile>& levels) {
    std::vector<std::string> out;
    for (const vmp::LevelFile& level : levels)
        out.push_back(level.named + (level.listed ? "" : " (not listed)"));
    return out;
}

// By path, component after component; a link to a level is taken (and read by its path), a
// link to a folder and the editor's own folders are not searched; names that are no level's,
// FIFOs and dangling links are passed over.
TEST_F(VmpTool, TheSearchTakesLevelsInTheOrderOfTheirPaths) {
    for (const char* folder : {"lv/a", "lv/.hidden", "lv/backups", "lv/Recovery", "lv/sessions", "lv/x.vmp"})
        fs::create_directories(at(folder));
    for (const char* level : {"lv/A.vmp", "lv/a/z.vmp", "lv/a-b.vmp", "lv/a.vmp", "lv/b.VMP",
                              "lv/.hidden/h.vmp", "lv/backups/k.vmp", "lv/Recovery/r.vmp",
                              "lv/sessions/s.vmp", "lv/x.vmp/in.vmp", "lv/notes.txt", "lv/.vmp"})
        small_level().write(at(level));
    fs::create_symlink("a.vmp", at("lv/link.vmp"));
    fs::create_symlink("a", at("lv/linked"));
    fs::create_symlink("nowhere.vmp", at("lv/dangling.vmp"));
    ASSERT_EQ(::mkfifo(at("lv/fifo.vmp").c_str(), 0644), 0);

    const support::WorkingDir here(at(""));
    struct Case {
        std::string folder;
        bool recursive;
        std::vector<std::string> found;
    };
    const std::vector<Case> cases = {
        {"lv",
         true,
         {"lv/.hidden/h.vmp", "lv/A.vmp", "lv/a/z.vmp", "lv/a-b.vmp", "lv/a.vmp", "lv/b.VMP",
          "lv/link.vmp (not listed)", "lv/x.vmp/in.vmp"}},
        {"lv/", false, {"lv/A.vmp", "lv/a-b.vmp", "lv/a.vmp", "lv/b.VMP", "lv/link.vmp (not listed)"}},
        {"lv/a", true, {"lv/a/z.vmp"}},
    };
    for (const Case& c : cases) {
        std::vector<vmp::LevelFile> levels;
        std::string why;
        ASSERT_TRUE(vmp::find_levels({c.folder}, c.recursive, levels, why)) << why;
        EXPECT_EQ(named(levels), c.found) << c.folder;
        for (const vmp::LevelFile& level : levels) {
            EXPECT_EQ(fs::path(level.path), fs::absolute(level.named).lexically_normal());
            EXPECT_EQ(fs::path(level.path), fs::absolute(c.folder).lexically_normal() / level.under);
        }
    }
    {
        const support::WorkingDir inside(at("lv/a"));
        std::vector<vmp::LevelFile> levels;
        std::string why;
        ASSERT_TRUE(vmp::find_levels({"."}, true, levels, why)) << why;
        EXPECT_EQ(named(levels), std::vector<std::string>{"z.vmp"});
    }
    std::vector<vmp::LevelFile> levels;
    std::string why;
    EXPECT_FALSE(vmp::find_levels({"lv/nothing"}, true, levels, why));
    EXPECT_EQ(why, "lv/nothing: no such file or folder");
}

struct Read {
    bool ok;
    Bytes bytes;
    std::string why;
    bool operator==(const Read&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Read& r) {
    return out << (r.ok ? "read " + std::to_string(r.bytes.size()) + " bytes" : "not read: " + r.why);
}

// Levels of a few folders, each of bytes of its own, and among them what a listing gave but is
// something else by the time it is read, a postcard, a link, and a level named on its own.
class ReadAhead : public VmpTool {
protected:
    void SetUp() override {
        VmpTool::SetUp();
        for (int i = 0; i < 150; ++i) {
            Level level = small_level();
            level.h.startx = INT16(i);
            const std::string folder = "lv/f" + std::to_string(i / 40) + (i % 9 == 0 ? "/deep" : "");
            fs::create_directories(at(folder));
            level.write(at(folder + "/l" + std::to_string(1000 + i) + ".vmp"));
        }
        ASSERT_EQ(tool({"render", "lv/f0/l1001.vmp", "--postcard", "-o", "lv/f1/card.vmp"}).status, 0);
        fs::create_symlink("l1001.vmp", at("lv/f0/link.vmp"));
        std::string why;
        ASSERT_TRUE(vmp::find_levels({at("lv")}, true, levels_, why)) << why;
        ASSERT_EQ(levels_.size(), 152u);
        // What the listing gave as regular files, changed since.
        const auto changed = [&](size_t at_index, const std::string& name) {
            const std::string path = at(name).string();
            levels_.insert(levels_.begin() + static_cast<std::ptrdiff_t>(at_index), {path, name, name, true});
        };
        ASSERT_EQ(::mkfifo(at("lv/f2/fifo.vmp").c_str(), 0644), 0);
        changed(3, "lv/f2/fifo.vmp");
        changed(70, "lv/f2/gone.vmp");
        write_bytes(at("lv/f3/large.vmp"), Bytes(40000, 1));
        changed(71, "lv/f3/large.vmp");
        fs::create_directories(at("lv/f3/folder.vmp"));
        changed(120, "lv/f3/folder.vmp");
        levels_.push_back({at("lv/f0/l1001.vmp").string(), "lv/f0/l1001.vmp", "l1001.vmp", false});
        for (const vmp::LevelFile& level : levels_) {
            Read r{};
            std::vector<UINT8> bytes;
            r.ok = vmp::read_level_file(level.path, bytes, r.why);
            r.bytes.assign(bytes.begin(), bytes.end());
            if (r.ok) r.why.clear();
            expected_.push_back(r);
        }
    }

    std::vector<vmp::LevelFile> levels_;
    std::vector<Read> expected_;
};

TEST_F(ReadAhead, EachLevelIsHandedOverInItsOrderAsItsOwnReadGivesIt) {
    // Few slots ahead or many, readers of a level at a time or of whole folders, fewer readers
    // than batches and more.
    const std::vector<vmp::LevelReader::Shape> shapes = {
        {0, 1, 1},    {1, 3, 2}, {2, 1, 1},   {3, 5, 1},
        {4, 512, 32}, {6, 2, 7}, {16, 64, 4}, vmp::LevelReader::shape_for(levels_.size()),
    };
    for (const vmp::LevelReader::Shape& shape : shapes) {
        for (int round = 0; round < 3; ++round) {
            vmp::LevelReader reader(levels_, shape);
            std::vector<UINT8> bytes;
            for (size_t i = 0; i < levels_.size(); ++i) {
                Read r{};
                r.ok = reader.next(bytes, r.why);
                if (r.ok) {
                    r.bytes.assign(bytes.begin(), bytes.end());
                    r.why.clear();
                }
                ASSERT_EQ(r, expected_[i]) << levels_[i].named << " with " << shape.threads << " threads, "
                                           << shape.ahead << " ahead, batches of " << shape.batch;
            }
        }
        // Left before the end, the readers stop.
        vmp::LevelReader reader(levels_, shape);
        std::vector<UINT8> bytes;
        std::string why;
        EXPECT_EQ(reader.next(bytes, why), expected_[0].ok);
    }
    EXPECT_FALSE(expected_[3].ok);
    EXPECT_NE(expected_[3].why.find("fifo.vmp is a FIFO, not a file"), std::string::npos) << expected_[3].why;
    EXPECT_NE(expected_[71].why.find("more than the"), std::string::npos) << expected_[71].why;
}

// Enough levels for the readers on threads: their problems are said in the order of their paths.
TEST_F(VmpTool, CheckOfManyLevelsSaysTheirProblemsInTheirOrder) {
    std::vector<std::string> expected;
    for (int i = 0; i < 600; ++i) {
        Level level = small_level();
        if (i % 7 == 0) level.h.antalfiender = 3;
        const std::string folder = "f" + std::to_string(i % 3);
        const std::string name = folder + "/l" + std::to_string(100 + i / 3) + ".vmp";
        fs::create_directories(at(folder));
        level.write(at(name));
        if (i % 7 == 0)
            expected.push_back(name + ":8: error: (enemy_count): 3, but 2 enemy slots are filled");
    }
    std::sort(expected.begin(), expected.end());
    expected.push_back("600 levels checked, 86 failing: 86 errors, 0 warnings");
    for (int round = 0; round < 3; ++round) {
        const Outcome r = tool({"check", "-r", "f0", "f1", "f2", "--game", "."});
        EXPECT_EQ(r.status, 1) << r.err;
        ASSERT_EQ(lines(r.out), expected);
    }
}

}  // namespace
