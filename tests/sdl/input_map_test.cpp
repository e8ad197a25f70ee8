// The window's input as the machine sees it: picture rectangle, driver units, key codes, and
// the 70 Hz frame clock. Pure functions: no window is opened.
#include "platform/sdl/input_map.h"

#include <gtest/gtest.h>

#include "platform/pacing/frame_clock.h"

using namespace sdl;
using pacing::FrameClock;

TEST(PictureRect, LargestCentredFourByThree) {
    struct Case {
        int w, h;
        Rect want;
    };
    for (Case c : {Case{1280, 960, {0, 0, 1280, 960}}, Case{1000, 600, {100, 0, 800, 600}},
                   Case{800, 800, {0, 100, 800, 600}}, Case{320, 240, {0, 0, 320, 240}}}) {
        Rect r = picture_rect(c.w, c.h);
        EXPECT_EQ(r.x, c.want.x) << c.w << "x" << c.h;
        EXPECT_EQ(r.y, c.want.y) << c.w << "x" << c.h;
        EXPECT_EQ(r.w, c.want.w) << c.w << "x" << c.h;
        EXPECT_EQ(r.h, c.want.h) << c.w << "x" << c.h;
    }
}

TEST(DriverPoint, WindowPositionsAcrossThePictureAndClamped) {
    struct Case {
        Geometry g;
        int wx, wy, x, y;
    };
    const Geometry standard{1280, 960, 1280, 960}, wide{1000, 600, 1000, 600}, hidpi{640, 480, 1280, 960};
    const Case cases[] = {
        {standard, 0, 0, 0, 0},      {standard, 1279, 959, 639, 199}, {standard, 640, 480, 320, 100},
        {standard, 38, 100, 19, 20}, {standard, -5, -7, 0, 0},        {standard, 2000, 2000, 639, 199},
        {wide, 100, 0, 0, 0},        {wide, 99, 300, 0, 100},         {wide, 899, 599, 639, 199},
        {wide, 500, 300, 320, 100},  {hidpi, 320, 240, 320, 100},     {hidpi, 639, 479, 639, 199},
    };
    for (const Case& c : cases) {
        DriverPoint p = driver_point(c.g, c.wx, c.wy);
        EXPECT_EQ(p.x, c.x) << c.g.win_w << " at " << c.wx << "," << c.wy;
        EXPECT_EQ(p.y, c.y) << c.g.win_w << " at " << c.wx << "," << c.wy;
    }
    EXPECT_TRUE(over_picture(wide, 500, 300));
    EXPECT_FALSE(over_picture(wide, 50, 300));
}

TEST(KeyCodes, KeysWithoutCharactersAsThePcDeliveredThem) {
    auto codes = [](SDL_Keycode sym, SDL_Scancode scan, Uint16 mod = KMOD_NONE) {
        SDL_Keysym k{};
        k.sym = sym;
        k.scancode = scan;
        k.mod = mod;
        std::vector<int> out;
        key_codes(k, out);
        return out;
    };
    EXPECT_EQ(codes(SDLK_RETURN, SDL_SCANCODE_RETURN), std::vector<int>{13});
    EXPECT_EQ(codes(SDLK_KP_ENTER, SDL_SCANCODE_KP_ENTER), std::vector<int>{13});
    EXPECT_EQ(codes(SDLK_ESCAPE, SDL_SCANCODE_ESCAPE), std::vector<int>{27});
    EXPECT_EQ(codes(SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE), std::vector<int>{8});
    EXPECT_EQ(codes(SDLK_TAB, SDL_SCANCODE_TAB), std::vector<int>{9});
    EXPECT_EQ(codes(SDLK_UP, SDL_SCANCODE_UP), (std::vector<int>{0, 72}));
    EXPECT_EQ(codes(SDLK_LEFT, SDL_SCANCODE_LEFT), (std::vector<int>{0, 75}));
    EXPECT_EQ(codes(SDLK_F1, SDL_SCANCODE_F1), (std::vector<int>{0, 59}));
    EXPECT_EQ(codes(SDLK_DELETE, SDL_SCANCODE_DELETE), (std::vector<int>{0, 83}));
    EXPECT_EQ(codes(SDLK_a, SDL_SCANCODE_A, KMOD_LCTRL), std::vector<int>{1});
    EXPECT_EQ(codes(SDLK_z, SDL_SCANCODE_Z, KMOD_RCTRL), std::vector<int>{26});
    EXPECT_TRUE(codes(SDLK_a, SDL_SCANCODE_A).empty());  // the character comes as text

    SDL_Keysym enter{};
    enter.sym = SDLK_RETURN;
    enter.scancode = SDL_SCANCODE_RETURN;
    EXPECT_FALSE(is_fullscreen_toggle(enter));
    enter.mod = KMOD_LALT;
    EXPECT_TRUE(is_fullscreen_toggle(enter));

    // F12 is the window's screenshot key, with or without a modifier; F11 is the program's.
    SDL_Keysym f{};
    f.sym = SDLK_F12;
    EXPECT_TRUE(is_screenshot_key(f));
    f.mod = KMOD_LSHIFT;
    EXPECT_TRUE(is_screenshot_key(f));
    f.sym = SDLK_F11;
    EXPECT_FALSE(is_screenshot_key(f));
    EXPECT_FALSE(is_screenshot_key(enter));
}

