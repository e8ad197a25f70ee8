// Screenshots: numbered files in their folder, never one replaced, the picture as it was.
#include "platform/screenshot.h"

#include <gtest/gtest.h>

#include "tests/support/files.h"
#include "tests/support/png.h"

namespace fs = std::filesystem;
using support::TempDir;

namespace {

// Red grows with x and green with y, so a picture stored with swapped axes or colours would not
// compare equal. At 32 by 20 the largest values are 31 * 7 = 217 and 19 * 5 = 95, which fit their
// bytes. In wider or taller pictures they run over into the next colour, so colours should be
// compared only at small sizes.
pc::Image gradient(int w, int h) {
    pc::Image p{w, h, std::vector<uint32_t>(static_cast<size_t>(w) * h)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.pixels[y * w + x] = 0xFF000000u | uint32_t(x * 7) << 16 | uint32_t(y * 5) << 8 | 0x33;
    return p;
}

}  // namespace

TEST(Screenshot, NumbersOnFromTheHighestAndKeepsEveryFile) {
    TempDir dir;
    const std::string folder = dir / "screenshots";
    const pc::Image picture = gradient(32, 20);
    std::string why;
    EXPECT_EQ(pc::save_screenshot(folder, picture, &why), folder + "/screenshot-0001.png") << why;
    EXPECT_EQ(pc::save_screenshot(folder, picture, &why), folder + "/screenshot-0002.png") << why;
    // Others' files and a gap: the next number follows the highest, and nothing is replaced.
    support::write_text(folder + "/screenshot-0007.png", "kept");
    support::write_text(folder + "/screenshot-0099.txt", "not a screenshot");
    support::write_text(folder + "/notes.png", "not numbered");
    // The highest numbered picture is 7, so the next is 8: the gap from 3 to 6 is not filled, and
    // the 99 does not count because that file is no .png.
    EXPECT_EQ(pc::save_screenshot(folder, picture, &why), folder + "/screenshot-0008.png") << why;
    EXPECT_EQ(support::read_text(folder + "/screenshot-0007.png"), "kept");
    int files = 0;
    for (const auto& e : fs::directory_iterator(folder)) {
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
        ++files;
    }
    // Four numbered pictures (1, 2, 7 and 8), the .txt file and notes.png.
    EXPECT_EQ(files, 6);

    support::Picture back = support::read_png(folder + "/screenshot-0008.png");
    ASSERT_EQ(back.width, 32);
    ASSERT_EQ(back.height, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(back.rgb_at(x, y), picture.pixels[y * 32 + x] & 0xFFFFFF) << x << "," << y;
}

TEST(Screenshot, SaysWhyWhenItCannotSave) {
    TempDir dir;
    support::write_text(dir / "screenshots", "a file where the folder would be");
    std::string why;
    EXPECT_EQ(pc::save_screenshot(dir / "screenshots", gradient(4, 4), &why), "");
    EXPECT_NE(why.find("screenshots"), std::string::npos) << why;
    // A link in the folder's place is refused, never written through.
    fs::create_directories(dir / "elsewhere");
    fs::create_directory_symlink(dir / "elsewhere", dir / "shots");
    // The first message names "screenshots", which contains "shots": left in place, it would
    // satisfy the search below even if the second call said nothing.
    why.clear();
    EXPECT_EQ(pc::save_screenshot(dir / "shots", gradient(4, 4), &why), "");
    EXPECT_NE(why.find("shots"), std::string::npos) << why;
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
}

TEST(Screenshot, AFileThatCannotTakeThePictureIsAFailure) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    // The device opens like any file and fails only when written to, so success must not be
    // reported before the data has really gone out.
    EXPECT_FALSE(pc::write_png("/dev/full", gradient(320, 200)));  // every write: no space left
    TempDir dir;
    EXPECT_FALSE(pc::write_png(dir / "missing/a.png", gradient(4, 4)));  // no such folder
}

TEST(Screenshot, ScreenPictureIsDisplayMemoryThroughTheDac) {
    pc::Vga vga;
    vga.load_default_palette();
    // The DAC holds six bits a colour, widened to eight in the picture: 63 becomes FF, 0 stays 00,
    // and 21, a third of the range, becomes 55. That gives the FF0055 expected below.
    vga.dac[200][0] = 63;
    vga.dac[200][1] = 0;
    vga.dac[200][2] = 21;
    vga.memory[5 * pc::kScreenW + 7] = 200;
    pc::Image p = pc::screen_image(vga);
    ASSERT_EQ(p.width, 320);
    ASSERT_EQ(p.height, 200);
    EXPECT_EQ(p.pixels[5 * 320 + 7], 0xFFFF0055u);
    EXPECT_EQ(p.pixels[0], vga.argb(0));
}
