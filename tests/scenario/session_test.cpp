// Sessions on record in the headless editor: recorded with --record, replayed with --replay
// (and taken over by the rest of a script), checked with --verify.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <zlib.h>

#include <filesystem>

#include "tests/support/editor_script.h"
#include "tests/support/files.h"
#include "tests/support/png.h"
#include "tests/support/process.h"

using namespace support;

namespace {

std::string click(int x, int y, int button = 1) {
    return pointer(x, y, button) + "frames 1\n" + pointer(x, y, 0) + "frames 1\n";
}

const char* kSave = "type s\nframes 1\nkey x\nframes 1\n";

// The first part of a session: forest.vmp loaded, a trail painted, taken back and brought
// back, a tile picked and placed, saved; then 40 quiet frames, where a replay can stop.
std::string first_part() {
    std::string s = "type 2forest.vmp\nkey Enter\nframes 3\n";
    s += pointer(42, 71, 1) + "frames 1\n" + pointer(56, 71, 1) + "frames 1\n" + pointer(70, 71, 1) +
         "frames 1\n" + pointer(70, 71, 0) + "frames 1\n";
    s += "undo\nframes 1\nredo\nframes 1\nundo\nframes 1\n";
    s += "key a\nframes 1\nkey a\nframes 1\n" + click(100, 100) + kSave;
    return s + "frames 40\n";
}

// The rest: more cells, a second save, the screen dumped as the script ends.
std::string second_part(const std::string& dump) {
    return click(120, 120) + click(140, 100, 1) + "key z\nframes 1\n" + click(160, 110) + kSave +
           "frames 2\n" + "dump screen " + dump + "\n";
}

Outcome headless(const TempDir& dir, const std::vector<std::string>& args, const std::string& script) {
    Command c = editor_command(dir.path(), script);
    c.argv.insert(c.argv.end(), args.begin(), args.end());
    return run(c);
}

// The one session file a recording left in `dir`.
fs::path session_in(const TempDir& dir) {
    std::vector<fs::path> found;
    if (fs::is_directory(dir.path() / "sessions"))
        for (const auto& e : fs::directory_iterator(dir.path() / "sessions")) found.push_back(e.path());
    EXPECT_EQ(found.size(), 1u);
    return found.empty() ? fs::path() : found[0];
}

class Sessions : public ::testing::Test {
protected:
    void SetUp() override {
        copy_game(original_);
        const Outcome r = headless(original_, {"--record"}, first_part() + second_part("end.png"));
        ASSERT_EQ(r.status, 2) << r.err;  // the script ends, the program waits for a frame
        session_ = session_in(original_);
        ASSERT_FALSE(session_.empty());
        saved_ = read_bytes(original_.path() / "forest.vmp");
        ASSERT_NE(saved_, read_bytes(game_dir() / "forest.vmp"));
    }
    TempDir original_;
    fs::path session_;
    Bytes saved_;
};

}  // namespace

TEST_F(Sessions, ReplayEndsOnTheOriginalScreenAndWritesNothing) {
    TempDir replay;
    copy_game(replay);
    // The level comes from the session, not from the folder: here it is gone.
    fs::remove(replay.path() / "forest.vmp");
    const Outcome r = headless(replay, {"--replay", session_.string()}, "dump screen end.png\n");
    ASSERT_EQ(r.status, 2) << r.err;
    const Picture original = read_png(original_.path() / "end.png"),
                  replayed = read_png(replay.path() / "end.png");
    ASSERT_FALSE(original.empty());
    EXPECT_EQ(original.rgba, replayed.rgba);
    EXPECT_FALSE(fs::exists(replay.path() / "forest.vmp")) << "a replay wrote the level";
    EXPECT_FALSE(fs::exists(replay.path() / "sessions")) << "the headless editor recorded unasked";

    const Outcome v = headless(replay, {"--replay", session_.string(), "--verify"}, "");
    EXPECT_EQ(v.status, 0) << v.err;
    EXPECT_NE(v.err.find("in sync"), std::string::npos) << v.err;
    EXPECT_NE(v.err.find("2 saves"), std::string::npos) << v.err;
}

