// Keeping the designer's work around the program: undo and redo of steps, recovery copies on
// an end with unsaved work, --restore and the start-up offer, backups before a save.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>

#include "tests/support/editor_script.h"
#include "tests/support/files.h"
#include "tests/support/png.h"
#include "tests/support/process.h"

using namespace support;

namespace {

// A saved level is this many bytes and then one byte per cell, so the 30 by 20 level used here is
// 675 + 600 = 1275 bytes.
constexpr size_t kHeader = 675;
// The height, 20, stands as a plain number in fresh() and in the size check of the undo test, so a
// change of size has to reach both.
constexpr int kWidth = 30;

// A new level with the zombie allowed, the pointer in the view.
std::string fresh() { return new_level(1, kWidth, 20, "keep", {1}) + pointer(150, 100) + "frames 2\n"; }

// The steps a designer takes, each one step.
const std::string kTrail = pointer(42, 71, 1) + "frames 1\n" + pointer(56, 71, 1) + "frames 1\n" +
                           pointer(70, 71, 1) + "frames 1\n" + pointer(70, 71, 0) + "frames 1\n";
const std::string kHero = pointer(120, 110) + "frames 1\nkey h\nframes 1\n";
const std::string kEnemy = "type e\nframes 1\ntype 1\nkey Enter\nframes 1\n" + pointer(200, 90, 1) +
                           "frames 2\n" + pointer(200, 90, 0) + "frames 1\n";
// Pressed and let go between two of the program's looks at the driver, two cells right of
// the trail's end.
const std::string kClickDown = pointer(98, 71, 1) + pointer(98, 71, 0);
const std::string kClick = kClickDown + "frames 1\n";
// Not steps: a pick, a scroll, a tile change.
const std::string kNoSteps = pointer(42, 71, 2) + "frames 1\n" + pointer(42, 71, 0) + "frames 1\n" +
                             pointer(315, 100) + "frames 20\n" + pointer(150, 100) + "key a\nframes 1\n";
// A second hero move, by H and by Up (which the program reads as a 0 and then H); the enemy
// prompt answered without a placement.
const std::string kHeroAgain = pointer(180, 60) + "frames 1\nkey h\nframes 1\n";
const std::string kHeroUp = pointer(180, 60) + "frames 1\nkey Up\nframes 2\n";
const std::string kArmed = "type e\nframes 1\ntype 1\nkey Enter\nframes 1\n";
const std::string kUndo = "undo\nframes 1\n";
const std::string kRedo = "redo\nframes 1\n";

// Saves and then plays `rest` in the same run, so the history and the unsaved state that S leaves
// behind can still be tested.
std::string save_then(const std::string& rest) { return "type s\nframes 1\nkey x\nframes 1\n" + rest; }

class KeepingWork : public ::testing::Test {
protected:
    void SetUp() override { copy_game(dir_); }

    // The level as S saves it after `steps` on a fresh level.
    Bytes saved_after(const std::string& steps) {
        // Without this, a run that failed to save would leave the level of an earlier call to be
        // read as its own result.
        fs::remove(dir_ / "keep.vmp");
        auto r = run_editor(dir_, fresh() + steps + save_and_leave);
        // An ASSERT_ macro returns without a value and so cannot stand in a function that returns
        // Bytes. A failed run is therefore recorded here and the test carries on.
        EXPECT_EQ(r.status, 0) << r.err;
        return read_bytes(dir_ / "keep.vmp");
    }

    // The screen a few frames after `steps` on a fresh level, the pointer back in one place.
    Picture screen_after(const std::string& steps) {
        fs::remove(dir_ / "keep.vmp");
        fs::remove(dir_ / "screen.png");
        auto r = run_editor(dir_, fresh() + steps + pointer(150, 100) + "frames 3\ndump screen screen.png\n" +
                                      "key Esc\nframes 2\n");
        EXPECT_EQ(r.status, 0) << r.err;
        return read_png(dir_ / "screen.png");
    }

