// The shell's questions in the window, each a message box of its own over it, and what the
// close button does.
#pragma once

#include <SDL.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/questions.h"

namespace sdl {

class WindowQuestions {
public:
    // `after_box` runs once each box is gone: the window under it is to be drawn whole again.
    explicit WindowQuestions(std::function<void()> after_box) : after_box_(std::move(after_box)) {}

    // A box is on screen.
    bool asking() const { return asking_; }

    // Closing the window in the menu ends the editor at once, as switching the machine off
    // would, and so does closing it with nothing unsaved; otherwise the designer is asked.
    void close_asked(SDL_Window* window);

    // The shell's question, over `window`; Enter and Esc give the first and the last answer.
    pc::Answer ask(SDL_Window* window, pc::Question question, const std::string& about, pc::Answer otherwise);

    // A message box with one answer; Enter or Esc closes it.
    void notice(SDL_Window* window, const std::string& title, const std::string& text);

private:
    struct Choice {
        pc::Answer answer;
        const char* words;
    };

    pc::Answer ask_leave(SDL_Window* window, bool can_save);
    pc::Answer ask_box(SDL_Window* window, const char* title, const std::string& text,
                       const std::vector<Choice>& choices, pc::Answer fallback);

    std::function<void()> after_box_;
    bool asking_ = false;
};

}  // namespace sdl
