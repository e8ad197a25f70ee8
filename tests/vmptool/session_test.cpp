// vmptool session: info, verify (0 in sync, 1 refused or out of sync, 2 trouble) and the
// time-lapse, whose frames are the headless editor's screens at those frames.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/editor_script.h"
#include "tests/support/files.h"
#include "tests/support/png.h"
#include "tests/support/process.h"

using namespace support;

namespace {

// The button is down for one frame and up for the next, so one click takes two frames of the
// script.
std::string click(int x, int y) { return pointer(x, y, 1) + "frames 1\n" + pointer(x, y, 0) + "frames 1\n"; }

// forest.vmp loaded, cells painted a few frames apart, saved, the view scrolled, saved again.
std::string session_script() {
    // The frames commands of the whole script add up to 38, which leaves room for the range 10 to
    // 20 that the time-lapse test cuts out.
    std::string s = "type 2forest.vmp\nkey Enter\nframes 3\n";
    // The clicks lie one tile side apart, at x = 60, 74, 88 and 102, so each falls in a cell of
    // its own. With the pause each takes four frames, which gives the time-lapse distinct
    // pictures.
    for (int i = 0; i < 4; ++i) s += click(60 + 14 * i, 80) + "frames 2\n";
    s += "type s\nframes 1\nkey x\nframes 4\n";
    // The pointer rests at the right edge of the 320-pixel screen for six frames, then returns to
    // the middle before the last click.
    s += pointer(319, 100) + "frames 6\n" + pointer(160, 100) + "frames 2\n" + click(150, 120);
    return s + "type s\nframes 1\nkey x\nframes 3\n";
}

using Rgb = std::vector<uint32_t>;

// The pictures an animated GIF shows, one for each of its frames.
std::vector<Rgb> gif_pictures(const fs::path& file, int* width, int* height) {
    int error = 0;
    GifFileType* gif = DGifOpenFileName(file.c_str(), &error);
    EXPECT_TRUE(gif) << GifErrorString(error);
    // The caller gets no pictures and its width and height stay as they were.
    if (!gif) return {};
    EXPECT_EQ(DGifSlurp(gif), GIF_OK);
    *width = gif->SWidth, *height = gif->SHeight;
    EXPECT_TRUE(gif->SColorMap);
    EXPECT_EQ(gif->SColorMap ? gif->SColorMap->ColorCount : 0, 256);
    std::vector<Rgb> pictures;
    // One canvas is carried through all frames, because a frame may cover only a part of the
    // screen; outside its rectangle the earlier pixels remain.
    Rgb canvas(size_t(*width) * *height, 0);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        const GifImageDesc& d = image.ImageDesc;
        // A frame's own colour map goes before the file's common one.
        const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
        for (int y = 0; y < d.Height; ++y)
            for (int x = 0; x < d.Width; ++x) {
                const GifColorType c = map->Colors[image.RasterBits[size_t(y) * d.Width + x]];
                // The frame's rectangle is shifted to its place: with Left 10, Top 5 and a width
                // of 320, its pixel (2, 1) lands at (5 + 1) * 320 + 10 + 2 = 1932. Red 255, green
                // 128, blue 0 is packed as 0xFF8000.
                canvas[size_t(d.Top + y) * *width + d.Left + x] =
                    uint32_t(c.Red) << 16 | c.Green << 8 | c.Blue;
            }
        pictures.push_back(canvas);
    }
    DGifCloseFile(gif, &error);
    return pictures;
}

// Pixels go row by row as on the GIF canvas, so that the two can be compared with ==.
Rgb png_rgb(const fs::path& file) {
    const Picture p = read_png(file);
    Rgb rgb;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) rgb.push_back(p.rgb_at(x, y));
    return rgb;
}

class SessionTool : public ::testing::Test {
protected:
    // Every test records its own session in a fresh copy of the game; a failed ASSERT here keeps
    // the test's body from running.
    void SetUp() override {
        copy_game(game_);
        Command c = editor_command(game_.path(), session_script());
        c.argv.push_back("--record");
        const Outcome r = run(c);
        // The scripted editor is expected to end with status 2, here and in the replays below; it
        // is not vmptool's status for trouble.
        ASSERT_EQ(r.status, 2) << r.err;
        // The loop keeps the last entry it meets, which is enough because one run leaves one
        // session.
        for (const auto& e : fs::directory_iterator(game_.path() / "sessions")) session_ = e.path();
        ASSERT_FALSE(session_.empty());
    }
    // The tool runs in work_, so relative output names such as t.gif land there and not in the
    // game folder.
    Outcome tool(const std::vector<std::string>& args) { return run_vmptool(work_.path(), args); }
    TempDir game_, work_;
    fs::path session_;
};

}  // namespace