    // Starts the editor with the given command-line arguments, for the tests where the command
    // line or the messages at start-up matter. Empty `args` give a plain start at the menu.
    Outcome run_with(const std::vector<std::string>& args, const std::string& script) {
        Command c;
        c.argv = {headless_editor().string()};
        c.argv.insert(c.argv.end(), args.begin(), args.end());
        c.dir = dir_.path();
        c.input = script;
        return run(c);
    }

    // Must be called before the editor starts, so that its dump finds a pipe at that name. A
    // failed ASSERT_ leaves only this helper, not the test that called it.
    void make_fifo(const char* name) { ASSERT_EQ(mkfifo((dir_ / name).c_str(), 0600), 0); }

    TempDir dir_;
};

}  // namespace

TEST_F(KeepingWork, UndoAndRedoGiveBackExactlyTheLevelOfTheSameStepsByHand) {
    struct Case {
        const char* what;
        std::string with_history, by_hand;
    };
    const Case cases[] = {
        {"a trail undone", kTrail + kUndo, ""},
        {"the hero's move undone, the trail stays", kTrail + kHero + kUndo, kTrail},
        {"an enemy undone: slot and count", kTrail + kEnemy + kUndo, kTrail},
        {"all three undone", kTrail + kHero + kEnemy + kUndo + kUndo + kUndo, ""},
        {"undo past the first step does nothing", kHero + kUndo + kUndo + kUndo, ""},
        {"undone and redone", kTrail + kHero + kEnemy + kUndo + kUndo + kUndo + kRedo + kRedo + kRedo,
         kTrail + kHero + kEnemy},
        {"redo with nothing undone does nothing", kTrail + kRedo, kTrail},
        {"a new step drops what could be redone", kTrail + kHero + kUndo + kUndo + kEnemy + kRedo, kEnemy},
        {"picks, scrolls and A are no steps", kTrail + kNoSteps + kUndo, kNoSteps},
        {"an undone enemy's slot is taken again", kEnemy + kUndo + kEnemy, kEnemy},
        // Edits and the shell's keys in one frame: each frame's edits are found.
        {"a click within one frame undone", kTrail + kClick + kUndo, kTrail},
        {"a click and H in one frame are one step",
         kTrail + pointer(120, 110, 1) + pointer(120, 110, 0) + "key h\nframes 1\n" + kUndo, kTrail},
        {"undo, then H in the frame of the undo", kTrail + pointer(120, 110) + "frames 1\nkey h\n" + kUndo,
         kHero},
        {"... and that H undone too", kTrail + pointer(120, 110) + "frames 1\nkey h\n" + kUndo + kUndo, ""},
        {"redo, then a click in the frame of the redo", kHero + kUndo + kClickDown + kRedo, kHero + kClick},
        {"an enemy placed in the frame after an undo", kTrail + kHero + kUndo + kEnemy, kTrail + kEnemy},
    };
    for (const Case& c : cases) {
        const Bytes with = saved_after(c.with_history);
        const Bytes by_hand = saved_after(c.by_hand);
        ASSERT_EQ(with.size(), kHeader + kWidth * 20) << c.what;
        EXPECT_EQ(with, by_hand) << c.what;
    }
    // The steps above did change the level: the cases compare something.
    EXPECT_NE(saved_after(kTrail), saved_after(""));
    EXPECT_NE(saved_after(kHero), saved_after(""));
    EXPECT_NE(saved_after(kEnemy), saved_after(""));
}

TEST_F(KeepingWork, TheScreenAfterUndoAndRedoIsTheScreenOfThatLevelMadeByHand) {
    struct Case {
        const char* what;
        std::string with_history, by_hand;
    };
    const Case cases[] = {
        {"H undone", kHero + kHeroAgain + kUndo, kHero},
        {"Up undone", kHero + kHeroUp + kUndo, kHero},
        {"both moves undone: the level's own start", kHero + kHeroUp + kUndo + kUndo, ""},
        {"H undone and redone", kHero + kHeroAgain + kUndo + kRedo, kHero + kHeroAgain},
        {"Up undone and redone", kHeroUp + kUndo + kRedo, kHeroUp},
        {"an enemy undone: gone, and counted out", kEnemy + kUndo, kArmed},
        {"an enemy undone and redone", kEnemy + kUndo + kRedo, kEnemy},
        {"a trail, the hero and an enemy undone", kTrail + kHero + kEnemy + kUndo + kUndo + kUndo, kArmed},
        {"undone, then the hero moved by hand", kHero + kUndo + kHeroAgain, kHeroAgain},
    };
    for (const Case& c : cases) {
        const Picture with = screen_after(c.with_history), by_hand = screen_after(c.by_hand);
        ASSERT_EQ(with.width, 320) << c.what;
        EXPECT_TRUE(with.rgba == by_hand.rgba) << c.what;
    }
    // The moves and the enemy show: the cases compare something.
    const Picture start = screen_after("");
    EXPECT_FALSE(screen_after(kHero).rgba == start.rgba);
    EXPECT_FALSE(screen_after(kHero + kHeroAgain).rgba == screen_after(kHero).rgba);
    EXPECT_FALSE(screen_after(kEnemy).rgba == screen_after(kArmed).rgba);
}

