// What the page's sharing (share.js) asks of the program: the postcard of the level edited,
// and whether the program stands at its menu, where a level can be loaded at once.
#include <emscripten.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/postcard.h"
#include "platform/screenshot.h"
#include "platform/work_keeper.h"

namespace {

std::vector<uint8_t> card;
std::string problem;

}  // namespace

extern "C" {

// Makes the postcard of the level edited, unsaved edits included, from the screen as it is;
// its size (0 when there is none: web_postcard_problem says why). Its bytes are at web_postcard().
EMSCRIPTEN_KEEPALIVE int web_make_postcard() {
    std::string name;
    card.clear();
    problem.clear();
    if (!pc::postcard::level_postcard(pc::screen_image(pc::machine().vga), &name, &card, &problem))
        card.clear();
    return static_cast<int>(card.size());
}
EMSCRIPTEN_KEEPALIVE const uint8_t* web_postcard() { return card.data(); }
EMSCRIPTEN_KEEPALIVE const char* web_postcard_problem() { return problem.c_str(); }

// 1 when the program waits at its menu for a choice, nothing typed ahead.
EMSCRIPTEN_KEEPALIVE int web_at_menu() {
    const pc::Machine& m = pc::machine();
    const pc::WorkKeeper* keeper = pc::work_keeper();
    if (m.vga.graphics || (keeper && keeper->editing()) || !m.keyboard.codes.empty()) return 0;
    const std::string text = m.console.text();
    return text.find("1: New map") != std::string::npos && text.find("2: Load map") != std::string::npos &&
                   text.find("3: Quit") != std::string::npos
               ? 1
               : 0;
}

}  // extern "C"
