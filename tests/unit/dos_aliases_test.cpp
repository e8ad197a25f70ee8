// Short aliases for the names the program's load cannot take, and the game folder found from
// a level: the aliases a folder's names get, and the program's own load and save reaching
// long names by them.
#include "platform/dos_aliases.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "editor/VORNEDIT.h"
#include "platform/dos.h"
#include "platform/game_folder.h"
#include "platform/headless/headless.h"
#include "tests/support/editor_globals.h"
#include "tests/support/files.h"

using support::names_in;
using support::read_bytes;
using support::TempDir;
namespace fs = std::filesystem;

namespace {

void touch(const fs::path& file, const std::string& text = "x") { std::ofstream(file) << text; }

}  // namespace

TEST(DosAliases, TheNamesTheLoadTakesAsTheyAre) {
    const std::map<std::string, bool> fits = {
        {"forest.vmp", true},       {"abcdefg.vmp", true},   {"LV.VMP", true},
        {"a.b.c.vmp", true},        {"abcdefgh.vmp", false}, {"my map.vmp", false},
        {"caf\xc3\xa9.vmp", false}, {"a\\b.vmp", false},     {"", false},
    };
    for (const auto& [name, expected] : fits) {
        EXPECT_EQ(pc::dos_name_fits(name), expected) << name;
        if (expected) {
            EXPECT_EQ(pc::dos_alias("/nowhere", name), name);
        }
    }
}

// Made from the sorted names of the folder: real names first, then BASE~N.EXT in upper case
// with the next free N, the whole within the load's 11 characters.
TEST(DosAliases, EachLongNameGetsAShortAliasUniqueInItsFolder) {
    TempDir dir;
    for (const char* name : {"Team Mates Level.vmp", "Team Matters.vmp", "TEAMM~1.VMP", "a.b.c long.vmp",
                             "caf\xc3\xa9 au lait.vmp", "caves.vmp", ".hidden long name.vmp",
                             "notes on levels", "+weird=name;.vmp2000"})
        touch(dir.path() / name);
    const std::map<std::string, std::string> aliases = {
        {"Team Mates Level.vmp", "TEAMM~2.VMP"},  // TEAMM~1.VMP is a real name there
        {"Team Matters.vmp", "TEAMM~3.VMP"},        {"a.b.c long.vmp", "ABCLO~1.VMP"},
        {"caf\xc3\xa9 au lait.vmp", "CAF_A~1.VMP"}, {"notes on levels", "NOTESO~1"},
        {"+weird=name;.vmp2000", "_WEIR~1.VMP"},    {"caves.vmp", "caves.vmp"},
    };
    for (const auto& [name, alias] : aliases) {
        EXPECT_EQ(pc::dos_alias(dir.path(), name), alias) << name;
        EXPECT_LE(alias.size(), 11u);
        std::string back;
        if (alias != name) {
            ASSERT_TRUE(pc::dos_alias_target(dir.path(), alias, &back)) << alias;
            EXPECT_EQ(back, name);
            // Lower or upper case alike, as DOS took it.
            std::string lower = alias;
            for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            ASSERT_TRUE(pc::dos_alias_target(dir.path(), lower, &back)) << lower;
            EXPECT_EQ(back, name);
        }
    }
    std::string none;
    EXPECT_FALSE(pc::dos_alias_target(dir.path(), "TEAMM~9.VMP", &none));
    EXPECT_FALSE(pc::dos_alias_target(dir.path(), "TEAMM~1.VMP", &none)) << "a real name is no alias";

    // The same while the names stay; new names that sort after them, or are hidden (a save's
    // temporary file), move none.
    touch(dir.path() / ".Team Mates Level.vmp.vorn-save.1.abcdef");
    touch(dir.path() / "Team Mattress.vmp");
    EXPECT_EQ(pc::dos_alias(dir.path(), "Team Mates Level.vmp"), "TEAMM~2.VMP");
    EXPECT_EQ(pc::dos_alias(dir.path(), "Team Matters.vmp"), "TEAMM~3.VMP");
    EXPECT_EQ(pc::dos_alias(dir.path(), "Team Mattress.vmp"), "TEAMM~4.VMP");
    // A name not there yet gets the alias it would have.
    EXPECT_EQ(pc::dos_alias(dir.path(), "Team Zebra.vmp"), "TEAMZ~1.VMP");
}

