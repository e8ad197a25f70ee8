// The shell's questions as SDL message boxes over the window.
#include "platform/sdl/window_questions.h"

#include <cstdio>
#include <cstdlib>

#include "platform/machine.h"
#include "platform/session/session.h"
#include "platform/work_keeper.h"

namespace sdl {

namespace {
// Turns a question into an SDL message box and the pressed button back into a pc::Answer. ask,
// notice and close_asked put their boxes up through ask_box, the question of leaving by way of
// ask_leave. asking_ is true while SDL shows a box; ask and close_asked test it so as not to open
// another over it. ask only returns the answer, while close_asked acts on it and may end the
// process.
constexpr const char* kProgram = "vornedit";
}

void WindowQuestions::close_asked(SDL_Window* window) {
    pc::WorkKeeper* keeper = pc::work_keeper();
    const bool editing = keeper && keeper->editing();
    // Tested before asking_, so a close that needs no question ends the process even while a box
    // is up.
    if (!pc::machine().vga.graphics || (editing && !keeper->leaving_asks())) std::exit(0);
    if (asking_) return;
    const std::string name = editing ? keeper->level_name() : std::string();
    const pc::Answer a = pc::answered(pc::Question::leave, name, ask_leave(window, editing));
    if (a == pc::Answer::leave) std::exit(0);
    // Going back, or a save for which save_before_leaving returns false, falls through and leaves
    // the window open.
    if (a == pc::Answer::save && pc::save_before_leaving()) std::exit(0);
}

pc::Answer WindowQuestions::ask(SDL_Window* window, pc::Question question, const std::string& about,
                                pc::Answer otherwise) {
    // A question that comes while a box is up gets the caller's default, but leave becomes back:
    // nobody saw this question, so it must not be answered with leaving.
    if (asking_) return otherwise == pc::Answer::leave ? pc::Answer::back : otherwise;
    if (pc::session::replaying() && pc::session::answer_pending(question))
        return otherwise;  // answered by it
    switch (question) {
        case pc::Question::leave: return ask_leave(window, true);
        // Esc gives back, yet the fallback is save: only a box that yields no answer lets the save
        // go ahead unasked.
        case pc::Question::changed_on_disk:
            return ask_box(window, "Save over the level?", about + " changed on disk since you opened it.",
                           {{pc::Answer::save, "Save over it"}, {pc::Answer::back, "Go back"}},
                           pc::Answer::save);
        case pc::Question::recovery_copy:
            return ask_box(window, "Unsaved edits kept", about,
                           {{pc::Answer::restore, "Restore"},
                            {pc::Answer::discard, "Discard"},
                            {pc::Answer::keep, "Keep for later"}},
                           pc::Answer::keep);
        case pc::Question::replace_level:
            // The temporary title string lives until the whole call returns, so its c_str() stays
            // valid while the box is up.
            return ask_box(window, ("Replace " + about + "?").c_str(),
                           "The game folder holds a level " + about +
                               " already. Replace it with the postcard's? The one there now is kept in "
                               "backups/.",
                           {{pc::Answer::replace, "Replace"}, {pc::Answer::keep, "Keep it"}},
                           pc::Answer::keep);
    }
    return otherwise;
}

void WindowQuestions::notice(SDL_Window* window, const std::string& title, const std::string& text) {
    ask_box(window, title.c_str(), text, {{pc::Answer::keep, "OK"}}, pc::Answer::keep);
}

pc::Answer WindowQuestions::ask_leave(SDL_Window* window, bool can_save) {
    if (can_save)
        return ask_box(window, "Leave the editor?", "The level has changes that are not saved.",
                       {{pc::Answer::save, "Save and leave"},
                        {pc::Answer::leave, "Leave without saving"},
                        {pc::Answer::back, "Go back"}},
                       pc::Answer::leave);
    return ask_box(window, "Leave the editor?", "Leave the editor? What was not saved with S is lost.",
                   {{pc::Answer::leave, "Leave without saving"}, {pc::Answer::back, "Go back"}},
                   pc::Answer::leave);
}

// A box that cannot be shown is answered as the editor without a window answers: leave (the
// unsaved work kept as a recovery copy), save over (the other file kept as a backup), keep the
// recovery copy.
pc::Answer WindowQuestions::ask_box(SDL_Window* window, const char* title, const std::string& text,
                                    const std::vector<Choice>& choices, pc::Answer fallback) {
    std::vector<SDL_MessageBoxButtonData> buttons;
    for (size_t i = 0; i < choices.size(); ++i) {
        Uint32 flags = 0;
        // The order of choices matters: of three, button 0 takes Enter and button 2 takes Esc; a
        // single one, as in notice, takes both.
        if (i == 0) flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (i + 1 == choices.size()) flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        buttons.push_back({flags, static_cast<int>(i), choices[i].words});
    }
    // Holds bare pointers into buttons and text, so it is built after the last push_back, which
    // could move the array.
    const SDL_MessageBoxData box{SDL_MESSAGEBOX_WARNING,           window,         title,  text.c_str(),
                                 static_cast<int>(buttons.size()), buttons.data(), nullptr};
    asking_ = true;
    // No button has the id -1, so a box closed without a choice fails the range test below and
    // gets the fallback.
    int choice = -1;
    const bool shown = SDL_ShowMessageBox(&box, &choice) == 0;
    asking_ = false;
    after_box_();
    if (shown && choice >= 0 && choice < static_cast<int>(choices.size()))
        return choices[static_cast<size_t>(choice)].answer;
    std::fprintf(stderr, "%s: cannot ask \"%s\" (%s); the answer is %s\n", kProgram, title,
                 shown ? "no answer" : SDL_GetError(), pc::answer_name(fallback));
    return fallback;
}

}  // namespace sdl
