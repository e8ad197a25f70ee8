// vmptool on hostile files and paths: special files refused by name, reading bounded by what a
// format can need (in time and memory too), numbers past their fields refused.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <chrono>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "vmptool_fixture.h"

using namespace vmptool_test;

// ---- hostile files and paths ----

namespace {

std::string base64(const std::string& bytes) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t n = uint32_t(uint8_t(bytes[i])) << 16;
        if (i + 1 < bytes.size()) n |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size()) n |= uint8_t(bytes[i + 2]);
        out += digits[n >> 18 & 63];
        out += digits[n >> 12 & 63];
        out += i + 1 < bytes.size() ? digits[n >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? digits[n & 63] : '=';
    }
    return out;
}

// A 3 x 2 wood map around `tileset` (its <tileset> elements) and `data` (the layer's <data>).
std::string tmx(const std::string& tileset, const std::string& data) {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<map version="1.8" orientation="orthogonal" renderorder="right-down" width="3" height="2"
     tilewidth="14" tileheight="14" infinite="0">
 <properties><property name="tileset" type="int" value="1"/></properties>
)" + tileset +
           R"(
 <layer id="1" name="tiles" width="3" height="2">
)" + data + R"(
 </layer>
 <objectgroup id="2" name="objects">
  <object id="1" type="hero" x="3" y="4" width="29" height="40"/>
 </objectgroup>
</map>
)";
}

const std::string kWoodRef = R"( <tileset firstgid="1" source="wood.tsx"/>)";
const std::string kCsv = R"(<data encoding="csv">1,2,3,4,5,6</data>)";

class HostileInput : public VmpTool {
protected:
    void SetUp() override {
        VmpTool::SetUp();
        small_level().write(at("lev.vmp"));
        ASSERT_EQ(tool({"export", "lev.vmp", "-o", "wood.tmx"}).status, 0);
        ASSERT_EQ(tool({"export", "lev.vmp", "-o", "wood.tmj"}).status, 0);
    }
    // The tool with a deadline, so that a tool that waits forever fails the test instead of hanging
    // it, and when given a limit on its memory.
    Outcome tool(const std::vector<std::string>& args, size_t memory_mb = 0) {
        return support::run_vmptool(dir_.path(), args, std::chrono::seconds(60), memory_mb);
    }
    // Imports `map`, expecting a refusal that says `expect`, and no level written.
    void refused(const std::string& what, const std::string& map, const std::string& expect) {
        fs::remove(at("out.vmp"));
        Outcome r = tool({"import", map, "-o", "out.vmp"});
        EXPECT_EQ(r.status, 1) << what << "\n" << r.err;
        EXPECT_NE(r.err.find(expect), std::string::npos) << what << "\n" << r.err;
        EXPECT_FALSE(fs::exists(at("out.vmp"))) << what;
    }
};

}  // namespace

