// A postcard from the fuzzer: what the reader takes is a level the editor loads under a name
// a drop takes, and it reads back the same when carried again; whatever else is refused
// with a reason, never read past the input.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/postcard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact copy, so that a read past the input is caught.
    const std::vector<uint8_t> input(data, data + size);
    pc::postcard::Card card;
    std::string why;
    if (!pc::postcard::read_card(input.data(), input.size(), &card, &why)) {
        fuzz::check(!why.empty(), "a refusal without a reason");
        return 0;
    }
    fuzz::check(pc::postcard::name_problem(card.name) == nullptr, "a name a drop refuses");
    fuzz::check(pc::postcard::level_problem(card.level.data(), card.level.size()).empty(),
                "a level the editor refuses");
    fuzz::reset_editor();
    fuzz::check(loadmap_bytes(card.level.data(), card.level.size()) == 1,
                "a level the editor's load refuses");
    const std::vector<uint8_t> again = pc::postcard::with_level(input, card.name, card.level);
    pc::postcard::Card second;
    // The input holds a level already: carried again, it holds two.
    fuzz::check(!again.empty() && !pc::postcard::read_card(again.data(), again.size(), &second, &why),
                "a second level taken");
    return 0;
}
