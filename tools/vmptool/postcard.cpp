/*
 * Makes postcards, PNG pictures of a level that carry the level itself, takes levels back out of
 * them, and makes links that hold a whole level. The postcard and the link both start at
 * shared_level, which reads the bytes and settles a name fit to share. The postcard then draws the
 * level, cuts out a part if it is large, sets a caption below and adds the level to the finished
 * PNG. Extraction reads through the same level reader, which gives a name only when the file was a
 * postcard.
 */
#include "postcard.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "level.h"
#include "level_files.h"
#include "maprender/VORNGRAF.h"
#include "picture.h"
#include "platform/postcard.h"
#include "platform/postcard_picture.h"

namespace vmp {

namespace {

constexpr UINT8 kPaper = 0, kInk = 31;  // the palette's black and white

// `picture`'s part at (left, top), `width` x `height`, each pixel `scale` x `scale`.
Picture cut(const Picture& picture, int left, int top, int width, int height, int scale) {
    // The part must lie within `picture`, as no bounds are checked. Dividing by `scale` repeats
    // each source pixel across and down.
    Picture out(width * scale, height * scale);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            out.pixels[static_cast<size_t>(y) * out.width + x] =
                picture.pixels[static_cast<size_t>(top + y / scale) * picture.width + left + x / scale];
    return out;
}

// Where a `view`-long window of a `side`-long row goes to hold `middle` in its middle.
int window_start(int middle, int view, int side) {
    // For a view of 100 in a side of 500, middle 30 gives 0 and middle 490 gives 400, so the
    // window never leaves the row. The inner max keeps the upper bound from falling below 0 when
    // the side is shorter than the view.
    return std::clamp(middle - view / 2, 0, std::max(0, side - view));
}

}  // namespace

// Both the name and the bytes must pass before anything is shared; on false, `why` says which
// failed, and the outputs may already be filled.
bool shared_level(const fs::path& level, std::vector<UINT8>& bytes, std::string& name, std::string& why) {
    if (!read_level_file(level, bytes, why, &name)) return false;
    // A plain level file has no name inside it, so it goes by its file name.
    if (name.empty()) name = level.filename().string();
    if (const char* problem = pc::postcard::name_problem(name)) {
        why = level.string() + ": the name " + name + " cannot be shared: " + problem;
        return false;
    }
    if (const std::string problem = pc::postcard::level_problem(bytes.data(), bytes.size());
        !problem.empty()) {
        why = level.string() + ": " + problem;
        return false;
    }
    return true;
}

// An empty vector means failure.
std::vector<UINT8> postcard_png(const fs::path& level, const fs::path& game, const RenderLook& look) {
    std::vector<UINT8> bytes;
    std::string name, why;
    if (!shared_level(level, bytes, name, why)) {
        say_error(why);
        return {};
    }
    Picture whole;
    Palette palette;
    if (!draw_level(level, game, look.objects, whole, palette)) return {};
    Picture shown;
    // A level that fits is shown whole at the plain scale. A larger one shows a single view around
    // the hero's start, at twice the scale.
    if (whole.width <= kPostcardW && whole.height <= kPostcardH) {
        shown = cut(whole, 0, 0, whole.width, whole.height, look.scale);
    } else {
        // A short file's header reads as the editor loads it: what it lacks is 0.
        mapinfo h{};
        std::memcpy(&h, bytes.data(), std::min(bytes.size(), sizeof h));
        const int w = std::min<int>(VIEW_W, whole.width), hh = std::min<int>(VIEW_H, whole.height);
        // Half the hero's size is added because startx and starty mark its top left corner.
        shown = cut(whole, window_start(h.startx + kHeroW / 2, w, whole.width),
                    window_start(h.starty + kHeroH / 2, hh, whole.height), w, hh, 2 * look.scale);
    }
    const pc::postcard::Caption text =
        pc::postcard::caption(pc::postcard::caption_text(name, bytes), 2 * look.scale);
    // The card is as wide as the wider of picture and caption; both start at the left edge, and
    // what either leaves free stays paper.
    Picture card(std::max(shown.width, text.width), shown.height + text.height);
    std::fill(card.pixels.begin(), card.pixels.end(), kPaper);
    for (int y = 0; y < shown.height; ++y) std::copy_n(shown.row(y), shown.width, card.row(y));
    for (int y = 0; y < text.height; ++y)
        for (int x = 0; x < text.width; ++x)
            if (text.on[static_cast<size_t>(y) * text.width + x]) card.row(shown.height + y)[x] = kInk;
    // The scale is 1 because the picture and the caption were enlarged already.
    std::vector<UINT8> png =
        pc::postcard::with_level(encode_png(card, palette, 1, std::nullopt), name, bytes);
    if (png.empty()) say_error("cannot make the postcard of " + level.string());
    return png;
}

int run_postcard_extract(const fs::path& card_file, const fs::path& out) {
    std::vector<UINT8> bytes;
    std::string name, why;
    if (!read_level_file(card_file, bytes, why, &name)) {
        say_error(why);
        return kProblems;
    }
    if (name.empty()) {
        say_error(card_file.string() + ": not a postcard (a level file is a level already)");
        return kProblems;
    }
    const fs::path target = full_path(out.empty() ? fs::path(name) : out);
    std::error_code ec;
    // Only a name taken from the card is guarded, as the user did not choose it; a name given with
    // -o is consent to replace.
    if (out.empty() && fs::exists(fs::symlink_status(target, ec))) {
        say_error(name + " is here already; -o " + name + " replaces it (the old one kept in backups/)");
        return kProblems;
    }
    // Must come before the write, while the old level is still there to keep.
    keep_replaced_level(target);
    if (!write_file(target, bytes, why)) {
        say_error(why);
        return kProblems;
    }
    std::printf("%s: %s written\n", card_file.string().c_str(),
                (out.empty() ? fs::path(name) : out).string().c_str());
    return kDone;
}

std::string level_link(const std::string& page, const std::string& name, const std::vector<UINT8>& bytes) {
    // Raw deflate, as the page's DecompressionStream("deflate-raw") takes it.
    std::vector<UINT8> packed(compressBound(static_cast<uLong>(bytes.size())) + 64);
    z_stream z{};
    // Negative window bits ask zlib for raw deflate, without its header and checksum.
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    z.next_in = const_cast<UINT8*>(bytes.data());
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = packed.data();
    z.avail_out = static_cast<uInt>(packed.size());
    deflate(&z, Z_FINISH);
    packed.resize(z.total_out);
    deflateEnd(&z);
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string data;
    for (size_t i = 0; i < packed.size(); i += 3) {
        // Three bytes become four characters of six bits. A short last group is not padded: one
        // byte gives two characters, two give three. A lone 255 becomes "_w", from the values 63
        // and 48.
        const uint32_t n = uint32_t{packed[i]} << 16 |
                           (i + 1 < packed.size() ? uint32_t{packed[i + 1]} << 8 : 0) |
                           (i + 2 < packed.size() ? packed[i + 2] : 0);
        data += kDigits[n >> 18 & 63];
        data += kDigits[n >> 12 & 63];
        if (i + 1 < packed.size()) data += kDigits[n >> 6 & 63];
        if (i + 2 < packed.size()) data += kDigits[n & 63];
    }
    // A shared name holds nothing an address must escape but these.
    std::string escaped;
    for (char c : name) {
        if (std::strchr("&+;=", c)) {
            char hex[4];
            // Three characters and the terminator fill the buffer exactly: '&' becomes "%26".
            std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
            escaped += hex;
        } else {
            escaped += c;
        }
    }
    return page + "#level=" + escaped + ":" + data;
}

int run_link(const fs::path& level, const std::string& page) {
    std::vector<UINT8> bytes;
    std::string name, why;
    if (!shared_level(level, bytes, name, why)) {
        say_error(why);
        return kProblems;
    }
    // A fragment already on the page's address is cut off, since level_link adds its own '#'.
    const size_t hash = page.find('#');
    std::printf("%s\n",
                level_link(hash == std::string::npos ? page : page.substr(0, hash), name, bytes).c_str());
    return kDone;
}

}  // namespace vmp
