// The BIOS keyboard services: key-waiting test and blocking read.
#include "dos.h"
#include "machine.h"
#include "session/session.h"

int kbhit() {
    pc::backend().pump();
    pc::session::before_read();
    pc::session::after_read();
    return !pc::machine().keyboard.codes.empty();
}

int getch() {
    auto& codes = pc::machine().keyboard.codes;
    pc::session::before_read();
    if (codes.empty()) pc::backend().wait_for_key();
    pc::session::after_read();
    int code = codes.front();
    codes.pop_front();
    return code;
}
