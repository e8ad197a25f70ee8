// The level picker over the picture: the picture doubled to 640 x 400 beneath the box and
// untouched around it, the marked row where a click finds it, and the program's display
// memory never written.
#include "platform/present/picker_overlay.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<pc::LevelChoice> levels() {
    return {{"caves.vmp", "caves.vmp", ""},
            {"teammate_map.vmp", "", "longer than the 11 characters the editor takes"},
            {"deep/d1.vmp", "deep\\d1.vmp", ""}};
}

}  // namespace

TEST(PickerOverlay, OverThePictureDoubledAndNeverIntoDisplayMemory) {
    pc::Machine m;
    m.vga.graphics = true;
    m.vga.load_default_palette();
    for (int i = 0; i < pc::kScreenW * pc::kScreenH; ++i)
        m.vga.memory[i] = static_cast<uint8_t>(i * 7 + i / 320);
    const auto memory = m.vga.memory;
    present::Picture picture;
    ASSERT_TRUE(picture.refresh(m, 0));
    pc::LevelPicker picker;
    picker.open(levels(), "deep/d1.vmp");

    std::vector<uint32_t> frame;
    present::compose_picker_frame(picture, picker, frame);
    ASSERT_EQ(frame.size(), size_t{present::kOverlayW} * present::kOverlayH);
    EXPECT_EQ(m.vga.memory, memory);
    // Outside the box (its left and right margins, the rows above and below) the picture shows.
    for (int y = 0; y < present::kOverlayH; ++y)
        for (int x : {0, 63, 576, 639})
            ASSERT_EQ(frame[y * present::kOverlayW + x], picture.pixels()[(y / 2) * pc::kScreenW + x / 2])
                << x << "," << y;
    for (int x = 0; x < present::kOverlayW; ++x)
        for (int y : {0, 15, 384, 399})
            ASSERT_EQ(frame[y * present::kOverlayW + x], picture.pixels()[(y / 2) * pc::kScreenW + x / 2])
                << x << "," << y;

    // The marked row (the level edited, the third) is cyan, where a click finds row 2.
    const uint32_t cyan = present::text_colours()[3];
    int marked_y = -1;
    for (int y = 0; y < present::kOverlayH && marked_y < 0; ++y)
        if (frame[y * present::kOverlayW + 80] == cyan) marked_y = y;
    ASSERT_GE(marked_y, 0);
    EXPECT_EQ(present::picker_row_at(80, marked_y), 2);
    EXPECT_EQ(present::picker_row_at(80, marked_y - 16), 1);
    EXPECT_EQ(present::picker_row_at(10, marked_y), -1);
}

TEST(PickerOverlay, LabelsSayWhyALevelCannotBeChosenAndFitTheirWidth) {
    const auto l = levels();
    EXPECT_EQ(present::picker_label(l[0], 40), "caves.vmp");
    EXPECT_EQ(present::picker_label(l[2], 40), "deep/d1.vmp");
    EXPECT_EQ(present::picker_label({"teammate_map.vmp", "TEAMMA~1.VMP", ""}, 40),
              "teammate_map.vmp  as TEAMMA~1.VMP");
    const std::string greyed = present::picker_label(l[1], 30);
    EXPECT_EQ(greyed.size(), 30u);
    EXPECT_EQ(greyed.substr(0, 19), "teammate_map.vmp  (");
    EXPECT_EQ(greyed.substr(28), "..");
}