TEST_F(HostileInput, FoldersAndSpecialFilesAreRefusedByName) {
    for (const char* fifo : {"pipe", "pipe.gpl", "pipe.til", "pipe.png"})
        ASSERT_EQ(mkfifo(at(fifo).c_str(), 0600), 0);
    fs::create_directory(at("folder.tmx"));
    fs::create_symlink("/dev/zero", at("zero.vmp"));
    const std::string dir = dir_.path().string();
    // Tilesets named by a map: each is refused, naming the path it stands for.
    const std::vector<std::pair<std::string, std::string>> sources = {
        {".", dir + "/. is a folder"},          {"/", "/ is a folder"},
        {"/dev/zero", "/dev/zero is a device"}, {"/dev/urandom", "/dev/urandom is a device"},
        {"pipe", dir + "/pipe is a FIFO"},
    };
    for (const auto& [source, expect] : sources) {
        write_text(at("map.tmx"), tmx(" <tileset firstgid=\"1\" source=\"" + source + "\"/>", kCsv));
        refused("source " + source, "map.tmx", "tileset: " + expect);
        json m = json::parse(read_text(at("wood.tmj").string()));
        m["tilesets"][0]["source"] = source;
        write_text(at("map.tmj"), m.dump());
        refused("source " + source + " in JSON", "map.tmj", "tileset: " + expect);
    }
    // The map itself, and levels given to each command that reads one.
    refused("a folder as the map", "folder.tmx", "map: " + dir + "/folder.tmx is a folder");
    refused("a FIFO as the map", "pipe", "map: " + dir + "/pipe is a FIFO");
    const std::vector<std::pair<std::vector<std::string>, std::string>> levels = {
        {{"check", "zero.vmp"}, "zero.vmp is a device"},
        {{"info", "pipe"}, "pipe is a FIFO"},
        {{"info", "--json", "."}, ". is a folder"},
        {{"render", "pipe", "-o", "x.png"}, "pipe is a FIFO"},
        {{"export", "zero.vmp", "-o", "x.tmx"}, "zero.vmp is a device"},
        // and the art commands' files and pictures
        {{"palette", "import", "pipe.gpl", "-o", "x.pal"}, "pipe.gpl is a FIFO"},
        {{"tiles", "export", "pipe.til", "-o", "x.png"}, "pipe.til is a FIFO"},
        {{"tiles", "import", "pipe.png", "-o", "x.til"}, "pipe.png is a FIFO"},
    };
    for (const auto& [args, expect] : levels) {
        Outcome r = tool(args);
        EXPECT_EQ(r.status, 1) << args[0] << " " << args[1] << "\n" << r.err;
        EXPECT_NE((r.err + r.out).find(expect), std::string::npos) << args[0] << "\n" << r.err;
    }
}

TEST_F(HostileInput, NoFileIsReadPastTheSizeItsFormatCanNeed) {
    // The largest level there can be still reads; a byte more is refused before it is read.
    Level biggest(151, 217, 2);  // 32767 cells
    biggest.h.startx = biggest.h.starty = 20;
    biggest.write(at("big.vmp"));
    EXPECT_EQ(tool({"check", "big.vmp"}).out, "1 level checked: ok\n");
    Bytes more = biggest.bytes();
    more.push_back(0);
    write_bytes(at("big.vmp"), more);
    for (const char* command : {"check", "info"}) {
        Outcome r = tool({command, "big.vmp"});
        EXPECT_EQ(r.status, 1) << command;
        EXPECT_NE((r.err + r.out).find("big.vmp is 33443 bytes, more than the 33442 it may have"),
                  std::string::npos)
            << command << "\n"
            << r.err;
    }
    // A map or a tileset of more than 64 MB (sparse: the test writes none of it).
    for (const char* name : {"huge.tmx", "huge.tsx"}) {
        write_text(at(name), "");
        fs::resize_file(at(name), (64 << 20) + 1);
    }
    refused("a huge map", "huge.tmx", "huge.tmx is 67108865 bytes, more than the 67108864 it may have");
    write_text(at("map.tmx"), tmx(R"( <tileset firstgid="1" source="huge.tsx"/>)", kCsv));
    refused("a huge tileset", "map.tmx", "huge.tsx is 67108865 bytes");
}

