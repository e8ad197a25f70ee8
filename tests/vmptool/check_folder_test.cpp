// vmptool check over folders of levels, for CI: the compiler-style lines, JSON and workflow
// annotations, the exit statuses, and the warnings beside the errors.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "check.h"
#include "vmptool_fixture.h"

using namespace vmptool_test;

namespace {

// Runs the vmptool command on files in the fixture's folder and compares its exit status and
// printed lines. SetUp lays out lv/ with a clean level, one with an error, one with a warning and
// one deeper down; the counts, order and offsets that the CheckFolder tests expect follow from
// those levels. Status 0 means passed, 1 that the check found failures, 2 that it could not be
// done as asked. The tests on the plain VmpTool fixture place levels beside or below the game
// files, to show which folder a level is held against and how the editor would take its name.
class CheckFolder : public VmpTool {
protected:
    // lv/: one good, one with an error, one with a warning, one deeper with an error, and
    // a file that is no level by its name.
    void SetUp() override {
        // GoogleTest calls only this override, so without this line the base fixture's own set-up
        // would not run.
        VmpTool::SetUp();
        fs::create_directories(at("lv/old"));
        small_level().write(at("lv/good.vmp"));
        // small_level() fills two enemy slots, so a count of 3 is one too many. The upper-case
        // name shows that a folder search takes .VMP as a level too.
        Level bad = small_level();
        bad.h.antalfiender = 3;
        bad.write(at("lv/BAD.VMP"));
        Level off = small_level();
        off.h.startx = -4;
        off.write(at("lv/off.vmp"));
        // Tileset 7 is an error and the long path a warning, so a recursive run gains one of each
        // from this level.
        Level deep = small_level();
        deep.h.tileset = 7;
        deep.write(at("lv/old/deep.vmp"));
        write_text(at("lv/notes.txt"), "not a level");
    }
};

// The text after the offset, the same in every format: plain text puts the offset between colons,
// JSON in a field of its own, the annotations in the title.
const std::string kBad = "(enemy_count): 3, but 2 enemy slots are filled";
// The limits are in pixels, 14 to a cell: 20 x 14 = 280 and 10 x 14 = 140, so the last places
// inside are 279 and 139.
const std::string kAstray = "(hero start): the hero starts at (-4, 28), outside the map (0..279, 0..139)";

TEST_F(CheckFolder, TextIsOneCompilerStyleLineAProblemAndASummary) {
    Outcome r = tool({"check", "lv", "--game", "."});
    EXPECT_EQ(r.status, 1) << r.err;
    // The good level prints no line but counts among the 3 levels; notes.txt does not count. The
    // parentheses keep the macro from splitting its argument at the commas inside the braces.
    EXPECT_EQ(lines(r.out),
              (std::vector<std::string>{"lv/BAD.VMP:8: error: " + kBad, "lv/off.vmp:0: warning: " + kAstray,
                                        "3 levels checked, 1 failing: 1 error, 1 warning"}));

    r = tool({"check", "lv", "--game", ".", "--recursive"});
    EXPECT_EQ(r.status, 1) << r.err;
    // Failing counts levels, not problems: BAD.VMP and deep.vmp fail, while off.vmp with its lone
    // warning does not, which gives 2 of 4. A problem with no place in the file, such as its name,
    // is printed without an offset.
    EXPECT_EQ(lines(r.out),
              (std::vector<std::string>{
                  "lv/BAD.VMP:8: error: " + kBad, "lv/off.vmp:0: warning: " + kAstray,
                  "lv/old/deep.vmp:12: error: (tileset): 7 is none of 1 (Wood), 2 (Vornak), 3 (Cave)",
                  "lv/old/deep.vmp: warning: (file name): the editor's load dialogue cannot take the name "
                  "lv\\old\\deep.vmp: it is 15 characters, and it takes at most 11 (vornedit LEVEL opens it "
                  "all the same)",
                  "4 levels checked, 2 failing: 2 errors, 2 warnings"}));
}

TEST_F(CheckFolder, WarningsFailOnlyWithStrict) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string summary;
    };
    // With --strict a warning stays a warning in the counts but makes its level fail: 1 failing
    // beside 0 errors. A clean level keeps the short summary, without the --strict mark.
    const std::vector<Case> cases = {
        {{"lv/good.vmp"}, 0, "1 level checked: ok"},
        {{"lv/good.vmp", "lv/off.vmp"}, 0, "2 levels checked, 0 failing: 0 errors, 1 warning"},
        {{"lv/good.vmp", "lv/off.vmp", "--strict"},
         1,
         "2 levels checked, 1 failing: 0 errors, 1 warning (--strict)"},
        {{"lv/good.vmp", "--strict"}, 0, "1 level checked: ok"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"check", "--game", "."};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome r = tool(args);
        EXPECT_EQ(r.status, c.status) << c.summary << "\n" << r.out << r.err;
        EXPECT_EQ(lines(r.out).back(), c.summary);
    }
}

