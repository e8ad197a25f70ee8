// vmptool export: a level as a Tiled map with its tilesets and sprites, and what import gives
// back of it.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "vmptool_fixture.h"

using namespace vmptool_test;

// ---- export and import ----

TEST_F(VmpTool, ExportWritesTheMapItsTilesetsAndTheSprites) {
    fs::create_directory(at("out"));
    Outcome r = tool({"export", "caves.vmp", "-o", "out/caves.tmj"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes level = bytes("caves.vmp");
    // The header sits at the very start of the file, so its fields can be copied straight out of
    // the raw bytes; the cells follow from kHeader on, one byte each.
    mapinfo h;
    std::memcpy(&h, level.data(), sizeof h);

    const json m = json::parse(read_text(at("out/caves.tmj").string()));
    EXPECT_EQ(m["width"], int(h.bredd));
    EXPECT_EQ(m["tilewidth"], 14);
    EXPECT_EQ(m["tilesets"],
              json::parse(R"([{"firstgid":1,"source":"cave.tsj"},{"firstgid":257,"source":"sprites.tsj"}])"));
    ASSERT_EQ(m["layers"].size(), 2u);
    const json& tiles = m["layers"][0];
    EXPECT_EQ(tiles["type"], "tilelayer");
    // A gid of 0 means an empty cell in Tiled, so numbers are shifted by the tileset's firstgid of
    // 1: a cell byte of 0 is written as 1, and a byte of 65 as 66.
    ASSERT_EQ(tiles["data"].size(), level.size() - kHeader);
    for (size_t i = 0; i < level.size() - kHeader; ++i)
        ASSERT_EQ(tiles["data"][i], level[kHeader + i] + 1) << i;
    const json& objects = m["layers"][1]["objects"];
    // The hero comes first and the enemies follow in slot order, which is why slot i is looked up
    // at object i + 1 below.
    ASSERT_EQ(objects.size(), 1u + size_t(h.antalfiender));
    EXPECT_EQ(objects[0]["type"], "hero");
    // The sprite tileset begins at 257, past the 256 values a cell byte can take, so tile and
    // sprite gids cannot meet. The hero is its tile 0 and an enemy of sort s is tile s: a Zombie,
    // sort 1, has gid 258 and a Boss1, sort 7, has 264.
    EXPECT_EQ(objects[0]["gid"], 257);
    EXPECT_EQ(objects[0]["x"], int(h.startx));
    EXPECT_EQ(objects[0]["y"], int(h.starty));
    for (int i = 0; i < h.antalfiender; ++i) {
        const json& o = objects[size_t(i) + 1];
        EXPECT_EQ(o["gid"], 257 + h.fiender[i].sort);
        EXPECT_EQ(o["x"], int(h.fiender[i].xkord));
        EXPECT_EQ(o["y"], int(h.fiender[i].ykord));
        // The kind by its menu name, typed by the game's Tiled project.
        const char* names[] = {"Zombie", "Bat", "Bear", "Fishman", "Tentacel", "Snake", "Boss1"};
        // Sorts count from 1 while the array counts from 0, hence the - 1. The lookup relies on
        // the enemies of caves.vmp having sorts 1 to 7.
        const json kind = {{"name", "kind"},
                           {"propertytype", "EnemyKind"},
                           {"type", "string"},
                           {"value", names[h.fiender[i].sort - 1]}};
        const json slot = {{"name", "slot"}, {"type", "int"}, {"value", i}};
        EXPECT_EQ(o["properties"], json::array({kind, slot}));
    }
    // The property is searched for by name, so its place in the list does not matter; if it is
    // absent the flag stays false and the test fails.
    bool saw_tileset = false;
    for (const json& p : m["properties"])
        if (p["name"] == "tileset") saw_tileset = p["value"] == 3;
    EXPECT_TRUE(saw_tileset);

    // The tile sheet: the tileset's 66 real tiles, 11 to a row, and nothing else.
    const json sheet = json::parse(read_text(at("out/cave.tsj").string()));
    EXPECT_EQ(sheet["image"], "cave.png");
    EXPECT_EQ(sheet["tilecount"], 66);
    EXPECT_EQ(sheet["columns"], 11);
    const IndexedPicture png = read_indexed_png(at("out/cave.png"));
    // Eleven tiles of 14 pixels make 154 across, and 66 tiles fill six such rows, 84 pixels down.
    ASSERT_EQ(png.width, 154);
    ASSERT_EQ(png.height, 84);
    EXPECT_EQ(png.palette, game_palette());
    const Bytes til = bytes("graphics/cave.til");
    // Tile n sits in column n % 11 and row n / 11 of the sheet: tile 13 is in column 2, row 1, so
    // its top left pixel is at (28, 14).
    for (int n = 0; n < 66; ++n)
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                ASSERT_EQ(png.at(n % 11 * kSide + x, n / 11 * kSide + y), tile_pixel(til, 66, n, x, y)) << n;

    // The sprites: the first frame of each kind, colour 31 see-through.
    const json sprites = json::parse(read_text(at("out/sprites.tsj").string()));
    EXPECT_EQ(sprites["objectalignment"], "topleft");
    // The hero and the seven named kinds, with the hero as id 0, so that an id equals the enemy's
    // sort.
    ASSERT_EQ(sprites["tiles"].size(), 8u);
    EXPECT_EQ(sprites["tiles"][0]["image"], "sprites/hero.png");
    EXPECT_EQ(sprites["tiles"][7]["id"], 7);
    EXPECT_EQ(sprites["tiles"][7]["type"], "Boss1");
    const IndexedPicture boss = read_indexed_png(at("out/sprites/boss1.png"));
    ASSERT_EQ(boss.width, 90);
    ASSERT_EQ(boss.height, 87);
    EXPECT_EQ(boss.transparent, 31);
    const Bytes spr = bytes("graphics/boss1.spr");
    // The picture has 90 x 87 = 7830 indices, and just that many bytes from the start of the file
    // are compared. Whatever follows the first frame plays no part.
    EXPECT_TRUE(std::equal(boss.indices.begin(), boss.indices.end(), spr.begin()));
}

// Both Tiled formats, XML and JSON, are taken through export and import. The comparison is of the
// whole file, so a header field that the map failed to carry would show up just as a wrong cell
// would.
TEST_F(VmpTool, ExportThenImportGivesBackTheDemoLevels) {
    for (const char* level : {"forest.vmp", "caves.vmp"})
        for (const char* map : {"map.tmx", "map.tmj"})
            EXPECT_EQ(round_trip(level, map), bytes(level)) << level << " " << map;
}

TEST_F(VmpTool, NumbersPastTheTilesetGetATilesetOfTheirOwn) {
    struct Case {
        const char* what;
        Level level;
        std::vector<int> numbers;  // of the second tileset, in order
        json tilesets;
    };
    Level wood = small_level();  // tiles 0..87 only
    Level past = small_level();
    // 200 is placed twice and before 88, so the expected list {88, 200} shows that a number is
    // listed once and in ascending order, not in the order the cells are met.
    past.cell(3, 0) = 200;
    past.cell(4, 0) = 88;
    past.cell(5, 0) = 200;
    Level vornak(4, 2, 2);  // no tile graphics: every number is one without
    // The eight cells become 0, 10, 20, 0, 10, 20, 0, 10: three distinct numbers, with 0 among
    // them, since without graphics even tile 0 has to go in the extra tileset.
    for (size_t i = 0; i < vornak.grid.size(); ++i) vornak.grid[i] = static_cast<unsigned char>(i % 3 * 10);
    // The number tileset starts right after the real tiles: at 89 behind wood's 88, or at 1 when
    // there are none. A byte has 256 values, so real tiles and extra numbers together end at 256
    // at the latest and the sprites can stay at 257.
    const std::vector<Case> cases = {
        {"a clean level", wood, {}, json::parse(R"([{"firstgid":1,"source":"wood.tsj"},
                                                   {"firstgid":257,"source":"sprites.tsj"}])")},
        {"two numbers past wood's 88",
         past,
         {88, 200},
         json::parse(R"([{"firstgid":1,"source":"wood.tsj"},{"firstgid":89,"source":"lev-numbers.tsj"},
                         {"firstgid":257,"source":"sprites.tsj"}])")},
        {"a level without tile graphics",
         vornak,
         {0, 10, 20},
         json::parse(
             R"([{"firstgid":1,"source":"lev-numbers.tsj"},{"firstgid":257,"source":"sprites.tsj"}])")},
    };
    for (const Case& c : cases) {
        // Files left by an earlier case would make the existence check below pass or fail for the
        // wrong reason, so each case starts without them.
        for (const char* stale : {"lev-numbers.tsj", "lev-numbers.png"}) fs::remove(at(stale));
        c.level.write(at("lev.vmp"));
        Outcome r = tool({"export", "lev.vmp", "-o", "lev.tmj"});
        ASSERT_EQ(r.status, 0) << c.what << "\n" << r.err;
        const json m = json::parse(read_text(at("lev.tmj").string()));
        EXPECT_EQ(m["tilesets"], c.tilesets) << c.what;
        EXPECT_EQ(fs::exists(at("lev-numbers.tsj")), !c.numbers.empty()) << c.what;
        const int tiles = c.level.h.tileset == 1 ? 88 : 0;
        for (size_t i = 0; i < c.level.grid.size(); ++i) {
            const int n = c.level.grid[i];
            // The index in the list is the tile's id in the second tileset. In the wood level 88
            // is at index 0 and becomes gid 88 + 1 + 0 = 89, and 200 becomes 90; without graphics,
            // 20 is at index 2 and becomes 3.
            const auto at_list = std::find(c.numbers.begin(), c.numbers.end(), n) - c.numbers.begin();
            ASSERT_EQ(m["layers"][0]["data"][i], n < tiles ? n + 1 : tiles + 1 + int(at_list)) << c.what << i;
        }
        if (!c.numbers.empty()) {
            const json set = json::parse(read_text(at("lev-numbers.tsj").string()));
            EXPECT_EQ(set["name"], "tile numbers without graphics") << c.what;
            EXPECT_EQ(set["tilecount"], c.numbers.size()) << c.what;
            std::string list;
            for (int n : c.numbers) list += (list.empty() ? "" : ",") + std::to_string(n);
            // The extra braces make an array holding one property object, and the parentheses keep
            // the macro from splitting its argument at the commas inside the braces.
            EXPECT_EQ(set["properties"], (json{{{"name", "numbers"}, {"type", "string"}, {"value", list}}}));
            // Each number a square of its own colour, as the editor draws a tile it has no graphics for.
            const IndexedPicture png = read_indexed_png(at("lev-numbers.png"));
            ASSERT_EQ(png.width, int(c.numbers.size()) * kSide) << c.what;
            ASSERT_EQ(png.height, kSide) << c.what;
            // Squares lie side by side in list order, and the palette index of a pixel is the tile
            // number itself: in the wood case x = 0..13 has index 88 and x = 14..27 has 200.
            for (int x = 0; x < png.width; ++x)
                for (int y = 0; y < kSide; ++y)
                    ASSERT_EQ(png.at(x, y), c.numbers[size_t(x / kSide)]) << c.what;
        }
        // Import has to undo the renumbering: gid 90 must come back as the byte 200, although it
        // is only the second tile of its set.
        Outcome i = tool({"import", "lev.tmj", "-o", "back.vmp"});
        ASSERT_EQ(i.status, 0) << c.what << "\n" << i.err;
        EXPECT_EQ(bytes("back.vmp"), c.level.bytes()) << c.what;
    }
}

TEST_F(VmpTool, MapPropertiesHaveReadableNamesAndTheEarlierOnesStillImport) {
    Level l = small_level();
    // Flags are indexed from 0 and kinds numbered from 1, so entry 9 is kind 10. Zombie and Bat
    // are already chosen in the small level.
    l.h.vald_fiende[9] = 1;  // a kind without a name goes by its number
    l.h.antalsaker = 3;
    l.h.saker[0].sort = 4;
    l.h.krosstiles[1].x = 9;
    l.write(at("lev.vmp"));
    ASSERT_EQ(tool({"export", "lev.vmp", "-o", "lev.tmj"}).status, 0);
    const json exported = json::parse(read_text(at("lev.tmj").string()));
    std::map<std::string, json> props;
    for (const json& p : exported["properties"]) props[p["name"]] = p["value"];
    EXPECT_EQ(props["chosen_enemy_kinds"], "Zombie, Bat, 10");
    EXPECT_EQ(props["enemy_count"], 2);
    EXPECT_EQ(props["item_count"], 3);
    EXPECT_TRUE(props.count("items") && props.count("smashable_tiles")) << exported["properties"];
    for (const char* old :
         {"vald_fiende", "antalfiender", "antalsaker", "saker", "krosstiles", "enemy_kind_flags"})
        EXPECT_FALSE(props.count(old)) << old;

    // The edited map goes into the same folder as lev.tmj, so the relative tileset names in it
    // still lead to the exported files. The check is an EXPECT because a fatal ASSERT cannot be
    // used in a function that returns a value.
    auto import = [&](const json& m) {
        write_text(at("edited.tmj"), m.dump());
        Outcome r = tool({"import", "edited.tmj", "-o", "back.vmp"});
        EXPECT_EQ(r.status, 0) << r.err;
        return bytes("back.vmp");
    };
    // The names an earlier export wrote, and its tileset of all 256 numbers (cell 3 holds 200).
    json old = exported;
    const std::map<std::string, std::string> renamed = {{"enemy_count", "antalfiender"},
                                                        {"item_count", "antalsaker"},
                                                        {"items", "saker"},
                                                        {"smashable_tiles", "krosstiles"}};
    for (json& p : old["properties"]) {
        if (renamed.count(p["name"])) p["name"] = renamed.at(p["name"]);
        // The whole property is replaced, since the older form differs in value as well as name:
        // one flag per kind, with entries 0, 1 and 9 set for Zombie, Bat and 10.
        if (p["name"] == "chosen_enemy_kinds")
            p = {{"name", "vald_fiende"},
                 {"type", "string"},
                 {"value", "1,1,0,0,0,0,0,0,0,1,0,0,0,0,0,0,0,0,0,0,0,0"}};
    }
    // The first tileset starts at 1, so gid 201 stands for number 200. Index 3 is cell (3, 0), as
    // cells run row by row from the top.
    old["layers"][0]["data"][3] = 201;
    Level want = l;
    want.cell(3, 0) = 200;
    EXPECT_EQ(import(old), want.bytes());

    // Kinds by name in any case or by number; flags other than 0 and 1 kept beside the list.
    l.h.vald_fiende[4] = 2;
    l.write(at("lev.vmp"));
    // A list of chosen kinds can tell 0 from anything else but not 2 from 1, so this level comes
    // back whole only if the value 2 travels separately.
    EXPECT_EQ(round_trip("lev.vmp", "lev.tmx"), l.bytes());
    // This map was exported before entry 4 was set to 2, so the level expected from it has 0
    // there. The new list chooses entries 0, 1, 2 and 9: 2 means Bat, and BEAR is the one kind
    // added.
    json edited = exported;
    for (json& p : edited["properties"])
        if (p["name"] == "chosen_enemy_kinds") p["value"] = "zombie,2, BEAR , kind 10";
    want = l;
    want.h.vald_fiende[4] = 0;
    want.h.vald_fiende[2] = 1;
    EXPECT_EQ(import(edited), want.bytes());
}

TEST_F(VmpTool, TheGameFolderIsTheLevelsOwnUnlessGiven) {
    fs::create_directories(at("elsewhere/out"));
    const fs::path elsewhere = at("elsewhere");
    // The tool runs inside elsewhere, which has no game files, so the tile sheet can be made only
    // if the game folder is found from the level's path. The output path is still relative to the
    // working folder.
    Outcome r = support::run_vmptool(elsewhere, {"export", "../caves.vmp", "-o", "out/caves.tmx"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(at("elsewhere/out/cave.png")));
    r = support::run_vmptool(elsewhere, {"check", "../caves.vmp"});
    EXPECT_EQ(r.out, "1 level checked: ok\n") << r.err;
    r = support::run_vmptool(elsewhere, {"render", "../caves.vmp", "-o", "caves.png"});
    EXPECT_EQ(r.status, 0) << r.err;
    // --game still says where: here a folder without the game's files.
    r = support::run_vmptool(elsewhere, {"render", "../caves.vmp", "-o", "x.png", "--game", "."});
    // A game folder that is given wins even when it is unusable: the tool fails instead of falling
    // back to the level's own folder, which would have worked.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("the game folder has no data/ulvane.pal"), std::string::npos) << r.err;
}

// The files named on the command line are this system's paths: a name that differs from a file
// beside it only in case is another file, and a backslash is part of the name.
TEST_F(VmpTool, OutputFilesAreThePathsNamedExactly) {
    // These four bytes mark files whose names differ only in case from the outputs below. The test
    // needs a file system that tells case apart; otherwise both names would be one file.
    const Bytes keep = {'k', 'e', 'e', 'p'};
    for (const char* other : {"shot.png", "caves.tmx", "back.vmp", "new.vmp"}) {
        std::ofstream(at(other), std::ios::binary).write(reinterpret_cast<const char*>(keep.data()), 4);
    }
    struct Case {
        std::vector<std::string> args;
        const char* made;
    };
    // The order matters: both imports read the Caves.tmx that the export before them makes.
    const Case cases[] = {
        {{"render", "caves.vmp", "-o", "SHOT.PNG"}, "SHOT.PNG"},
        {{"export", "caves.vmp", "-o", "Caves.tmx"}, "Caves.tmx"},
        {{"import", "Caves.tmx", "-o", "BACK.vmp"}, "BACK.vmp"},
        {{"import", "Caves.tmx", "-o", "sub\\back.vmp"}, "sub\\back.vmp"},
        {{"new", "--tileset", "1", "--size", "3x2", "-o", "NEW.vmp"}, "NEW.vmp"},
    };
    for (const Case& c : cases) {
        Outcome r = tool(c.args);
        EXPECT_EQ(r.status, 0) << c.made << ": " << r.err;
        EXPECT_TRUE(fs::is_regular_file(at(c.made))) << c.made;
    }
    EXPECT_EQ(bytes("BACK.vmp"), bytes("caves.vmp"));
    EXPECT_EQ(bytes("sub\\back.vmp"), bytes("caves.vmp"));
    // Had the backslash been taken as a separator, a folder named sub would have been made.
    EXPECT_FALSE(fs::exists(at("sub")));
    for (const char* other : {"shot.png", "caves.tmx", "back.vmp", "new.vmp"})
        EXPECT_EQ(bytes(other), keep) << other;
}

TEST_F(VmpTool, ExportThenImportGivesBackRandomValidLevels) {
    // The fixed seed starts the generator from the same state on each run, so a failure can be met
    // again at the same level number.
    std::mt19937 rng(20240611);
    for (int i = 0; i < 300; ++i) {
        const Level l = random_level(rng);
        l.write(at("lev.vmp"));
        if (i < 10) {
            EXPECT_EQ(tool({"check", "lev.vmp"}).out, "1 level checked: ok\n") << "level " << i;
        }
        // Odd levels go through XML and even ones through JSON, 150 of each.
        ASSERT_EQ(round_trip("lev.vmp", i % 2 ? "map.tmx" : "map.tmj"), l.bytes())
            << "level " << i << ": " << l.h.bredd << " x " << l.h.hojd << ", tileset " << int(l.h.tileset);
    }
}

TEST_F(VmpTool, EnemiesWithoutSpritesTravelAsMarkedRectangles) {
    // A kind the game has no files for, and a sort naming no kind: kept, though not drawable.
    Level l = small_level();
    l.h.vald_fiende[12] = 1;
    l.enemy(2, 13, 30, 30);
    l.enemy(3, -7, 40, 40);
    // The small level has two enemies in slots 0 and 1. The count has to be raised by hand to take
    // in slots 2 and 3, because enemies are exported up to this count.
    l.h.antalfiender = 4;
    fs::remove(at("graphics/bat.spr"));  // and a kind whose sprite is missing
    l.write(at("lev.vmp"));
    Outcome e = tool({"export", "lev.vmp", "-o", "map.tmj"});
    ASSERT_EQ(e.status, 0) << e.err;
    EXPECT_NE(e.err.find("warning: the game folder has no graphics/bat.spr: Bat is left out"),
              std::string::npos)
        << e.err;
    const json m = json::parse(read_text(at("map.tmj").string()));
    const json& objects = m["layers"][1]["objects"];
    ASSERT_EQ(objects.size(), 5u);
    EXPECT_EQ(objects[1]["gid"], 258);
    // Objects 2, 3 and 4 are the Bat, sort 13 and sort -7. Without a picture they carry no gid,
    // while the Zombie in object 1 keeps its own.
    for (size_t i : {2u, 3u, 4u}) EXPECT_FALSE(objects[i].contains("gid")) << i;
    EXPECT_EQ(objects[4]["name"], "sort -7");
    Outcome i = tool({"import", "map.tmj", "-o", "back.vmp"});
    ASSERT_EQ(i.status, 0) << i.err;
    EXPECT_EQ(bytes("back.vmp"), l.bytes());
}

// Levels exported side by side share their tilesets: one already there as the export would
// write it is left untouched, one that differs is written anew.
TEST_F(VmpTool, ExportLeavesATilesetThatIsAlreadyThereUntouched) {
    ASSERT_EQ(tool({"export", "caves.vmp", "-o", "caves.tmx"}).status, 0);
    const std::vector<std::string> written = {"cave.tsx", "cave.png", "sprites.tsx", "sprites/hero.png"};
    // A day is far more than any rounding of file times, so a file that is written again cannot be
    // mistaken for one left alone.
    const auto long_ago = fs::file_time_type::clock::now() - std::chrono::hours(24);
    for (const std::string& file : written) fs::last_write_time(at(file), long_ago);
    Bytes changed = bytes("cave.png");
    // Flipping one bit of the last byte keeps the file's length, so a comparison by size would not
    // notice the difference.
    changed.back() ^= 1;
    write_bytes(at("cave.png"), changed);
    // Writing the changed bytes renewed the time, so it is set back; all four files then start the
    // second export with the same old time.
    fs::last_write_time(at("cave.png"), long_ago);

    ASSERT_EQ(tool({"export", "caves.vmp", "-o", "again.tmx"}).status, 0);
    // The two sides are both true for the three untouched files and both false for cave.png, the
    // one that must be rewritten.
    for (const std::string& file : written)
        EXPECT_EQ(fs::last_write_time(at(file)) == long_ago, file != "cave.png") << file;
    EXPECT_NE(bytes("cave.png"), changed);
}