// The first run saves the trail, undoes it and leaves by Esc: the level file must still hold the
// trail, while the recovery copy holds the empty level. The second run loads that file and undoes
// at once, which must change nothing because no step was taken since loading.
TEST_F(KeepingWork, UndoAfterASaveSavesTheUndoneLevelAndNeverWritesByItself) {
    const Bytes trail = saved_after(kTrail), empty = saved_after("");
    // The last reference run left the empty level under this name. With it gone, the trail read
    // below can only come from the save in this run.
    fs::remove(dir_ / "keep.vmp");
    auto r = run_editor(dir_, fresh() + kTrail + save_then(kUndo + "key Esc\nframes 2\n"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_bytes(dir_ / "keep.vmp"), trail) << "the undo wrote the level";
    EXPECT_EQ(read_bytes(dir_ / "recovery/keep.vmp"), empty) << "the undone level is the unsaved work";
    r = run_editor(dir_, "type 2\ntype keep.vmp\nkey Enter\n" + pointer(150, 100) + "frames 2\n" + kUndo +
                             save_and_leave);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_bytes(dir_ / "keep.vmp"), trail) << "history reached into the level loaded before";
}

// Three kinds of ending are compared with one reference, the file S writes after the same steps:
// Esc with status 0, a script that runs out with status 2, and a signal with 128 plus its number.
TEST_F(KeepingWork, EndsWithUnsavedWorkLeaveWhatSWouldHaveSaved) {
    const Bytes edited = saved_after(kTrail + kHero + kEnemy);
    fs::remove(dir_ / "keep.vmp");
    // Esc.
    auto r = run_editor(dir_, fresh() + kTrail + kHero + kEnemy + "key Esc\nframes 2\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_bytes(dir_ / "recovery/keep.vmp"), edited);
    EXPECT_FALSE(fs::exists(dir_ / "keep.vmp")) << "the recovery copy went over the level";
    EXPECT_NE(r.err.find("recovery/keep.vmp"), std::string::npos) << r.err;
    fs::remove_all(dir_ / "recovery");
    // A script that ends while the level is edited.
    r = run_editor(dir_, fresh() + kTrail + kHero + kEnemy);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(read_bytes(dir_ / "recovery/keep.vmp"), edited);
    // The signals that end a program, while it runs.
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(sig);
        // Each signal has to produce its own copy, so the one from the previous ending goes first.
        // The pipe goes too, because mkfifo fails on a name that exists.
        fs::remove_all(dir_ / "recovery");
        fs::remove(dir_ / "here.fifo");
        make_fifo("here.fifo");
        // The dump into the pipe comes after the edits, so once the test has met the editor there,
        // the work to be rescued exists. The long run of frames then keeps the editor alive until
        // the signal arrives.
        Process editor(editor_command(
            dir_.path(), fresh() + kTrail + kHero + kEnemy + "dump console here.fifo\nframes 100000000\n"));
        ASSERT_TRUE(editor.meet(dir_ / "here.fifo")) << editor.err();
        ASSERT_EQ(kill(editor.pid(), sig), 0);
        // SIGTERM is 15, for example, so the status expected for it is 143.
        EXPECT_EQ(editor.wait(), 128 + sig) << editor.err();
        EXPECT_EQ(read_bytes(dir_ / "recovery/keep.vmp"), edited);
    }
}

