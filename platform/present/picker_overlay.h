// The level picker drawn over the picture: a box of 8 x 16 console cells on a 640 x 400 frame
// (the graphics picture doubled beneath it), for any window backend. What is drawn here never
// reaches the program's display memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/level_picker.h"
#include "platform/present/picture.h"

namespace present {

constexpr int kOverlayW = kTextW;  // 640
constexpr int kOverlayH = kTextH;  // 400

// `picture` (valid) at 640 x 400 with the picker's box over it, into `out`.
void compose_picker_frame(const Picture& picture, const pc::LevelPicker& picker, std::vector<uint32_t>& out);

// The box alone over a 640 x 400 frame.
void draw_level_picker(const pc::LevelPicker& picker, uint32_t* pixels);

// The list row (0 at the top of what is shown) at frame pixel (x, y), or -1.
int picker_row_at(int x, int y);

// One line of the list as the box shows it, `width` characters at most.
std::string picker_label(const pc::LevelChoice& level, int width);

}  // namespace present
