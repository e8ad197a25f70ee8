// merge: a three-way merge of levels, on tables of what each side changed, every result's bytes
// checked against the level built by hand.
#include <functional>
#include <string>
#include <vector>

#include "tests/vmptool/vmptool_fixture.h"

namespace {

using namespace vmptool_test;

using Edit = std::function<void(Level&)>;

// One row of the table. Each edit is applied to its own copy of base_level, so expected has to
// make every change the merged level keeps, not just what theirs adds to ours. With status 1 it
// still describes a whole level, since a merge with conflicts writes its result too.
struct Case {
    const char* name;
    Edit ours, theirs;
    Edit expected;  // the merge, made from the base by hand
    int status;
    std::vector<std::string> conflicts;  // the lines after "level.vmp: conflict: "
};

// The base of every case: small_level with a third enemy, so that there is one to move and
// one to keep.
Level base_level() {
    // The cases rely on this layout: a kind 1 enemy at (10, 10) in slot 0, a kind 2 enemy in slot
    // 1, and the kind 1 enemy added here in slot 2. Changing a position or a slot changes what the
    // edits and the conflict lines below must say.
    Level l = small_level();
    l.enemy(2, 1, 100, 70);
    // The count is set by hand beside the slots, here and in the edits: slots 0 to 2 filled go
    // with a count of 3.
    l.h.antalfiender = 3;
    return l;
}

// Resets the slots but leaves antalfiender and vald_fiende alone, so an edit that refills fewer
// slots has to set the count itself.
void clear_slots(Level& l) {
    for (sakinfo& s : l.h.fiender) s = sakinfo{};
}

class Merge : public VmpTool {
protected:
    // Writes the three levels and runs the command on them. Without -o the result replaces
    // level.vmp, so a test reads it back from there; each call writes all three inputs anew, so a
    // result left by an earlier call is not merged again.
    Outcome merge(const Level& base, const Level& ours, const Level& theirs,
                  std::vector<std::string> extra = {}) {
        base.write(at("base.vmp"));
        ours.write(at("level.vmp"));
        theirs.write(at("theirs.vmp"));
        std::vector<std::string> args = {"merge", "base.vmp", "level.vmp", "theirs.vmp"};
        args.insert(args.end(), extra.begin(), extra.end());
        return tool(args);
    }
};

TEST_F(Merge, TableOfCases) {
    const Case cases[] = {
        {"disjoint cells",
         [](Level& l) { l.cell(1, 1) = 5; },
         [](Level& l) { l.cell(18, 8) = 7; },
         [](Level& l) {
             // Neither side touched the other's cell, so both edits stand and nothing is reported.
             l.cell(1, 1) = 5;
             l.cell(18, 8) = 7;
         },
         0,
         {}},
        {"a block on each side, in the same rows",
         [](Level& l) {
             // Ours fills columns 0 to 3 of rows 2 to 4, theirs columns 10 to 13 of the same rows.
             // A merge that compared whole rows would find a conflict here; one that compares
             // cells finds none.
             for (int y = 2; y < 5; ++y)
                 for (int x = 0; x < 4; ++x) l.cell(x, y) = 9;
         },
         [](Level& l) {
             for (int y = 2; y < 5; ++y)
                 for (int x = 10; x < 14; ++x) l.cell(x, y) = 3;
         },
         [](Level& l) {
             // The offset of 10 turns columns 0 to 3 into theirs' columns 10 to 13.
             for (int y = 2; y < 5; ++y)
                 for (int x = 0; x < 4; ++x) l.cell(x, y) = 9, l.cell(x + 10, y) = 3;
         },
         0,
         {}},
        {"same cell, same tile",
         [](Level& l) { l.cell(3, 2) = 60, l.cell(0, 0) = 1; },
         [](Level& l) { l.cell(3, 2) = 60; },
         [](Level& l) { l.cell(3, 2) = 60, l.cell(0, 0) = 1; },
         0,
         {}},
        {"same cells, different tiles",
         [](Level& l) {
             // A contested block of two by two cells, and one cell that ours alone changed.
             l.cell(3, 2) = 60, l.cell(4, 2) = 60, l.cell(3, 3) = 60, l.cell(4, 3) = 60, l.cell(9, 9) = 1;
         },
         [](Level& l) {
             l.cell(3, 2) = 70, l.cell(4, 2) = 70, l.cell(3, 3) = 70, l.cell(4, 3) = 70, l.cell(0, 0) = 2;
         },
         [](Level& l) {
             // The four contested cells keep ours' 60, while the edits outside the block, 1 at (9,
             // 9) and 2 at (0, 0), are both taken. The conflict is reported once for the
             // rectangle, not once for each cell.
             l.cell(3, 2) = 60, l.cell(4, 2) = 60, l.cell(3, 3) = 60, l.cell(4, 3) = 60, l.cell(9, 9) = 1;
             l.cell(0, 0) = 2;
         },
         1,
         {"cells 3-4, rows 2-3: 60 (ours), 70 (theirs)"}},
        {"hero moved on one side",
         [](Level& l) { l.cell(5, 5) = 1; },
         [](Level& l) { l.h.startx = 56, l.h.starty = 70; },
         [](Level& l) { l.cell(5, 5) = 1, l.h.startx = 56, l.h.starty = 70; },
         0,
         {}},
        {"hero moved alike on both sides",
         [](Level& l) { l.h.startx = 56, l.cell(5, 5) = 1; },
         [](Level& l) { l.h.startx = 56; },
         [](Level& l) { l.h.startx = 56, l.cell(5, 5) = 1; },
         0,
         {}},
        {"hero moved differently",
         [](Level& l) { l.h.startx = 56; },
         [](Level& l) { l.h.starty = 70; },
         [](Level& l) { l.h.startx = 56; },
         1,
         {"hero start: (14, 28) -> (56, 28) (ours), (14, 28) -> (14, 70) (theirs)"}},
        {"enemies added on each side",
         [](Level& l) { l.enemy(3, 2, 30, 30), l.h.antalfiender = 4; },
         [](Level& l) { l.enemy(3, 1, 200, 100), l.h.antalfiender = 4; },
         [](Level& l) { l.enemy(3, 2, 30, 30), l.enemy(4, 1, 200, 100), l.h.antalfiender = 5; },
         0,
         {}},
        {"the same enemy added on both sides is one enemy",
         [](Level& l) { l.enemy(3, 2, 30, 30), l.h.antalfiender = 4, l.cell(0, 0) = 1; },
         [](Level& l) { l.enemy(3, 2, 30, 30), l.h.antalfiender = 4; },
         [](Level& l) { l.enemy(3, 2, 30, 30), l.h.antalfiender = 4, l.cell(0, 0) = 1; },
         0,
         {}},
        {"moved on one side, another added on the other",
         [](Level& l) { l.h.fiender[1].xkord = 160; },
         [](Level& l) { l.enemy(3, 1, 200, 100), l.h.antalfiender = 4; },
         [](Level& l) { l.h.fiender[1].xkord = 160, l.enemy(3, 1, 200, 100), l.h.antalfiender = 4; },
         0,
         {}},
        {"moved on one side, kept in another slot on the other",
         [](Level& l) { l.h.fiender[0].xkord = 12; },
         [](Level& l) {  // the zombies swapped slots, the bat went
             // Old slot 2 is now slot 0 and old slot 0 is now slot 1. Compared slot by slot, slot
             // 0 would seem to have moved to (12, 10) in ours and to (100, 70) in theirs, a false
             // conflict; the enemies have to be matched by what they are.
             clear_slots(l);
             l.enemy(0, 1, 100, 70), l.enemy(1, 1, 10, 10), l.h.antalfiender = 2;
         },
         [](Level& l) {
             // The slots follow ours' order, and the gap left by the removed enemy is closed.
             clear_slots(l);
             l.enemy(0, 1, 12, 10), l.enemy(1, 1, 100, 70), l.h.antalfiender = 2;
         },
         0,
         {}},
        {"removed on one side, moved on the other: kept where it was moved",
         [](Level& l) {
             // The last enemy moves down to slot 1 so that the filled slots stay together. The
             // merged level keeps that order and puts the enemy that theirs moved behind it, in
             // slot 2, which brings the count back to the base's 3.
             l.h.fiender[1] = l.h.fiender[2], l.h.fiender[2] = sakinfo{},
             l.h.antalfiender = 2;  // the bat went
         },
         [](Level& l) { l.h.fiender[1].ykord = 44; },
         [](Level& l) { l.h.fiender[1] = l.h.fiender[2], l.enemy(2, 2, 150, 44); },
         0,
         {}},
        {"removed on one side, left on the other",
         [](Level& l) { l.h.fiender[2] = sakinfo{}, l.h.antalfiender = 2; },
         [](Level& l) { l.cell(0, 0) = 1; },
         [](Level& l) { l.h.fiender[2] = sakinfo{}, l.h.antalfiender = 2, l.cell(0, 0) = 1; },
         0,
         {}},
        {"moved differently on the two sides",
         [](Level& l) { l.h.fiender[2].xkord = 110; },
         [](Level& l) { l.h.fiender[2].xkord = 90; },
         [](Level& l) { l.h.fiender[2].xkord = 110; },
         1,
         {"enemy moved: Zombie (100, 70) -> (110, 70) (ours), (100, 70) -> (90, 70) (theirs)"}},
        {"a kind chosen on one side, another dropped on the other",
         [](Level& l) { l.h.vald_fiende[3] = 1; },
         [](Level& l) {
             // Entry 1 of vald_fiende belongs to kind 2: the index is the kind less one. The
             // kind's only enemy goes with it.
             l.h.vald_fiende[1] = 0, l.h.fiender[1] = l.h.fiender[2], l.h.fiender[2] = sakinfo{},
             l.h.antalfiender = 2;
         },
         [](Level& l) {
             // Entries 3 and 1 come from different sides, so the choices merge one by one and not
             // as a whole array.
             l.h.vald_fiende[3] = 1, l.h.vald_fiende[1] = 0;
             l.h.fiender[1] = l.h.fiender[2], l.h.fiender[2] = sakinfo{}, l.h.antalfiender = 2;
         },
         0,
         {}},
        {"a kind dropped on one side and used on the other",
         [](Level& l) {
             // Ours drops kind 2 while theirs adds an enemy of that kind. The result keeps the
             // choice dropped and yet keeps the new enemy, in slot 2, so that neither side's work
             // is lost while the conflict is open.
             l.h.vald_fiende[1] = 0, l.h.fiender[1] = l.h.fiender[2], l.h.fiender[2] = sakinfo{},
             l.h.antalfiender = 2;
         },
         [](Level& l) { l.enemy(3, 2, 40, 40), l.h.antalfiender = 4; },
         [](Level& l) { l.h.vald_fiende[1] = 0, l.h.fiender[1] = l.h.fiender[2], l.enemy(2, 2, 40, 40); },
         1,
         {"enemy kind no longer chosen: Bat (ours), an enemy of it at (40, 40) (theirs)"}},
        {"31 enemies",
         [](Level& l) {
             // Slots 3 to 16 are 14 new enemies on each side, so with the base's 3 the merge would
             // need 3 + 14 + 14 = 31 slots.
             for (int i = 3; i < 17; ++i) l.enemy(i, 1, 20 * i, 5);
             l.h.antalfiender = 17;
         },
         [](Level& l) {
             // Another kind and another height than ours, so none of these counts as the same
             // enemy added twice.
             for (int i = 3; i < 17; ++i) l.enemy(i, 2, 20 * i, 90);
             l.h.antalfiender = 17;
         },
         [](Level& l) {
             // When the enemies do not fit, ours' 17 stay and none of theirs is added, rather than
             // filling up to 30.
             for (int i = 3; i < 17; ++i) l.enemy(i, 1, 20 * i, 5);
             l.h.antalfiender = 17;
         },
         1,
         {"enemies: 31 in the merged level, more than its 30 slots"}},
        {"sizes differing",
         [](Level& l) { l = Level(24, 10, 1), l.h.startx = 14, l.h.starty = 28; },
         [](Level& l) { l.cell(0, 0) = 1; },
         [](Level& l) { l = Level(24, 10, 1), l.h.startx = 14, l.h.starty = 28; },
         1,
         {"size: 20 x 10 -> 24 x 10 cells (ours), 20 x 10 -> 20 x 10 cells (theirs)"}},
        {"the tileset changed on one side, cells on the other",
         [](Level& l) { l.h.tileset = 3; },
         [](Level& l) { l.cell(2, 2) = 1; },
         [](Level& l) { l.h.tileset = 3, l.cell(2, 2) = 1; },
         0,
         {}},
    };
    // Each row is merged twice, the second time with the sides exchanged.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Level base = base_level();
        Level ours = base, theirs = base, expected = base;
        c.ours(ours);
        c.theirs(theirs);
        c.expected(expected);
        const Outcome o = merge(base, ours, theirs);
        EXPECT_EQ(o.status, c.status) << o.out << o.err;
        std::vector<std::string> said;
        for (const std::string& line : lines(o.out))
            said.push_back(line.substr(std::string("level.vmp: conflict: ").size()));
        EXPECT_EQ(said, c.conflicts) << o.out;
        // Whole files are compared, header and slot order included, for conflicts as well as for
        // clean merges.
        EXPECT_EQ(bytes("level.vmp"), expected.bytes());
        // From their side, with -o, the same merge, but for the order of the enemy slots.
        const Outcome back = merge(base, theirs, ours, {"-o", "swapped.vmp"});
        EXPECT_EQ(back.status, c.status) << back.out << back.err;
        // Only a clean merge is the same from both sides, since a conflict keeps the value of
        // whichever side is ours. The enemy slots lie in the header, so the comparison starts
        // behind it.
        if (c.status == 0) {
            const Bytes swapped = bytes("swapped.vmp"), want = expected.bytes();
            EXPECT_EQ(Bytes(swapped.begin() + kHeader, swapped.end()),
                      Bytes(want.begin() + kHeader, want.end()));
        }
        // In the exchanged run theirs was written as level.vmp, so that is what must still be
        // there.
        EXPECT_EQ(bytes("level.vmp"), theirs.bytes()) << "-o leaves OURS as it was";
    }
}

