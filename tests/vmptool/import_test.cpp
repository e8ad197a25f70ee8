// vmptool import: maps changed in Tiled or written by hand, what a level cannot hold refused,
// and Tiled's other encodings read.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "vmptool_fixture.h"

using namespace vmptool_test;

// Runs vmptool on files to pin down what import makes of a map. Each test exports a level, then
// edits that export or writes a map by hand, imports it and checks the exit status, the messages
// and the level's bytes. The expected bytes come from making the same change to a level directly,
// so they do not depend on the importer. Accepted maps give status 0, with warnings or notes at
// most; refused ones give status 1 and leave the output path as it was.
TEST_F(VmpTool, ImportWarnsOfWhatCheckWouldReportAndWritesTheLevel) {
    Level l = small_level();
    l.write(at("lev.vmp"));
    ASSERT_EQ(tool({"export", "lev.vmp", "-o", "lev.tmj"}).status, 0);
    json m = json::parse(read_text(at("lev.tmj").string()));
    // Cells are kept row by row, so in a map 20 cells wide index 21 is 1 * 20 + 1, cell (1, 1). A
    // map cell holds the tile number plus 1, because the level's tileset starts at gid 1.
    m["layers"][0]["data"][21] = 100;                // cell (1, 1): wood tile 99, past the 88
    m["layers"][1]["objects"][0]["x"] = -20;         // the hero
    // kSide is 14, so this is y = 140, one past the last pixel row, 139. The level is expected to
    // hold 140 as well: import takes an object's y as it stands, without subtracting the sprite's
    // height.
    m["layers"][1]["objects"][2]["y"] = 10 * kSide;  // the bat, just below the map
    write_text(at("lev.tmj"), m.dump());
    Outcome r = tool({"import", "lev.tmj", "-o", "out.vmp"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Comparing the whole list fixes the order too: cells, hero, enemies. The offsets are places
    // in the level: cell (1, 1) is 675 header bytes + 21 = 696, and slot 1 starts at 13 + 5 = 18
    // with its kind, so its position starts at 19.
    EXPECT_EQ(lines(r.err),
              (std::vector<std::string>{
                  "vmptool: warning: out.vmp: offset 696 (cell (1, 1)): tile 99, but Wood has 88 tiles",
                  "vmptool: warning: out.vmp: offset 0 (hero start): the hero starts at (-20, 28), outside "
                  "the map (0..279, 0..139)",
                  "vmptool: warning: out.vmp: offset 19 (enemy slot 1, Bat): at (150, 140), outside the map "
                  "(0..279, 0..139)"}));
    Level want = l;
    want.cell(1, 1) = 99;
    want.h.startx = -20;
    want.h.fiender[1].ykord = 140;
    EXPECT_EQ(bytes("out.vmp"), want.bytes());
    // A clean level imports without a word.
    ASSERT_EQ(tool({"export", "lev.vmp", "-o", "lev.tmj"}).status, 0);
    r = tool({"import", "lev.tmj", "-o", "out.vmp"});
    EXPECT_EQ(r.err, "");
}

TEST_F(VmpTool, ImportTakesTheChangesMadeInTiled) {
    const Bytes original = bytes("forest.vmp");
    const int width = le16(original, 4);

    // TMX: two cells repainted and the enemy of slot 1 moved.
    ASSERT_EQ(tool({"export", "forest.vmp", "-o", "map.tmx"}).status, 0);
    std::string tmx = read_text(at("map.tmx").string());
    // 21 is the length of the opening tag, so from is the first character after it and the range
    // up to to is the bare cell text.
    const size_t from = tmx.find("<data encoding=\"csv\">") + 21, to = tmx.find("</data>");
    std::vector<std::string> cells;
    for (const std::string& row : lines(tmx.substr(from, to - from))) {
        const std::vector<std::string> numbers = split(row, ',');
        cells.insert(cells.end(), numbers.begin(), numbers.end());
    }
    // Guards the splitting above: an empty piece after a row's closing comma, or a lost row, would
    // shift the indexes used below. A level is its header plus one byte for each cell, which gives
    // the expected count.
    ASSERT_EQ(cells.size(), original.size() - kHeader);
    cells[3 * size_t(width) + 4] = "31";  // tile 30
    cells.back() = "88";                  // tile 87
    std::string csv = "\n";
    // The cells go back as one long line without row breaks, so import has to count cells by the
    // commas and the map's width, not by lines.
    for (size_t i = 0; i < cells.size(); ++i) csv += cells[i] + (i + 1 < cells.size() ? "," : "\n");
    tmx.replace(from, to - from, csv);
    // The hero is object 1 and slot 0 is object 2, so slot 1 is object 3. Both attribute searches
    // start from here, and this position stays valid because the replacements happen after it.
    const size_t object = tmx.find("<object id=\"3\"");
    const size_t x = tmx.find(" x=\"", object) + 4;
    tmx.replace(x, tmx.find('"', x) - x, "600");
    // Searched for only after x is replaced, since a new value of another length moves everything
    // behind it.
    const size_t y = tmx.find(" y=\"", object) + 4;
    tmx.replace(y, tmx.find('"', y) - y, "101.6");  // Tiled may leave fractions: the nearest pixel
    write_text(at("map.tmx"), tmx);
    Outcome r = tool({"import", "map.tmx", "-o", "edited.vmp"});
    ASSERT_EQ(r.status, 0) << r.err;
    Bytes want = original;
    want[kHeader + 3 * size_t(width) + 4] = 30;
    want.back() = 87;
    // Enemy slots start at byte 13 and take 5 bytes: the kind, then x and y as 16-bit numbers, low
    // byte first. For slot 1, x = 600 is stored as 88 and 2 (2 * 256 + 88), and y = 101.6 becomes
    // 102 and 0. The kind at 13 + 5 stays the same.
    want[13 + 5 + 1] = 600 & 0xFF;
    want[13 + 5 + 2] = 600 >> 8;
    want[13 + 5 + 3] = 102;
    want[13 + 5 + 4] = 0;
    EXPECT_EQ(bytes("edited.vmp"), want);

    // JSON: the enemies of slots 0 and 1 deleted, one of a kind the level did not choose added:
    // the slots close up, the new one comes last, the count follows and the new kind is chosen.
    const char* names[] = {"Zombie", "Bat", "Bear", "Fishman", "Tentacel", "Snake", "Boss1"};
    // Finds the first of the seven named kinds that the level has not chosen. The index starts at
    // 0 while kind numbers start at 1, hence the kind + 1 further down.
    int kind = 0;
    while (kind < 7 && original[kChosen + size_t(kind)] == 1) ++kind;
    // If all seven were chosen there would be no new kind to add, and names[kind] would read past
    // the array.
    ASSERT_LT(kind, 7);
    ASSERT_EQ(tool({"export", "forest.vmp", "-o", "map.tmj"}).status, 0);
    json m = json::parse(read_text(at("map.tmj").string()));
    json& objects = m["layers"][1]["objects"];
    // The end of the range is exclusive, so this removes objects 1 and 2, the enemies of slots 0
    // and 1, and keeps the hero at index 0.
    objects.erase(objects.begin() + 1, objects.begin() + 3);
    // The gid alone says what this enemy is: with kind 0 it is 258, the Zombie sprite. It has no
    // kind property and no size, and import must accept that.
    objects.push_back({{"id", 40}, {"gid", 257 + kind + 1}, {"x", 70}, {"y", 80}});
    write_text(at("map.tmj"), m.dump());
    r = tool({"import", "map.tmj", "-o", "edited.vmp"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("note: " + std::string(names[kind]) + " is placed, so the level now chooses it"),
              std::string::npos)
        << r.err;
    const int count = le16(original, 8);
    // With at least 3 enemies one survives the deletion, so the test really sees a slot move down
    // to 0.
    ASSERT_GE(count, 3);
    // Only the objects were edited, so the map property still gives the old count. Two enemies
    // gone and one added make count - 1, and the placed objects win over the property.
    EXPECT_NE(r.err.find("note: enemy_count is " + std::to_string(count - 1) +
                         ", the number of enemies (the map property enemy_count said " +
                         std::to_string(count) + ")"),
              std::string::npos)
        << r.err;
    want = original;
    // The count is a 16-bit number, but with at most 30 enemies its high byte is 0 and stays so.
    want[8] = static_cast<unsigned char>(count - 1);
    const size_t slot = 5;
    // The source and target overlap when more than two slots move, so memcpy would not do here.
    // With count = 5, slots 2 to 4 move to 0 to 2, the new enemy goes into slot 3 and slot 4 is
    // cleared.
    std::memmove(&want[13], &want[13 + 2 * slot], slot * size_t(count - 2));  // slots 2.. become 0..
    const unsigned char added[] = {static_cast<unsigned char>(kind + 1), 70, 0, 80, 0};
    std::memcpy(&want[13 + slot * size_t(count - 2)], added, slot);
    // The move leaves the old last enemy's bytes behind in this slot; the level is expected to
    // hold zeros in slots past the count.
    std::fill_n(&want[13 + slot * size_t(count - 1)], slot, 0);
    // Just the added kind's flag changes: the kinds of the deleted enemies stay chosen even if
    // none of them is placed any more.
    want[kChosen + size_t(kind)] = 1;
    EXPECT_EQ(bytes("edited.vmp"), want);
}

// Flipping the whole map in Tiled refuses every cell: the cause comes once, first, then only the
// first 20 cells.
TEST_F(VmpTool, ImportOfManyCellsRefusedForOneCauseSaysItFirstAndListsTwenty) {
    small_level().write(at("lev.vmp"));
    ASSERT_EQ(tool({"export", "lev.vmp", "-o", "map.tmj"}).status, 0);
    json m = json::parse(read_text(at("map.tmj").string()));
    // Tiled keeps flips in the top bits of a gid: bit 31 is horizontal, bit 30 vertical and bit 29
    // diagonal. The values must be read as unsigned, since with bit 31 set they no longer fit a
    // signed 32-bit number.
    for (json& cell : m["layers"][0]["data"]) cell = cell.get<uint32_t>() | 0x80000000u;
    // A second flip gives this one cell a cause of its own, so the summary must count 199 of the
    // 200 cells and not all of them.
    m["layers"][0]["data"][7] = m["layers"][0]["data"][7].get<uint32_t>() | 0x40000000u;
    write_text(at("map.tmj"), m.dump());
    const Outcome r = tool({"import", "map.tmj", "-o", "out.vmp"});
    EXPECT_EQ(r.status, 1);
    const std::vector<std::string> said = lines(r.err);
    // One heading, one summary line for the shared cause, 20 cells and the closing line make 23.
    ASSERT_EQ(said.size(), 23u) << r.err;
    EXPECT_EQ(said[0], "vmptool: cannot import map.tmj; nothing was written:");
    EXPECT_EQ(said[1],
              "  199 cells of layer 'tiles': flipped horizontally; level tiles cannot be flipped or rotated");
    EXPECT_EQ(said[2],
              "  layer 'tiles', cell (0, 0): flipped horizontally; level tiles cannot be flipped or rotated");
    // Cell (7, 0) is the eighth listed and the list starts at said[2], so it is said[9]. rfind
    // with position 0 tests just the start of the line.
    EXPECT_EQ(said[9].rfind("  layer 'tiles', cell (7, 0): flipped horizontally and flipped vertically", 0),
              0u);
    // All 200 cells are refused and 20 are listed, which leaves 180; the summary line does not
    // count as one of them.
    EXPECT_EQ(said[22], "  ... and 180 more");
    EXPECT_FALSE(fs::exists(at("out.vmp")));
}

TEST_F(VmpTool, ImportRefusesWhatALevelCannotHoldAndWritesNothing) {
    small_level().write(at("lev.vmp"));
    ASSERT_EQ(tool({"export", "lev.vmp", "-o", "map.tmj"}).status, 0);
    const json exported = json::parse(read_text(at("map.tmj").string()));
    // One way to spoil a good map: edit changes the parsed JSON in place, and expect is the start
    // of the complaint that must follow.
    struct Case {
        const char* what;
        std::function<void(json&)> edit;
        std::string expect;
    };
    // Returns a reference into the map it is given, so changes through it reach the JSON that is
    // written out. Index 0 is the hero, 1 the Zombie and 2 the Bat.
    auto objects = [](json& m) -> json& { return m["layers"][1]["objects"]; };
    // Some values sit just past a limit. A map 2340 cells wide ends at 2340 * 14 = 32760 pixels,
    // within a signed 16-bit number, while 2341 gives 32774. The rotated cell's 0xA0000000 is bits
    // 31 and 29, horizontal and diagonal together.
    const std::vector<Case> cases = {
        {"a flipped cell", [](json& m) { m["layers"][0]["data"][5] = 6u | 0x80000000u; },
         "layer 'tiles', cell (5, 0): flipped horizontally; level tiles cannot be flipped or rotated"},
        {"a rotated cell", [](json& m) { m["layers"][0]["data"][21] = 1u | 0xA0000000u; },
         "layer 'tiles', cell (1, 1): flipped horizontally and flipped diagonally (rotated)"},
        {"an empty cell", [](json& m) { m["layers"][0]["data"][0] = 0; },
         "layer 'tiles', cell (0, 0): empty; every cell of a level holds a tile"},
        {"a sprite in the tile layer", [](json& m) { m["layers"][0]["data"][1] = 258; },
         "layer 'tiles', cell (1, 0): a tile of tileset 'sprites', not of the level's tileset 1"},
        {"a tile of a tileset of its own",
         [](json& m) {
             // A gid belongs to the tileset with the highest firstgid not above it, so 301 is the
             // second tile of this one and not a sprite.
             m["tilesets"].push_back({{"firstgid", 300},
                                      {"name", "other"},
                                      {"tilewidth", 14},
                                      {"tileheight", 14},
                                      {"tilecount", 4},
                                      {"columns", 2},
                                      {"image", "other.png"}});
             m["layers"][0]["data"][2] = 301;
         },
         "layer 'tiles', cell (2, 0): a tile of tileset 'other', not of the level's tileset 1"},
        {"a map too wide", [](json& m) { m["width"] = 2341; },
         "map: 2341 x 10 cells. Not possible: width and height up to 2340"},
        {"more enemies than slots",
         [&](json& m) {
             // Two enemies are there already, so 29 more make 31, one too many; with the hero that
             // is 32 objects.
             for (int i = 0; i < 29; ++i)
                 objects(m).push_back({{"id", 100 + i}, {"gid", 258}, {"x", i}, {"y", 0}});
         },
         "map.tmj: 32 objects, more than the 31 it may have: a level holds the hero and at most 30 enemies"},
        {"a rotated enemy", [&](json& m) { objects(m)[1]["rotation"] = 90; },
         "object 2 'Zombie': rotated by 90 degrees; sprites stand upright"},
        {"a flipped enemy", [&](json& m) { objects(m)[1]["gid"] = 258u | 0x40000000u; },
         "object 2 'Zombie': flipped vertically; sprites are drawn as they are"},
        {"a resized enemy", [&](json& m) { objects(m)[1]["width"] = 44; },
         "object 2 'Zombie': resized to 44 x 38; its sprite is 22 x 38"},
        {"an enemy of tile-layer tiles", [&](json& m) { objects(m)[1]["gid"] = 5; },
         "object 2 'Zombie': a tile of tileset 'wood'; the hero and the enemies are tiles of the sprites "
         "tileset"},
        {"an object of no kind",
         [&](json& m) {
             objects(m).push_back({{"id", 9}, {"name", "note"}, {"x", 1}, {"y", 1}});
         },
         "object 9 'note': neither the hero nor an enemy: make it a tile of the sprites tileset, give it the "
         "type hero, or give it the property kind with an enemy kind (Zombie, Bat, Bear, Fishman, Tentacel, "
         "Snake, Boss1)"},
        {"two heroes",
         [&](json& m) {
             json second = objects(m)[0];
             second["id"] = 12;
             objects(m).push_back(second);
         },
         "map: 2 hero objects (object 1 'hero', object 12 'hero'); a level has one hero start"},
        {"no hero", [&](json& m) { objects(m).erase(objects(m).begin()); },
         "map: no hero object; the level needs the hero's start"},
        {"an enemy beyond 16 bits", [&](json& m) { objects(m)[2]["x"] = 40000; },
         "object 3 'Bat': x position 40000 is beyond -32768..32767"},
        {"an infinite map", [](json& m) { m["infinite"] = true; }, "map: infinite; a level has a fixed size"},
        {"a second tile layer", [](json& m) { m["layers"].push_back(m["layers"][0]); },
         "layer 'tiles': a second tile layer; a level has one layer of tiles"},
        {"an image layer",
         [](json& m) {
             m["layers"].push_back({{"type", "imagelayer"}, {"name", "sketch"}});
         },
         "layer 'sketch': a layer of the kind imagelayer, which a level cannot hold"},
        {"flags that are not 22",
         [](json& m) {
             m["properties"].push_back({{"name", "enemy_kind_flags"}, {"value", "1,1"}});
         },
         "map property enemy_kind_flags: is not 22 comma-separated flags, one for each enemy kind"},
        {"a kind that is none of the game's",
         [](json& m) {
             // 23 lies outside 1 to 22 as well, but the expected message is the one about Dragon,
             // the earlier entry.
             for (json& p : m["properties"])
                 if (p["name"] == "chosen_enemy_kinds") p["value"] = "Zombie, Dragon, 23";
         },
         "map property chosen_enemy_kinds: 'Dragon' is neither an enemy kind (Zombie, Bat, Bear, Fishman, "
         "Tentacel, Snake, Boss1) nor a number from 1 to 22"},
        {"an enemy of a kind the game has not",
         [&](json& m) {
             // The gid still shows a Zombie, yet the map is refused: an unknown kind property does
             // not fall back to the sprite.
             for (json& p : objects(m)[1]["properties"])
                 if (p["name"] == "kind") p["value"] = "Dragon";
         },
         "object 2 'Zombie': property kind is 'Dragon', neither an enemy kind (Zombie, Bat, Bear, Fishman, "
         "Tentacel, Snake, Boss1) nor a number from 1 to 22"},
        {"cells that are not base64",
         [](json& m) {
             // The encoding must change together with the data, for the export keeps the cells as
             // an array of numbers. An asterisk is not in the base64 alphabet.
             m["layers"][0]["encoding"] = "base64";
             m["layers"][0]["data"] = "**";
         },
         "layer 'tiles': the base64 cell data is damaged"},
    };
    // Stands in for an older level at the output path, so the test shows that a refused import
    // leaves an existing file unchanged, not merely that none is created.
    const Bytes before = {1, 2, 3};
    for (const Case& c : cases) {
        // A fresh copy for each case keeps one edit from adding its complaint to the next.
        json m = exported;
        c.edit(m);
        write_text(at("map.tmj"), m.dump());
        write_bytes(at("out.vmp"), before);
        Outcome r = tool({"import", "map.tmj", "-o", "out.vmp"});
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_NE(r.err.find("cannot import map.tmj; nothing was written"), std::string::npos)
            << c.what << "\n"
            << r.err;
        // The two leading spaces are the indent of a complaint, which ties the match to where one
        // begins.
        EXPECT_NE(r.err.find("  " + c.expect), std::string::npos) << c.what << "\n" << r.err;
        EXPECT_EQ(bytes("out.vmp"), before) << c.what;
    }
}

TEST_F(VmpTool, ImportReadsTiledsOtherCellEncodingsAndEmbeddedTilesets) {
    // A 3 x 2 wood level whose cells are tiles 0 to 5, in each of the ways Tiled can keep them.
    small_level().write(at("lev.vmp"));
    // Run for the wood.tsx it leaves beside the map: the head below refers to that file, and the
    // last part of the test embeds it.
    ASSERT_EQ(tool({"export", "lev.vmp", "-o", "wood.tmx"}).status, 0);
    const std::string head = R"(<?xml version="1.0" encoding="UTF-8"?>
<map version="1.8" orientation="orthogonal" renderorder="right-down" width="3" height="2"
     tilewidth="14" tileheight="14" infinite="0">
 <properties><property name="tileset" type="int" value="1"/></properties>
 <tileset firstgid="1" source="wood.tsx"/>
 <layer id="1" name="tiles" width="3" height="2">
)";
    // There is no sprites tileset in this map, so the hero is a plain rectangle known by its type
    // alone. Its x and y become the hero's start, (3, 4).
    const std::string tail = R"(
 </layer>
 <objectgroup id="2" name="objects">
  <object id="1" type="hero" x="3" y="4" width="29" height="40"/>
 </objectgroup>
</map>
)";
    // In the base64 forms Tiled packs each gid as 4 bytes, low byte first, before any compression.
    // The plain one has line breaks and spaces around its text, which import must skip. The xml
    // entry must stay first, as encodings[0] is used again below.
    const std::vector<std::pair<const char*, std::string>> encodings = {
        {"xml",
         "<data><tile gid=\"1\"/><tile gid=\"2\"/><tile gid=\"3\"/><tile gid=\"4\"/><tile gid=\"5\"/><tile "
         "gid=\"6\"/></data>"},
        {"base64", "<data encoding=\"base64\">\n   AQAAAAIAAAADAAAABAAAAAUAAAAGAAAA\n  </data>"},
        {"zlib", "<data encoding=\"base64\" compression=\"zlib\">eJxjZGBgYAJiZiBmAWJWIGYDYgAA+AAW</data>"},
        {"gzip",
         "<data encoding=\"base64\" "
         "compression=\"gzip\">H4sIAAAAAAACA2NkYGBgAmJmIGYBYlYgZgNiAL4Hb68YAAAA</data>"},
    };
    Level want(3, 2, 1);
    for (int i = 0; i < 6; ++i) want.grid[size_t(i)] = static_cast<unsigned char>(i);
    want.h.startx = 3;
    want.h.starty = 4;
    for (const auto& [what, data] : encodings) {
        // The explicit copy keeps head unchanged for the next round and for the maps built after
        // the loop.
        write_text(at("enc.tmx"), std::string(head).append(data).append(tail));
        Outcome r = tool({"import", "enc.tmx", "-o", "enc.vmp"});
        ASSERT_EQ(r.status, 0) << what << "\n" << r.err;
        EXPECT_EQ(bytes("enc.vmp"), want.bytes()) << what;
    }
    write_text(at("enc.tmx"),
               head + "<data encoding=\"base64\" compression=\"zstd\">KLUv/QBYAAA=</data>" + tail);
    // Writes to a name of its own: enc.vmp exists from the loop, so it could not show that nothing
    // was written.
    Outcome r = tool({"import", "enc.tmx", "-o", "zstd.vmp"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("layer 'tiles': cell data compressed with zstd cannot be read"), std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(at("zstd.vmp")));

    // The tileset kept inside the map rather than beside it.
    std::string tsx = read_text(at("wood.tsx").string());
    // Drops the XML declaration, which may stand only at the very start of a document and not
    // inside the map.
    tsx = tsx.substr(tsx.find("<tileset"));
    // A tileset file has no firstgid, because the map assigns it; once embedded, the element must
    // carry it itself. 8 is the length of "<tileset", so the attribute goes right behind the name.
    tsx.insert(tsx.find("<tileset") + 8, " firstgid=\"1\"");
    std::string embedded = head;
    // Must match the line in head character for character: if it were not found, replace would
    // throw.
    const std::string reference = " <tileset firstgid=\"1\" source=\"wood.tsx\"/>";
    embedded.replace(embedded.find(reference), reference.size(), tsx);
    write_text(at("embedded.tmx"), embedded + encodings[0].second + tail);
    r = tool({"import", "embedded.tmx", "-o", "embedded.vmp"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(bytes("embedded.vmp"), want.bytes());
}

TEST_F(VmpTool, ImportTakesAnEnemysKindFromItsKindProperty) {
    small_level().write(at("lev.vmp"));
    const Bytes original = bytes("lev.vmp");
    ASSERT_EQ(tool({"export", "lev.vmp", "-o", "map.tmj"}).status, 0);
    json m = json::parse(read_text(at("map.tmj").string()));
    json& objects = m["layers"][1]["objects"];
    ASSERT_EQ(objects[1]["name"], "Zombie");
    // The Zombie's kind chosen as Bear in Tiled's drop-down, its sprite left as it was; and an
    // enemy drawn as a plain rectangle with only a kind.
    for (json& p : objects[1]["properties"])
        if (p["name"] == "kind") p["value"] = "Bear";
    // With no gid there is no sprite to tell the kind, so the property decides alone. It is
    // written in small letters and still has to be read as Snake, kind 6.
    objects.push_back({{"id", 50},
                       {"x", 30},
                       {"y", 40},
                       {"width", 14},
                       {"height", 14},
                       {"properties", {{{"name", "kind"}, {"type", "string"}, {"value", "snake"}}}}});
    write_text(at("map.tmj"), m.dump());
    Outcome r = tool({"import", "map.tmj", "-o", "edited.vmp"});
    ASSERT_EQ(r.status, 0) << r.err;
    // When sprite and property disagree the property wins, and import says so in a note instead of
    // refusing the map.
    EXPECT_NE(
        r.err.find("note: object 2 'Zombie' is drawn as Zombie but its kind is Bear: the level places Bear"),
        std::string::npos)
        << r.err;
    const Bytes edited = bytes("edited.vmp");
    const int count = le16(original, 8);
    EXPECT_EQ(le16(edited, 8), count + 1);
    EXPECT_EQ(edited[13], 3);                      // slot 0: a Bear now
    // Slots count from 0, so the old count is the index of the added slot: with 2 enemies it
    // starts at 13 + 5 * 2 = 23, with x at 24 and y at 26.
    EXPECT_EQ(edited[13 + 5 * size_t(count)], 6);  // the new one last: a Snake
    EXPECT_EQ(le16(edited, 13 + 5 * count + 1), 30);
    EXPECT_EQ(le16(edited, 13 + 5 * count + 3), 40);
}

TEST_F(VmpTool, ImportRefusesAChangedTilesetInOneLine) {
    small_level().write(at("lev.vmp"));
    ASSERT_EQ(tool({"export", "lev.vmp", "-o", "map.tmx"}).status, 0);
    std::string tmx = read_text(at("map.tmx").string());
    const std::string was = "<property name=\"tileset\" type=\"int\" value=\"1\" />";
    const size_t at_property = tmx.find(was);
    // The text must match the exporter's spelling, down to the space before the slash. If it did
    // not, this stops the test and shows the start of the map.
    ASSERT_NE(at_property, std::string::npos) << tmx.substr(0, 600);
    tmx.replace(at_property, was.size(), "<property name=\"tileset\" type=\"int\" value=\"3\" />");
    write_text(at("map.tmx"), tmx);
    Outcome r = tool({"import", "map.tmx", "-o", "out.vmp"});
    EXPECT_EQ(r.status, 1);
    // The whole output is compared, so the one wrong property must give one complaint and not
    // another for each cell whose tileset no longer fits.
    EXPECT_EQ(r.err,
              "vmptool: cannot import map.tmx; nothing was written:\n"
              "  map property tileset: 3, but the tiles are of tileset 'wood', the game's tileset 1; a "
              "level's tileset cannot be changed in Tiled (set it back to 1)\n");
    EXPECT_FALSE(fs::exists(at("out.vmp")));
}
