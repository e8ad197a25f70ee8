// vmptool's command line, and what info tells of a level.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vmptool_fixture.h"

using namespace vmptool_test;

// ---- the command line ----

TEST_F(VmpTool, HelpForTheProgramAndEachCommand) {
    Outcome r = tool({"--help"});
    EXPECT_EQ(r.status, 0);
    for (const char* command :
         {"info", "check", "render", "export", "import", "palette", "tiles", "sprite", "new"}) {
        EXPECT_NE(r.out.find(command), std::string::npos) << command;
        Outcome c = tool({command, "--help"});
        EXPECT_EQ(c.status, 0) << command;
        EXPECT_NE(c.out.find("Usage"), std::string::npos) << command;
    }
}

TEST_F(VmpTool, UnusableCommandLinesExitWithTwo) {
    // The level is written so that the cases naming lev.vmp fail for their arguments and not for a
    // missing file, which would give status 1. No lev.tmx is written here: the import cases must
    // be refused for their output name, or for the lack of one, before the input is opened.
    small_level().write(at("lev.vmp"));
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"info"},
        {"render", "lev.vmp"},
        {"render", "lev.vmp", "-o", "x.png", "--scale", "0"},
        {"render", "lev.vmp", "-o", "x.png", "--scale", "17"},
        {"export", "lev.vmp", "-o", "lev.txt"},
        {"import", "lev.tmx"},
        {"import", "lev.tmx", "-o", "lev.txt"},
        {"import", "lev.tmx", "-o", ".vmp"},
        {"check", "lev.vmp", "--colour"},
    };
    for (const auto& args : cases) {
        Outcome r = tool(args);
        std::string line;
        for (const auto& a : args) line += a + " ";
        EXPECT_EQ(r.status, 2) << line;
        EXPECT_FALSE(r.err.empty()) << line;
    }
}

TEST_F(VmpTool, VersionAndUnknownCommands) {
    Outcome r = tool({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "vmptool 1.0\n");
    // The message is compared whole, so a command added, renamed or moved in the tool's list has
    // to be changed here too.
    r = tool({"frobnicate", "lev.vmp"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
              "vmptool: unknown command 'frobnicate'; the commands are info, check, render, export, "
              "import, diff, merge, textconv, git-setup, postcard, link, palette, tiles, sprite, new, "
              "tiled-extension, tiled-project, session "
              "(vmptool --help)\n");
    // Help names the game's files as this system writes paths, and check its exit statuses.
    r = tool({"--help"});
    EXPECT_NE(r.out.find("graphics/*.til"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find('\\'), std::string::npos) << r.out;
    r = tool({"check", "--help"});
    EXPECT_NE(r.out.find("Exit status: 0 no errors, 1 errors"), std::string::npos) << r.out;
    r = tool({"import", "lev.tmx", "-o", "lev.txt"});
    EXPECT_NE(r.err.find("must end in .vmp"), std::string::npos) << r.err;
}

TEST_F(VmpTool, FilesThatCannotBeReadAreErrors) {
    // The first case spells out its type because the element type of the list is deduced from it;
    // the bare braces after it are then converted to that type. The last case names a folder where
    // a level file is wanted.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"info", "missing.vmp"},
                                                 {"render", "missing.vmp", "-o", "x.png"},
                                                 {"export", "missing.vmp", "-o", "x.tmx"},
                                                 {"import", "missing.tmx", "-o", "x.vmp"},
                                                 {"info", "graphics"}}) {
        Outcome r = tool(args);
        EXPECT_EQ(r.status, 1) << args[0] << " " << args[1];
        EXPECT_NE(r.err.find("vmptool: "), std::string::npos) << args[0];
    }
    // A command that fails on its input must not leave an empty or half-written output behind.
    EXPECT_FALSE(fs::exists(at("x.png")));
    EXPECT_FALSE(fs::exists(at("x.vmp")));
}

// ---- info ----

TEST_F(VmpTool, InfoTellsSizeTilesetHeroEnemiesAndUnusedFields) {
    // 40 x 12 cells of one byte each are the 480 bytes expected after the header, and at 14 pixels
    // a cell they are the 560 x 168 pixels of the text form.
    Level l(40, 12, 3);
    l.h.startx = 20;
    l.h.starty = -3;
    // The flags count from 0 and the kinds from 1: flag 0 is number 1, Zombie, and flag 2 is
    // number 3, Bear.
    l.h.vald_fiende[0] = l.h.vald_fiende[2] = 1;
    l.enemy(0, 1, 14, 28);
    l.enemy(1, 3, 100, 50);
    l.enemy(4, 40, 1, 2);  // a sort naming no kind is still listed
    // The header's count says 2 while three slots are filled. info lists the slots by what they
    // hold and gives the count beside them, so the text must say 3 placed and enemy_count 2.
    l.h.antalfiender = 2;
    // One value that is not 0 is enough for a field to be listed as holding data: saker comes out
    // as items, exits under its own name.
    l.h.saker[3].sort = 5;
    l.h.exits[0].x = 7;
    l.write(at("lev.vmp"));

    Outcome r = tool({"info", "lev.vmp", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const json j = json::parse(r.out);
    EXPECT_EQ(j["bytes"], kHeader + 480);
    EXPECT_EQ(j["width"], 40);
    EXPECT_EQ(j["height"], 12);
    EXPECT_EQ(j["tileset"], (json{{"number", 3}, {"name", "Cave"}, {"tiles", 66}}));
    EXPECT_EQ(j["hero"], (json{{"x", 20}, {"y", -3}}));
    EXPECT_EQ(j["chosen"], json::parse(R"([{"number":1,"name":"Zombie"},{"number":3,"name":"Bear"}])"));
    EXPECT_EQ(j["enemy_count"], 2);
    EXPECT_EQ(j["enemies"], json::parse(R"([{"slot":0,"sort":1,"kind":"Zombie","x":14,"y":28},
                                             {"slot":1,"sort":3,"kind":"Bear","x":100,"y":50},
                                             {"slot":4,"sort":40,"kind":"sort 40","x":1,"y":2}])"));
    EXPECT_EQ(j["unused_fields_with_data"], json::parse(R"(["items","exits"])"));

    r = tool({"info", "lev.vmp"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Each piece is looked for by itself, so this fixes the wording of the lines but not their
    // order.
    for (const char* want :
         {"size: 40 x 12 cells, 560 x 168 pixels", "tileset: 3 (Cave, 66 tiles)", "hero start: (20, -3)",
          "chosen enemies: Zombie, Bear", "enemies placed: 3 (enemy_count 2)", "  slot 1: Bear at (100, 50)",
          "unused fields holding data: items, exits"})
        EXPECT_NE(r.out.find(want), std::string::npos) << want << "\n" << r.out;
}
