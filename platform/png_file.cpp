// PNG files of the machine's pictures, written with libpng. (The browser build, which links no
// image library, has png_file_stored.cpp instead.)
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

#include "screenshot.h"

namespace pc {

namespace {

// A failure ends the write quietly: write_png says it failed, and its caller says why.
[[noreturn]] void stop(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void ignore(png_structp, png_const_charp) {}

}  // namespace

bool write_png(const std::string& path, const Image& image, PngSize size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, stop, ignore);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Rows of 8-bit RGB from the 0xAARRGGBB pixels, one at a time.
    std::vector<png_byte> row(static_cast<size_t>(image.width) * 3);
    bool ok = info != nullptr;
    if (ok && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, f);
        png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height),
                     8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        if (size == PngSize::fast) {
            // The machine's pictures are mostly flat colour: unfiltered, the quickest level
            // makes a dump a hundredth of its raw pixels, in about a millisecond.
            png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
            png_set_compression_level(png, 1);
        } else {
            png_set_compression_level(png, 9);
        }
        png_write_info(png, info);
        for (int y = 0; y < image.height; ++y) {
            const uint32_t* in = image.pixels.data() + static_cast<size_t>(y) * image.width;
            for (int x = 0; x < image.width; ++x) {
                row[x * 3] = static_cast<png_byte>(in[x] >> 16);
                row[x * 3 + 1] = static_cast<png_byte>(in[x] >> 8);
                row[x * 3 + 2] = static_cast<png_byte>(in[x]);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
    } else {
        ok = false;  // libpng could not start, or failed part way (a write error among them)
    }
    png_destroy_write_struct(&png, &info);
    ok = (std::fclose(f) == 0) && ok;
    return ok;
}

std::vector<uint8_t> encode_png(const Image& image, PngSize size) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, stop, ignore);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<png_byte> row(static_cast<size_t>(image.width) * 3);
    bool ok = info != nullptr;
    if (ok && setjmp(png_jmpbuf(png)) == 0) {
        png_set_write_fn(
            png, &out,
            [](png_structp p, png_bytep data, size_t length) {
                auto* bytes = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
                bytes->insert(bytes->end(), data, data + length);
            },
            nullptr);
        png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height),
                     8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_set_compression_level(png, size == PngSize::fast ? 1 : 9);
        png_write_info(png, info);
        for (int y = 0; y < image.height; ++y) {
            const uint32_t* in = image.pixels.data() + static_cast<size_t>(y) * image.width;
            for (int x = 0; x < image.width; ++x) {
                row[x * 3] = static_cast<png_byte>(in[x] >> 16);
                row[x * 3 + 1] = static_cast<png_byte>(in[x] >> 8);
                row[x * 3 + 2] = static_cast<png_byte>(in[x]);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
    } else {
        ok = false;
    }
    png_destroy_write_struct(&png, &info);
    if (!ok) out.clear();
    return out;
}

}  // namespace pc
