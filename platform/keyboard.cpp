// The BIOS keyboard services: key-waiting test and blocking read.
#include "dos.h"
#include "machine.h"
#include "session/session.h"
#include "work_keeper.h"

int kbhit() {
    // Pumped before the queue is looked at, so that input the backend delivers now is counted.
    pc::backend().pump();
    pc::session::before_read();
    pc::session::program_asks(true);
    pc::before_key_test();
    pc::session::program_asks(false);
    pc::session::after_read();
    return !pc::machine().keyboard.codes.empty();
}

int getch() {
    auto& codes = pc::machine().keyboard.codes;
    pc::session::before_read();
    if (codes.empty()) pc::backend().wait_for_key();
    pc::session::after_read();
    // The wait must leave a code queued, as front() needs one. An extended key takes two calls: 0,
    // then its scan code.
    int code = codes.front();
    codes.pop_front();
    ++pc::machine().input_taken;
    return code;
}