// The picture is the merged level as render draws it, each conflicting cell framed, and the
// conflict lines carry the name git gives.
TEST_F(Merge, ThePictureFramesTheConflictsOfTheMergedLevel) {
    const Level base = base_level();
    Level ours = base, theirs = base;
    ours.cell(6, 3) = 60;
    theirs.cell(6, 3) = 70;
    theirs.cell(15, 7) = 1;
    const Outcome o = merge(base, ours, theirs, {"--png", "conflicts.png", "--name", "levels/hall.vmp"});
    ASSERT_EQ(o.status, 1) << o.err;
    EXPECT_EQ(o.out, "levels/hall.vmp: conflict: cell 6, row 3: 60 (ours), 70 (theirs)\n");
    // The merge left its result in level.vmp, so rendering that gives the same picture without
    // frames.
    ASSERT_EQ(tool({"render", "level.vmp", "-o", "merged.png"}).status, 0);
    const IndexedPicture plain = read_indexed_png(at("merged.png")),
                         marked = read_indexed_png(at("conflicts.png"));
    ASSERT_EQ(marked.width, 20 * kSide);
    // The pixels compared below are palette indexes, which mean the same colour only if the
    // palettes match.
    ASSERT_EQ(marked.palette, plain.palette);
    const int left = 6 * kSide, top = 3 * kSide;
    // The frame's colour is taken from the picture itself. It has to differ from the plain pixel,
    // or the loop below would pass with no frame drawn.
    const unsigned char mark = marked.at(left, top);
    EXPECT_NE(mark, plain.at(left, top));
    for (int i = 0; i < kSide; ++i) {
        EXPECT_EQ(marked.at(left + i, top), mark);
        EXPECT_EQ(marked.at(left, top + i), mark);
    }
    EXPECT_EQ(marked.at(left + 7, top + 7), plain.at(left + 7, top + 7)) << "the tile inside shows";
    // The cell merged cleanly is not framed.
    EXPECT_EQ(marked.at(15 * kSide, 7 * kSide), plain.at(15 * kSide, 7 * kSide));
}

