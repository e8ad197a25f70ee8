// F12 and Shift+F12 in the window: a screenshot or a postcard of the picture shown.
#include "platform/sdl/window_screenshot.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/postcard.h"
#include "platform/screenshot.h"
#include "platform/session/session.h"

namespace sdl {

namespace {
// Copies the shown picture into a pc::Image, has it written as a screenshot or a postcard, and
// reports the outcome to the session, to stderr and to the caller. An empty path from the writer
// means failure, with the reason in why.
constexpr const char* kProgram = "vornedit";
constexpr const char* kScreenshotFolder = "screenshots";
}  // namespace

std::string save_screenshot(const present::Picture& picture, bool postcard) {
    if (!picture.valid()) return "";
    pc::Image image{picture.width(), picture.height(), {}};
    // Rows are copied as one block without gaps, so 640 x 480 takes 307200 pixels; the cast makes
    // the product a size_t.
    image.pixels.assign(picture.pixels(), picture.pixels() + static_cast<size_t>(image.width) * image.height);
    std::string why;
    const char* what = postcard ? "postcard" : "screenshot";
    const std::string path = postcard ? pc::postcard::save_level_postcard(kScreenshotFolder, image, &why)
                                      : pc::save_screenshot(kScreenshotFolder, image, &why);
    // Noted before the failure return, so the session records both outcomes.
    pc::session::note_shell(path.empty() ? std::string(what) + " not saved" : std::string(what) + " " + path);
    if (path.empty()) {
        std::fprintf(stderr, "%s: no %s: %s\n", kProgram, what, why.c_str());
        return std::string(postcard ? "The postcard" : "The screenshot") + " is not saved: " + why + ".";
    }
    // With an error_code, absolute does not throw; if it fails, the path is printed as the writer
    // gave it.
    std::error_code e;
    const std::filesystem::path full = std::filesystem::absolute(path, e);
    std::fprintf(stderr, "%s: %s saved in %s\n", kProgram, what, e ? path.c_str() : full.c_str());
    return "";
}

}  // namespace sdl
