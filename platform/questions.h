// The questions the shell asks the designer around the program, and their answers. The window
// and the page word and show them; the headless machine asks nothing and takes the answer a
// script expects. Whatever asked, the answer the shell acts on passes through answered().
#pragma once

#include <string>

namespace pc {

enum class Question {
    leave,            // unsaved work and the editor would end: Save and leave, Leave without saving, Go back
    changed_on_disk,  // S over a level whose file changed since it was loaded or saved: Save over it, Go back
    recovery_copy,    // a recovery copy found at start: Restore, Keep for later, Discard
    replace_level,    // a postcard's level and a different level of its name: Replace, Keep it
};

enum class Answer { save, leave, back, restore, keep, discard, replace };

const char* question_name(Question question);
const char* answer_name(Answer answer);
// The answer of that name, false for none.
bool answer_named(const std::string& name, Answer* answer);

// Every answer to a shell question, in every front end, is handed here before the shell acts
// on it, with what the question was about (a level's name): the one place to see, record or
// replay the designer's answers. Returns `answer`.
Answer answered(Question question, const std::string& about, Answer answer);

// Called with every answer handed to answered(), when set.
using AnswerHook = void (*)(Question question, const std::string& about, Answer answer);
void set_answer_hook(AnswerHook hook);

}  // namespace pc
