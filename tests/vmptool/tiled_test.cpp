// The Tiled format library in-process: bounded reading of files and cell data, and tilesets
// shared by the references that name them.
#include "tiled/tiled.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tiled/cells.h"
#include "tiled/file.h"

namespace {

namespace fs = std::filesystem;

// Exercises the Tiled reading functions directly, chiefly at their limits: what just fits is
// accepted and what goes past is refused. packed() deflates text in memory into the streams the
// inflating test reads; window_bits 15 gives them a zlib wrapper and 31 a gzip one. The file and
// map tests first write small files into a temporary folder. Results come back through reference
// arguments, so the tests look at those as well as at the returned bool.
std::vector<unsigned char> packed(const std::string& plain, int window_bits) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, window_bits, 9, Z_DEFAULT_STRATEGY), Z_OK);
    std::vector<unsigned char> out(deflateBound(&z, plain.size()));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    z.avail_in = uInt(plain.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

TEST(TiledCells, InflatingStopsOneBytePastTheLimit) {
    const std::string zeros(16 << 20, '\0');
    for (int window_bits : {15, 31}) {  // zlib, gzip
        const std::vector<unsigned char> bomb = packed(zeros, window_bits);
        struct Case {
            size_t limit;
            bool ok, too_long;
        };
        // The full size fits, one byte less does not, and 24 bytes is a tiny part of the 16 MB the
        // stream unpacks to, so the refusal has to come long before the end.
        for (const Case& c :
             {Case{zeros.size(), true, false}, Case{zeros.size() - 1, false, true}, Case{24, false, true}}) {
            std::vector<unsigned char> out;
            // Starts as true, so the accepted case passes only if inflate_all clears it.
            bool too_long = true;
            EXPECT_EQ(tiled::inflate_all(bomb, c.limit, out, too_long), c.ok) << c.limit;
            EXPECT_EQ(too_long, c.too_long) << c.limit;
            EXPECT_LE(out.size(), c.limit + 1) << c.limit;
        }
        // Half a stream never reaches its end: the call fails with too_long false, which sets
        // damaged data apart from data that is too long.
        std::vector<unsigned char> cut(bomb.begin(), bomb.begin() + long(bomb.size() / 2)), out;
        bool too_long = true;
        EXPECT_FALSE(tiled::inflate_all(cut, zeros.size(), out, too_long));
        EXPECT_FALSE(too_long);
    }
}

TEST(TiledCells, CsvAndRawCellsStopAtTheLimit) {
    std::vector<uint32_t> cells;
    std::string why;
    EXPECT_TRUE(tiled::decode_csv_cells("1,2,3", 3, cells, why));
    EXPECT_EQ(cells, (std::vector<uint32_t>{1, 2, 3}));
    cells.clear();
    EXPECT_FALSE(tiled::decode_csv_cells("1,2,3,4", 3, cells, why));
    EXPECT_EQ(why, "the cell data holds more than 3 cells");
    cells.clear();
    EXPECT_FALSE(tiled::decode_base64_cells("AQAAAAIAAAADAAAABAAAAA==", "", 3, cells, why));  // 4 cells
    EXPECT_EQ(why, "the cell data holds more than 3 cells");
}

TEST(TiledFile, ReadsRegularFilesUpToTheLimitOnly) {
    support::TempDir dir;
    const fs::path file = dir.path() / "f";
    std::ofstream(file) << "12345";
    std::string bytes, why;
    EXPECT_TRUE(tiled::read_file(file, 5, bytes, why));
    EXPECT_EQ(bytes, "12345");
    EXPECT_FALSE(tiled::read_file(file, 4, bytes, why));
    EXPECT_EQ(why, file.string() + " is 5 bytes, more than the 4 it may have");
    // bytes still held the text of the first read, so the refusal must have emptied it.
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(tiled::read_file(dir.path() / "none", 5, bytes, why));
    EXPECT_EQ(why, (dir.path() / "none").string() + " cannot be read: No such file or directory");
}

TEST(TiledRead, EveryReferenceToATilesetFileSharesOneReading) {
    support::TempDir dir;
    std::ofstream(dir.path() / "t.tsx")
        << R"(<tileset name="t" tilewidth="14" tileheight="14" tilecount="1" columns="1"/>)";
    // "t.tsx" and "./t.tsx" are different texts for one file, so sharing cannot rest on comparing
    // the source strings. The fourth tileset has no source and belongs to the map alone.
    std::ofstream(dir.path() / "m.tmx") << R"(<map width="1" height="1" tilewidth="14" tileheight="14">
 <tileset firstgid="1" source="t.tsx"/><tileset firstgid="2" source="./t.tsx"/>
 <tileset firstgid="3" source="t.tsx"/><tileset firstgid="4" name="inline"/>
 <layer name="l" width="1" height="1"><data encoding="csv">1</data></layer></map>)";
    tiled::Map map;
    std::vector<std::string> errors;
    ASSERT_TRUE(tiled::read_map(dir.path() / "m.tmx", map, errors)) << errors.front();
    ASSERT_EQ(map.tilesets.size(), 4u);
    ASSERT_TRUE(map.tilesets[0].external);
    EXPECT_EQ(map.tilesets[0].get().name, "t");
    EXPECT_EQ(map.tilesets[1].external, map.tilesets[0].external);
    EXPECT_EQ(map.tilesets[2].external, map.tilesets[0].external);
    EXPECT_FALSE(map.tilesets[3].external);
    EXPECT_EQ(map.tilesets[3].get().name, "inline");
}

}  // namespace
