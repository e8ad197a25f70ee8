// The game's palette (256 entries of 6-bit red, green and blue) as the palettes paint programs
// read: a GIMP palette (.gpl, which Aseprite reads too), a swatch picture (.png, 16 x 16 squares
// of 16 pixels, entry 0 top left) and an Adobe colour table (.act), and back. The colours are
// those the display shows; going back takes the 6-bit value the display shows nearest.
#include <cctype>
#include <cstdio>
#include <sstream>

#include "art.h"
#include "commands.h"
#include "image.h"
#include "text.h"

namespace vmp {

namespace {

constexpr int kSwatch = 16;  // pixels a side of a colour's square
constexpr size_t kActBytes = 768;
constexpr int kMostSwatchPicture = 16 * 256;  // pixels a side: squares of up to 256 pixels

enum class Kind { Gpl, Png, Act, Pal, Other };

// The name's ending alone decides; the contents are not looked at here.
Kind kind_of(const fs::path& file) {
    const std::string ext = lower_extension(file);
    if (ext == ".gpl") return Kind::Gpl;
    if (ext == ".png") return Kind::Png;
    if (ext == ".act") return Kind::Act;
    if (ext == ".pal") return Kind::Pal;
    return Kind::Other;
}

// The longest line, "255 255 255", a tab, "Index 255" and the line end, is 22 characters, well
// within the buffer.
std::string gpl_text(const Palette& p, const std::string& name) {
    std::string text = "GIMP Palette\nName: " + name + "\nColumns: 16\n#\n";
    char line[48];
    for (size_t i = 0; i < 256; ++i) {
        std::snprintf(line, sizeof line, "%3d %3d %3d\tIndex %zu\n", p[i][0], p[i][1], p[i][2], i);
        text += line;
    }
    return text;
}

// Colours are appended in the order of their lines, so `colours` must come in empty. On failure it
// may hold those read so far, and `why` names the file or the line.
bool read_gpl(const std::vector<UINT8>& bytes, const std::string& place,
              std::vector<std::array<UINT8, 3>>& colours, std::string& why) {
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // getline cuts at the line feed only, so a file with CR LF endings leaves a carriage
        // return on each line.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string at = place + " line " + std::to_string(number);
        if (number == 1) {
            if (line.rfind("GIMP Palette", 0) != 0) {
                why = place + " is not a GIMP palette: it does not begin with \"GIMP Palette\"";
                return false;
            }
            continue;
        }
        // Blank lines, comments and the two header fields hold no colour but still count in
        // `number`, so a message names the line an editor shows.
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#' || line.rfind("Name:", 0) == 0 ||
            line.rfind("Columns:", 0) == 0)
            continue;
        std::istringstream fields(line);
        int c[3];
        // Only the three leading numbers are read; whatever follows them, such as the "Index 12"
        // that gpl_text writes, is ignored.
        if (!(fields >> c[0] >> c[1] >> c[2]) || c[0] < 0 || c[0] > 255 || c[1] < 0 || c[1] > 255 ||
            c[2] < 0 || c[2] > 255) {
            why = at;
            why += ": not a colour (red, green and blue from 0 to 255): ";
            why += line;
            return false;
        }
        // Tested before adding, so exactly 256 colours pass and the 257th is refused.
        if (colours.size() == 256) {
            why = place + " has more than 256 colours; the game's palette has 256";
            return false;
        }
        colours.push_back({static_cast<UINT8>(c[0]), static_cast<UINT8>(c[1]), static_cast<UINT8>(c[2])});
    }
    return true;
}

// The colours of a swatch picture: an indexed PNG's palette, or the colour at the middle of each
// of 16 x 16 squares. Only those pixels are decoded, one row at a time.
bool read_swatches(const fs::path& file, std::vector<std::array<UINT8, 3>>& colours, std::string& why) {
    int w = 0, h = 0;
    // The plan sees the header before any row is decoded and answers how many rows are wanted. An
    // indexed picture needs none, since its palette is enough; an empty answer refuses the file.
    const PngPlan plan = [&](const Image& header, std::string& refusal) -> std::optional<int> {
        if (header.indexed) return 0;
        // The sides must divide by 16 for w and h to be whole. The two are independent, so the
        // squares may be oblong.
        if (header.width % 16 || header.height % 16 || header.width == 0 || header.height == 0 ||
            header.width > kMostSwatchPicture || header.height > kMostSwatchPicture) {
            refusal = file.string() + " is neither an indexed PNG nor 16 x 16 squares of colour of at most " +
                      std::to_string(kMostSwatchPicture / 16) + " pixels a side (it is " +
                      std::to_string(header.width) + " x " + std::to_string(header.height) + " pixels)";
            return std::nullopt;
        }
        w = header.width / 16;
        h = header.height / 16;
        // With squares 16 high this is 15 * 16 + 8 + 1 = 249 rows, the last of them row 248.
        return 15 * h + h / 2 + 1;  // down to the middle of the last row of squares
    };
    Image image;
    // Squares 16 high are sampled at rows 8, 24 and so on to 248, giving sixteen rows of sixteen
    // colours in palette order. The division by h relies on the plan having set it, which it does
    // whenever it asks for rows.
    const bool read = read_png_rows(file, image, why, plan, [&](int y, const UINT8* row) {
        if (y % h != h / 2) return;
        for (int column = 0; column < 16; ++column) {
            // A row has four bytes a pixel, and the fourth is left out. Column 3 of squares 16
            // wide reads pixel 56, at byte 224.
            const UINT8* c = row + static_cast<size_t>(column * w + w / 2) * 4;
            colours.push_back({c[0], c[1], c[2]});
        }
    });
    // This palette may have fewer than 256 entries; run_palette_import fills up the rest.
    if (read && image.indexed) colours = image.palette;
    return read;
}

}  // namespace

