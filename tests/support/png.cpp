/*
 * Reads PNG files back for tests along two libpng paths. The simplified interface converts a file
 * to RGBA whatever it stores, while the low-level one keeps palette indices and colours as stored
 * and is fed from a file already read whole into memory. Both give back a default-built picture
 * when libpng rejects the data. A separate conversion widens 6-bit palette components so that they
 * can be compared with those colours.
 */
#include "tests/support/png.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

#include "tests/support/files.h"

namespace support {

Picture read_png(const std::filesystem::path& path) {
    Picture pic;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return pic;
    // The format must be set before PNG_IMAGE_SIZE, which works out the buffer size from it.
    image.format = PNG_FORMAT_RGBA;
    pic.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pic.rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        // The buffer already has its full size, so returning `pic` would make empty() false for a
        // failed read.
        return Picture{};
    }
    pic.width = int(image.width);
    pic.height = int(image.height);
    return pic;
}

namespace {

struct Source {
    Bytes bytes;
    size_t at = 0;
};

void read_from(png_structp png, png_bytep out, png_size_t length) {
    auto* source = static_cast<Source*>(png_get_io_ptr(png));
    // png_error does not return: it jumps back to the setjmp in read_indexed_png, so the copy
    // below is not reached.
    if (source->at + length > source->bytes.size()) png_error(png, "the file ends early");
    std::memcpy(out, source->bytes.data() + source->at, length);
    source->at += length;
}

}  // namespace

IndexedPicture read_indexed_png(const std::filesystem::path& path) {
    IndexedPicture pic;
    Source source{read_bytes(path)};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return IndexedPicture{};
    }
    png_set_read_fn(png, &source, read_from);
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    if (png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE && png_get_bit_depth(png, info) == 8) {
        pic.width = int(png_get_image_width(png, info));
        pic.height = int(png_get_image_height(png, info));
        png_bytepp rows = png_get_rows(png, info);
        for (int y = 0; y < pic.height; ++y)
            pic.indices.insert(pic.indices.end(), rows[y], rows[y] + pic.width);
        png_colorp colours;
        int count = 0;
        png_get_PLTE(png, info, &colours, &count);
        for (int i = 0; i < count; ++i)
            pic.palette.push_back({colours[i].red, colours[i].green, colours[i].blue});
        png_bytep alpha;
        int alphas = 0;
        // The first index with alpha 0 is kept; a second turns the value to -2, which then stays.
        // Partly transparent entries do not count.
        if (png_get_tRNS(png, info, &alpha, &alphas, nullptr))
            for (int i = 0; i < alphas; ++i)
                if (alpha[i] == 0) pic.transparent = pic.transparent == -1 ? i : -2;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return pic;
}

// Scales 0..63 to 0..255, rounding down: 63 gives 255 and 32 gives 129 (8160 / 63). `pal` must
// hold at least 768 bytes.
std::vector<std::array<unsigned char, 3>> shown_palette(const std::vector<unsigned char>& pal) {
    std::vector<std::array<unsigned char, 3>> colours(256);
    for (size_t i = 0; i < 256; ++i)
        for (size_t k = 0; k < 3; ++k) colours[i][k] = static_cast<unsigned char>(pal[i * 3 + k] * 255 / 63);
    return colours;
}

}  // namespace support
