// PNG files of the machine's pictures, and the one libpng encoder every picture is made with.
// (The browser build, which links no image library, has png_file_stored.cpp instead.)
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <string_view>
#include <vector>

#include "careful_files.h"
#include "png_encode.h"
#include "screenshot.h"

namespace pc {

namespace {

// A failure ends the write quietly: write_png says it failed, and its caller says why.
[[noreturn]] void stop(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void ignore(png_structp, png_const_charp) {}

}  // namespace

std::vector<uint8_t> encode_png_rows(const PngLayout& layout,
                                     const std::function<void(png_structp, png_infop)>& describe,
                                     const std::function<void(int, uint8_t*)>& fill) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, stop, ignore);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<png_byte> line(static_cast<size_t>(layout.width) * layout.channels);
    bool ok = info != nullptr;
    if (ok && setjmp(png_jmpbuf(png)) == 0) {
        png_set_write_fn(
            png, &out,
            [](png_structp p, png_bytep data, size_t length) {
                auto* bytes = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
                bytes->insert(bytes->end(), data, data + length);
            },
            nullptr);
        png_set_IHDR(png, info, static_cast<png_uint_32>(layout.width),
                     static_cast<png_uint_32>(layout.height), 8, layout.colour_type, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        describe(png, info);
        if (layout.unfiltered) png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
        // Deflate is most of the time of a large picture (a level at --scale 16). Level 3 is as
        // fast as the fastest there (a third of the default's time) for a file far smaller than
        // the fastest's; small pictures keep the default.
        constexpr size_t kLargePicture = size_t{1} << 22;  // pixels
        if (layout.level >= 0) png_set_compression_level(png, layout.level);
        else if (static_cast<size_t>(layout.width) * static_cast<size_t>(layout.height) >= kLargePicture)
            png_set_compression_level(png, 3);
        png_write_info(png, info);
        for (int y = 0; y < layout.height; ++y) {
            fill(y, line.data());
            png_write_row(png, line.data());
        }
        png_write_end(png, nullptr);
    } else {
        ok = false;  // libpng could not start, or failed part way
    }
    png_destroy_write_struct(&png, &info);
    if (!ok) out.clear();
    return out;
}

std::vector<uint8_t> encode_png(const Image& image, PngSize size) {
    PngLayout layout;
    layout.width = image.width;
    layout.height = image.height;
    // The machine's pictures are mostly flat colour: unfiltered, the quickest level makes a
    // dump a hundredth of its raw pixels, in about a millisecond.
    layout.level = size == PngSize::fast ? 1 : 9;
    layout.unfiltered = size == PngSize::fast;
    return encode_png_rows(
        layout, [](png_structp, png_infop) {},
        [&](int y, uint8_t* row) {
            // 8-bit RGB from the 0xAARRGGBB pixels.
            const uint32_t* in = image.pixels.data() + static_cast<size_t>(y) * image.width;
            for (int x = 0; x < image.width; ++x) {
                row[x * 3] = static_cast<uint8_t>(in[x] >> 16);
                row[x * 3 + 1] = static_cast<uint8_t>(in[x] >> 8);
                row[x * 3 + 2] = static_cast<uint8_t>(in[x]);
            }
        });
}

bool write_png(const std::string& path, const Image& image, PngSize size) {
    const std::vector<uint8_t> png = encode_png(image, size);
    std::string why;
    return !png.empty() &&
           files::write_file(path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()),
                             &why, files::Flush::none);
}

}  // namespace pc