// A file that is no level is trouble: status 2, the reason, and OURS as it was.
TEST_F(Merge, AFileThatIsNoLevelIsTroubleAndChangesNothing) {
    const Level base = base_level();
    Level ours = base;
    ours.cell(0, 0) = 3;
    ours.write(at("level.vmp"));
    base.write(at("base.vmp"));
    write_text(at("theirs.vmp"), "not a level at all");
    const Outcome o = tool({"merge", "base.vmp", "level.vmp", "theirs.vmp"});
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("theirs.vmp: not a level"), std::string::npos) << o.err;
    EXPECT_EQ(bytes("level.vmp"), ours.bytes());
    // This file was never written, so a missing input is held to the same rule as an unreadable
    // one.
    const Outcome missing = tool({"merge", "base.vmp", "level.vmp", "nowhere.vmp"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(bytes("level.vmp"), ours.bytes());
}

// Both sides added the level (git then gives an empty base): what they have alike merges, the
// rest is a conflict.
TEST_F(Merge, AnEmptyBaseHasNothingInCommon) {
    Level ours = base_level(), theirs = ours;
    ours.cell(4, 4) = 1;
    theirs.cell(4, 4) = 2;
    // An empty file stands for the base here, and is not refused as theirs.vmp is in the test
    // above.
    write_text(at("base.vmp"), "");
    ours.write(at("level.vmp"));
    theirs.write(at("theirs.vmp"));
    const Outcome o = tool({"merge", "base.vmp", "level.vmp", "theirs.vmp"});
    EXPECT_EQ(o.status, 1) << o.err;
    EXPECT_EQ(o.out, "level.vmp: conflict: cell 4, row 4: 1 (ours), 2 (theirs)\n");
    // The three enemies both sides hold appear once, not twice, and the contested cell keeps ours'
    // 1.
    EXPECT_EQ(bytes("level.vmp"), ours.bytes());
    // With the last difference gone the same command succeeds. level.vmp needs no rewriting, as
    // the first run left it equal to ours.
    theirs.cell(4, 4) = 1;
    theirs.write(at("theirs.vmp"));
    EXPECT_EQ(tool({"merge", "base.vmp", "level.vmp", "theirs.vmp"}).status, 0);
    EXPECT_EQ(bytes("level.vmp"), ours.bytes());
}

}  // namespace
