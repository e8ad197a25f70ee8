/*
 * Holds the level questions that stand between the designer's keys and the program.
 * before_key_test() edits the front of the keyboard queue, so the program meets only the key an
 * answer leaves there. Both kinds of question go through answered(), which settles the final
 * answer before any caller acts on it. The keeper, the hook and the program name are globals of
 * this file, and the keeper may be null.
 */
#include "work_keeper.h"

#include <errno.h>

#include <cstdio>
#include <cstring>
#include <iterator>

#include "machine.h"
#include "session/session.h"

namespace pc {

namespace {
WorkKeeper* the_keeper = nullptr;
AnswerHook answer_hook = nullptr;

constexpr int kEsc = 27;

// Indexed by the integer value of an Answer, with no range check in answer_name(), so names and
// enum values must keep the same order.
constexpr const char* kAnswerNames[] = {"save", "leave", "back", "restore", "keep", "discard", "replace"};

// The page's program has no name of its own; a process's is set by the shell.
std::string the_program_name = "vornedit";
}  // namespace

void set_program_name(const char* argv0) {
    // A null or empty argv[0] leaves the current name; "/usr/bin/vornedit" gives "vornedit".
    if (!argv0 || !*argv0) return;
    const char* slash = std::strrchr(argv0, '/');
    the_program_name = slash ? slash + 1 : argv0;
}

const char* program_name() { return the_program_name.c_str(); }

const char* question_name(Question question) {
    switch (question) {
        case Question::leave: return "leave";
        case Question::changed_on_disk: return "changed-on-disk";
        case Question::recovery_copy: return "recovery-copy";
        case Question::replace_level: return "replace-level";
    }
    return "?";
}

const char* answer_name(Answer answer) { return kAnswerNames[static_cast<int>(answer)]; }

// The match is exact, case included; on false `*answer` is left untouched.
bool answer_named(const std::string& name, Answer* answer) {
    for (int i = 0; i < static_cast<int>(std::size(kAnswerNames)); ++i) {
        if (name != kAnswerNames[i]) continue;
        *answer = static_cast<Answer>(i);
        return true;
    }
    return false;
}

Answer answered(Question question, const std::string& about, Answer answer) {
    // Runs before the hook, so the hook and the caller get the same answer.
    session::replayed_answer(question, &answer);  // a replay answers as its session did
    if (answer_hook) answer_hook(question, about, answer);
    return answer;
}

void set_answer_hook(AnswerHook hook) { answer_hook = hook; }

void set_work_keeper(WorkKeeper* keeper) { the_keeper = keeper; }
WorkKeeper* work_keeper() { return the_keeper; }

std::string window_title() {
    static const std::string plain = "Veldrune Mapeditor";
    if (!the_keeper || !the_keeper->editing()) return plain;
    return the_keeper->level_name() + (the_keeper->unsaved() ? "* - " : " - ") + plain;
}

// Needs a keeper to be set: both callers here check that first.
bool may_save_over_changed() {
    const std::string name = the_keeper->level_name();
    const Answer a = answered(Question::changed_on_disk, name,
                              backend().ask(Question::changed_on_disk, name, Answer::save));
    if (a != Answer::save) return false;
    std::fprintf(
        stderr,
        "%s: %s changed on disk since it was opened; saved over it, the file on disk kept in backups/\n",
        program_name(), name.c_str());
    return true;
}

bool save_before_leaving(bool asked) {
    if (!the_keeper || !the_keeper->editing()) return false;
    // Go back returns here, before the push below, so the S is queued only after a save that was
    // tried and failed.
    if (!asked && the_keeper->changed_on_disk() && !may_save_over_changed()) return false;
    if (the_keeper->save()) return true;
    machine().keyboard.push('S');
    return false;
}

void before_key_test() {
    if (!the_keeper || !the_keeper->editing()) return;
    auto& codes = machine().keyboard.codes;
    if (codes.empty()) return;
    const int key = codes.front();
    if (key == kEsc && the_keeper->leaving_asks()) {
        // Taken out before asking, so a branch that pushes nothing back swallows the Esc.
        codes.pop_front();
        const std::string name = the_keeper->level_name();
        switch (answered(Question::leave, name, backend().ask(Question::leave, name, Answer::leave))) {
            case Answer::save:
                // The Esc returns only after a successful save. It goes to the front, ahead of
                // keys already waiting: 27, 'a' becomes 'a' while asking, then 27, 'a' again.
                if (save_before_leaving()) codes.push_front(kEsc);
                break;
            case Answer::leave: codes.push_front(kEsc); break;
            default: break;  // Go back: the Esc is taken back
        }
    } else if ((key == 'S' || key == 's') && the_keeper->changed_on_disk()) {
        codes.pop_front();
        // Puts back the same code, 'S' or 's'; a refusal drops it.
        if (may_save_over_changed()) codes.push_front(key);
    }
}

uint32_t window_title_generation() { return the_keeper ? the_keeper->title_generation() : 0; }

}  // namespace pc
