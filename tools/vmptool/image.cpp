/*
 * Decodes PNG files into rows of palette indices or RGBA bytes, and turns their colours into
 * indices of the game's palette. `read_png_rows` checks the file's bytes, has libpng parse the
 * header, asks the caller's plan how many rows it wants, and only then decodes and hands over
 * rows; `read_png` is the same path with the rows kept in an `Image`. `map_to_palette` takes such
 * an image and a palette from `game_palette`, and gives back a picture together with problems and
 * counts for the caller to report. Failures are returned as false with a reason, and libpng's own
 * errors reach that form through a long jump.
 */
#include "image.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <system_error>

#include "art.h"
#include "commands.h"
#include "text.h"

namespace vmp {

namespace {

constexpr uintmax_t kMostPngBytes = 64u << 20;
// Given to libpng as its limit, so width and height fit an int and the size products below stay in
// range.
constexpr png_uint_32 kMostSide = 16384;
// Deflate gives at most 1032 bytes for each byte of compressed data it reads.
constexpr uintmax_t kMostInflation = 1032;
// Measured on decoded bytes: 2048 x 2048 pixels of RGBA are exactly 16 MB and still pass.
constexpr size_t kMostInterlacedBytes = size_t{16} << 20;
constexpr size_t kProblemsShown = 20;

// Where libpng has got to in a file already in memory. `at` never passes the end of `bytes`, so
// the subtraction in `png_take` cannot wrap.
struct Source {
    const std::vector<UINT8>& bytes;
    size_t at = 0;
};

// Supplies libpng with exactly `length` bytes or raises an error. `png_error` does not return, so
// the copy is not reached when too few are left.
void png_take(png_structp png, png_bytep data, png_size_t length) {
    auto* in = static_cast<Source*>(png_get_io_ptr(png));
    if (length > in->bytes.size() - in->at) png_error(png, "the file ends early");
    std::memcpy(data, in->bytes.data() + in->at, length);
    in->at += length;
}

// libpng's messages go into the reason rather than to stderr.
void png_fail(png_structp png, png_const_charp message) {
    // The string `read_png_rows` gave as error pointer. The message is copied into it before the
    // jump, because the code after the jump builds its reason from it.
    auto* why = static_cast<std::string*>(png_get_error_ptr(png));
    *why = message;
    // libpng requires that an error handler does not return; this lands at the `setjmp` in
    // `read_png_rows`.
    png_longjmp(png, 1);
}

// Warnings are dropped: they do not stop the reading.
void png_quiet(png_structp, png_const_charp) {}

// Eight characters hold the hash, six digits and the closing zero.
std::string hex_colour(const UINT8* c) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c[0], c[1], c[2]);
    return text;
}

// The squared distance in RGB. The bytes are promoted to int, so differences may be negative, and
// the largest sum is 3 x 255 x 255 = 195075.
int distance(const UINT8* a, const std::array<UINT8, 3>& b) {
    int d = 0;
    for (size_t k = 0; k < 3; ++k) d += (a[k] - b[k]) * (a[k] - b[k]);
    return d;
}

}  // namespace

// The first entry with the key wins when the file repeats one.
std::optional<std::string> Image::text_of(const std::string& key) const {
    for (const auto& [k, v] : text)
        if (k == key) return v;
    return std::nullopt;
}

// `i` counts pixels, not bytes. An index is a valid place in `palette` because `read_png_rows`
// refuses rows with one past its end; `alpha` may be shorter, and with 1 entry in it index 5 is
// opaque.
std::array<UINT8, 4> Image::colour(size_t i) const {
    if (!indexed) return {pixels[i * 4], pixels[i * 4 + 1], pixels[i * 4 + 2], pixels[i * 4 + 3]};
    const UINT8 n = pixels[i];
    const auto& c = palette[n];
    return {c[0], c[1], c[2], n < alpha.size() ? alpha[n] : UINT8{255}};
}