TEST_F(CheckFolder, JsonHoldsEachLevelsProblemsAndTheCounts) {
    const Outcome r = tool({"check", "lv", "--game", ".", "--format", "json"});
    EXPECT_EQ(r.status, 1) << r.err;
    const json j = json::parse(r.out);
    EXPECT_EQ(j["errors"], 1);
    EXPECT_EQ(j["warnings"], 1);
    EXPECT_EQ(j["summary"], "3 levels checked, 1 failing: 1 error, 1 warning");
    EXPECT_EQ(j["game_folders"], json::array());
    ASSERT_EQ(j["levels"].size(), 3u);
    // Levels are listed by path, so BAD.VMP is 0, good.vmp 1 and off.vmp 2. A clean level is
    // listed too, with an empty array.
    EXPECT_EQ(j["levels"][0],
              (json{{"file", "lv/BAD.VMP"},
                    {"problems", {{{"offset", 8}, {"severity", "error"}, {"message", kBad}}}}}));
    EXPECT_EQ(j["levels"][2]["problems"][0]["severity"], "warning");
    EXPECT_EQ(j["levels"][1], (json{{"file", "lv/good.vmp"}, {"problems", json::array()}}));
}

// A workflow command escapes what would end its fields: ',' and ':' in a property, '%' anywhere.
TEST_F(CheckFolder, GithubGivesAnnotationsWithTheirFieldsEscaped) {
    // The copy keeps the error at offset 8, so only the name differs. The order goes by character
    // code: 'B' (66) comes before 'a' (97).
    fs::copy(at("lv/BAD.VMP"), at("lv/a,b%.vmp"));
    fs::remove(at("lv/off.vmp"));
    fs::remove(at("lv/good.vmp"));
    const Outcome r = tool({"check", "lv", "--format", "github", "--game", "."});
    EXPECT_EQ(r.status, 1) << r.err;
    // The comma in the title is escaped like the one in the file name. The message after the last
    // '::' is no property, so its own ',' and ':' stay as they are.
    EXPECT_EQ(lines(r.out), (std::vector<std::string>{
                                "::error file=lv/BAD.VMP,title=vmptool check%2C offset 8::" + kBad,
                                "::error file=lv/a%2Cb%25.vmp,title=vmptool check%2C offset 8::" + kBad,
                                "2 levels checked, 2 failing: 2 errors, 0 warnings"}));
}

TEST_F(CheckFolder, TroubleIsStatusTwo) {
    fs::create_directories(at("empty/inner"));
    small_level().write(at("empty/inner/x.vmp"));
    // In the second row lv holds an error, which alone would give status 1; the missing path
    // beside it makes it 2.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"check", "missing.vmp"}, "missing.vmp: no such file or folder"},
        {{"check", "lv", "missing"}, "missing: no such file or folder"},
        {{"check", "empty"},
         "no levels (files named *.vmp) in empty (--recursive searches the folders in it too)"},
        {{"check", "lv/good.vmp", "--game", "nowhere"}, "cannot use the game folder"},
        {{"check", "lv", "--format", "xml"}, "--format: xml not in {text,json,github}"},
    };
    for (const auto& [args, says] : cases) {
        const Outcome r = tool(args);
        EXPECT_EQ(r.status, 2) << args[1] << "\n" << r.out << r.err;
        // Both streams are searched, so the test does not fix which of them carries the message.
        EXPECT_NE((r.out + r.err).find(says), std::string::npos) << r.out << r.err;
    }
    // The same folder is no trouble once the search goes down to inner/x.vmp.
    EXPECT_EQ(tool({"check", "empty", "-r", "--game", "."}).status, 0);
}

