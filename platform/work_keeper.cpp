/*
 * Holds the one registered keeper and answers the title and leaving questions through it, or
 * plainly when no level is edited.
 */
#include "work_keeper.h"

#include "machine.h"

namespace pc {

namespace {
// Not owned: nothing here deletes it, so it must outlive its registration.
WorkKeeper* the_keeper = nullptr;
}

void set_work_keeper(WorkKeeper* keeper) { the_keeper = keeper; }
WorkKeeper* work_keeper() { return the_keeper; }

std::string window_title() {
    static const std::string plain = "Veldrune Mapeditor";
    if (!the_keeper || !the_keeper->editing()) return plain;
    return the_keeper->level_name() + (the_keeper->unsaved() ? "* - " : " - ") + plain;
}

bool save_before_leaving() {
    if (!the_keeper || !the_keeper->editing()) return false;
    if (the_keeper->save()) return true;
    // Only queued: the program's own save runs when it reads the key, after this returns false.
    machine().keyboard.push('S');
    return false;
}

uint32_t window_title_generation() { return the_keeper ? the_keeper->title_generation() : 0; }

}  // namespace pc
