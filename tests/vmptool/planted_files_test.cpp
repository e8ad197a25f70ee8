// What vmptool writes and reads, in a game folder that carries links, FIFOs and files planted
// where its folders and files go, and projects and tilesets too deep or too large to rewrite:
// nothing outside the game folder changes, and what is refused is said by name.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "vmptool_fixture.h"

using namespace vmptool_test;

namespace {

// Every file and link under `root`, with its bytes or where it points, so that a test can see
// that nothing there changed.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    // Keyed by the path relative to root, so two snapshots compare equal whatever order the
    // folders are walked in.
    std::map<std::string, std::string> all;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = entry.path().lexically_relative(root).string();
        // Links are tested first because is_regular_file follows them: a link to a file would
        // otherwise be recorded by its target's bytes, and replacing it with a copy would go
        // unseen. What is neither link nor regular file is noted without being opened.
        if (entry.is_symlink()) all[name] = "-> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_regular_file()) all[name] = read_text(entry.path());
        else all[name] = "(folder)";
    }
    return all;
}

// Adds a second temporary folder beside the game folder, holding what the planted links point to.
// A test plants, runs the tool, and then compares that folder with the snapshot taken in SetUp.
class PlantedFiles : public VmpTool {
protected:
    void SetUp() override {
        VmpTool::SetUp();
        write_text(outside_.path() / "victim", "mine");
        fs::create_directory(outside_.path() / "folder");
        write_text(outside_.path() / "folder/caves.png", "theirs");
        // Taken last, once everything outside is in place; anything written there later would
        // count as a change.
        before_ = snapshot(outside_.path());
    }
    // Hides the base fixture's tool to add a limit of sixty seconds, so that a command blocked on
    // a FIFO fails its test, and to let a test bound the memory as well.
    Outcome tool(const std::vector<std::string>& args, size_t memory_mb = 0) {
        return support::run_vmptool(dir_.path(), args, std::chrono::seconds(60), memory_mb);
    }
    std::string victim() const { return (outside_.path() / "victim").string(); }
    std::string folder() const { return (outside_.path() / "folder").string(); }
    // Compares names, bytes and link targets together, so a file added or removed outside is
    // caught as well as one overwritten.
    void expect_outside_unchanged(const std::string& what) const {
        EXPECT_EQ(snapshot(outside_.path()), before_) << what;
    }

    TempDir outside_;
    std::map<std::string, std::string> before_;
};

// One planted obstacle and the command that meets it. The planting is a function because the whole
// table is built first, while each obstacle may only appear after the previous row's leftovers are
// cleared.
struct Plant {
    const char* what;
    std::function<void()> plant;
    std::vector<std::string> args;
    int status;        // vmptool's exit status
    const char* said;  // in what it says on standard error, "" for nothing asked
    const char* made;  // a regular file (not a link) the command leaves, "" for none
};