TEST_F(SessionTool, InfoTellsLengthLevelsSavesAndGameFiles) {
    const Outcome r = tool({"session", "info", session_.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* says : {"length ", " frames, ", "levels read", "forest.vmp: ", "saves", "sha256",
                             "game files", "wood.til: 17248 bytes"})
        EXPECT_NE(r.out.find(says), std::string::npos) << says << " in\n" << r.out;
    // Each save with its frame.
    size_t saves = 0;
    for (size_t at = r.out.find("\n  frame "); at != std::string::npos;
         at = r.out.find("\n  frame ", at + 1)) {
        // The line starts after the newline at `at` and ends before the next one: for newlines at
        // 100 and 130 it is substr(101, 29).
        const std::string line = r.out.substr(at + 1, r.out.find('\n', at + 1) - at - 1);
        saves += line.find("sha256") != std::string::npos;
    }
    EXPECT_EQ(saves, 2u) << r.out;
}

TEST_F(SessionTool, VerifyIsInSyncAndRefusesAChangedGameFileByName) {
    // By default the game folder is the one the session's folder lies in.
    Outcome r = tool({"session", "verify", session_.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("in sync"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_directory(game_.path() / "sessions"));
    // Still only the session from SetUp.
    EXPECT_EQ(std::distance(fs::directory_iterator(game_.path() / "sessions"), fs::directory_iterator()), 1)
        << "a verification recorded a session";

    Bytes palette = read_bytes(game_.path() / "data" / "ulvane.pal");
    // One bit of one byte is enough: byte 5 is the third component of palette entry 1.
    palette[5] ^= 1;
    write_bytes(game_.path() / "data" / "ulvane.pal", palette);
    r = tool({"session", "verify", session_.string()});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("ulvane.pal differs"), std::string::npos) << r.err;

    // A missing game folder or session gives 2, apart from the 1 of a game file that differs.
    r = tool({"session", "verify", session_.string(), "--game", (work_.path() / "none").string()});
    EXPECT_EQ(r.status, 2) << r.err;
    r = tool({"session", "verify", (work_.path() / "none.vrec").string()});
    EXPECT_EQ(r.status, 2) << r.err;
}

TEST_F(SessionTool, TimelapseFramesAreTheScreensAtThoseFrames) {
    const Outcome r = tool({"session", "timelapse", session_.string(), "-o", "t.gif", "--every", "3"});
    ASSERT_EQ(r.status, 0) << r.err;
    int w = 0, h = 0;
    const std::vector<Rgb> gif = gif_pictures(work_.path() / "t.gif", &w, &h);
    ASSERT_EQ(w, 320);
    ASSERT_EQ(h, 200);
    ASSERT_GT(gif.size(), 3u);

    // The headless editor's screen after every third frame, taken over there; the same
    // screen twice running is one frame of the time-lapse.
    const Outcome info = tool({"session", "info", session_.string()});
    const uint64_t frames = std::stoull(info.out.substr(info.out.find("length") + 6));
    std::vector<Rgb> dumps;
    // With 38 frames n runs 3, 6, ... 36; the session's last frame is left out.
    for (uint64_t n = 3; n + 1 < frames; n += 3) {
        // Each replay gets a fresh game folder, so nothing an earlier replay saved can change the
        // next.
        TempDir replay;
        copy_game(replay);
        Command c = editor_command(replay.path(), "dump screen at.png\n");
        c.argv.insert(c.argv.end(), {"--replay", session_.string(), "--until", std::to_string(n)});
        ASSERT_EQ(run(c).status, 2);
        Rgb screen = png_rgb(replay.path() / "at.png");
        // Only neighbours are merged: screens A, A, B, A leave A, B, A.
        if (dumps.empty() || dumps.back() != screen) dumps.push_back(std::move(screen));
    }
    // The time-lapse begins with the frames before the first third (the first frame of the
    // editing screen) and may end with the last frames.
    ASSERT_GE(gif.size(), dumps.size());
    size_t start = 0;
    while (start < gif.size() && gif[start] != dumps[0]) ++start;
    ASSERT_LT(start, gif.size()) << "the screen at frame 3 is no frame of the time-lapse";
    // From the first match on, the pictures must agree one for one, with none extra between them.
    for (size_t i = 0; i < dumps.size(); ++i) {
        ASSERT_LT(start + i, gif.size());
        EXPECT_TRUE(gif[start + i] == dumps[i]) << "time-lapse frame " << start + i;
    }

    // Scaled, and a part of the session.
    const Outcome scaled = tool({"session", "timelapse", session_.string(), "-o", "s.gif", "--scale", "2",
                                 "--from", "10", "--to", "20"});
    ASSERT_EQ(scaled.status, 0) << scaled.err;
    const std::vector<Rgb> part = gif_pictures(work_.path() / "s.gif", &w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 400);
    // Frames 10 to 20 inclusive are 11 at most, and equal neighbours make fewer.
    EXPECT_LE(part.size(), 11u);
}

// Where ffmpeg is installed, a video time-lapse takes the same frames as the GIF, handed to
// ffmpeg as they come.
TEST_F(SessionTool, TimelapseVideoHasTheGifsFrames) {
    if (!on_path("ffmpeg")) GTEST_SKIP() << "no ffmpeg here";
    const Outcome gif = tool({"session", "timelapse", session_.string(), "-o", "t.gif", "--every", "3"});
    const Outcome video = tool({"session", "timelapse", session_.string(), "-o", "t.webm", "--every", "3"});
    ASSERT_EQ(gif.status, 0) << gif.err;
    ASSERT_EQ(video.status, 0) << video.err;
    // Only the text after the last ": " is compared, since the messages may differ before it.
    const auto frames = [](const std::string& said) { return said.substr(said.rfind(": ") + 2); };
    EXPECT_EQ(frames(video.err), frames(gif.err));
    EXPECT_GT(fs::file_size(work_.path() / "t.webm"), 0u);
}

TEST_F(SessionTool, TimelapseMistakesAreSaid) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    std::vector<Case> cases = {
        {{"-o", "t.png"}, ".gif, .webm or .mp4"},
        {{"-o", "t.gif", "--from", "9", "--to", "3"}, "--from comes after --to"},
    };
    // This message can only be provoked where ffmpeg is missing.
    if (!on_path("ffmpeg")) cases.push_back({{"-o", "t.webm"}, "ffmpeg, which is not installed"});
    for (const Case& c : cases) {
        std::vector<std::string> args = {"session", "timelapse", session_.string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome r = tool(args);
        EXPECT_EQ(r.status, 2) << c.says;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}
