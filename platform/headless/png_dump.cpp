// Display memory through the DAC as an RGB PNG.
#include <png.h>

#include <cstdio>
#include <vector>

#include "../pc.h"
#include "headless.h"

namespace headless {

bool write_screen_png(const std::string& path) {
    const pc::Vga& vga = pc::machine().vga;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, pc::kScreenW, pc::kScreenH, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(pc::kScreenW * 3);
    for (int y = 0; y < pc::kScreenH; ++y) {
        for (int x = 0; x < pc::kScreenW; ++x) {
            uint32_t c = vga.argb(vga.memory[y * pc::kScreenW + x]);
            row[x * 3] = static_cast<png_byte>(c >> 16);
            row[x * 3 + 1] = static_cast<png_byte>(c >> 8);
            row[x * 3 + 2] = static_cast<png_byte>(c);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
}

}  // namespace headless