// An empty level, one byte of one, and a header cut short: each command that reads a level says
// what it finds (the sanitizer build runs these too) and makes no file of a level it refuses.
// The editor loads a short level with the missing bytes as zeros, so a size that is there is
// taken that way, with a warning.
TEST_F(HostileInput, ShortLevelsAreReadAsTheEditorReadsThem) {
    const Bytes whole = read_bytes(at("lev.vmp"));
    struct Case {
        size_t size;
        int status;          // of info, render and export
        std::string err;     // what they say
        std::string checks;  // what check says
    };
    const std::vector<Case> cases = {
        {0, 1, "short.vmp: not a level: 0 bytes",
         "short.vmp:0: error: (header): the file ends 675 bytes short"},
        {1, 1, "short.vmp: not a level: 1 byte",
         "short.vmp:1: error: (header): the file ends 674 bytes short"},
        {674, 0, "warning: short.vmp is 674 bytes, short of",
         "short.vmp:674: error: (header): the file ends 1 bytes short"},
    };
    for (const Case& c : cases) {
        write_bytes(at("short.vmp"), Bytes(whole.begin(), whole.begin() + long(c.size)));
        for (const std::vector<std::string>& args : {std::vector<std::string>{"info", "short.vmp"},
                                                     {"info", "--json", "short.vmp"},
                                                     {"render", "short.vmp", "-o", "short.png"},
                                                     {"export", "short.vmp", "-o", "short.tmx"}}) {
            Outcome r = tool(args);
            EXPECT_EQ(r.status, c.status) << c.size << " bytes, " << args[0] << "\n" << r.err;
            EXPECT_NE(r.err.find(c.err), std::string::npos) << c.size << " bytes, " << args[0] << "\n"
                                                            << r.err;
        }
        EXPECT_EQ(fs::exists(at("short.png")), c.status == 0) << c.size;
        EXPECT_EQ(fs::exists(at("short.tmx")), c.status == 0) << c.size;
        Outcome check = tool({"check", "short.vmp"});
        EXPECT_EQ(check.status, 1) << c.size;
        EXPECT_EQ(check.out.rfind(c.checks, 0), 0u) << c.size << "\n" << check.out << check.err;
    }
}

TEST_F(HostileInput, DeeplyNestedJsonIsRefusedBeforeAnythingWalksIt) {
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    json m = json::parse(read_text(at("wood.tmj").string()));
    std::string text = m.dump();
    const std::string marker = "\"properties\":[";
    text.insert(text.find(marker) + marker.size(), R"({"name":"deep","type":"class","value":)" + deep + "},");
    write_text(at("map.tmj"), text);
    refused("a property nested 100,000 deep", "map.tmj",
            "map.tmj: nests arrays and objects more than 64 deep");

    std::string tsj = read_text(at("wood.tsj").string());
    tsj.insert(tsj.find('{') + 1, R"("deep":)" + deep + ",");
    write_text(at("wood.tsj"), tsj);
    refused("a tileset nested 100,000 deep", "wood.tmj", "nests arrays and objects more than 64 deep");
}

// Nesting is found by one pass over the brackets outside strings: to the limit exactly it reads,
// brackets in strings do not count, and an object of many objects takes time in proportion to
// its size (with the depth found while parsing, 675 KB of them took 8 s, four times that 17 times
// as long).
TEST_F(HostileInput, JsonNestingIsFoundInOnePassBeforeParsing) {
    json m = json::parse(read_text(at("wood.tmj").string()));
    m["properties"].push_back({{"name", "extra"}, {"type", "class"}, {"value", "VALUE"}});
    const std::string text = m.dump();
    auto with_property = [&](const std::string& value) {
        std::string t = text;
        t.replace(t.find("\"VALUE\""), 7, value);
        write_text(at("map.tmj"), t);
    };
    // The map, its properties and the property are 3 of the 64.
    for (const auto& [depth, ok] : {std::pair{61, true}, std::pair{62, false}}) {
        with_property(std::string(size_t(depth), '[') + std::string(size_t(depth), ']'));
        if (ok) {
            Outcome r = tool({"import", "map.tmj", "-o", "out.vmp"});
            EXPECT_EQ(r.status, 0) << depth << "\n" << r.err;
        } else {
            refused("64 deep and one more", "map.tmj", "map.tmj: nests arrays and objects more than 64 deep");
        }
    }
    with_property(R"({"text":"\\\"[[[[)" + std::string(100, '[') + R"(\"{{{"})");
    Outcome strings = tool({"import", "map.tmj", "-o", "out.vmp"});
    EXPECT_EQ(strings.status, 0) << strings.err;

    std::string wide = "{";
    for (int i = 0; i < 200000; ++i) wide += (i ? ",\"" : "\"") + std::to_string(i) + "\":{}";
    with_property(wide + "}");
    Outcome r = tool({"import", "map.tmj", "-o", "out.vmp"}, 200);
    EXPECT_EQ(r.status, 0) << r.err;
}

