// The machine's picture in pixels: display memory through the DAC, converting only what
// changed and keeping the rectangle of changes until a presenter takes it; the text screen on
// a switch of mode.
#include "platform/present/picture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using present::Picture;

std::unique_ptr<pc::Machine> graphics_machine() {
    auto m = std::make_unique<pc::Machine>();
    m->vga.graphics = true;
    m->vga.load_default_palette();
    ++m->vga.mode_generation;
    return m;
}

void expect_pixels_show(const Picture& p, const pc::Vga& vga) {
    ASSERT_EQ(p.width(), pc::kScreenW);
    for (int i = 0; i < pc::kScreenW * pc::kScreenH; ++i)
        ASSERT_EQ(p.pixels()[i], vga.argb(vga.memory[i])) << "pixel " << i;
}

TEST(Picture, DisplayMemoryThroughTheDacWithTheChangedRows) {
    auto m = graphics_machine();
    Picture p;
    EXPECT_TRUE(p.pending(*m));
    ASSERT_TRUE(p.refresh(*m, 0));
    EXPECT_TRUE(p.graphics());
    EXPECT_EQ(p.take_changes().top, 0);
    expect_pixels_show(p, m->vga);
    EXPECT_FALSE(p.pending(*m));
    EXPECT_FALSE(p.refresh(*m, 1));
    EXPECT_TRUE(p.changes().empty());

    // A Flip that changes rows 10 and 12; another that stores the same bytes again.
    std::vector<uint8_t> frame(m->vga.memory.begin(), m->vga.memory.end());
    frame[10 * 320 + 5] = 31;
    frame[12 * 320 + 300] = 50;
    m->vga.copy_in(frame.data(), frame.size());
    EXPECT_TRUE(p.pending(*m));
    ASSERT_TRUE(p.refresh(*m, 2));
    EXPECT_EQ(p.changes(), (present::Region{10, 12, 5, 300}));
    expect_pixels_show(p, m->vga);
    m->vga.copy_in(frame.data(), frame.size());
    EXPECT_FALSE(p.refresh(*m, 3));
    // Changes not taken yet add up.
    frame[150 * 320] = 7;
    m->vga.copy_in(frame.data(), frame.size());
    ASSERT_TRUE(p.refresh(*m, 4));
    EXPECT_EQ(p.take_changes().bottom, 150);
    EXPECT_TRUE(p.changes().empty());

    // Writes through a pointer to display memory count as anywhere.
    m->vga.memory[199 * 320 + 319] = 9;
    m->vga.changes.anywhere = true;
    ASSERT_TRUE(p.refresh(*m, 5));
    EXPECT_EQ(p.changes(), (present::Region{199, 199, 319, 319}));
    expect_pixels_show(p, m->vga);
}

TEST(Picture, ANewPaletteOrInvalidationConvertsEverything) {
    auto m = graphics_machine();
    Picture p;
    p.refresh(*m, 0);
    p.take_changes();
    m->vga.out(0x3C8, 0);
    for (int i = 0; i < 3; ++i) m->vga.out(0x3C9, 63);
    EXPECT_TRUE(p.pending(*m));
    ASSERT_TRUE(p.refresh(*m, 1));
    EXPECT_EQ(p.changes(), present::Region::all(pc::kScreenW, pc::kScreenH));
    EXPECT_EQ(p.pixels()[0], 0xFFFFFFFFu);
    p.take_changes();
    p.invalidate();
    EXPECT_TRUE(p.pending(*m));
    ASSERT_TRUE(p.refresh(*m, 2));
    EXPECT_EQ(p.changes().bottom, pc::kScreenH - 1);
}

TEST(Picture, TextModeShowsTheConsoleAndItsBlink) {
    auto m = graphics_machine();
    Picture p;
    p.refresh(*m, 0);
    m->vga.graphics = false;
    ++m->vga.mode_generation;
    EXPECT_TRUE(p.pending(*m));
    ASSERT_TRUE(p.refresh(*m, 0));
    EXPECT_FALSE(p.graphics());
    EXPECT_EQ(p.width(), present::kTextW);
    EXPECT_EQ(p.height(), present::kTextH);
    EXPECT_EQ(p.take_changes().bottom, present::kTextH - 1);
    EXPECT_FALSE(p.refresh(*m, 1));  // the cursor still on
    ASSERT_TRUE(p.refresh(*m, 16));  // and off
    EXPECT_EQ(p.changes(), (present::Region{0, present::kCellH - 1, 0, present::kCellW - 1}));
    EXPECT_FALSE(p.pending(*m));  // the blink aside
    m->console.put('x');
    EXPECT_TRUE(p.pending(*m));
}

}  // namespace
