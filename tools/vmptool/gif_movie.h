// An animated GIF of the machine's 320 x 200 picture: the VGA's palette as the colour table,
// each frame only the rectangle that changed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vmp {

class GifMovie {
public:
    // `delay_cs` hundredths of a second a frame, each pixel scale x scale.
    GifMovie(int delay_cs, int scale);
    ~GifMovie();
    GifMovie(const GifMovie&) = delete;
    GifMovie& operator=(const GifMovie&) = delete;
    // A picture: 768 6-bit DAC components, then 64,000 colour indexes.
    bool add(const uint8_t* dac, const uint8_t* pixels, std::string* why);
    // The file's bytes, once all frames are in.
    bool finish(std::string* bytes, std::string* why);
    int frames() const { return frames_; }

private:
    bool open(const uint8_t* dac, std::string* why);
    void* gif_ = nullptr;
    std::string bytes_;
    int delay_cs_, scale_;
    int frames_ = 0;
    std::vector<uint8_t> global_dac_, last_dac_, last_;
};

}  // namespace vmp