// Every object of a map is the hero or an enemy, so a map of more than 31 is refused with their
// count before any is read: 51 MB of objects took 2 GB when each was kept.
TEST_F(HostileInput, MapsWithMoreObjectsThanALevelHoldsAreRefusedWithTheirCount) {
    auto with_enemies = [&](int count, const std::string& more = "") {
        std::string objects;
        for (int i = 0; i < count; ++i)
            objects += "  <object id=\"" + std::to_string(10 + i) +
                       "\" x=\"14\" y=\"14\"><properties><property name=\"sort\" type=\"int\" "
                       "value=\"1\"/></properties></object>\n";
        std::string map = tmx(kWoodRef, kCsv);
        map.insert(map.find(" </objectgroup>"), objects + more);
        return map;
    };
    // The hero and 30 enemies; what looks like objects in a comment or CDATA is not counted.
    write_text(at("full.tmx"), with_enemies(30, "<!-- <object/> <object/> --><![CDATA[<object/>]]>\n"));
    Outcome full = tool({"import", "full.tmx", "-o", "out.vmp"});
    EXPECT_EQ(full.status, 0) << full.err;
    const std::string past = "more than the 31 it may have: a level holds the hero and at most 30 enemies";
    write_text(at("over.tmx"), with_enemies(31));
    refused("31 enemies", "over.tmx", "over.tmx: 32 objects, " + past);
    json m = json::parse(read_text(at("wood.tmj").string()));
    json& objects = m["layers"][1]["objects"];
    while (objects.size() < 32) objects.push_back(objects.back());
    write_text(at("over.tmj"), m.dump());
    refused("31 enemies in JSON", "over.tmj", "over.tmj: 32 objects, " + past);

    std::string flood = tmx(kWoodRef, kCsv);
    std::string many;
    for (int i = 0; i < (51 << 20) / 10; ++i) many += "<object/>\n";
    flood.insert(flood.find(" </objectgroup>"), many);
    write_text(at("flood.tmx"), flood);
    fs::remove(at("out.vmp"));
    Outcome r = tool({"import", "flood.tmx", "-o", "out.vmp"}, 200);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("flood.tmx: 5347738 objects, " + past), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(at("out.vmp")));
}

// Every element, attribute and value takes memory once a file is parsed: a file holding more
// than a level's map can need is refused before it is (51 MB of empty properties took 1.4 GB,
// of cells 1 GB).
TEST_F(HostileInput, FilesHoldingFarMoreThanAMapNeedsAreRefusedBeforeParsing) {
    std::string properties = tmx(kWoodRef, kCsv);
    std::string many;
    for (int i = 0; i < (51 << 20) / 12; ++i) many += "<property/>\n";
    properties.insert(properties.find("</properties>"), many);
    write_text(at("properties.tmx"), properties);
    json m = json::parse(read_text(at("wood.tmj").string()));
    m["layers"][0]["data"] = "CELLS";
    std::string cells = m.dump();
    many = "[";
    for (int i = 0; i < (51 << 20) / 2; ++i) many += "1,";
    cells.replace(cells.find("\"CELLS\""), 7, many + "1]");
    write_text(at("cells.tmj"), cells);
    for (const auto& [map, expect] : {std::pair{"properties.tmx", "properties.tmx: holds 4456"},
                                      std::pair{"cells.tmj", "cells.tmj: holds 26738"}}) {
        fs::remove(at("out.vmp"));
        Outcome r = tool({"import", map, "-o", "out.vmp"}, 200);
        EXPECT_EQ(r.status, 1) << map << "\n" << r.err;
        EXPECT_NE(r.err.find(expect), std::string::npos) << map << "\n" << r.err;
        EXPECT_FALSE(fs::exists(at("out.vmp"))) << map;
    }
}

