// Session files from the fuzzer, as a replay reads them: refused with a reason, or read whole;
// what is read names only files of the game folder, and writes back to the same records.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "platform/session/format.h"

using namespace pc::session;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    Session s;
    std::string why;
    if (!parse(bytes, &s, &why)) {
        fuzz::check(!why.empty(), "a refusal without a reason");
        return 0;
    }
    for (const Record& r : s.records) {
        if (r.kind == Kind::level_read || r.kind == Kind::game_file || r.kind == Kind::existing ||
            r.kind == Kind::save)
            fuzz::check(safe_name(r.name), "a name outside the game folder read");
        if (r.kind == Kind::game_file)
            fuzz::check(is_game_file(r.name), "a game file outside the game's folders");
        if (r.kind == Kind::move)
            fuzz::check(r.value >= 0 && r.value < 640 && r.y >= 0 && r.y < 200, "a move off the screen");
        fuzz::check(r.bytes.size() <= kMaxLevelBytes, "a level beyond its bound");
    }
    // Written again, as plain records and deflated, it reads as the same records.
    for (Packing packing : {Packing::plain, Packing::deflated}) {
        Writer w(s.header, packing);
        for (const Record& r : s.records) w.add(r);
        Session again;
        fuzz::check(parse(w.bytes(true), &again, &why), "a session read does not read once written again");
        fuzz::check(again.records.size() == s.records.size(), "records lost in writing again");
        for (size_t i = 0; i < s.records.size(); ++i) {
            const Record &a = s.records[i], &b = again.records[i];
            fuzz::check(a.kind == b.kind && a.frame == b.frame && a.read == b.read && a.value == b.value &&
                            a.y == b.y && a.name == b.name && a.text == b.text && a.bytes == b.bytes &&
                            a.size == b.size && a.hash == b.hash && a.wall_ms == b.wall_ms,
                        "a record changed in writing again");
        }
    }
    return 0;
}
