// The session file's records written and read back, its bounds, and the replay's pace.
#include <gtest/gtest.h>

#include "platform/session/format.h"
#include "platform/session/replay_pace.h"
#include "platform/session/sha256.h"

using namespace pc::session;

namespace {

// Fields not set here keep their defaults, and the reading test compares those as well.
Record make(Kind kind, uint64_t frame, uint64_t read) {
    Record r;
    r.kind = kind;
    r.frame = frame;
    r.read = read;
    return r;
}

// One record of every kind, with stamps that go up by frames and looks.
std::vector<Record> every_kind() {
    // The stamps never go back: the frame stays or rises, and within one frame the look stays or
    // rises, starting again from low numbers in a later frame. The jumps from 10 to 300 and on to
    // 100000 try large steps as well as small ones. Each record is made anew, so no field carries
    // over from the one before.
    std::vector<Record> rs;
    Record r = make(Kind::key, 0, 0);
    r.value = 200;
    rs.push_back(r);
    r = make(Kind::move, 3, 2);
    r.value = 639, r.y = 199;
    rs.push_back(r);
    r = make(Kind::move, 3, 5);
    r.value = 0, r.y = 7;
    rs.push_back(r);
    r = make(Kind::press, 4, 0), r.value = 5;
    rs.push_back(r);
    r = make(Kind::release, 4, 1), r.value = 1;
    rs.push_back(r);
    r = make(Kind::mouse_present, 4, 1), r.value = 0;
    rs.push_back(r);
    r = make(Kind::shell, 9, 0), r.value = int(Shell::redo);
    rs.push_back(r);
    r = make(Kind::note, 9, 1), r.name = "close question: save and leave";
    rs.push_back(r);
    // A level that was read has value 1 and carries its bytes, one that was not has value 0 and a
    // reason in text. The length 3 is given because the bytes begin with a zero, where a plain C
    // string would end.
    r = make(Kind::level_read, 10, 0), r.name = "lv\\forest.vmp", r.value = 1,
    r.bytes = std::string("\0\1\2", 3);
    rs.push_back(r);
    r = make(Kind::level_read, 10, 1), r.name = "none.vmp", r.value = 0, r.text = "no such file";
    rs.push_back(r);
    r = make(Kind::game_file, 10, 2), r.name = "graphics\\wood.til", r.value = 1, r.size = 17248,
    r.hash = sha256("tiles");
    rs.push_back(r);
    r = make(Kind::game_file, 10, 3), r.name = "DATA\\ulvane.pal", r.value = 0;
    rs.push_back(r);
    r = make(Kind::existing, 300, 0), r.name = "a.vmp", r.value = 1, r.text = "A.VMP";
    rs.push_back(r);
    r = make(Kind::save, 100000, 17), r.name = "a.vmp", r.value = 1, r.size = 1275, r.hash = sha256("level");
    rs.push_back(r);
    r = make(Kind::end, 100001, 0), r.wall_ms = 3'600'000;
    rs.push_back(r);
    return rs;
}

// The header is the same each time, so its fields can be checked after reading. Asking for the
// bytes with true also ends the stream, so the result stands for a finished file.
std::string written(const std::vector<Record>& rs, Packing packing = Packing::deflated) {
    Header h;
    h.program_version = "1.0";
    h.started = 1'800'000'000;
    Writer w(h, packing);
    for (const Record& r : rs) w.add(r);
    return w.bytes(true);
}

}  // namespace

