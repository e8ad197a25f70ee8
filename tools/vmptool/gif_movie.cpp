/*
 * Builds an animated GIF in memory from full screens of palette pixels, using giflib. The first
 * add opens the stream and makes its colours the file's own table; later ones write just the
 * rectangle that differs from the last frame written. giflib appends its output to bytes_ through
 * a pointer, so the object must stay where it is between the first add and finish. The bytes are a
 * complete file only once finish has closed the stream and handed them over.
 */
#include "gif_movie.h"

#include <gif_lib.h>

#include <cstring>

#include "platform/machine.h"

namespace vmp {

namespace {

constexpr int kW = pc::kScreenW, kH = pc::kScreenH;

// giflib's write callback; UserData is the string given to EGifOpen. Returning less than `size`
// would count as a failed write.
int put_bytes(GifFileType* gif, const GifByteType* data, int size) {
    static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), size_t(size));
    return size;
}

// Reads 768 bytes, three for each colour. The caller frees the map, which is null when memory runs
// out.
ColorMapObject* colour_map(const uint8_t* dac) {
    GifColorType colours[256];
    for (int i = 0; i < 256; ++i)
        colours[i] = {pc::shown_component(dac[3 * i]), pc::shown_component(dac[3 * i + 1]),
                      pc::shown_component(dac[3 * i + 2])};
    return GifMakeMapObject(256, colours);
}

std::string gif_error(GifFileType* gif) {
    return GifErrorString(gif ? gif->Error : D_GIF_ERR_NOT_ENOUGH_MEM);
}

}  // namespace

GifMovie::GifMovie(int delay_cs, int scale) : delay_cs_(delay_cs), scale_(scale) {}

// Closes a stream that finish never reached. Closing still writes to bytes_, which is alive
// because members are destroyed after this body.
GifMovie::~GifMovie() {
    if (gif_) {
        int error = 0;
        EGifCloseFile(static_cast<GifFileType*>(gif_), &error);
    }
}

bool GifMovie::open(const uint8_t* dac, std::string* why) {
    int error = 0;
    GifFileType* gif = EGifOpen(&bytes_, put_bytes, &error);
    if (!gif) {
        *why = GifErrorString(error);
        return false;
    }
    gif_ = gif;
    // Extension blocks belong to GIF89a, and the version goes out with the screen descriptor, so
    // it is set first.
    EGifSetGifVersion(gif, true);
    ColorMapObject* map = colour_map(dac);
    const bool ok = map && EGifPutScreenDesc(gif, kW * scale_, kH * scale_, 8, 0, map) == GIF_OK;
    // giflib keeps its own copy of the map, so this one is freed whether or not the call worked.
    GifFreeMapObject(map);
    // Played over and over, as a picture on a page is.
    static const GifByteType kLoop[] = {1, 0, 0};
    if (!ok || EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
        EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") != GIF_OK ||
        EGifPutExtensionBlock(gif, 3, kLoop) != GIF_OK || EGifPutExtensionTrailer(gif) != GIF_OK) {
        *why = gif_error(gif);
        return false;
    }
    // Kept so that add can tell which later frames need a colour table of their own.
    global_dac_.assign(dac, dac + 768);
    return true;
}

bool GifMovie::add(const uint8_t* dac, const uint8_t* pixels, std::string* why) {
    if (!gif_ && !open(dac, why)) return false;
    GifFileType* gif = static_cast<GifFileType*>(gif_);
    // The rectangle that changed since the last frame; all of it for the first frame and when
    // the colours changed.
    const bool colours_changed = last_dac_.empty() || std::memcmp(last_dac_.data(), dac, 768) != 0;
    // The whole screen is the default: the first frame has nothing to compare with, and after a
    // change of colours the pixels already shown would keep their old ones.
    int left = 0, top = 0, right = kW - 1, bottom = kH - 1;
    if (!colours_changed) {
        // Starts inside out, so the first differing row sets all four edges. Changes in columns 5
        // to 9 of row 10 and 3 to 4 of row 12 give left 3, right 9, top 10, bottom 12.
        left = kW, top = kH, right = -1, bottom = -1;
        for (int y = 0; y < kH; ++y) {
            const uint8_t* now = pixels + y * kW;
            const uint8_t* was = last_.data() + y * kW;
            if (std::memcmp(now, was, kW) == 0) continue;
            top = std::min(top, y), bottom = y;
            // The row is known to differ, so both scans stop inside it.
            int l = 0, r = kW - 1;
            while (now[l] == was[l]) ++l;
            while (now[r] == was[r]) --r;
            left = std::min(left, l), right = std::max(right, r);
        }
        if (bottom < 0) return true;  // nothing changed: no frame
    }
    GraphicsControlBlock gcb{};
    // Each frame stays on screen under the next, which a frame holding only the changed rectangle
    // depends on.
    gcb.DisposalMode = DISPOSE_DO_NOT;
    gcb.DelayTime = delay_cs_;
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    const size_t n = EGifGCBToExtension(&gcb, extension);
    // Colours other than the file's own come as the frame's own table.
    ColorMapObject* local = std::memcmp(global_dac_.data(), dac, 768) != 0 ? colour_map(dac) : nullptr;
    // With scale 2, columns 3 to 9 become 14 pixels starting at x 6.
    const int w = (right - left + 1) * scale_, h = (bottom - top + 1) * scale_;
    bool ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(n), extension) == GIF_OK &&
              EGifPutImageDesc(gif, left * scale_, top * scale_, w, h, false, local) == GIF_OK;
    GifFreeMapObject(local);
    std::vector<GifPixelType> line(static_cast<size_t>(w));
    for (int y = top; ok && y <= bottom; ++y) {
        // Repeats each pixel across, and the loop after it writes the finished line as many times
        // down.
        for (int x = left; x <= right; ++x)
            for (int i = 0; i < scale_; ++i) line[size_t((x - left) * scale_ + i)] = pixels[y * kW + x];
        for (int i = 0; ok && i < scale_; ++i) ok = EGifPutLine(gif, line.data(), w) == GIF_OK;
    }
    if (!ok) {
        *why = gif_error(gif);
        return false;
    }
    // Remembered only after a complete write, so the next comparison is with what the file really
    // shows.
    last_dac_.assign(dac, dac + 768);
    last_.assign(pixels, pixels + kW * kH);
    ++frames_;
    return true;
}

bool GifMovie::finish(std::string* bytes, std::string* why) {
    if (!gif_) {
        *why = "no picture to make a time-lapse of (the session never showed the editing screen)";
        return false;
    }
    int error = 0;
    const int closed = EGifCloseFile(static_cast<GifFileType*>(gif_), &error);
    // Cleared before the result is looked at, so that the destructor does not close the stream a
    // second time.
    gif_ = nullptr;
    if (closed != GIF_OK) {
        *why = GifErrorString(error);
        return false;
    }
    *bytes = std::move(bytes_);
    return true;
}

}  // namespace vmp