// The output kind is settled before the palette is read, so a wrong name is a usage error whatever
// state the input is in.
int run_palette_export(const fs::path& pal, const fs::path& out) {
    const Kind kind = kind_of(out);
    if (kind != Kind::Gpl && kind != Kind::Png && kind != Kind::Act) {
        say("the palette's name must end in .gpl (GIMP, Aseprite), .png (swatches) or .act (Adobe colour "
            "table): " +
            out.string());
        return kUsage;
    }
    RawPalette raw;
    std::string why;
    std::vector<std::string> warnings;
    if (!read_palette_file(pal, raw, why, warnings)) {
        say(why);
        return kProblems;
    }
    // Warnings do not stop the export; only a failed read does.
    for (const std::string& w : warnings) say(w, "warning: ");
    const Palette shown = shown_palette(raw);
    std::vector<UINT8> bytes;
    if (kind == Kind::Gpl) {
        const std::string text = gpl_text(shown, pal.stem().string());
        bytes.assign(text.begin(), text.end());
    } else if (kind == Kind::Act) {
        // 256 colours of three bytes make the plain 768-byte table, without the count that the
        // longer form carries.
        for (const auto& c : shown) bytes.insert(bytes.end(), c.begin(), c.end());
    } else {
        // Each pixel holds the number of its square: at x 40, y 20 it is 20 / 16 * 16 + 40 / 16 =
        // 18, the third square of the second row.
        Picture swatches(16 * kSwatch, 16 * kSwatch);
        for (int y = 0; y < swatches.height; ++y)
            for (int x = 0; x < swatches.width; ++x)
                swatches.row(y)[x] = static_cast<UINT8>(y / kSwatch * 16 + x / kSwatch);
        bytes = encode_png(swatches, shown, 1, std::nullopt);
    }
    return write_output(out, bytes);
}

// Each input format is first brought to a list of 8-bit colours; the padding and the conversion to
// 6 bits below are then shared by all three.
int run_palette_import(const fs::path& in, const fs::path& out) {
    if (kind_of(out) != Kind::Pal) {
        say("the palette's name must end in .pal, as the game's " + dos_path(kPaletteFile) + ": " +
            out.string());
        return kUsage;
    }
    const Kind kind = kind_of(in);
    std::vector<std::array<UINT8, 3>> colours;
    std::vector<UINT8> bytes;
    std::string why;
    bool ok = false;
    if (kind == Kind::Png) {
        ok = read_swatches(in, colours, why);
    } else if (kind == Kind::Gpl || kind == Kind::Act) {
        ok = read_file_bytes(in, 1u << 20, bytes, why);
        if (ok && kind == Kind::Gpl) {
            ok = read_gpl(bytes, in.string(), colours, why);
        } else if (ok) {
            // 768 bytes, or 772 with the count of colours (and a see-through index) after them.
            size_t count = 256;
            // The count is stored high byte first: bytes 0 and 16 mean 16 colours. Capping it at
            // 256 keeps the loop below within the 768 colour bytes.
            if (bytes.size() == kActBytes + 4)
                count = std::min<size_t>(256, size_t{bytes[768]} << 8 | bytes[769]);
            else if (bytes.size() != kActBytes) {
                ok = false;
                why = in.string() + " is " + std::to_string(bytes.size()) +
                      " bytes; an Adobe colour table has 768 (or 772)";
            }
            // The test of `ok` keeps a table of the wrong length from being indexed at all.
            for (size_t i = 0; ok && i < count; ++i)
                colours.push_back({bytes[i * 3], bytes[i * 3 + 1], bytes[i * 3 + 2]});
        }
    } else {
        say("the palette to read must be a .gpl, .png or .act file: " + in.string());
        return kUsage;
    }
    if (!ok) {
        say(why);
        return kProblems;
    }
    // The warning has to come before the resize, which hides how many colours were read.
    if (colours.size() < 256)
        say(in.filename().string() + " has " + std::to_string(colours.size()) + " colours; entries " +
                std::to_string(colours.size()) + " to 255 are black",
            "warning: ");
    colours.resize(256, {0, 0, 0});
    std::vector<UINT8> pal;
    size_t inexact = 0;
    for (const auto& c : colours)
        for (UINT8 component : c) {
            // The value is turned back to what the display would show and compared with the one
            // read. The count is of components, so one colour can add up to three.
            const UINT8 six = six_bit_component(component);
            inexact += shown_component(six) != component;
            pal.push_back(six);
        }
    // Inexact colours are only reported; the palette is written all the same.
    if (inexact)
        say(std::to_string(inexact) +
                " components are not colours the display shows; each took the nearest it does",
            "note: ");
    return write_output(out, pal);
}

}  // namespace vmp