// Without --game each level is checked against its own folder, also when the search goes
// into a game folder inside another and back out.
TEST_F(VmpTool, CheckFindsEachFolderItsOwnGameFiles) {
    for (const char* game : {"games", "games/inner"}) {
        fs::create_directories(at(game));
        for (const char* part : {"graphics", "data"})
            fs::copy(at(part), at(game) / part, fs::copy_options::recursive);
    }
    // Only the inner copy loses the file. z.vmp comes after inner/m.vmp, so a game folder carried
    // over from there would show as a second error.
    fs::remove(at("games/inner/graphics/wood.til"));
    for (const char* level : {"games/a.vmp", "games/inner/m.vmp", "games/z.vmp"})
        small_level().write(at(level));
    const Outcome r = tool({"check", "games", "-r"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(lines(r.out),
              (std::vector<std::string>{"games/inner/m.vmp:12: error: (tileset Wood): the game folder has no "
                                        "graphics/wood.til",
                                        "3 levels checked, 1 failing: 1 error, 0 warnings"}));
}

// Each with the input that showed it; the game folder is the level's own, as the editor's.
TEST_F(VmpTool, CheckWarnsOfWhatTheEditorTakesButIsLikelyAMistake) {
    struct Case {
        std::string file;
        std::function<void(Level&)> change;
        std::string warning;
    };
    // Sort 3 is Bear, whose flag lies at 652 + 3 = 655. A starty of 140 is the first row of pixels
    // below the map.
    const std::vector<Case> cases = {
        {"unchosen.vmp", [](Level& l) { l.h.fiender[1].sort = 3; },
         "unchosen.vmp:18: warning: (enemy slot 1, Bear): the level does not choose Bear, so the editor does "
         "not "
         "draw it (its flag in chosen_enemy_kinds at offset 655)"},
        {"off.vmp", [](Level& l) { l.h.starty = 140; },
         "off.vmp:0: warning: (hero start): the hero starts at (14, 140), outside the map (0..279, "
         "0..139)"},
        {"extra.vmp",
         {},
         "extra.vmp:875: warning: (after the grid): the file is 878 bytes, 675 + 20 x 10 = 875; 3 bytes too "
         "many"},
    };
    for (const Case& c : cases) {
        Level l = small_level();
        // The extra.vmp row has no change, and calling an empty std::function throws.
        if (c.change) c.change(l);
        Bytes b = l.bytes();
        // No field of Level is changed for this case: the surplus goes on after the level has
        // become bytes, 875 + 3 = 878.
        if (c.file == "extra.vmp") b.insert(b.end(), {1, 2, 3});
        write_bytes(at(c.file), b);
        Outcome r = tool({"check", c.file});
        EXPECT_EQ(r.status, 0) << c.file << "\n" << r.out << r.err;
        EXPECT_EQ(lines(r.out).front(), c.warning);
        EXPECT_EQ(tool({"check", "--strict", c.file}).status, 1) << c.file;
    }
    // A name the load dialogue cannot take has its short alias, which it takes: no warning.
    for (const char* name : {"toolongname.vmp", "my lev.vmp", "n\xc3\xa4r.vmp"}) {
        // The first name is too long; the second has only 10 characters but a space in it, the
        // third a letter outside ASCII.
        small_level().write(at(name));
        EXPECT_EQ(tool({"check", name}).out, "1 level checked: ok\n") << name;
    }
    // A level in a folder of the game is typed with the folder: short enough, and not, even
    // with the folder's alias.
    fs::create_directories(at("lv"));
    small_level().write(at("lv/a.vmp"));
    EXPECT_EQ(tool({"check", "lv/a.vmp", "--game", "."}).out, "1 level checked: ok\n");
    fs::create_directories(at("my levels"));
    small_level().write(at("my levels/a.vmp"));
    // Only the folder's name gets shorter: MYLEVE~1 has 8 characters, the separator 1 and a.vmp 5,
    // which makes 14.
    EXPECT_EQ(lines(tool({"check", "my levels/a.vmp"}).out).front(),
              "my levels/a.vmp: warning: (file name): the editor's load dialogue cannot take the name "
              "my levels\\a.vmp (MYLEVE~1\\a.vmp with the short aliases of its names): it is 14 characters, "
              "and it takes at most 11 (vornedit LEVEL opens it all the same)");
    // Outside the game folder the editor cannot reach it at all.
    EXPECT_EQ(vmp::load_name_problem("/g/lv/a.vmp", "/g/game"),
              "it lies outside the game folder /g/game, and the editor loads levels from in it");
    // Seven characters and .vmp make exactly the 11 allowed, and the slash ending the folder makes
    // no difference.
    EXPECT_EQ(vmp::load_name_problem("/g/game/1234567.vmp", "/g/game/"), "");
}

TEST_F(VmpTool, NewSaysTheAliasOfANameTheLoadCannotTake) {
    fs::create_directories(at("game"));
    Outcome r = tool({"new", "--tileset", "1", "--size", "10x10", "-o", "game/toolongname.vmp"});
    EXPECT_EQ(r.status, 0) << r.err;
    // TOOLO~1.VMP is cut to fit the same 11 characters. The note goes to the error stream and
    // leaves the status at 0.
    EXPECT_EQ(r.err, "vmptool: note: the editor's load dialogue takes toolongname.vmp as TOOLO~1.VMP\n");
    EXPECT_TRUE(fs::exists(at("game/toolongname.vmp")));
    r = tool({"new", "--tileset", "1", "--size", "10x10", "-o", "game/short.vmp"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

}  // namespace
