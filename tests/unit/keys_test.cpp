// The one key table: the codes the PC's BIOS gave for each key, found by any of its names.
#include "platform/keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the key table from both sides. codes_of turns a name into the list of codes its key
// gives, and a name the table lacks into an empty list, so one comparison covers hits and misses
// alike. The last test walks the table itself and looks each entry up again.
std::vector<int> codes_of(const std::string& name) {
    const pc::KeyCode* k = pc::key_named(name);
    if (!k) return {};
    // Two ints are the whole room codes() has; its result is the count used: 13 for enter, 0 then
    // 72 for up.
    int out[2];
    return std::vector<int>(out, out + k->codes(out));
}

TEST(KeyTable, NamesGiveTheBiosCodesInAnyCase) {
    struct Case {
        const char* name;
        std::vector<int> codes;
    };
    const Case cases[] = {
        {"enter", {13}},
        {"ESC", {27}},
        {"Escape", {27}},
        {"backspace", {8}},
        {"Tab", {9}},
        {"space", {32}},
        {"up", {0, 72}},
        {"ArrowLeft", {0, 75}},
        {"arrowright", {0, 77}},
        {"Home", {0, 71}},
        {"end", {0, 79}},
        {"PgUp", {0, 73}},
        {"PageDown", {0, 81}},
        {"insert", {0, 82}},
        {"DELETE", {0, 83}},
        {"f1", {0, 59}},
        {"F10", {0, 68}},
        {"f11", {0, 133}},
        {"F12", {0, 134}},
        // Not keys of the table.
        {"F13", {}},
        {"", {}},
        {"Ent", {}},
        {"Enterprise", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(codes_of(c.name), c.codes) << c.name;
}

TEST(KeyTable, EachNameFindsItsOwnKey) {
    for (const pc::KeyCode& k : pc::key_table()) {
        // Addresses are compared, so two entries sharing a name would fail for one of them.
        EXPECT_EQ(pc::key_named(k.name), &k) << k.name;
        if (k.browser_name) {
            EXPECT_EQ(pc::key_named(k.browser_name), &k) << k.browser_name;
        }
        EXPECT_EQ(&pc::key_code(k.key), &k) << k.name;
    }
}

}  // namespace