TEST_F(KeepingWork, NothingUnsavedLeavesNoRecoveryCopyAndASaveRemovesIt) {
    // Loaded and left, or edited back to what was loaded.
    for (const std::string& steps : {std::string(), kTrail + kUndo, kNoSteps}) {
        auto r = run_editor(dir_, "type 2\ntype caves.vmp\nkey Enter\n" + pointer(150, 100) + "frames 2\n" +
                                      steps + "key Esc\nframes 2\n");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_FALSE(fs::exists(dir_ / "recovery")) << steps;
    }
    // Thirty seconds of unsaved work leave a copy while the editor runs; S takes it away.
    const Bytes trail = saved_after(kTrail);
    fs::remove(dir_ / "keep.vmp");
    make_fifo("here.fifo");
    // Opening a pipe for writing waits for a reader, so this second one holds the editor back
    // while the test reads the recovery copy. Without it the editor could go on to its save and
    // remove the copy before it was read.
    make_fifo("release.fifo");
    make_fifo("saved.fifo");
    // The editor stands at each dump until the test has read it.
    Process editor(editor_command(
        dir_.path(), fresh() + kTrail + "frames 2101\ndump console here.fifo\ndump console release.fifo\n" +
                         save_then("dump console saved.fifo\nframes 100000000\n")));
    ASSERT_TRUE(editor.meet(dir_ / "here.fifo")) << editor.err();
    EXPECT_EQ(read_bytes(dir_ / "recovery/keep.vmp"), trail);
    ASSERT_TRUE(editor.meet(dir_ / "release.fifo")) << editor.err();
    ASSERT_TRUE(editor.meet(dir_ / "saved.fifo")) << editor.err();
    EXPECT_FALSE(fs::exists(dir_ / "recovery/keep.vmp"));
    // The copy's absence has been checked by now and the script still has frames to run, so the
    // editor is simply killed. The wait() after it collects the ended process.
    ASSERT_EQ(kill(editor.pid(), SIGKILL), 0);
    editor.wait();
}

// SIGKILL cannot be caught, so nothing can be written at the moment of the end. A copy found
// afterwards must have been made while the editor was still running.
TEST_F(KeepingWork, KilledAfterThirtySecondsTheCopyIsThere) {
    // (A save removes a level's recovery copy: this one is made first.)
    const Bytes edited = saved_after(kTrail + kHero);
    fs::remove(dir_ / "keep.vmp");
    make_fifo("here.fifo");
    Process editor(editor_command(
        dir_.path(), fresh() + kTrail + kHero + "frames 2101\ndump console here.fifo\nframes 100000000\n"));
    ASSERT_TRUE(editor.meet(dir_ / "here.fifo")) << editor.err();
    ASSERT_EQ(kill(editor.pid(), SIGKILL), 0);
    editor.wait();
    EXPECT_EQ(read_bytes(dir_ / "recovery/keep.vmp"), edited);
}