TEST(DosAliases, ManyNamesOfOneStartStayUniqueAndShort) {
    TempDir dir;
    for (int i = 0; i < 120; ++i) touch(dir.path() / ("teammate level " + std::to_string(i) + ".vmp"));
    std::set<std::string> seen;
    for (int i = 0; i < 120; ++i) {
        const std::string alias = pc::dos_alias(dir.path(), "teammate level " + std::to_string(i) + ".vmp");
        EXPECT_LE(alias.size(), 11u) << alias;
        EXPECT_TRUE(pc::dos_name_fits(alias)) << alias;
        EXPECT_TRUE(seen.insert(alias).second) << alias << " twice";
    }
    EXPECT_TRUE(seen.count("TEAM~10.VMP"));
    EXPECT_TRUE(seen.count("TEA~100.VMP"));
}

// A tree's short paths made with each folder read once are those each read of the folder
// gives: in two folders of many long names of one start (the numbers past 9 and 99 shorten the
// base), below a folder with a long name of its own, and for a name not there.
TEST(DosAliases, ShortPathsWithEachFolderReadOnceAreThoseOfEachRead) {
    TempDir dir;
    std::vector<std::string> paths;
    for (const char* folder : {"lv", "lv two", "lv two/inner folder"}) {
        fs::create_directories(dir.path() / folder);
        for (int i = 0; i < 120; ++i) {
            const std::string name = (i % 3 ? "a long level " : "short") + std::to_string(i) + ".vmp";
            touch(dir.path() / folder / name);
            paths.push_back(std::string(folder) + "/" + name);
        }
    }
    paths.push_back("lv two/not there yet.vmp");
    pc::DosShortPaths short_paths;
    std::set<std::string> seen;
    for (const std::string& path : paths) {
        const std::string expected = pc::dos_short_path(dir.path(), path);
        EXPECT_EQ(short_paths(dir.path(), path), expected) << path;
        EXPECT_TRUE(seen.insert(expected).second) << expected << " twice";
    }
    EXPECT_EQ(short_paths(dir.path(), "lv/a long level 98.vmp"), "lv\\ALON~80.VMP");  // the last of 80
    EXPECT_EQ(short_paths(dir.path(), "lv two/inner folder/short3.vmp"), "LVTWO~1\\INNERF~1\\short3.vmp");
}

class DosAliasFiles : public ::testing::Test {
protected:
    void SetUp() override {
        headless::reset();
        dos_keep_names_inside(true);
    }
    void TearDown() override { dos_keep_names_inside(false); }

    support::EditorGlobals globals_{support::EditorGlobals::Grid::kEditor};
    TempDir dir_;
    support::WorkingDir in_dir_{dir_.path()};
};

