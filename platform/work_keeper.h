// What the shell keeps of the designer's work around the program: the steps to undo, whether
// the level is unsaved, recovery copies and backups. The machine tells the keeper what
// happens (modes, frames, file writes) and the backends ask it (keys, the title, the close
// question); the keeper itself knows the program's level and is set by the program's build.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "screenshot.h"

namespace pc {

class WorkKeeper {
public:
    virtual ~WorkKeeper() = default;
    // After every video mode set: the editing screen begins in graphics mode and ends with
    // the switch back to text.
    virtual void video_mode(bool graphics) = 0;
    // At each start of retrace the program's status read sees.
    virtual void frame() = 0;
    // Now and then while no frame passes: the machine paused, or the program waiting for a key.
    virtual void idle() = 0;
    virtual void undo() = 0;
    virtual void redo() = 0;
    // Whether a level is edited, and whether what the program would save of it differs from
    // what was last loaded or saved.
    virtual bool editing() const = 0;
    virtual bool unsaved() const = 0;
    // Whether leaving the editor now (closing, Esc, the page going elsewhere) asks first.
    virtual bool leaving_asks() const = 0;
    // Whether the level's file no longer holds what the editor loaded or last saved.
    virtual bool changed_on_disk() const = 0;
    // The edited level's name, empty outside the editing screen.
    virtual std::string level_name() const = 0;
    // The bytes the program's save would write of the level now, unsaved edits included;
    // empty outside the editing screen.
    virtual std::vector<uint8_t> level_bytes() const = 0;
    // The postcard of the edited level (postcard.h), its picture `screen` with the caption
    // under it: the level's name and the PNG's bytes. False, with why, for a level whose name
    // cannot be shared.
    virtual bool postcard(const Image& screen, std::string* name, std::vector<uint8_t>* png,
                          std::string* why) const = 0;
    // Raised whenever the level name or the unsaved state changes.
    virtual uint32_t title_generation() const = 0;
    // Saves the level with the program's own save, as S does; true when it was saved.
    virtual bool save() = 0;
    // Writes the recovery copy now when the level is unsaved (the page, as it is hidden or
    // left, or left without saving).
    virtual void keep_recovery() = 0;
    // Why `bytes` are not a whole level as the program's save writes one (a header the
    // program's load takes and exactly its cells); empty when they are.
    virtual std::string whole_level_problem(const std::string& bytes) const = 0;
    // Around every whole-file write by DOS name (a level's save, or any other file).
    virtual void before_write(const char* name) = 0;
    virtual void after_write(const char* name, bool ok) = 0;
};

// The editor's name in its messages: its process's name as it was started ("vornedit",
// "vornedit-headless"), "vornedit" in the page. The shell sets it from argv[0].
void set_program_name(const char* argv0);
const char* program_name();

void set_work_keeper(WorkKeeper* keeper);
WorkKeeper* work_keeper();  // null when the build has none

// The answer "Save and leave": saves as S does and tells whether the level was saved. When it
// was not, the program is handed an S, so that its own save says why ("couldnt save map") on
// the level, as S would, and the designer stays there. A level changed on disk is asked
// about first (unless `asked`: the page asks on its own), and Go back saves nothing.
bool save_before_leaving(bool asked = false);

// Whether S may save over a level that changed on disk: asks (headless: yes, and says so on
// standard error).
bool may_save_over_changed();

// Each time the program tests for a key in the editing screen, before the test: an Esc that
// would end the editor with unsaved work, and an S over a level changed on disk, are asked
// about first. The program then finds the key the answer leaves: the Esc, the S, an S to say
// why a save failed, or nothing.
void before_key_test();

// The window's (or the page's) title: "caves.vmp* - Veldrune Mapeditor" while a level is
// edited (the * while it is unsaved), "Veldrune Mapeditor" otherwise.
std::string window_title();
// Raised whenever window_title() would change.
uint32_t window_title_generation();

}  // namespace pc