TEST_F(Sessions, TakingOverAtAFrameWithTheRestOfTheInputEndsWithTheOriginalBytes) {
    // The first part ends 40 frames after its save: the frame where it ends is the first
    // part's frame count, which the first part's recording tells.
    TempDir first;
    copy_game(first);
    ASSERT_EQ(headless(first, {"--record"}, first_part()).status, 2);
    const Outcome info = run_vmptool(first.path(), {"session", "info", session_in(first).string()});
    ASSERT_EQ(info.status, 0) << info.err;
    const size_t at = info.out.find("length");
    ASSERT_NE(at, std::string::npos) << info.out;
    const std::string frames = std::to_string(std::stoull(info.out.substr(at + 6)));

    TempDir replay;
    copy_game(replay);
    const Outcome r =
        headless(replay, {"--replay", session_.string(), "--until", frames}, second_part("end.png"));
    ASSERT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(read_bytes(replay.path() / "forest.vmp"), saved_);
    EXPECT_EQ(read_png(original_.path() / "end.png").rgba, read_png(replay.path() / "end.png").rgba);
}

TEST_F(Sessions, ASaveAfterTakingOverKeepsTheFoldersOwnLevelAsABackup) {
    // The folder's forest.vmp is not the one the session read: the designer's newer work.
    TempDir replay;
    copy_game(replay);
    const Bytes theirs = read_bytes(game_dir() / "caves.vmp");
    write_bytes(replay.path() / "forest.vmp", theirs);
    const Outcome r = headless(replay, {"--replay", session_.string(), "--until", "30"}, kSave);
    ASSERT_EQ(r.status, 2) << r.err;
    std::vector<Bytes> backups;
    for (const auto& e : fs::directory_iterator(replay.path() / "backups"))
        backups.push_back(read_bytes(e.path()));
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(backups[0], theirs);
    EXPECT_NE(read_bytes(replay.path() / "forest.vmp"), theirs);
}

TEST_F(Sessions, AChangedGameFileIsNamedAndRefusedUnlessForced) {
    TempDir replay;
    copy_game(replay);
    Bytes tiles = read_bytes(replay.path() / "graphics" / "wood.til");
    tiles[100] ^= 0xFF;
    write_bytes(replay.path() / "graphics" / "wood.til", tiles);
    const Outcome r = headless(replay, {"--replay", session_.string(), "--verify"}, "");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("graphics\\wood.til differs"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--force"), std::string::npos) << r.err;
    // Forced, it plays: the tiles drawn differ but the level's bytes do not.
    const Outcome forced = headless(replay, {"--replay", session_.string(), "--verify", "--force"}, "");
    EXPECT_EQ(forced.status, 0) << forced.err;
}

// The records of a session whose records are deflated, and the length of its head.
std::string records_of(const Bytes& file, size_t* head) {
    size_t at = 7;
    at += 1 + file.at(at);          // the program's version
    while (file.at(at++) & 0x80) {  // the time it began
    }
    *head = at;
    z_stream z{};
    EXPECT_EQ(inflateInit(&z), Z_OK);
    z.next_in = const_cast<Bytef*>(file.data() + at);
    z.avail_in = static_cast<uInt>(file.size() - at);
    std::string out;
    char buffer[4096];
    int status = Z_OK;
    while (status == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        status = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - z.avail_out);
    }
    inflateEnd(&z);
    EXPECT_EQ(status, Z_STREAM_END);
    return out;
}

TEST_F(Sessions, AReplayOutOfSyncSaysAtWhichFrame) {
    // The session with its last save's recorded hash changed, its records as they are: the
    // replay's save then writes other bytes than the session says.
    const Bytes file = read_bytes(session_);
    ASSERT_EQ(file.at(6), 1) << "records deflated";
    size_t head = 0;
    std::string records = records_of(file, &head);
    const size_t name = records.rfind("forest.vmp");
    ASSERT_NE(name, std::string::npos);
    // After the name: whether it was written, its size (two bytes for a level of this size),
    // then the hash.
    records[name + 10 + 1 + 2] ^= 0x55;
    Bytes changed(file.begin(), file.begin() + static_cast<long>(head));
    changed[6] = 0;
    changed.insert(changed.end(), records.begin(), records.end());
    write_bytes(session_, changed);

    TempDir replay;
    copy_game(replay);
    const Outcome r = headless(replay, {"--replay", session_.string(), "--verify"}, "");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("out of sync at frame"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("save of forest.vmp"), std::string::npos) << r.err;
}

