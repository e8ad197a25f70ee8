// Postcards and links: a level's picture that carries the level, taken back byte for byte by
// every command that opens a level, and refused whole when it is damaged or lies; the page
// address that holds a level.
#include "platform/postcard.h"

#include <zlib.h>

#include <functional>

#include "vmptool_fixture.h"

namespace vmptool_test {
namespace {

using Postcard = VmpTool;

// with_level takes and returns std::vector<uint8_t>, while the fixture's file helpers work on
// Bytes, so results are copied across here.
Bytes to_bytes(const std::vector<uint8_t>& v) { return Bytes(v.begin(), v.end()); }

// The largest levels there can be, with the hero in their far corner.
std::vector<std::pair<std::string, Level>> largest_levels() {
    std::vector<std::pair<std::string, Level>> levels;
    // 181 x 181 is 32761 cells and 2340 x 14 is 32760, both just within a signed 16-bit number.
    // One is square, the other as wide as the editor allows.
    for (auto [w, h] : {std::pair{181, 181}, std::pair{2340, 14}}) {
        Level l(w, h, 1);
        // 7 and 88 share no factor, so the grid runs through all of 0..87 before it repeats: 0, 7,
        // 14 and so on up to 84, then 3.
        for (size_t i = 0; i < l.grid.size(); ++i) l.grid[i] = static_cast<unsigned char>(i * 7 % 88);
        // With cells 14 pixels wide, the wide level gives 2340 * 14 - 40 = 32720, which still fits
        // INT16. The 40 and 50 pixels leave room for the hero's 29 x 40 sprite inside the map.
        l.h.startx = INT16(w * kSide - 40);
        l.h.starty = INT16(h * kSide - 50);
        // The "big" prefix is relied on: the round-trip test picks its size checks by it, and the
        // link test spells out big181.vmp and big2340.vmp.
        levels.emplace_back("big" + std::to_string(w) + ".vmp", l);
    }
    return levels;
}

TEST_F(Postcard, CarriesTheDemoAndTheLargestLevelsByteForByte) {
    std::vector<std::string> names;
    // Runs before the test writes levels of its own, so the list starts with what the fixture put
    // in the folder and no name gets in twice.
    for (const auto& e : fs::directory_iterator(at(".")))
        if (e.path().extension() == ".vmp") names.push_back(e.path().filename().string());
    ASSERT_GE(names.size(), 2u);
    for (const auto& [name, level] : largest_levels()) {
        level.write(at(name));
        names.push_back(name);
    }
    // What the editor loads but does not save so: a short header, bytes past the grid.
    const Bytes forest = bytes("forest.vmp");
    // Needs a forest.vmp of at least 300 bytes. The card must give back exactly these 300, not a
    // header filled up with zeros.
    write_bytes(at("short.vmp"), Bytes(forest.begin(), forest.begin() + 300));
    Bytes longer = forest;
    longer.insert(longer.end(), {1, 2, 3});
    write_bytes(at("longer.vmp"), longer);
    names.insert(names.end(), {"short.vmp", "longer.vmp"});
    for (const std::string& name : names) {
        Outcome r = tool({"render", name, "--postcard", "-o", "card.png"});
        ASSERT_EQ(r.status, 0) << name << "\n" << r.err;
        // An image viewer sees a plain picture: the level's view above the caption strip.
        const Picture shown = read_png(at("card.png"));
        ASSERT_FALSE(shown.empty()) << name;
        // Without this, the level extracted in the previous round could stand in for one that was
        // never written.
        fs::remove(at("out.vmp"));
        Outcome x = tool({"postcard", "extract", "card.png", "-o", "out.vmp"});
        ASSERT_EQ(x.status, 0) << name << "\n" << x.err;
        EXPECT_EQ(bytes("out.vmp"), bytes(name)) << name;
        if (name.starts_with("big")) {
            // Too large to show whole: the editor's view round the hero, at twice its size.
            EXPECT_EQ(shown.width, 600) << name;
            // The editor's view is 300 x 150 pixels, so doubled it takes 600 x 300. What is left,
            // 1 to 39 rows, is the caption strip.
            EXPECT_GT(shown.height, 300) << name;
            EXPECT_LT(shown.height, 340) << name;
        }
    }
}

TEST_F(Postcard, ShowsASmallLevelWholeWithItsNameAndSizeInTheCaption) {
    small_level().write(at("tiny.vmp"));
    ASSERT_EQ(tool({"render", "tiny.vmp", "--postcard", "-o", "card.png"}).status, 0);
    // The same level without a caption is the reference: the card must repeat it pixel for pixel
    // from its top left corner, with the extra rows below and any extra width to the right.
    ASSERT_EQ(tool({"render", "tiny.vmp", "-o", "plain.png"}).status, 0);
    const Picture card = read_png(at("card.png")), plain = read_png(at("plain.png"));
    ASSERT_EQ(plain.width, 20 * kSide);
    // The caption "tiny.vmp  20 x 10" is wider than the level: the card takes its width.
    EXPECT_GE(card.width, plain.width);
    EXPECT_GT(card.height, plain.height);
    // ASSERT stops at the first wrong pixel; EXPECT could report 280 x 140 of them.
    for (int y = 0; y < plain.height; ++y)
        for (int x = 0; x < plain.width; ++x) ASSERT_EQ(card.at(x, y), plain.at(x, y)) << x << "," << y;
    // White ink on the black strip, the font's pixels two a side.
    int ink = 0;
    // The strip's bottom left pixel serves as the background colour, and a pixel that differs from
    // it counts as ink. This holds as long as the caption leaves that corner free.
    for (int y = plain.height; y < card.height; ++y)
        for (int x = 0; x < card.width; ++x) ink += card.at(x, y) != card.at(0, card.height - 1);
    // The caption has 17 characters, spaces included, so this asks for more than 8 ink pixels a
    // character on average, 136 in all.
    EXPECT_GT(ink, 17 * 8);
}

TEST_F(Postcard, EveryCommandThatOpensALevelOpensAPostcard) {
    ASSERT_EQ(tool({"render", "forest.vmp", "--postcard", "-o", "card.png"}).status, 0);
    // Renamed, it is known by its first bytes.
    fs::copy_file(at("card.png"), at("card.bin"));
    for (const char* card : {"card.png", "card.bin"}) {
        SCOPED_TRACE(card);
        struct Row {
            std::vector<std::string> args;
            int status;
        };
        // diff answers 0 for equal levels and 1 for different ones, so the two diff rows show that
        // the card's level is really compared. All three inputs of merge hold the same level, so
        // the result must be forest.vmp again.
        const std::vector<Row> rows = {
            {{"info", card}, 0},
            {{"check", card, "--game", "."}, 0},
            {{"diff", "forest.vmp", card}, 0},
            {{"diff", card, "caves.vmp"}, 1},
            {{"render", card, "--game", ".", "-o", "from_card.png"}, 0},
            {{"export", card, "--game", ".", "-o", "map.tmx"}, 0},
            {{"textconv", card}, 0},
            {{"merge", "forest.vmp", card, "forest.vmp", "-o", "merged.vmp"}, 0},
        };
        for (const Row& row : rows) {
            Outcome r = tool(row.args);
            EXPECT_EQ(r.status, row.status) << row.args[0] << "\n" << r.err;
        }
        const std::string info = tool({"info", card}).out, level_info = tool({"info", "forest.vmp"}).out;
        // The size named is that of the level inside, not of the PNG.
        EXPECT_EQ(info.substr(0, info.find('\n')), std::string("file: ") + card +
                                                       ", a postcard of forest.vmp, " +
                                                       std::to_string(bytes("forest.vmp").size()) + " bytes");
        // From the first line break on, the report must not differ between the card and the level
        // file.
        EXPECT_EQ(info.substr(info.find('\n')), level_info.substr(level_info.find('\n')));
        EXPECT_EQ(tool({"textconv", card}).out, tool({"textconv", "forest.vmp"}).out);
        EXPECT_EQ(bytes("merged.vmp"), bytes("forest.vmp"));
        ASSERT_EQ(tool({"render", "forest.vmp", "-o", "from_level.png"}).status, 0);
        // Compares the PNG files themselves, so the palette and the encoding must match as well as
        // the pixels.
        EXPECT_EQ(bytes("from_card.png"), bytes("from_level.png"));
    }
}

// The chunk's bytes in a PNG of the demo level, to be spoiled one way or another.
struct Spoiled {
    // Shown by SCOPED_TRACE when a row fails.
    const char* what;
    // Gets the intact card and level and returns the whole file to try; a row ignores what it does
    // not need.
    std::function<Bytes(const Bytes& card, const Bytes& level)> make;
    // Must appear in the error output of info and of extract, and in the standard output of check.
    const char* said;
};

TEST_F(Postcard, ADamagedOrLyingPostcardAndAPlainPictureAreRefused) {
    ASSERT_EQ(tool({"render", "forest.vmp", "--postcard", "-o", "card.png"}).status, 0);
    ASSERT_EQ(tool({"render", "forest.vmp", "-o", "plain.png"}).status, 0);
    const Bytes card = bytes("card.png"), plain = bytes("plain.png"), level = bytes("forest.vmp");
    const std::vector<uint8_t> plain_png(plain.begin(), plain.end());
    // Builds the card through the tool's own writer, so a false name or level comes properly
    // wrapped and the refusal has to come from reading it.
    auto card_of = [&](const std::string& name, const Bytes& l) {
        return to_bytes(pc::postcard::with_level(plain_png, name, std::vector<uint8_t>(l.begin(), l.end())));
    };
    // Where the level's bytes begin in the card: after the chunk's head and the name.
    const std::string type = "vmLv";
    // Offset of the chunk's type. In a PNG the four bytes before it are the data's length and the
    // data follows it, so the length is at chunk - 4.
    const size_t chunk = std::search(card.begin(), card.end(), type.begin(), type.end()) - card.begin();
    // For this name the sum is chunk + 4 + 2 + 10 + 4, or chunk + 20. It holds for a card made
    // from forest.vmp; another name length moves the level.
    const size_t level_at = chunk + 4 + 2 + std::string("forest.vmp").size() + 4;
    const std::vector<Spoiled> rows = {
        {"a plain picture", [&](const Bytes&, const Bytes&) { return plain; }, "no level in it"},
        {"a level byte changed, the chunk's CRC too (its own checksum)",
         [&](const Bytes& c, const Bytes&) {
             Bytes b = c;
             // XOR flips one bit, so the byte differs whatever it was before.
             b[level_at + 100] ^= 0x40;
             // PNG numbers are big-endian: the highest byte comes first.
             const uint32_t length = uint32_t(b[chunk - 4]) << 24 | uint32_t(b[chunk - 3]) << 16 |
                                     uint32_t(b[chunk - 2]) << 8 | b[chunk - 1];
             // A PNG chunk's CRC covers the type and the data but not the length, hence 4 + length
             // from the type on. Renewed, it matches the changed data, so the level's own checksum
             // has to catch the change.
             const uint32_t crc = uint32_t(crc32(0, b.data() + chunk, 4 + length));
             for (int i = 0; i < 4; ++i)
                 b[chunk + 4 + length + i] = static_cast<unsigned char>(crc >> (24 - 8 * i));
             return b;
         },
         "the level in it is damaged: checksum mismatch"},
        {"a level byte changed",
         [&](const Bytes& c, const Bytes&) {
             Bytes b = c;
             // The same change with the CRC left as it was: the message must now blame the chunk.
             b[level_at + 100] ^= 0x40;
             return b;
         },
         "the level in it is damaged: checksum mismatch (its chunk's CRC)"},
        {"cut short in the chunk",
         [&](const Bytes& c, const Bytes&) { return Bytes(c.begin(), c.begin() + level_at + 50); },
         "runs past its end"},
        {"a chunk longer than any level needs",
         [&](const Bytes& c, const Bytes&) {
             // Cut before the length field, so that a new length and type can take its place.
             Bytes b(c.begin(), c.begin() + chunk - 4);
             const uint32_t length = 1u << 30;
             for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(length >> (24 - 8 * i)));
             b.insert(b.end(), {'v', 'm', 'L', 'v'});
             // The file ends long before the claimed 1073741824 bytes. The expected message is
             // still about the size limit, so the limit must be tested before the end of the file.
             b.resize(b.size() + 40000, 0);
             return b;
         },
         "is 1073741824 bytes, more than the"},
        {"a name leaving the folder", [&](const Bytes&, const Bytes& l) { return card_of("../up.vmp", l); },
         "its level's name is refused"},
        {"a name that is no level's", [&](const Bytes&, const Bytes& l) { return card_of("run.sh", l); },
         "does not end in .vmp"},
        {"a level of a size the editor refuses",
         [&](const Bytes&, const Bytes& l) {
             Bytes b = l;
             // The width is stored low byte first, so FF 7F reads as 0x7FFF. The height stays the
             // forest's 30, which the message repeats.
             b[4] = 0xFF, b[5] = 0x7F;  // width 32767
             return card_of("wide.vmp", b);
         },
         "its level is refused: 32767 x 30 cells"},
        {"two levels",
         [&](const Bytes& c, const Bytes& l) {
             // The input already carries a level, and with_level adds a second one rather than
             // replacing it.
             return to_bytes(pc::postcard::with_level(std::vector<uint8_t>(c.begin(), c.end()), "forest.vmp",
                                                      std::vector<uint8_t>(l.begin(), l.end())));
         },
         "it holds two levels"},
    };
    for (const Spoiled& row : rows) {
        SCOPED_TRACE(row.what);
        write_bytes(at("bad.png"), row.make(card, level));
        Outcome info = tool({"info", "bad.png"});
        EXPECT_EQ(info.status, 1);
        EXPECT_NE(info.err.find("bad.png: "), std::string::npos) << info.err;
        EXPECT_NE(info.err.find(row.said), std::string::npos) << info.err;
        Outcome check = tool({"check", "bad.png"});
        EXPECT_EQ(check.status, 1);
        EXPECT_NE(check.out.find("bad.png: error: "), std::string::npos) << check.out;
        EXPECT_NE(check.out.find(row.said), std::string::npos) << check.out;
        // No -o here, so the target's name would have to come from the card itself.
        Outcome x = tool({"postcard", "extract", "bad.png"});
        EXPECT_EQ(x.status, 1);
        EXPECT_NE(x.err.find(row.said), std::string::npos) << x.err;
    }
    EXPECT_FALSE(fs::exists(at("up.vmp")));
    EXPECT_FALSE(fs::exists(at("run.sh")));
}

TEST_F(Postcard, ExtractNeverReplacesUnaskedAndKeepsWhatItReplaces) {
    ASSERT_EQ(tool({"render", "forest.vmp", "--postcard", "-o", "card.png"}).status, 0);
    const Bytes forest = bytes("forest.vmp");
    // Other contents under the name the card carries make it visible whether extract touched the
    // file.
    write_bytes(at("forest.vmp"), bytes("caves.vmp"));
    Outcome r = tool({"postcard", "extract", "card.png"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("forest.vmp is here already; -o forest.vmp replaces it"), std::string::npos)
        << r.err;
    EXPECT_EQ(bytes("forest.vmp"), bytes("caves.vmp"));
    // Naming the file with -o is what permits the replacement.
    r = tool({"postcard", "extract", "card.png", "-o", "forest.vmp"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(bytes("forest.vmp"), forest);
    ASSERT_TRUE(fs::exists(at("backups")));
    // Takes the first entry found as the backup. The order of a directory listing is unspecified,
    // so a second file in the folder could make this check fail.
    const auto kept = fs::directory_iterator(at("backups"));
    EXPECT_EQ(read_bytes(kept->path().string()), bytes("caves.vmp"));
    // Into a fresh folder, under the name it carries.
    fs::create_directories(at("new"));
    // Runs inside the new folder with the card one level up: the level must land where the tool
    // runs, not beside the card.
    Outcome fresh = support::run_vmptool(at("new"), {"postcard", "extract", "../card.png"});
    EXPECT_EQ(fresh.status, 0) << fresh.err;
    EXPECT_EQ(read_bytes(at("new/forest.vmp").string()), forest);
    // A level file is no postcard.
    EXPECT_NE(tool({"postcard", "extract", "caves.vmp"}).err.find("not a postcard"), std::string::npos);
}

// What a link holds after "#level=": the name, and the level deflated.
std::pair<std::string, Bytes> read_link(const std::string& link) {
    // The colon is searched for from the hash on, which skips those of the scheme and the port.
    const size_t hash = link.find("#level="), colon = link.find(':', hash);
    const std::string name = link.substr(hash + 7, colon - hash - 7);
    std::string data = link.substr(colon + 1);
    while (!data.empty() && data.back() == '\n') data.pop_back();
    // The URL-safe base64 alphabet: a character's position is its 6-bit value. Padding with = is
    // not expected and would fail the check below.
    static const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    Bytes packed;
    uint32_t bits = 0;
    int count = 0;
    for (char c : data) {
        const size_t v = digits.find(c);
        // EXPECT, since gtest's ASSERT macros cannot be used in a function that returns a value.
        EXPECT_NE(v, std::string::npos) << c;
        bits = bits << 6 | uint32_t(v);
        count += 6;
        // Six bits come in at a time and the oldest eight go out once there are enough. "TWE"
        // gives 0x4D, then 0x61, and its last two bits are dropped. count stays at 12 or less, so
        // the used bits never leave the 32-bit buffer, and the cast cuts off older ones.
        if (count >= 8) {
            count -= 8;
            packed.push_back(static_cast<unsigned char>(bits >> count));
        }
    }
    // A megabyte is ample for about 32 KB of cells and the header. The single inflate call with
    // Z_FINISH needs room for the whole output, or it would not return Z_STREAM_END.
    Bytes level(1 << 20);
    z_stream z{};
    // Negative window bits mean raw deflate, without zlib's header and checksum. The zeroed z
    // makes zlib use its default allocator.
    inflateInit2(&z, -15);
    z.next_in = packed.data();
    z.avail_in = uInt(packed.size());
    z.next_out = level.data();
    z.avail_out = uInt(level.size());
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    // Cut to the real length, so that comparing with the file also checks the size.
    level.resize(z.total_out);
    inflateEnd(&z);
    return {name, level};
}

TEST_F(Postcard, ALinkHoldsTheLevelForThePageToOpen) {
    for (const auto& [name, level] : largest_levels()) level.write(at(name));
    ASSERT_EQ(tool({"render", "caves.vmp", "--postcard", "-o", "card.png"}).status, 0);
    for (const char* level : {"forest.vmp", "caves.vmp", "big181.vmp", "big2340.vmp", "card.png"}) {
        // The page's own fragment, #old, must give way to #level= and not be kept beside it.
        Outcome r = tool({"link", level, "--page", "https://example.org/edit/index.html#old"});
        ASSERT_EQ(r.status, 0) << level << "\n" << r.err;
        EXPECT_TRUE(r.out.starts_with("https://example.org/edit/index.html#level=")) << r.out;
        const auto [name, bytes_in_link] = read_link(r.out);
        // A link made from a postcard carries the level's name, not the picture's.
        const std::string file = std::string(level) == "card.png" ? "caves.vmp" : level;
        EXPECT_EQ(name, file);
        EXPECT_EQ(bytes_in_link, bytes(file)) << level;
    }
    EXPECT_TRUE(tool({"link", "forest.vmp"}).out.starts_with("http://127.0.0.1:8080/#level=forest.vmp:"));
    // A name a link cannot carry is refused.
    fs::copy_file(at("forest.vmp"), at("my level.vmp"));
    // The contents are a valid level, so the space in the name is what gets it refused.
    Outcome bad = tool({"link", "my level.vmp"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("cannot be shared"), std::string::npos) << bad.err;
}

}  // namespace
}  // namespace vmptool_test