// The image must come in fresh, since the palette and text entries are appended to what it holds.
// On failure some rows may already have gone to `take`, so the caller must not treat them as a
// whole picture until this returns true.
bool read_png_rows(const fs::path& file, Image& image, std::string& why, const PngPlan& plan,
                   const std::function<void(int y, const UINT8* row)>& take) {
    std::vector<UINT8> bytes;
    if (!read_file_bytes(file, kMostPngBytes, bytes, why)) return false;
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) {
        why = file.string() + " is not a PNG picture";
        return false;
    }
    // No chunk can hold more than the file does: one that claims more (a text chunk of 2 GB in
    // a 5 KB file) is refused here, before libpng sets memory aside for it.
    for (size_t at = 8; at + 12 <= bytes.size();) {
        // A chunk is a 4-byte length, high byte first, a 4-byte type, the data and a 4-byte
        // checksum. The 12 bytes around the data are known to be there from the loop's condition,
        // so the subtraction below cannot wrap.
        const size_t length = size_t{bytes[at]} << 24 | size_t{bytes[at + 1]} << 16 |
                              size_t{bytes[at + 2]} << 8 | bytes[at + 3];
        if (length > bytes.size() - at - 12) {
            why = file.string() + " is damaged: a chunk claims more bytes than the file holds";
            return false;
        }
        if (std::memcmp(&bytes[at + 4], "IEND", 4) == 0) break;
        // A header chunk of 13 bytes at 8 puts the next chunk at 8 + 12 + 13 = 33.
        at += 12 + length;
    }
    std::string problem;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &problem, png_fail, png_quiet);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // `info` is null when either of the two could not be made, so one test covers both.
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        why = "no memory to read " + file.string();
        return false;
    }
    // Everything that lives past a libpng call is made before the jump point.
    Source source{bytes};
    std::vector<UINT8> row, whole;
    std::vector<png_bytep> whole_rows;
    std::string refusal, detail;
    // Returns 0 when first passed and nonzero when `png_fail` jumps back, from any libpng call
    // below or from this function's own `png_error` calls. `png` and `info` are not assigned
    // between here and such a jump, so they still hold what must be freed.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        why = file.string() + " is damaged: " + problem;
        return false;
    }
    png_set_read_fn(png, &source, png_take);
    png_set_user_limits(png, kMostSide, kMostSide);
    png_read_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    const int type = png_get_color_type(png, info), depth = png_get_bit_depth(png, info);
    // The pixels as stored must come from the file's compressed data: a picture that claims more
    // than the file can hold is refused before any memory is set aside for its rows.
    const uintmax_t stored_bytes = uintmax_t{w} * h * png_get_channels(png, info) * uintmax_t(depth) / 8;
    // A file of 5,000 bytes could give at most 5,160,000 bytes of pixels.
    if (stored_bytes > kMostInflation * bytes.size()) {
        png_destroy_read_struct(&png, &info, nullptr);
        why = file.string() + " is damaged: its " + std::to_string(w) + " x " + std::to_string(h) +
              " pixels cannot be in a file of " + std::to_string(bytes.size()) + " bytes";
        return false;
    }
    image.width = static_cast<int>(w);
    image.height = static_cast<int>(h);
    image.indexed = type == PNG_COLOR_TYPE_PALETTE;
    image.interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    if (image.indexed) {
        png_colorp plte = nullptr;
        int count = 0;
        png_get_PLTE(png, info, &plte, &count);
        for (int i = 0; i < count; ++i) image.palette.push_back({plte[i].red, plte[i].green, plte[i].blue});
        png_bytep trns = nullptr;
        int trns_count = 0;
        if (png_get_tRNS(png, info, &trns, &trns_count, nullptr) && trns)
            image.alpha.assign(trns, trns + trns_count);
        // Pixels of 1, 2 or 4 bits come out one to a byte, unscaled, so they stay palette indices.
        if (depth < 8) png_set_packing(png);
    } else {
        // These conversions bring every picture that is not indexed to four 8-bit components:
        // 16-bit ones keep their high byte, grey is repeated as red, green and blue, and small
        // grey depths are stretched to 0..255, so that a 1-bit white is 255 and not 1.
        if (depth == 16) png_set_strip_16(png);
        if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
        if (depth < 8 && type == PNG_COLOR_TYPE_GRAY) png_set_expand_gray_1_2_4_to_8(png);
        // Without an alpha channel a tRNS chunk names one colour as see-through; it becomes alpha
        // 0 on the pixels of that colour.
        if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
        // Pixels with no alpha of their own get an opaque 255 as fourth byte.
        if (!(type & PNG_COLOR_MASK_ALPHA)) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    }
    png_textp texts = nullptr;
    const int text_count = png_get_text(png, info, &texts, nullptr);
    for (int i = 0; i < text_count; ++i)
        image.text.emplace_back(texts[i].key, texts[i].text ? texts[i].text : "");

    // Nothing of the pixels is decoded before the command has seen the header.
    const std::optional<int> wanted = plan(image, refusal);
    // Nothing means refused, which is not the same as 0 rows: with 0 the call succeeds with the
    // header alone.
    if (!wanted) {
        png_destroy_read_struct(&png, &info, nullptr);
        why = refusal;
        return false;
    }
    // A plan may ask for more than there is: 500 rows of a 200-row picture become 200, and a
    // negative number becomes 0.
    const int rows = std::clamp(*wanted, 0, image.height);
    const size_t stride = size_t{w} * (image.indexed ? 1 : 4);
    // An interlaced picture's rows come in seven passes over all of it, so it is decoded whole:
    // only a small one is.
    if (rows > 0 && image.interlaced && stride * h > kMostInterlacedBytes) {
        png_destroy_read_struct(&png, &info, nullptr);
        why = file.string() + " is interlaced and " + std::to_string(w) + " x " + std::to_string(h) +
              " pixels; an interlaced picture is read whole, up to " +
              std::to_string(kMostInterlacedBytes / 4) + " pixels (save it without interlacing)";
        return false;
    }
    // Interlace handling has to be requested before `png_read_update_info`, which works out the
    // row size after all the conversions asked for.
    if (image.interlaced) png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // The buffers below are made for `stride` bytes a row, so a decoded row of any other size must
    // stop here before libpng writes into them.
    if (rows > 0 && png_get_rowbytes(png, info) != stride) {
        // The message is kept in a string made before the jump point, since the jump runs no
        // destructors and would leak one made here.
        detail = "its rows do not decode to " + std::to_string(stride) + " bytes";
        png_error(png, detail.c_str());
    }
    // Refuses an index that has no colour, before `take` sees the row. Later lookups in
    // `image.palette` rely on this. For an indexed picture `stride` is the width, so `x` counts
    // pixels.
    auto check_row = [&](const UINT8* pixels) {
        if (!image.indexed) return;
        for (size_t x = 0; x < stride; ++x)
            if (pixels[x] >= image.palette.size()) {
                detail = "a pixel's index " + std::to_string(pixels[x]) + " is past its " +
                         std::to_string(image.palette.size()) + " colours";
                png_error(png, detail.c_str());
            }
    };
    if (image.interlaced && rows > 0) {
        whole.resize(stride * h);
        whole_rows.resize(h);
        // `whole` is not resized after this, so the row pointers stay good.
        for (png_uint_32 y = 0; y < h; ++y) whole_rows[y] = whole.data() + y * stride;
        png_read_image(png, whole_rows.data());
        // All rows were decoded, but only those the plan asked for are checked and handed on.
        for (int y = 0; y < rows; ++y) {
            check_row(whole_rows[static_cast<size_t>(y)]);
            take(y, whole_rows[static_cast<size_t>(y)]);
        }
    } else {
        row.resize(stride);
        for (int y = 0; y < rows; ++y) {
            // Rows come from the top, and decoding stops after the last one wanted.
            png_read_row(png, row.data(), nullptr);
            check_row(row.data());
            take(y, row.data());
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

bool read_png(const fs::path& file, Image& image, std::string& why, const PngPlan& plan) {
    image.pixels.clear();
    image.rows = 0;
    size_t stride = 0;
    // Wraps the caller's plan to learn the row size and set memory aside once. It runs before the
    // first row arrives, so `stride` is set by the time the row handler below uses it.
    const PngPlan reserve = [&](const Image& header, std::string& refusal) {
        const std::optional<int> rows = plan(header, refusal);
        stride = size_t(header.width) * (header.indexed ? 1 : 4);
        if (rows) image.pixels.reserve(stride * size_t(std::clamp(*rows, 0, header.height)));
        return rows;
    };
    return read_png_rows(file, image, why, reserve, [&](int y, const UINT8* row) {
        image.pixels.insert(image.pixels.end(), row, row + stride);
        // Counted as each row is added, so `rows` matches `pixels` even when a later row fails.
        image.rows = y + 1;
    });
}

bool read_palette_file(const fs::path& file, RawPalette& raw, std::string& why,
                       std::vector<std::string>& warnings) {
    std::vector<UINT8> bytes;
    if (!read_file_bytes(file, 1u << 20, bytes, why)) return false;
    if (bytes.size() < static_cast<size_t>(kPaletteBytes)) {
        why = file.string() + " is " + std::to_string(bytes.size()) + " bytes; a palette has " +
              std::to_string(kPaletteBytes) + " (256 entries of red, green and blue)";
        return false;
    }
    if (bytes.size() > static_cast<size_t>(kPaletteBytes))
        warnings.push_back(file.filename().string() + " has " + std::to_string(bytes.size() - kPaletteBytes) +
                           " bytes after its 256 entries, which the editor ignores");
    // Counts components, not entries: one entry of 64, 70, 10 adds 2. The values are stored as
    // they are, and only a warning is given.
    int high = 0;
    for (size_t i = 0; i < 256; ++i)
        for (size_t k = 0; k < 3; ++k) {
            raw[i][k] = bytes[i * 3 + k];
            high += raw[i][k] > 63;
        }
    if (high)
        warnings.push_back(file.filename().string() + " holds " + std::to_string(high) +
                           " components above 63; the display keeps only their low 6 bits");
    return true;
}

// Tries all 64 values against what the display shows for each. The strict comparison keeps the
// lower value on a tie.
UINT8 six_bit_component(UINT8 shown) {
    int best = 0;
    for (int c = 1; c < 64; ++c)
        if (std::abs(shown_component(static_cast<UINT8>(c)) - shown) <
            std::abs(shown_component(static_cast<UINT8>(best)) - shown))
            best = c;
    return static_cast<UINT8>(best);
}

Palette shown_palette(const RawPalette& raw) {
    Palette p;
    for (size_t i = 0; i < 256; ++i)
        for (size_t k = 0; k < 3; ++k) p[i][k] = shown_component(raw[i][k]);
    return p;
}

// `palette` is set only on success. Warnings about the file are not passed on here; a caller that
// wants them uses `read_palette_file`.
bool game_palette(const fs::path& palette_file, const fs::path& game, Palette& palette, std::string& why) {
    const fs::path file = !palette_file.empty() ? palette_file : game / dos_path(kPaletteFile);
    RawPalette raw;
    std::vector<std::string> warnings;
    if (!read_palette_file(file, raw, why, warnings)) {
        // The hint is for a path worked out from the game folder, not for a file the user named.
        if (palette_file.empty()) why += " (see --game or --palette)";
        return false;
    }
    palette = shown_palette(raw);
    return true;
}

// Tries to keep the picture's own indices first, and otherwise looks up each pixel's colour. A
// pixel listed in `problems` gets no index here, so the picture is usable only when that list is
// empty.
Mapped map_to_palette(const Image& image, const Palette& palette, const Mapping& how) {
    Mapped out;
    // Sized by the rows decoded, which may be fewer than the picture's height.
    out.picture = Picture(image.width, image.rows);
    const size_t pixels = static_cast<size_t>(image.width) * image.rows;

    // The picture's own indices, where its palette shows the game's colours at every index used
    // (and only the see-through index is see-through).
    if (image.indexed) {
        std::array<bool, 256> used{};
        for (UINT8 n : image.pixels) used[n] = true;
        bool same = true;
        for (size_t n = 0; same && n < 256; ++n) {
            if (!used[n]) continue;
            const UINT8 alpha = n < image.alpha.size() ? image.alpha[n] : 255;
            const bool clear = how.transparent && n == *how.transparent;
            // The see-through index may be stored fully clear or fully solid, but its colour must
            // match too. One half-clear index that is used, say alpha 128, sends the whole picture
            // to the colour lookup.
            same = image.palette[n] == palette[n] && (clear ? alpha == 0 || alpha == 255 : alpha == 255);
        }
        if (same) {
            out.picture.pixels = image.pixels;
            return out;
        }
    }

    // Colour by colour: the lowest entry that shows it (never the see-through one for a pixel
    // that is not see-through).
    std::map<uint32_t, UINT8> entry;
    std::map<uint32_t, int> entries;  // how many show each colour
    // Counts down so that the lowest entry is written last: if 40 and 7 show the same colour,
    // `entry` ends at 7 and `entries` at 2.
    for (int n = 255; n >= 0; --n) {
        if (how.transparent && n == *how.transparent) continue;
        const auto& c = palette[static_cast<size_t>(n)];
        const uint32_t key = uint32_t{c[0]} << 16 | uint32_t{c[1]} << 8 | c[2];
        entry[key] = static_cast<UINT8>(n);
        ++entries[key];
    }
    size_t problems = 0;
    auto problem = [&](size_t i, const std::string& what) {
        // Every problem is counted but only the first 20 are kept, so 25 of them end in "... and 5
        // more pixels". In a picture 320 wide, pixel 645 is reported as (5, 2).
        if (problems++ < kProblemsShown)
            out.problems.push_back("(" + std::to_string(i % image.width) + ", " +
                                   std::to_string(i / image.width) + "): " + what);
    };
    for (size_t i = 0; i < pixels; ++i) {
        const std::array<UINT8, 4> colour = image.colour(i);
        const UINT8* c = colour.data();
        UINT8& to = out.picture.pixels[i];
        const UINT8 alpha = c[3];
        if (alpha != 255) {
            // Alpha 0 becomes the see-through index in either mode; alpha 1 to 127 does so only
            // with `nearest`, and is counted as a changed pixel.
            if (how.transparent && (alpha == 0 || (how.nearest && alpha < 128))) {
                to = *how.transparent;
                out.off_palette += alpha != 0;
                continue;
            }
            if (!how.nearest) {
                problem(i, how.transparent
                               ? "partly see-through (alpha " + std::to_string(alpha) +
                                     "); a pixel is either see-through or solid"
                               : "see-through (alpha " + std::to_string(alpha) + "); tiles are solid");
                continue;
            }
            // With `nearest`, what is left of the partly clear pixels is taken as solid by its
            // red, green and blue. It is counted here, and the count at the end of the loop takes
            // only alpha 255, so no pixel counts twice.
            ++out.off_palette;
        }
        const uint32_t key = uint32_t{c[0]} << 16 | uint32_t{c[1]} << 8 | c[2];
        const auto found = entry.find(key);
        if (found != entry.end()) {
            to = found->second;
            out.shared += entries[key] > 1;
            continue;
        }
        if (!how.nearest) {
            // The see-through entry was left out of `entry`, so its colour is not found above; the
            // message tells that case from a colour the palette lacks.
            const bool see_through_colour = how.transparent && distance(c, palette[*how.transparent]) == 0;
            problem(i,
                    "colour " + hex_colour(c) +
                        (see_through_colour ? " is only that of colour " + std::to_string(*how.transparent) +
                                                  ", the see-through one; a solid pixel needs another"
                                            : " is not in the game's palette"));
            continue;
        }
        int best = -1, best_d = 0;
        for (int n = 0; n < 256; ++n) {
            if (how.transparent && n == *how.transparent) continue;
            const int d = distance(c, palette[static_cast<size_t>(n)]);
            // The first entry allowed starts the search, and a tie keeps the lower one.
            if (best < 0 || d < best_d) best = n, best_d = d;
        }
        to = static_cast<UINT8>(best);
        out.off_palette += alpha == 255;
    }
    if (problems > kProblemsShown)
        out.problems.push_back("... and " + std::to_string(problems - kProblemsShown) + " more pixels");
    return out;
}

fs::path art_game_folder(const fs::path& given, const fs::path& file) {
    if (!given.empty()) return given;
    std::error_code ec;
    // Made absolute so that a bare file name also has a folder to look at: `tiles.png` inside
    // `/game/GRAPHICS` gives `/game`, whatever the case of the folder's name.
    const fs::path folder = fs::absolute(file, ec).parent_path();
    return !ec && lower(folder.filename().string()) == "graphics" ? folder.parent_path() : fs::path(".");
}

// Prints nothing when both counts are 0, as they are when the picture kept its own indices.
void say_mapped(const Mapped& mapped) {
    if (mapped.off_palette)
        say(std::to_string(mapped.off_palette) + " pixels took the nearest colour of the game's palette",
            "note: ");
    if (mapped.shared)
        say(std::to_string(mapped.shared) +
                " pixels have colours that several palette entries show; each took the lowest of them (a PNG "
                "indexed with the game's palette keeps its indices)",
            "note: ");
}

// Prints the list as it comes; one from `map_to_palette` is already cut short and ends with the
// number left out.
void say_problems(const std::string& headline, const std::vector<std::string>& problems) {
    say(headline);
    for (const std::string& p : problems) say_more(p);
}

}  // namespace vmp