TEST_F(HostileInput, CompressedCellsInflateNoFurtherThanTheLayerNeeds) {
    // 6 cells need 24 bytes; these streams hold 64 MB of zeros.
    const std::string zeros(64 << 20, '\0');
    for (const char* compression : {"zlib", "gzip"}) {
        z_stream z{};
        ASSERT_EQ(deflateInit2(&z, 9, Z_DEFLATED, std::string(compression) == "gzip" ? 31 : 15, 9,
                               Z_DEFAULT_STRATEGY),
                  Z_OK);
        std::string packed(deflateBound(&z, zeros.size()), '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
        z.avail_in = uInt(zeros.size());
        z.next_out = reinterpret_cast<Bytef*>(packed.data());
        z.avail_out = uInt(packed.size());
        ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
        packed.resize(z.total_out);
        deflateEnd(&z);
        write_text(at("bomb.tmx"), tmx(kWoodRef, std::string("<data encoding=\"base64\" compression=\"") +
                                                     compression + "\">" + base64(packed) + "</data>"));
        refused(compression, "bomb.tmx",
                std::string("layer 'tiles': the ") + compression + " cell data holds more than 6 cells");
    }
    // A layer larger than a level can be is refused before its cells are read.
    write_text(at("wide.tmx"),
               std::regex_replace(tmx(kWoodRef, kCsv), std::regex("width=\"3\" height=\"2\">"),
                                  "width=\"100000\" height=\"100000\">"));
    refused("a huge layer", "wide.tmx",
            "layer 'tiles': 100000 x 100000 cells, more than the 32767 a layer may have");
}

TEST_F(HostileInput, NumbersBeyondTheirFieldsAreRefusedByName) {
    const json exported = json::parse(read_text(at("wood.tmj").string()));
    struct Case {
        const char* what;
        std::function<void(json&)> edit;
        std::string expect;
    };
    const std::vector<Case> cases = {
        {"a width past 64 bits", [](json& m) { m["width"] = json::parse("444444444444444444444"); },
         "wood.tmj: width is 4.4444444444444446e+20, outside -2147483648..2147483647"},
        {"a height far below", [](json& m) { m["height"] = -1e300; },
         "wood.tmj: height is -1e+300, outside -2147483648..2147483647"},
        {"a width past 32 bits", [](json& m) { m["width"] = 3000000000u; },
         "wood.tmj: width is 3000000000, outside -2147483648..2147483647"},
        {"a first tile number past 32 bits", [](json& m) { m["tilesets"][0]["firstgid"] = 1e19; },
         "tileset: firstgid is 1e+19, outside 0..4294967295"},
        {"a layer width past 64 bits",
         [](json& m) { m["layers"][0]["width"] = json::parse("18446744073709551616"); },
         "layer 'tiles': width is 1.8446744073709552e+19, outside"},
        {"an object's tile past 32 bits", [](json& m) { m["layers"][1]["objects"][1]["gid"] = 5e9; },
         "gid is 5000000000.0, outside 0..4294967295"},
    };
    for (const Case& c : cases) {
        json m = exported;
        c.edit(m);
        write_text(at("wood.tmj"), m.dump());
        refused(c.what, "wood.tmj", c.expect);
    }
}

TEST_F(HostileInput, EachExternalTilesetIsReadOnceAndInlineOnesAreFoundBySearch) {
    // 4,000 references to one tileset file, each its own range of tile numbers; the cells use
    // the last. Then 20,000 tilesets kept in the map, listed out of order.
    std::string refs = kWoodRef;
    for (int i = 1; i <= 4000; ++i)
        refs += "\n <tileset firstgid=\"" + std::to_string(1 + 256 * i) + "\" source=\"wood.tsx\"/>";
    write_text(at("many.tmx"),
               std::regex_replace(tmx(refs, kCsv), std::regex("1,2,3,4,5,6"), "1,2,3,4,5,1024001"));
    Outcome r = tool({"import", "many.tmx", "-o", "many.vmp"});
    ASSERT_EQ(r.status, 0) << r.err.substr(0, 2000);
    EXPECT_EQ(bytes("many.vmp").back(), 0);  // tile 0 of the last range

    std::string inline_sets;
    for (int i = 20000; i >= 1; --i)
        inline_sets += "\n <tileset firstgid=\"" + std::to_string(1000 + i) + "\" name=\"s" +
                       std::to_string(i) +
                       "\" tilewidth=\"14\" tileheight=\"14\" tilecount=\"1\" columns=\"1\"/>";
    write_text(at("inline.tmx"), std::regex_replace(tmx(kWoodRef + inline_sets, kCsv),
                                                    std::regex("1,2,3,4,5,6"), "1,2,3,4,5,15001"));
    r = tool({"import", "inline.tmx", "-o", "inline.vmp"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cell (2, 1): a tile of tileset 's14001', not of the level's tileset 1"),
              std::string::npos)
        << r.err.substr(0, 2000);
}

TEST_F(HostileInput, InfoWritesANameThatIsNotUtf8WithoutLosingIt) {
    const std::string name = "k\xe4llare.vmp";  // Latin-1, as copied from an old disk
    small_level().write(at(name));
    Outcome r = tool({"info", "--json", name});
    ASSERT_EQ(r.status, 0) << r.err;
    const json j = json::parse(r.out);
    EXPECT_EQ(j["file"], "k\xef\xbf\xbdllare.vmp");
    EXPECT_EQ(j["file_hex"], "6be46c6c6172652e766d70");
    r = tool({"info", "--json", "lev.vmp"});
    EXPECT_FALSE(json::parse(r.out).contains("file_hex"));
}

TEST_F(HostileInput, ExportReplacesLinksWhereItsOwnFilesGo) {
    fs::create_directories(at("out"));
    fs::create_directories(at("elsewhere"));
    write_text(at("elsewhere/victim"), "mine");
    fs::create_directory(at("elsewhere/sprites"));
    for (const char* name : {"wood.tsx", "wood.png", "sprites.tsx"})
        fs::create_symlink("../elsewhere/victim", at(std::string("out/") + name));
    fs::create_directory_symlink("../elsewhere/sprites", at("out/sprites"));
    Outcome r = tool({"export", "lev.vmp", "-o", "out/map.tmx"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_text(at("elsewhere/victim").string()), "mine");
    EXPECT_TRUE(fs::is_empty(at("elsewhere/sprites")));
    for (const char* name : {"wood.tsx", "wood.png", "sprites.tsx", "sprites"})
        EXPECT_FALSE(fs::is_symlink(at(std::string("out/") + name))) << name;
    EXPECT_TRUE(fs::exists(at("out/sprites/hero.png")));
    // A link at the file named on the command line is replaced by the map, not written through.
    write_text(at("elsewhere/map.tmx"), "old");
    fs::create_symlink("../elsewhere/map.tmx", at("out/linked.tmx"));
    ASSERT_EQ(tool({"export", "lev.vmp", "-o", "out/linked.tmx"}).status, 0);
    EXPECT_FALSE(fs::is_symlink(at("out/linked.tmx")));
    EXPECT_EQ(read_text(at("elsewhere/map.tmx").string()), "old");
    EXPECT_EQ(read_text(at("out/linked.tmx").string()), read_text(at("out/map.tmx").string()));
}

TEST_F(HostileInput, OutputNamesUpToTheLongestAFolderTakes) {
    const std::string stem(251, 'n');  // with the extension, 255 bytes
    Outcome r = tool({"export", "lev.vmp", "-o", stem + ".tmx"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = tool({"import", stem + ".tmx", "-o", stem + ".vmp"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(bytes(stem + ".vmp"), small_level().bytes());
}