TEST(SessionFiles, DamagedOrHostileSessionsAreRefusedClearly) {
    TempDir dir;
    copy_game(dir);
    struct Case {
        const char* what;
        std::string bytes;
        const char* says;
    };
    // A session's head (format 1, records as they are, version "1.0", time 0), then records:
    // kind, frame, look.
    const std::string head = std::string(
                                 "VREC\x01\x00\x00\x03"
                                 "1.0",
                                 11) +
                             '\0';
    auto text = [](const std::string& t) { return std::string(1, static_cast<char>(t.size())) + t; };
    const Case cases[] = {
        {"not a session", "hello", "not a session file"},
        {"another format", std::string("VREC\x02\x00", 6), "format 2"},
        {"cut short", head + std::string("\x01\x00", 2), "cut short"},
        {"an unknown record", head + std::string("\x63\x00\x00", 3), "unknown record"},
        {"a level read from outside the folder",
         head + std::string("\x08\x00\x00", 3) + text("..\\etc.vmp") + std::string("\x01\x00", 2),
         "outside the game folder"},
        {"a level longer than its file",
         head + std::string("\x08\x00\x00", 3) + text("a.vmp") + "\x01\xff\x03", "cut short"},
        {"a game file outside the game's folders",
         head + std::string("\x09\x00\x00", 3) + text("a.vmp") + '\0', "outside graphics and data"},
        {"the mouse off the screen", head + std::string("\x02\x00\x00\x80\x40\x00", 6), "outside the screen"},
        {"a number that never ends",
         head + std::string("\x01\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff", 12), "number"},
    };
    for (const Case& c : cases) {
        write_bytes(dir.path() / "bad.vrec", Bytes(c.bytes.begin(), c.bytes.end()));
        const Outcome r = headless(dir, {"--replay", "bad.vrec"}, "");
        EXPECT_EQ(r.status, 2) << c.what;
        EXPECT_NE(r.err.find("cannot replay bad.vrec"), std::string::npos) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.what << ": " << r.err;
    }
    // A file too large for a session is refused before it is read (the bound of the read).
    {
        FILE* f = std::fopen((dir.path() / "huge.vrec").c_str(), "w");
        ASSERT_TRUE(f);
        ASSERT_EQ(ftruncate(fileno(f), off_t{65} << 20), 0);
        std::fclose(f);
        const Outcome r = headless(dir, {"--replay", "huge.vrec"}, "");
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("huge.vrec"), std::string::npos) << r.err;
    }
    // A folder or a FIFO in its place is refused at once.
    fs::create_directory(dir.path() / "folder.vrec");
    ASSERT_EQ(mkfifo((dir.path() / "fifo.vrec").c_str(), 0600), 0);
    for (const char* name : {"folder.vrec", "fifo.vrec", "missing.vrec"}) {
        const Outcome r = headless(dir, {"--replay", name}, "");
        EXPECT_EQ(r.status, 2) << name;
        EXPECT_NE(r.err.find(std::string("cannot replay ") + name), std::string::npos) << r.err;
    }
}

TEST(SessionFiles, TheLastTwentyAreKept) {
    TempDir dir;
    copy_game(dir);
    fs::create_directory(dir.path() / "sessions");
    // 25 older sessions, one a minute, and a file of the designer's own.
    for (int i = 0; i < 25; ++i) {
        const fs::path p = dir.path() / "sessions" /
                           ("2020010" + std::to_string(i / 10) + "-0000" + std::to_string(i % 10) + ".vrec");
        write_text(p, "VREC");
        const timeval times[2] = {{1577836800 + i * 60, 0}, {1577836800 + i * 60, 0}};
        ASSERT_EQ(utimes(p.c_str(), times), 0);
    }
    write_text(dir.path() / "sessions" / "notes.txt", "mine");
    ASSERT_EQ(headless(dir, {"--record"}, "type 9\nframes 1\n").status, 2);
    std::vector<std::string> kept;
    for (const auto& e : fs::directory_iterator(dir.path() / "sessions")) kept.push_back(e.path().filename());
    std::sort(kept.begin(), kept.end());
    ASSERT_EQ(kept.size(), 21u);                // 20 sessions and the notes
    EXPECT_EQ(kept[0], "20200100-00006.vrec");  // the oldest six went
    EXPECT_EQ(kept.back(), "notes.txt");
    EXPECT_EQ(headless(dir, {"--no-record"}, "type 9\nframes 1\n").status, 2);
}

TEST(SessionFiles, CommandLineMistakesAreSaid) {
    TempDir dir;
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const Case cases[] = {
        {{"--replay"}, "--replay needs a session file"},
        {{"--until", "5"}, "go with --replay"},
        {{"--replay", "x.vrec", "--until", "soon"}, "--until needs a frame number"},
    };
    for (const Case& c : cases) {
        const Outcome r = headless(dir, c.args, "");
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}