TEST(Sha256, KnownDigests) {
    EXPECT_EQ(hex(sha256("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(hex(sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Across the 56-byte boundary of the padding, and fed in pieces.
    const std::string long_text(1000, 'a');
    // Pieces of 7 never line up with the 64-byte blocks of SHA-256, so blocks have to be put
    // together from parts of pieces. The last piece is shorter: 142 * 7 = 994 leaves 6.
    Sha256 pieces;
    for (size_t i = 0; i < long_text.size(); i += 7)
        pieces.add(long_text.data() + i, std::min<size_t>(7, 1000 - i));
    EXPECT_EQ(hex(pieces.finish()), hex(sha256(long_text)));
    // After 56 bytes the padding's marker byte and the 8-byte length need 65 bytes in all, one
    // more than a block, so a second block is hashed.
    EXPECT_EQ(hex(sha256(std::string(56, 'a'))),
              "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a");
}

TEST(SessionFormat, EveryKindReadsBackAsWritten) {
    const std::vector<Record> rs = every_kind();
    for (Packing packing : {Packing::plain, Packing::deflated}) {
        Session s;
        std::string why;
        ASSERT_TRUE(parse(written(rs, packing), &s, &why)) << why;
        EXPECT_EQ(s.header.program_version, "1.0");
        EXPECT_EQ(s.header.started, 1'800'000'000u);
        ASSERT_EQ(s.records.size(), rs.size());
        // All fields are compared for all kinds, so a field that a kind does not use must come
        // back as its default, not as a leftover of the record before.
        for (size_t i = 0; i < rs.size(); ++i) {
            const Record &a = rs[i], &b = s.records[i];
            EXPECT_EQ(a.kind, b.kind) << i;
            EXPECT_EQ(a.frame, b.frame) << i;
            EXPECT_EQ(a.read, b.read) << i;
            EXPECT_EQ(a.value, b.value) << i;
            EXPECT_EQ(a.y, b.y) << i;
            EXPECT_EQ(a.name, b.name) << i;
            EXPECT_EQ(a.text, b.text) << i;
            EXPECT_EQ(a.bytes, b.bytes) << i;
            EXPECT_EQ(a.size, b.size) << i;
            EXPECT_EQ(a.hash, b.hash) << i;
            EXPECT_EQ(a.wall_ms, b.wall_ms) << i;
        }
        EXPECT_TRUE(s.ended());
        // The length comes from the end record: its frame, and 3,600,000 ms, which is 60 minutes.
        EXPECT_EQ(s.frames(), 100001u);
        EXPECT_DOUBLE_EQ(s.minutes(), 60.0);
    }
}

// A deflated session is readable at every flush, before its stream ends, and an hour of
// pointer moves stays small.
TEST(SessionFormat, DeflatedRecordsReadAtEveryFlushAndStaySmall) {
    Header h;
    Writer w(h);
    Record r = make(Kind::move, 0, 0);
    Session s;
    std::string why;
    // An hour at 70 frames a second, 252,000 frames. Of each 700 the first 280 have a move, which
    // gives the 360 * 280 records expected at the end. Frame 0 is not in the loop, but frame
    // 252,000 is and makes up for it.
    for (int frame = 1; frame <= 70 * 3600; ++frame) {
        if (frame % 700 >= 280) continue;  // four seconds of pointing in ten
        r.frame = uint64_t(frame);
        r.read = 3;
        r.value = 320 + (frame * 7) % 50 - 25;
        r.y = 100 + (frame * 3) % 20 - 10;
        w.add(r);
        if (frame == 1000) {
            ASSERT_TRUE(parse(w.bytes(), &s, &why)) << why;
            EXPECT_EQ(s.records.size(), 281u);
        }
    }
    const std::string& file = w.bytes(true);
    ASSERT_TRUE(parse(file, &s, &why)) << why;
    EXPECT_EQ(s.records.size(), 360u * 280u);
    // For 100,800 moves this is less than three bytes each.
    EXPECT_LT(file.size(), 300'000u);
    // A stream damaged in the middle is refused, not half read.
    std::string damaged = file;
    for (size_t i = damaged.size() / 2; i < damaged.size() / 2 + 64; ++i) damaged[i] = char(0xA5);
    EXPECT_FALSE(parse(damaged, &s, &why));
    EXPECT_NE(why.find("damaged"), std::string::npos) << why;
}

TEST(SessionFormat, AMoveReplacedAtTheSameLookKeepsOnlyTheLast) {
    Header h;
    Writer w(h);
    Record r = make(Kind::move, 2, 1);
    r.value = 10, r.y = 10;
    w.add(r);
    // The second move has the same look number but a later frame, so it is a record of its own.
    // Only the last record can be replaced, and only its position changes: frame and look stay as
    // they were.
    r.frame = 3, r.value = 20, r.y = 30;
    w.add(r);
    ASSERT_TRUE(w.last_is_move_at(3, 1));
    EXPECT_FALSE(w.last_is_move_at(3, 2));
    w.replace_last_move(600, 5);
    Session s;
    std::string why;
    ASSERT_TRUE(parse(w.bytes(), &s, &why)) << why;
    ASSERT_EQ(s.records.size(), 2u);
    EXPECT_EQ(s.records[1].frame, 3u);
    EXPECT_EQ(s.records[1].value, 600);
    EXPECT_EQ(s.records[1].y, 5);
}

// Every prefix of a session either reads (cut between records) or is refused as cut short:
// nothing half read, nothing read past the end.
TEST(SessionFormat, EveryCutIsReadToARecordOrRefused) {
    // Packed plainly, so that a cut falls at a known place in the records rather than in a
    // compressed stream. The full length is not tried, so a cut that reads must give fewer records
    // than were written.
    const std::string bytes = written(every_kind(), Packing::plain);
    size_t whole = 0;
    for (size_t n = 0; n < bytes.size(); ++n) {
        Session s;
        std::string why;
        if (parse(std::string_view(bytes).substr(0, n), &s, &why)) {
            ++whole;
            EXPECT_LT(s.records.size(), every_kind().size());
        } else {
            EXPECT_FALSE(why.empty());
        }
    }
    EXPECT_GE(whole, 10u);  // the cuts between records
}

TEST(SessionFormat, NamesOfTheGameFolderOnly) {
    // A name may step up as long as it stays inside: lv\..\a.vmp goes one down and one up, while
    // lv\..\..\a ends one above the folder. Names starting at a root or a drive are refused, and
    // so is a line break.
    for (const char* good : {"a.vmp", "lv\\a.vmp", "lv\\..\\a.vmp", "graphics\\wood.til"})
        EXPECT_TRUE(safe_name(good)) << good;
    for (const char* bad :
         {"", "\\etc\\passwd", "/etc/passwd", "..\\a.vmp", "lv\\..\\..\\a", "a\nb", "c:a.vmp"})
        EXPECT_FALSE(safe_name(bad)) << bad;
    // Case and the kind of slash make no difference, but the folder has to be the first part of
    // the name: graphics.vmp only starts with the same letters, and lv\graphics is another folder.
    EXPECT_TRUE(is_game_file("GRAPHICS\\WOOD.TIL"));
    EXPECT_TRUE(is_game_file("data/ulvane.pal"));
    EXPECT_FALSE(is_game_file("graphics.vmp"));
    EXPECT_FALSE(is_game_file("lv\\graphics\\a.vmp"));
}

TEST(ReplayPace, SpeedsPauseAndOneFrame) {
    ReplayPace pace;
    const int64_t second = 1'000'000'000;
    int64_t now = 5 * second;
    // At its own pace: 70 frames a second.
    int frames = 0;
    // The clock is passed in, so no real time goes by. One call gives at most one frame, so a
    // second is asked about in 1000 steps, well above the 280 frames needed at x4. The tolerance
    // of one allows for a frame falling on either edge.
    for (int64_t t = now; t < now + second; t += second / 1000) frames += pace.due(t);
    EXPECT_NEAR(frames, 70, 1);
    // Moves past the last time asked about, since the clock handed in should not run backwards.
    now += 2 * second;
    // Each press doubles the speed, so two make x4 and 4 * 70 = 280 frames in a second.
    pace.key('+', now);
    pace.key('+', now);
    EXPECT_EQ(pace.speed_text(), "x4");
    frames = 0;
    for (int64_t t = now; t < now + second; t += second / 1000) frames += pace.due(t);
    EXPECT_NEAR(frames, 280, 1);
    // Paused: nothing, then '.' gives exactly one.
    now += 2 * second;
    pace.key(' ', now);
    EXPECT_FALSE(pace.due(now + second));
    // The single frame is used up by the first question and the replay stays paused, so the second
    // gets none.
    pace.key('.', now);
    EXPECT_TRUE(pace.due(now + second));
    EXPECT_FALSE(pace.due(now + 2 * second));
    EXPECT_NE(pace.title(12, 100).find("paused at frame 12 of 100"), std::string::npos);
    // Twenty presses are more than there are steps, so the speed stops at its ends: drawing
    // without a wait at the top, a quarter at the bottom. The replay is still paused here, and the
    // speed can be changed all the same.
    for (int i = 0; i < 20; ++i) pace.key('+', now);
    EXPECT_EQ(pace.speed_text(), "as fast as it draws");
    for (int i = 0; i < 20; ++i) pace.key('-', now);
    EXPECT_EQ(pace.speed_text(), "x1/4");
}