// The program's load takes the alias and its save writes the long name back, replacing it:
// in the game folder, in a folder of it, and for a folder's own long name.
TEST_F(DosAliasFiles, TheLoadTakesTheAliasAndTheSaveWritesTheLongName) {
    fs::copy(support::game_dir() / "caves.vmp", "Team Mates Level.vmp");
    fs::create_directories("Lv 2");
    fs::copy(support::game_dir() / "forest.vmp", "Lv 2/a.vmp");
    struct Row {
        std::string long_path, load_name, typed;
    };
    for (const Row& row : std::vector<Row>{{"Team Mates Level.vmp", "TEAMM~1.VMP", "teamm~1.vmp"},
                                           {"Lv 2/a.vmp", "LV2~1\\a.vmp", "lv2~1\\A.VMP"}}) {
        EXPECT_EQ(pc::dos_load_name(row.long_path), row.load_name);
        ASSERT_EQ(loadmap(row.typed.c_str()), 1) << row.typed;
        map[0] = static_cast<UINT8>(map[0] + 1);
        const UINT8 painted = map[0];
        ASSERT_EQ(savemap(row.typed.c_str()), 1) << row.typed;
        EXPECT_EQ(read_bytes(row.long_path)[sizeof(mapinfo)], painted) << row.long_path;
    }
    EXPECT_EQ(names_in("."), (std::set<std::string>{"Team Mates Level.vmp", "Lv 2"}));
    EXPECT_EQ(names_in("Lv 2"), (std::set<std::string>{"a.vmp"}));
    char found[64];
    ASSERT_TRUE(dos_existing_name("TEAMM~1.VMP", found, sizeof found));
    EXPECT_STREQ(found, "Team Mates Level.vmp");
    // An alias no name has is a new file of that name.
    EXPECT_FALSE(dos_existing_name("TEAMM~2.VMP", found, sizeof found));
}

// A level whose path does not fit even with aliases, or that lies outside the game folder,
// gets a name of its own for the run, which the load and save take.
TEST_F(DosAliasFiles, ALevelTooDeepOrOutsideGetsANameOfItsOwn) {
    TempDir outside;
    fs::create_directories("levels/deep");
    fs::copy(support::game_dir() / "caves.vmp", "levels/deep/a1.vmp");
    fs::copy(support::game_dir() / "forest.vmp", outside.path() / "download.vmp");
    touch("A1~1.VMP");  // a real name is passed over
    const std::string deep = pc::dos_load_name("levels/deep/a1.vmp");
    const std::string away = pc::dos_load_name((outside.path() / "download.vmp").string());
    EXPECT_EQ(deep, "A1~2.VMP");
    EXPECT_EQ(away, "DOWNL~1.VMP");
    EXPECT_EQ(pc::dos_load_name("levels/deep/a1.vmp"), deep) << "the same name again";
    for (const auto& [name, file] : std::map<std::string, fs::path>{
             {deep, "levels/deep/a1.vmp"}, {away, outside.path() / "download.vmp"}}) {
        ASSERT_EQ(loadmap(name.c_str()), 1) << name;
        map[0] = 77;
        ASSERT_EQ(savemap(name.c_str()), 1) << name;
        EXPECT_EQ(read_bytes(file)[sizeof(mapinfo)], 77) << file;
    }
    EXPECT_EQ(loadmap((".\\" + deep).c_str()), 1) << "the name from the folder itself";
    EXPECT_FALSE(fs::exists("A1~2.VMP"));
    EXPECT_FALSE(fs::exists("DOWNL~1.VMP"));
}

// The nearest folder from the level's own up that holds both graphics and data, in any case.
TEST(GameFolder, IsTheNearestFolderUpHoldingGraphicsAndData) {
    TempDir dir;
    const fs::path root = fs::canonical(dir.path());
    fs::create_directories(root / "game/GRAPHICS");
    fs::create_directories(root / "game/Data");
    fs::create_directories(root / "game/levels/deep/graphics");  // graphics alone is no game
    fs::create_directories(root / "game/levels/inner/graphics");
    fs::create_directories(root / "game/levels/inner/data");
    fs::create_directories(root / "none/graphics");
    touch(root / "none/data");  // a file, no folder
    const std::map<fs::path, fs::path> found = {
        {root / "game/a.vmp", root / "game"},
        {root / "game/levels/deep/a.vmp", root / "game"},
        {root / "game/levels/deep/../../b.vmp", root / "game"},
        {root / "game/levels/inner/c.vmp", root / "game/levels/inner"},
        {root / "none/d.vmp", ""},
    };
    for (const auto& [level, game] : found) EXPECT_EQ(pc::game_folder_of(level), game.string()) << level;
    const support::WorkingDir in(root / "game/levels/deep");
    EXPECT_EQ(pc::game_folder_of("a.vmp"), (root / "game").string()) << "a level named from where it is";
}