TEST_F(PlantedFiles, NoWriterGoesThroughALinkOrOutOfTheGameFolder) {
    // Two levels, one in a subfolder, so that a recursive render writes both out/caves.png and a
    // picture below out/sub. A row that blocks out/sub can then show that the other picture is
    // still made.
    fs::create_directories(at("levels/sub"));
    fs::copy_file(at("caves.vmp"), at("levels/caves.vmp"));
    fs::copy_file(at("forest.vmp"), at("levels/sub/forest.vmp"));
    // Builds a planting step and does not run it. The inner function captures target and place by
    // value, since both are gone when the outer one returns. Any target but "victim" means the
    // outside folder.
    const auto link = [this](const std::string& to, const std::string& name) {
        const fs::path target = to == "victim" ? victim() : folder(), place = at(name);
        return [target, place] {
            // Some places lie several folders deep, such as tiled/extensions/veldrune, and a link
            // cannot be made before its parent exists.
            fs::create_directories(place.parent_path());
            fs::create_symlink(target, place);
        };
    };
    const auto fifo = [this](const std::string& name) {
        const fs::path place = at(name);
        return [place] {
            fs::create_directories(place.parent_path());
            // A failed assertion here leaves only this function, not the test, so the row's
            // command would still run.
            ASSERT_EQ(::mkfifo(place.c_str(), 0644), 0);
        };
    };
    // Puts a regular file where the command needs a folder.
    const auto file = [this](const std::string& name) {
        const fs::path place = at(name);
        return [place] {
            fs::create_directories(place.parent_path());
            write_text(place, "a file");
        };
    };
    const std::vector<std::string> render = {"render", "levels", "-r", "--game", ".", "-o", "out"};
    // The rows tell apart what is replaced and what is refused. A link at out/caves.png gives way
    // to a regular file with status 0, while a link at out/sub stops that part with status 1. The
    // project file is refused when it is a link, and a linked sprites folder is refused under
    // tiled but replaced beside an exported map.
    const std::vector<Plant> plants = {
        {"render: a picture's name a link", link("victim", "out/caves.png"), render, 0, "", "out/caves.png"},
        {"render: a picture's name a FIFO, refused and left", fifo("out/caves.png"), render, 1,
         "out/caves.png is a FIFO, not a file", ""},
        {"render: a subfolder a link", link("folder", "out/sub"), render, 1, "out/sub is a link",
         "out/caves.png"},
        {"render: a subfolder a file", file("out/sub"), render, 1, "out/sub", "out/caves.png"},
        {"render: the output folder a dangling link",
         link("victim", "gone"),
         {"render", "levels", "-r", "--game", ".", "-o", "gone/deeper"},
         1,
         "gone",
         ""},
        {"new --force: the level a link",
         link("victim", "new.vmp"),
         {"new", "--tileset", "1", "--size", "4x3", "--force", "-o", "new.vmp"},
         0,
         "",
         "new.vmp"},
        {"export: the map a link",
         link("victim", "map.tmx"),
         {"export", "caves.vmp", "-o", "map.tmx"},
         0,
         "",
         "map.tmx"},
        {"export: a tileset a link",
         link("victim", "cave.tsx"),
         {"export", "caves.vmp", "-o", "map.tmx"},
         0,
         "",
         "cave.tsx"},
        {"render: one picture a link",
         link("victim", "one.png"),
         {"render", "caves.vmp", "-o", "one.png"},
         0,
         "",
         "one.png"},
        {"palette export: a link",
         link("victim", "pal.gpl"),
         {"palette", "export", "data/ulvane.pal", "-o", "pal.gpl"},
         0,
         "",
         "pal.gpl"},
        {"tiles export: a link",
         link("victim", "wood.png"),
         {"tiles", "export", "graphics/wood.til", "-o", "wood.png"},
         0,
         "",
         "wood.png"},
        {"sprite export: a link",
         link("victim", "hero.png"),
         {"sprite", "export", "graphics/hero.spr", "-o", "hero.png"},
         0,
         "",
         "hero.png"},
        {"diff --png: a link",
         link("victim", "diff.png"),
         {"diff", "caves.vmp", "levels/caves.vmp", "--game", ".", "--png", "diff.png"},
         0,
         "",
         "diff.png"},
        {"tiled-project: tiled/ a link",
         link("folder", "tiled"),
         {"tiled-project"},
         1,
         "tiled is a link",
         ""},
        {"tiled-project: tiled/extensions a link",
         link("folder", "tiled/extensions"),
         {"tiled-project"},
         1,
         "tiled/extensions is a link",
         ""},
        {"tiled-project: the extension's folder a file",
         file("tiled/extensions/veldrune"),
         {"tiled-project"},
         1,
         "tiled/extensions/veldrune",
         ""},
        {"tiled-project: the script a link",
         link("victim", "tiled/extensions/veldrune/veldrune-level.js"),
         {"tiled-project"},
         0,
         "",
         "tiled/extensions/veldrune/veldrune-level.js"},
        {"tiled-project: the project a FIFO",
         fifo("veldrune.tiled-project"),
         {"tiled-project"},
         1,
         "veldrune.tiled-project",
         ""},
        {"tiled-project: the project a link",
         link("victim", "veldrune.tiled-project"),
         {"tiled-project"},
         1,
         "veldrune.tiled-project",
         ""},
        {"tiled-project: a tileset a link",
         link("victim", "tiled/wood.tsx"),
         {"tiled-project"},
         0,
         "warning",
         ""},
        {"tiled-project: the sprites' folder a link",
         link("folder", "tiled/sprites"),
         {"tiled-project"},
         0,
         "tiled/sprites is a link",
         ""},
        {"export: the sprites' folder beside the map a link, replaced",
         link("folder", "sprites"),
         {"export", "caves.vmp", "-o", "map.tmx"},
         0,
         "",
         "sprites/hero.png"},
    };
    for (const Plant& p : plants) {
        SCOPED_TRACE(p.what);
        // Clears whatever an earlier row planted or wrote, so each row meets its own obstacle
        // only. remove_all deletes a link itself and does not follow it, so the clearing cannot
        // touch the outside folder. A row that uses a new name at the top of the game folder needs
        // it added here.
        for (const char* name :
             {"out", "gone", "new.vmp", "map.tmx", "cave.tsx", "one.png", "pal.gpl", "wood.png", "hero.png",
              "diff.png", "tiled", "sprites", "veldrune.tiled-project"})
            fs::remove_all(at(name));
        p.plant();
        const Outcome r = tool(p.args);
        EXPECT_EQ(r.status, p.status) << r.err;
        EXPECT_NE(r.err.find(p.said), std::string::npos) << r.err;
        if (*p.made) {
            // symlink_status looks at the name itself; a plain status would follow a surviving
            // link to the victim and pass.
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(at(p.made)))) << p.made;
        }
        // Checked within the loop, so that a change is reported with the row that caused it.
        expect_outside_unchanged(p.what);
    }
}

