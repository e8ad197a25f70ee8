// A postcard from the fuzzer: what the reader takes is a level the editor loads under a name
// a drop takes, and it reads back the same when carried again; whatever else is refused
// with a reason, never read past the input.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/postcard.h"

namespace {

uint32_t crc32(const uint8_t* p, size_t n) {
    uint32_t c = ~0u;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return ~c;
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// A PNG of one pixel whose level chunk holds `payload` with both checksums right, so that
// the fuzzer reaches what lies behind them.
std::vector<uint8_t> card_around(const uint8_t* payload, size_t size) {
    std::vector<uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto chunk = [&png](const char* type, std::vector<uint8_t> data) {
        put32(png, static_cast<uint32_t>(data.size()));
        const size_t start = png.size();
        png.insert(png.end(), type, type + 4);
        png.insert(png.end(), data.begin(), data.end());
        put32(png, crc32(png.data() + start, png.size() - start));
    };
    chunk("IHDR", {0, 0, 0, 1, 0, 0, 0, 1, 8, 0, 0, 0, 0});
    std::vector<uint8_t> data(payload, payload + size);
    put32(data, crc32(data.data(), data.size()));
    chunk("vmLv", data);
    chunk("IEND", {});
    return png;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The input as a postcard, or (first byte 0xFF) the rest as what its level chunk holds. An
    // exact copy either way, so that a read past the input is caught.
    const std::vector<uint8_t> input =
        size && data[0] == 0xFF ? card_around(data + 1, size - 1) : std::vector<uint8_t>(data, data + size);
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