TEST(KeyCodes, TextAsAsciiOnlyAndButtonsAsDriverBits) {
    std::vector<int> out;
    text_codes("a7 Z", out);
    EXPECT_EQ(out, (std::vector<int>{'a', '7', ' ', 'Z'}));
    out.clear();
    text_codes("\xc3\xa9", out);  // é: not a PC character here
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(button_bit(SDL_BUTTON_LEFT), 1);
    EXPECT_EQ(button_bit(SDL_BUTTON_RIGHT), 2);
    EXPECT_EQ(button_bit(SDL_BUTTON_MIDDLE), 4);
    EXPECT_EQ(button_bit(SDL_BUTTON_X1), 0);
}

TEST(FrameClock, SeventyFramesASecondWithTheBlankAtEachFramesEnd) {
    const FrameClock clock(0);
    const int64_t period = FrameClock::kSecond / 70;
    EXPECT_FALSE(clock.retrace_at(0));
    EXPECT_FALSE(clock.retrace_at(period - FrameClock::kBlank - 1000));
    EXPECT_TRUE(clock.retrace_at(period - FrameClock::kBlank / 2));
    int64_t start = clock.next_transition_after(0);
    EXPECT_TRUE(clock.retrace_at(start));
    EXPECT_FALSE(clock.retrace_at(start - 1));
    int64_t end = clock.next_transition_after(start);
    EXPECT_FALSE(clock.retrace_at(end));
    EXPECT_NEAR(double(end - start), double(FrameClock::kBlank), 1000.0);
    EXPECT_EQ(clock.retraces_by(FrameClock::kSecond + period / 2), 70u);
}

TEST(FrameClock, TheNextStartOfRetraceLiesPastTheBlankInProgress) {
    const FrameClock clock(0);
    const int64_t first = clock.retrace_start(0), second = clock.retrace_start(1);
    EXPECT_EQ(clock.next_retrace_start_after(0), first);
    EXPECT_EQ(clock.next_retrace_start_after(first - 1), first);
    EXPECT_EQ(clock.next_retrace_start_after(first), second);  // within the blank: the next frame's
    EXPECT_EQ(clock.next_retrace_start_after(first + FrameClock::kBlank / 2), second);
    EXPECT_EQ(clock.next_retrace_start_after(clock.next_transition_after(first)), second);
}

TEST(FrameClock, FramesStayExactAfterYearsOfUptime) {
    const FrameClock clock(1'000);
    for (uint64_t k : {0ull, 1ull, 6ull, 69ull, 70ull, 1'000'003ull, 44'150'400'000ull /* 20 years */}) {
        SCOPED_TRACE(k);
        const __int128 ns = (__int128(k + 1) * FrameClock::kSecond + 69) / 70;  // ceil((k+1) / 70 s)
        const int64_t start = 1'000 + static_cast<int64_t>(ns) - FrameClock::kBlank;
        EXPECT_EQ(clock.retrace_start(k), start);
        EXPECT_EQ(clock.retraces_by(start), k + 1);
        EXPECT_EQ(clock.retraces_by(start - 1), k);
        EXPECT_TRUE(clock.retrace_at(start));
        EXPECT_FALSE(clock.retrace_at(start - 1));
    }
}