// The game's generator into a folder whose subfolders are links: refused, nothing written there.
TEST_F(PlantedFiles, GamegenRefusesLinkedFolders) {
    // The generator is expected in the same folder as vmptool.
    const fs::path gamegen = support::vmptool().parent_path() / "gamegen";
    fs::create_directories(at("new"));
    fs::create_symlink(folder(), at("new/graphics"));
    support::Command c;
    c.argv = {gamegen.string(), at("new").string()};
    const Outcome r = support::run(c);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("new/graphics is a link"), std::string::npos) << r.err;
    // The level that goes straight into the folder is there although graphics was refused.
    EXPECT_TRUE(fs::is_regular_file(at("new/forest.vmp")));
    expect_outside_unchanged("gamegen");
}

// An extensionsPath that leads out of the game folder: the project is left as it was and
// nothing is installed anywhere.
TEST_F(PlantedFiles, TheExtensionGoesOnlyInsideTheGameFolder) {
    const std::string outside_path = folder() + "/ext";
    // An absolute path, a plain step up, a path that enters tiled and climbs out again, a drive
    // letter, and backslashes as separators. The third starts with a folder inside, so looking at
    // the beginning of the path is not enough.
    for (const std::string& path : {outside_path, std::string("../ext"), std::string("tiled/../../ext"),
                                    std::string("C:/ext"), std::string("tiled\\..\\..\\ext")}) {
        SCOPED_TRACE(path);
        const std::string project = json{{"extensionsPath", path}}.dump();
        write_text(at("veldrune.tiled-project"), project);
        const Outcome r = tool({"tiled-project"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("extensionsPath"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("inside the game folder"), std::string::npos) << r.err;
        // Compared as text, so even a rewrite with the same meaning would fail.
        EXPECT_EQ(read_text(at("veldrune.tiled-project")), project);
        // This is where "../ext" and "tiled/../../ext" both lead.
        EXPECT_FALSE(fs::exists(dir_.path().parent_path() / "ext"));
        EXPECT_FALSE(fs::exists(at("tiled")));
        expect_outside_unchanged(path);
    }
    // One inside, written as a hand may write it.
    write_text(at("veldrune.tiled-project"), json{{"extensionsPath", "./tools//ext/"}}.dump());
    // The path "./tools//ext/" comes down to tools/ext, and the extension's own folder is made
    // below it.
    const Outcome r = tool({"tiled-project"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_regular_file(at("tools/ext/veldrune/veldrune-level.js")));
}

// ---- projects and tilesets too deep or too large ----

std::string nested_json(size_t depth) {
    // The surrounding object is a level too, so a depth of 30 makes 31 levels, and 10,000 makes
    // 20,000 brackets, about 20 KB.
    return "{\"propertyTypes\": [], \"deep\": " + std::string(depth, '[') + std::string(depth, ']') + "}";
}

// The closing tags are fixed, so open has to start an element named a, whatever attributes it
// carries.
std::string nested_xml(size_t depth, const std::string& open) {
    std::string text = "<?xml version=\"1.0\"?>\n<tileset name=\"cave\">";
    for (size_t i = 0; i < depth; ++i) text += open;
    for (size_t i = 0; i < depth; ++i) text += "</a>";
    return text + "</tileset>\n";
}

// Each within 200 MB of memory, refused by what makes it too much, the file left as it was.
TEST_F(PlantedFiles, ProjectsAndKeptTilesetsAreBoundedBeforeTheyAreParsed) {
    // The text is a function so that each large input is built only when its case comes up.
    struct Case {
        const char* what;
        const char* file;
        std::function<std::string()> text;
        std::vector<std::string> args;
        const char* said;
    };
    const std::vector<std::string> project_args = {"tiled-project"};
    const std::vector<std::string> export_args = {"export", "caves.vmp", "-o", "maps/caves.tmx"};
    // The two smaller inputs are short but deep, the larger ones long but flat, so depth and
    // number are bounded separately. In the case of quoted ends, "/>" stands inside attribute
    // values: a count that took it for the end of an element would never see the depth grow.
    const std::vector<Case> cases = {
        {"a 20 KB project 10,000 deep", "veldrune.tiled-project", [] { return nested_json(10000); },
         project_args, "nests arrays and objects more than 32 deep"},
        {"a 600 KB project 300,000 deep", "veldrune.tiled-project", [] { return nested_json(300000); },
         project_args, "nests arrays and objects more than 32 deep"},
        {"a project of 3,000,000 values", "veldrune.tiled-project",
         [] {
             // One zero and 3,000,000 more, all at the same depth, so only the number of values
             // can be the reason for refusal.
             std::string text = "{\"propertyTypes\": [], \"many\": [0";
             for (int i = 0; i < 3000000; ++i) text += ",0";
             return text + "]}";
         },
         project_args, "more than the 200000"},
        {"a tileset 10,000 deep", "tiled/cave.tsx", [] { return nested_xml(10000, "<a>"); }, export_args,
         "nests elements more than 32 deep"},
        {"a tileset 10,000 deep behind quoted ends", "tiled/cave.tsx",
         [] { return nested_xml(10000, "<a b=\"/>\" c='/>'>"); }, export_args,
         "nests elements more than 32 deep"},
        {"a 60 MB tileset of 3,000,000 elements", "tiled/cave.tsx",
         [] {
             std::string text = "<?xml version=\"1.0\"?>\n<tileset name=\"cave\">\n";
             // Each of these lines is 28 bytes, so 2,000,000 of them make 56 MB, and the 1,000,000
             // short elements add 6 MB. Together they are 3,000,000 elements against a limit of
             // 500,000.
             const std::string tile = " <tile id=\"1\" type=\"rock\"/>\n";
             for (int i = 0; i < 2000000; ++i) text += tile;
             for (int i = 0; i < 1000000; ++i) text += " <b/>\n";
             return text + "</tileset>\n";
         },
         export_args, "more than the 500000"},
    };
    // The first run writes the project and the tilesets, so that each case replaces one file of a
    // complete set.
    ASSERT_EQ(tool({"tiled-project"}).status, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = c.text();
        write_text(at(c.file), text);
        const Outcome r = tool(c.args, 200);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.file), std::string::npos) << r.err;
        // Only the size is compared, which spares reading up to 60 MB back.
        EXPECT_EQ(fs::file_size(at(c.file)), text.size());
        // The refused file would also stop the next run, so it is removed and the tool makes a
        // good one before the next case.
        fs::remove(at(c.file));
        ASSERT_EQ(tool({"tiled-project"}).status, 0);
    }
}

// A kept tileset that is a FIFO or a link is neither read nor written through: the export says
// which and why, and no export hangs on it.
TEST_F(PlantedFiles, KeptTilesetsThatAreNoFilesOfTheirOwnAreRefused) {
    ASSERT_EQ(tool({"tiled-project"}).status, 0);
    fs::remove(at("tiled/cave.tsx"));
    // Opening a FIFO to read waits until something opens it to write, and nothing here does. The
    // kind of file has to be known before it is opened, or the export would run into the time
    // limit.
    ASSERT_EQ(::mkfifo(at("tiled/cave.tsx").c_str(), 0644), 0);
    Outcome r = tool({"export", "caves.vmp", "-o", "maps/caves.tmx"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("tiled/cave.tsx"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("FIFO"), std::string::npos) << r.err;
    fs::remove(at("tiled/cave.tsx"));
    // Now a link to an outside file: it must be refused for being a link, before its target's text
    // is judged as a tileset.
    fs::create_symlink(victim(), at("tiled/cave.tsx"));
    r = tool({"export", "caves.vmp", "-o", "maps/caves.tmx"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("tiled/cave.tsx is a link"), std::string::npos) << r.err;
    expect_outside_unchanged("kept tilesets");
}

// A project nested as deep as it may be is written again with no line's indentation growing
// past a few levels, and reads back the same.
TEST_F(PlantedFiles, ADeepProjectIsWrittenWithoutGrowingIndentation) {
    // With the object around them the 30 arrays make 31 levels, just within the limit of 32.
    write_text(at("veldrune.tiled-project"), nested_json(30));
    const Outcome r = tool({"tiled-project"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string text = read_text(at("veldrune.tiled-project"));
    size_t widest = 0;
    // The widest run of leading spaces. A line of spaces alone would give npos and fail the check
    // too.
    for (const std::string& line : lines(text)) widest = std::max(widest, line.find_first_not_of(' '));
    // Even at one space a level the innermost array would stand 30 spaces in, so the bound of 24
    // fails if indentation follows the depth.
    EXPECT_LE(widest, 24u) << text;
    const json back = json::parse(text);
    // Both sides are dumped the same way, so only the values count and not the layout.
    EXPECT_EQ(back["deep"].dump(), json::parse(nested_json(30))["deep"].dump());
    // The list was empty in the input: the tool added its own three types and kept the unknown key
    // beside them.
    EXPECT_EQ(back["propertyTypes"].size(), 3u);
}

// ---- names that would forge lines ----

TEST_F(PlantedFiles, CheckNamesCannotForgeLinesInAnyFormat) {
    Level bad(4, 3, 7);  // tileset 7: an error
    fs::create_directory(at("lv"));
    // Printed raw, this one name would make three lines, the second looking like a problem in
    // another file and the third like a workflow command, with a terminal's clear-screen code
    // inside. It ends in .vmp so that the search of lv takes it.
    const std::string name =
        "lv/x.vmp\nforged.vmp:0: error: forged\n::error file=forged.vmp::forged\x1b[2J.vmp";
    bad.write(at(name));
    // Text: one line a problem, the name's newline and escape code shown, not acted on.
    Outcome r = tool({"check", "lv", "--game", "."});
    EXPECT_EQ(r.status, 1) << r.err;
    for (const std::string& line : lines(r.out)) {
        // rfind with position 0 matches only at the start of the line, so the words may still
        // appear further along, inside the escaped name.
        EXPECT_EQ(line.rfind("forged", 0), std::string::npos) << line;
        EXPECT_EQ(line.rfind("::", 0), std::string::npos) << line;
        EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
    }
    EXPECT_NE(
        r.out.find("lv/x.vmp\\nforged.vmp:0: error: forged\\n::error file=forged.vmp::forged\\x1b[2J.vmp:12: "
                   "error: (tileset)"),
        std::string::npos)
        << r.out;
    // The workflow's annotations: the only lines that start a command are vmptool's own, the
    // name escaped as the format asks.
    r = tool({"check", "lv", "--game", ".", "--format", "github"});
    EXPECT_EQ(r.status, 1) << r.err;
    size_t commands = 0;
    for (const std::string& line : lines(r.out)) {
        // A line that starts with two colons is a command to the workflow runner, so each one
        // found has to be a report on the real file.
        if (line.rfind("::", 0) == 0) {
            ++commands;
            EXPECT_TRUE(line.rfind("::error file=lv/x.vmp%0Aforged", 0) == 0 ||
                        line.rfind("::warning file=lv/x.vmp%0Aforged", 0) == 0)
                << line;
        }
        EXPECT_EQ(line.rfind("forged", 0), std::string::npos) << line;
        EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
    }
    EXPECT_EQ(commands, 2u) << r.out;  // the tileset's error and the name's warning
    // In the file property a newline becomes %0A and a colon %3A, and the comma in the title
    // becomes %2C, since colons and commas separate the parts of a command. The escape code has no
    // such form and is shown as \x1b.
    EXPECT_NE(
        r.out.find(
            "::error file=lv/x.vmp%0Aforged.vmp%3A0%3A error%3A forged%0A%3A%3Aerror file=forged.vmp%3A%"
            "3Aforged\\x1b[2J.vmp,title=vmptool check%2C offset 12::"),
        std::string::npos)
        << r.out;
    // JSON keeps the name whole, as a string.
    r = tool({"check", "lv", "--game", ".", "--format", "json"});
    EXPECT_EQ(r.status, 1) << r.err;
    // The output itself carries no raw escape character, yet parsing it gives back the exact name,
    // newline included.
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(json::parse(r.out)["levels"][0]["file"], name);
}

}  // namespace

namespace {

// A map's names reach vmptool's refusal of it, and make no line of their own there either.
TEST_F(PlantedFiles, ImportRefusalsShowAMapsNamesOnTheirLine) {
    ASSERT_EQ(tool({"export", "caves.vmp", "-o", "c.tmx"}).status, 0);
    // Two changes to a good map. The width of 91 no longer fits, so the import has a reason to
    // refuse and to name the layer; the character references become a real newline and escape code
    // once the XML is read. If the pattern matched nothing, the map would stay good and the status
    // check below would fail.
    const std::string map =
        std::regex_replace(read_text(at("c.tmx")), std::regex(R"(name="tiles" width="90")"),
                           R"(name="tiles&#10;vmptool: forged&#27;[2J" width="91")");
    write_text(at("bad.tmx"), map);
    const Outcome r = tool({"import", "bad.tmx", "-o", "bad.vmp"});
    EXPECT_EQ(r.status, 1);
    // The name appears inside the message with both characters written out, so the refusal stays
    // on one line.
    EXPECT_NE(r.err.find("layer 'tiles\\nvmptool: forged\\x1b[2J'"), std::string::npos) << r.err;
    for (const std::string& line : lines(r.err))
        EXPECT_EQ(line.rfind("vmptool: forged", 0), std::string::npos);
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos);
}

}  // namespace
