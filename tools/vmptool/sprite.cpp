// A sprite file (.spr, .pic: colour bytes row by row, no header; an enemy's frames one under the
// other) as an indexed PNG with the game's palette in which colour 31 is see-through, and back.
// The sprites the editor loads are checked as it checks them at start-up: an enemy kind's by
// the size its .nfo gives, the hero's and the pointer's by their fixed sizes.
#include <cctype>
#include <cstdio>
#include <optional>

#include "art.h"
#include "commands.h"
#include "editor/VORNEDIT.h"
#include "graphics/GRAFIK2.h"
#include "image.h"
#include "text.h"

namespace vmp {

namespace {

constexpr uintmax_t kMostSpriteBytes = 1u << 20;

// The sprite the editor loads from a file of this name.
struct Known {
    std::string label;     // "Bat", "the hero"
    const char* dos_name;  // as the editor names the file
    int kind = -1;         // the enemy kind's row; -1 for the hero and the pointer
    int width = 0, height = 0;
};

std::optional<Known> known_sprite(const fs::path& file) {
    const std::string name = lower(file.filename().string());
    auto named = [&](const char* dos_name) {
        return name == lower(fs::path(dos_path(dos_name)).filename().string());
    };
    if (named(HERO_FILE)) return Known{"the hero", HERO_FILE, -1, kHeroW, kHeroH};
    if (named(POINTER_FILE)) return Known{"the mouse pointer", POINTER_FILE, -1, POINTER_W, POINTER_H};
    for (int i = 0; i < kKinds; ++i)
        if (kind_has_files(i) && named(fiender[i].namn)) return Known{kind_name(i), fiender[i].namn, i, 0, 0};
    return std::nullopt;
}

// An enemy kind's size from its .nfo in the game folder (the current folder).
bool kind_size(Known& k, std::string& why) {
    fiendeinfo info{};
    if (!norm_load_file(fiender[k.kind].namn2, &info, sizeof info)) {
        why = "the game folder has no " + dos_path(fiender[k.kind].namn2);
        return false;
    }
    k.width = info.bredd;
    k.height = info.hojd;
    if (sprite_bytes(info) == 0) {
        why = dos_path(fiender[k.kind].namn2) + " gives " + k.label + " a sprite of " +
              std::to_string(k.width) + " x " + std::to_string(k.height) +
              " pixels, which the editor cannot load: it stops at start-up "
              "with \"Could not find file " +
              fiender[k.kind].namn + "!\"";
        k.width = 0;
    }
    return true;
}

std::string what_gives(const Known& k) {
    return k.kind >= 0 ? dos_path(fiender[k.kind].namn2) + " gives " + k.label + "'s sprite"
                       : "the editor loads " + k.label + " as";
}

}  // namespace

int run_sprite_export(const fs::path& spr, const fs::path& out_name, int width, const ArtOptions& options) {
    std::string ext = lower(out_name.extension().string());
    if (ext != ".png") {
        say("the picture's name must end in .png: " + out_name.string());
        return kUsage;
    }
    const fs::path file = fs::absolute(spr), out = fs::absolute(out_name);
    const fs::path game = fs::absolute(art_game_folder(options.game, file));
    const fs::path palette_file = options.palette.empty() ? fs::path() : fs::absolute(options.palette);
    std::vector<UINT8> bytes;
    std::string why;
    Palette palette;
    if (!read_file_bytes(file, kMostSpriteBytes, bytes, why) ||
        !game_palette(palette_file, game, palette, why) || !enter_game(game, why)) {
        say(why);
        return kProblems;
    }
    if (width == 0) {
        std::optional<Known> k = known_sprite(file);
        if (!k) {
            say("which width " + spr.filename().string() + " has is not known: give it with --width W", "");
            return kUsage;
        }
        if (k->kind >= 0 && (!kind_size(*k, why) || k->width == 0)) {
            say(why +
                (k->width == 0 ? "" : "; give the width with --width W, or the game folder with --game DIR"));
            return kProblems;
        }
        width = k->width;
    }
    if (bytes.empty() || bytes.size() % static_cast<size_t>(width)) {
        say(spr.string() + " is " + std::to_string(bytes.size()) + " bytes, not whole rows of " +
            std::to_string(width) + " pixels");
        return kProblems;
    }
    Picture picture(width, static_cast<int>(bytes.size() / static_cast<size_t>(width)));
    picture.pixels = bytes;
    const std::vector<UINT8> png = encode_png(picture, palette, 1, kTransparent);
    return write_output(out, png);
}

int run_sprite_import(const fs::path& png_name, const fs::path& out_name, const ArtOptions& options) {
    const std::string ext = lower(out_name.extension().string());
    if (ext != ".spr" && ext != ".pic") {
        say("the sprite's name must end in .spr (or .pic, as the mouse pointer's): " + out_name.string());
        return kUsage;
    }
    const fs::path file = fs::absolute(png_name), out = fs::absolute(out_name);
    const fs::path game = fs::absolute(art_game_folder(options.game, out));
    const fs::path palette_file = options.palette.empty() ? fs::path() : fs::absolute(options.palette);
    std::string why;
    Palette palette;
    if (!game_palette(palette_file, game, palette, why) || !enter_game(game, why)) {
        say(why);
        return kProblems;
    }
    // The picture's size is checked from its header, before any of its pixels is decoded: what
    // the editor will load from this file, checked as it checks it, and no more than a sprite
    // file export reads.
    const std::string refused = "cannot import " + png_name.string() + "; nothing was written: ";
    std::optional<Known> k = known_sprite(out);
    bool checked = k.has_value();
    if (k && k->kind >= 0) {
        checked = kind_size(*k, why);
        if (checked && k->width == 0) {
            say(refused + why);
            return kProblems;
        }
        if (!checked)
            say(why + ": " + out_name.filename().string() + " is not checked against it", "warning: ");
    }
    const PngPlan plan = [&](const Image& header, std::string& refusal) -> std::optional<int> {
        if (checked && header.width != k->width) {
            refusal = refused + "the picture is " + std::to_string(header.width) + " pixels wide, but " +
                      what_gives(*k) + " " + std::to_string(k->width) + " wide";
            return std::nullopt;
        }
        if (checked && header.height < k->height) {
            refusal = refused + "the picture is " + std::to_string(header.height) + " pixels high, but " +
                      what_gives(*k) + " " + std::to_string(k->height) + " high";
            return std::nullopt;
        }
        if (uintmax_t(header.width) * uintmax_t(header.height) > kMostSpriteBytes) {
            refusal = refused + "the picture is " + std::to_string(header.width) + " x " +
                      std::to_string(header.height) + " pixels, more than the " +
                      std::to_string(kMostSpriteBytes) + " a sprite file may have";
            return std::nullopt;
        }
        return header.height;
    };
    Image image;
    if (!read_png(file, image, why, plan)) {
        say(why);
        return kProblems;
    }
    const Mapped mapped = map_to_palette(image, palette, {kTransparent, options.nearest});
    if (!mapped.problems.empty()) {
        say_problems("cannot import " + png_name.string() +
                         "; nothing was written. Pixels off the game's palette (--nearest takes the nearest "
                         "colour):",
                     mapped.problems);
        return kProblems;
    }
    // An enemy's file holds more frames than the editor's first height x width bytes: a picture of
    // fewer rows than a sprite the editor loads replaces what it covers and leaves the rest as it
    // was. Any other file shorter than before is said to be.
    std::vector<UINT8> bytes = mapped.picture.pixels, old;
    std::error_code ec;
    if (fs::exists(out, ec)) {
        if (!read_file_bytes(out, kMostSpriteBytes, old, why)) {
            say(refused + why);
            return kProblems;
        }
        const std::string name = out_name.filename().string(), was = std::to_string(old.size()),
                          now = std::to_string(bytes.size());
        if (old.size() > bytes.size() && checked) {
            say(name + " holds " + was + " bytes, and the picture covers the first " + now + ": the " +
                    std::to_string(old.size() - bytes.size()) +
                    " after them are kept as they were (remove the file first to write the picture alone)",
                "note: ");
            bytes.insert(bytes.end(), old.begin() + static_cast<std::ptrdiff_t>(bytes.size()), old.end());
        } else if (old.size() > bytes.size()) {
            say(name + " was " + was + " bytes and is now the picture's " + now, "note: ");
        }
    }
    say_mapped(mapped);
    return write_output(out, bytes);
}

}  // namespace vmp