TEST_F(KeepingWork, NoSessionDropsOrWritesOverAnotherSessionsRecoveryCopy) {
    const std::string load = "type 2\ntype caves.vmp\nkey Enter\n" + pointer(150, 100) + "frames 2\n";
    const std::string here = pointer(42, 71, 1) + "frames 1\n" + pointer(42, 71, 0) + "frames 1\n";
    const std::string there = pointer(200, 120, 1) + "frames 1\n" + pointer(200, 120, 0) + "frames 1\n";
    const Bytes original = read_bytes(dir_ / "caves.vmp");
    // The level as S saves each edit.
    auto saved = [&](const std::string& steps) {
        auto r = run_editor(dir_, load + steps + save_and_leave);
        EXPECT_EQ(r.status, 0) << r.err;
        Bytes b = read_bytes(dir_ / "caves.vmp");
        write_bytes(dir_ / "caves.vmp", original);
        fs::remove_all(dir_ / "backups");
        return b;
    };
    const Bytes first = saved(here), second = saved(there);
    ASSERT_NE(first, second);

    // Two sessions left unsaved: two copies side by side, each offered with its own command.
    auto r = run_editor(dir_, load + here + "key Esc\nframes 2\n");
    ASSERT_EQ(r.status, 0) << r.err;
    r = run_editor(dir_, load + there + "key Esc\nframes 2\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("kept in recovery/caves.vmp.2; "), std::string::npos) << r.err;
    EXPECT_EQ(read_bytes(dir_ / "recovery/caves.vmp"), first);
    EXPECT_EQ(read_bytes(dir_ / "recovery/caves.vmp.2"), second);
    r = run_with({}, "type 3\n");
    for (const char* copy : {"recovery/caves.vmp; `", "recovery/caves.vmp.2; `"})
        EXPECT_NE(r.err.find(std::string(" are kept in ") + copy), std::string::npos) << copy << "\n"
                                                                                      << r.err;
    EXPECT_EQ(r.err.find("unsaved edits of caves.vmp.2"), std::string::npos)
        << "a copy named as a level: " << r.err;
    EXPECT_NE(r.err.find("--restore caves.vmp.2` brings them back"), std::string::npos) << r.err;
    // The second brought back: in place of caves.vmp; the first stays.
    r = run_with({"--restore", "caves.vmp.2"}, "frames 2\nkey Esc\nframes 2\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_bytes(dir_ / "caves.vmp"), second);
    EXPECT_EQ(read_bytes(dir_ / "recovery/caves.vmp"), first);
    EXPECT_FALSE(fs::exists(dir_ / "recovery/caves.vmp.2"));
    write_bytes(dir_ / "caves.vmp", original);
    fs::remove_all(dir_ / "backups");

    // A session that saves: its own edits in the level, the earlier session's copy in backups/.
    r = run_editor(dir_, load + there + save_and_leave);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_bytes(dir_ / "caves.vmp"), second);
    EXPECT_FALSE(fs::exists(dir_ / "recovery/caves.vmp")) << "the copy stayed to be offered as if unseen";
    std::set<Bytes> kept;
    for (const auto& e : fs::directory_iterator(dir_ / "backups")) kept.insert(read_bytes(e.path()));
    EXPECT_EQ(kept, (std::set<Bytes>{first, original})) << "the earlier session's edits are lost";
    EXPECT_NE(r.err.find("from an earlier session are kept in backups/caves."), std::string::npos) << r.err;
    std::string set_aside;
    for (const auto& e : fs::directory_iterator(dir_ / "backups"))
        if (read_bytes(e.path()) == first) set_aside = e.path().filename().string();
    EXPECT_TRUE(set_aside.ends_with(".unsaved.vmp")) << set_aside;
    // The backups of many saves after it, trimmed to ten, never take it.
    std::string saves = load;
    for (int i = 0; i < 12; ++i) {
        const int x = 30 + 14 * i;
        saves += pointer(x, 150, 1) + "frames 1\n" + pointer(x, 150, 0) + "frames 1\nkey a\nframes 1\n" +
                 save_then("");
    }
    r = run_editor(dir_, saves + "key Esc\nframes 2\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_bytes(fs::path(dir_ / "backups") / set_aside), first);
}

TEST_F(KeepingWork, MessagesNameTheCommandAsTheEditorWasStarted) {
    const std::string load = "type 2\ntype caves.vmp\nkey Enter\n" + pointer(150, 100) + "frames 2\n";
    auto r = run_editor(dir_, load + kTrail + "key Esc\nframes 2\n", {{"VORNEDIT_STARTED_AS", "./run.sh"}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("`./run.sh --restore caves.vmp` brings them back"), std::string::npos) << r.err;
    // Started elsewhere on a game folder named on the command line: the command names it too.
    TempDir other;
    Command c;
    c.argv = {headless_editor().string(), "--game", dir_.path().string()};
    c.dir = other.path();
    c.input = "type 3\n";
    r = run(c);
    EXPECT_NE(
        r.err.find(headless_editor().string() + " --game " + dir_.path().string() + " --restore caves.vmp`"),
        std::string::npos)
        << r.err;
}

// Goes through a whole recovery: leave with unsaved work, see the offer at the next start,
// restore, and see no offer afterwards. The last part checks the refusals, status 1 when there is
// no copy and status 2 when --restore comes without a name, and that neither touches the level.
TEST_F(KeepingWork, RestoreOffersAndPutsTheCopyInPlaceKeepingTheLevel) {
    const Bytes original = read_bytes(dir_ / "caves.vmp");
    const std::string load = "type 2\ntype caves.vmp\nkey Enter\n" + pointer(150, 100) + "frames 2\n";
    auto r = run_editor(dir_, load + kTrail + "key Esc\nframes 2\n");
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes unsaved = read_bytes(dir_ / "recovery/caves.vmp");
    ASSERT_NE(unsaved, original);

    // The next start says so, in one line with the command.
    r = run_with({}, "type 3\n");
    EXPECT_NE(r.err.find("unsaved edits of caves.vmp from "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--restore caves.vmp"), std::string::npos) << r.err;

    // --restore puts it in place, keeps the level it replaced, and loads it.
    r = run_with({"--restore", "caves.vmp"}, std::string("frames 2\n") + save_and_leave);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_bytes(dir_ / "caves.vmp"), unsaved);
    EXPECT_FALSE(fs::exists(dir_ / "recovery/caves.vmp"));
    std::vector<Bytes> kept;
    for (const auto& e : fs::directory_iterator(dir_ / "backups")) kept.push_back(read_bytes(e.path()));
    // Both the restore and the save that follows it write caves.vmp. Only the restore changes its
    // contents, so there is one backup, holding the original level.
    ASSERT_EQ(kept.size(), 1u) << "a save of what the file holds makes no backup";
    EXPECT_EQ(kept[0], original);
    r = run_with({}, "type 3\n");
    EXPECT_EQ(r.err.find("unsaved edits"), std::string::npos) << r.err;

    // Nothing to restore, or no level named: said, and nothing changes.
    r = run_with({"--restore", "caves.vmp"}, "type 3\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no recovery copy"), std::string::npos) << r.err;
    r = run_with({"--restore"}, "type 3\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(read_bytes(dir_ / "caves.vmp"), unsaved);
}

TEST_F(KeepingWork, ASaveOverALevelChangedOnDiskSavesOverItKeepingTheOtherAndSaysSo) {
    const Bytes original = read_bytes(dir_ / "caves.vmp");
    // What another editor saved meanwhile: the level with one byte of the grid changed.
    Bytes other = original;
    other[kHeader + 5] ^= 1;
    const std::string load = "type 2\ntype caves.vmp\nkey Enter\n" + pointer(150, 100) + "frames 2\n";
    const std::string paint = pointer(42, 71, 1) + "frames 1\n" + pointer(42, 71, 0) + "frames 1\n";
    for (const char* fifo : {"loaded.fifo", "changed.fifo", "saved.fifo", "changed-again.fifo"})
        make_fifo(fifo);
    // Changed after the load, and again after the editor's own save. The editor stands at each
    // dump until the test has read it.
    Process editor(editor_command(
        dir_.path(), load + paint + "dump console loaded.fifo\ndump console changed.fifo\n" + save_then("") +
                         "dump console saved.fifo\n" + "dump console changed-again.fifo\n" + paint +
                         save_then("") + "key Esc\nframes 2\n"));
    ASSERT_TRUE(editor.meet(dir_ / "loaded.fifo")) << editor.err();
    write_bytes(dir_ / "caves.vmp", other);
    ASSERT_TRUE(editor.meet(dir_ / "changed.fifo")) << editor.err();
    ASSERT_TRUE(editor.meet(dir_ / "saved.fifo")) << editor.err();
    const Bytes first_save = read_bytes(dir_ / "caves.vmp");
    EXPECT_NE(first_save, other) << "the save did not go over the changed file";
    Bytes other_again = first_save;
    other_again[kHeader + 6] ^= 1;
    write_bytes(dir_ / "caves.vmp", other_again);
    ASSERT_TRUE(editor.meet(dir_ / "changed-again.fifo")) << editor.err();
    ASSERT_EQ(editor.wait(), 0) << editor.err();
    const std::string err = editor.err();
    size_t said = 0;
    for (size_t at = 0;
         (at = err.find("caves.vmp changed on disk since it was opened", at)) != std::string::npos; ++at)
        ++said;
    EXPECT_EQ(said, 2u) << err;
    std::set<Bytes> kept;
    for (const auto& e : fs::directory_iterator(dir_ / "backups")) kept.insert(read_bytes(e.path()));
    EXPECT_EQ(kept, (std::set<Bytes>{other, other_again})) << "each file saved over is kept, and only those";

    // A file as it was loaded, or gone since, is saved without a word.
    auto r = run_editor(dir_, load + paint + save_then("key Esc\nframes 2\n"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("changed on disk"), std::string::npos) << r.err;
    make_fifo("loaded-again.fifo");
    make_fifo("gone.fifo");
    Process gone(editor_command(dir_.path(), load + paint +
                                                 "dump console loaded-again.fifo\ndump console gone.fifo\n" +
                                                 save_then("key Esc\nframes 2\n")));
    ASSERT_TRUE(gone.meet(dir_ / "loaded-again.fifo")) << gone.err();
    fs::remove(dir_ / "caves.vmp");
    ASSERT_TRUE(gone.meet(dir_ / "gone.fifo")) << gone.err();
    ASSERT_EQ(gone.wait(), 0) << gone.err();
    EXPECT_EQ(gone.err().find("changed on disk"), std::string::npos) << gone.err();
    EXPECT_TRUE(fs::exists(dir_ / "caves.vmp"));
}

// Every save replaces the level before it, so twelve saves set aside the original and the first
// eleven edited levels. With ten kept, the original and the first edit are gone and edits 2 to 11
// remain, while the twelfth is the level file itself.
TEST_F(KeepingWork, EverySaveThatReplacesALevelKeepsTheLastTenBackups) {
    const Bytes original = read_bytes(dir_ / "caves.vmp");
    // Twelve saves of twelve different levels; each paints one more tile.
    std::string s = "type 2\ntype caves.vmp\nkey Enter\n" + pointer(150, 100) + "frames 2\n";
    for (int i = 0; i < 12; ++i) {
        // The painted spots lie 14 pixels apart, from x = 30 to x = 184, so no two saves hold the
        // same level.
        const int x = 30 + 14 * i;
        s += pointer(x, 71, 1) + "frames 1\n" + pointer(x, 71, 0) + "frames 1\n" + "key a\nframes 1\n";
        s += save_then("");
        s += "dump console /dev/null\n";
    }
    auto r = run_editor(dir_, s + "key Esc\nframes 2\n");
    ASSERT_EQ(r.status, 0) << r.err;
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_ / "backups")) names.insert(e.path().filename().string());
    ASSERT_EQ(names.size(), 10u);
    for (const std::string& n : names) EXPECT_EQ(n.rfind("caves.", 0), 0u) << n;
    std::set<Bytes> kept;
    // The set merges equal contents, so ten entries mean ten different levels and not just ten
    // file names.
    for (const std::string& n : names) kept.insert(read_bytes(fs::path(dir_ / "backups") / n));
    EXPECT_EQ(kept.size(), 10u) << "the same level kept twice";
    EXPECT_EQ(kept.count(original), 0u) << "the oldest backup was not the one removed";
    EXPECT_EQ(kept.count(read_bytes(dir_ / "caves.vmp")), 0u) << "the level as saved last is no backup";
}

TEST_F(KeepingWork, RestoreRefusesWhatIsNoWholeLevelAndLeavesTheLevelAsItWas) {
    const Bytes original = read_bytes(dir_ / "caves.vmp");
    TempDir elsewhere;
    write_bytes(elsewhere.path() / "secret.vmp", original);
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        const char* said;
    };
    const Case cases[] = {
        {"a copy of a gigabyte",
         [](const fs::path& p) {
             write_text(p, "");
             fs::resize_file(p, uintmax_t{1} << 30);
         },
         "more than the"},
        {"a copy cut to 100 bytes",
         [&](const fs::path& p) { write_bytes(p, Bytes(original.begin(), original.begin() + 100)); },
         "not a level: 100 bytes"},
        {"a copy cut inside its cells",
         [&](const fs::path& p) { write_bytes(p, Bytes(original.begin(), original.end() - 1)); }, "where a"},
        {"an empty copy", [](const fs::path& p) { write_text(p, ""); }, "not a level: 0 bytes"},
        {"a text file", [](const fs::path& p) { write_text(p, std::string(800, 'x')); }, "no whole level"},
        {"a link to a file elsewhere",
         [&](const fs::path& p) { fs::create_symlink(elsewhere.path() / "secret.vmp", p); },
         "no recovery copy"},
        {"a FIFO", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, "no recovery copy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir_ / "recovery");
        fs::create_directory(dir_ / "recovery");
        c.make(dir_ / "recovery/caves.vmp");
        const auto started = std::chrono::steady_clock::now();
        auto r = run_with({"--restore", "caves.vmp"}, "type 3\n");
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("cannot restore caves.vmp"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("restored"), std::string::npos) << r.err;
        EXPECT_EQ(read_bytes(dir_ / "caves.vmp"), original);
        EXPECT_FALSE(fs::exists(dir_ / "backups"));
    }
    // recovery/ itself a link to a folder elsewhere holding a level of that name.
    fs::remove_all(dir_ / "recovery");
    write_bytes(elsewhere.path() / "caves.vmp", original);
    fs::create_directory_symlink(elsewhere.path(), dir_ / "recovery");
    auto r = run_with({"--restore", "caves.vmp"}, "type 3\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("is a link"), std::string::npos) << r.err;
    // ... and the start-up listing offers nothing from there.
    r = run_with({}, "type 3\n");
    EXPECT_EQ(r.err.find("unsaved edits"), std::string::npos) << r.err;
}

TEST_F(KeepingWork, RecoveryCopiesAndBackupsAreNeverWrittenThroughAPlantedLink) {
    TempDir elsewhere;
    write_text(elsewhere.path() / "precious", "precious");
    const auto untouched = [&] {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(elsewhere.path()))
            names.insert(e.path().filename().string());
        EXPECT_EQ(names, std::set<std::string>{"precious"});
        EXPECT_EQ(read_text(elsewhere.path() / "precious"), "precious");
    };
    const std::string load = "type 2\ntype caves.vmp\nkey Enter\n" + pointer(150, 100) + "frames 2\n";

    // Links at the names the copy's temporary had, and at the copy itself: replaced, not followed.
    fs::create_directory(dir_ / "recovery");
    fs::create_symlink(elsewhere.path() / "precious", dir_ / "recovery/.caves.vmp.part");
    fs::create_symlink(elsewhere.path() / "precious", dir_ / "recovery/caves.vmp");
    auto r = run_editor(dir_, load + kTrail + "key Esc\nframes 2\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fs::is_symlink(dir_ / "recovery/caves.vmp"));
    EXPECT_EQ(read_bytes(dir_ / "recovery/caves.vmp").size(), read_bytes(dir_ / "caves.vmp").size());
    untouched();

    // recovery/ a link to a folder elsewhere: nothing is kept there, and the end says so.
    fs::remove_all(dir_ / "recovery");
    fs::create_directory_symlink(elsewhere.path(), dir_ / "recovery");
    r = run_editor(dir_, load + kTrail + "key Esc\nframes 2\n");
    EXPECT_NE(r.err.find("cannot keep the unsaved edits"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("are kept"), std::string::npos) << r.err;
    untouched();

    // backups/ a link to a folder elsewhere holding files that look like backups: the save
    // says why there is no backup, and nothing there is written or removed.
    fs::remove(dir_ / "recovery");
    for (int i = 0; i < 12; ++i)
        write_text(elsewhere.path() / ("caves.2020010" + std::to_string(i % 10) + "-00000" +
                                       std::to_string(i / 10) + ".vmp"),
                   "theirs");
    fs::create_directory_symlink(elsewhere.path(), dir_ / "backups");
    r = run_editor(dir_, load + kTrail + save_then("key Esc\nframes 2\n"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("no backup of caves.vmp"), std::string::npos) << r.err;
    size_t theirs = 0;
    for (const auto& e : fs::directory_iterator(elsewhere.path()))
        theirs += e.path().filename() != "precious";
    EXPECT_EQ(theirs, 12u);
}
