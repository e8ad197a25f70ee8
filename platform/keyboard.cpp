// The BIOS keyboard services: key-waiting test and blocking read.
#include "dos.h"
#include "machine.h"
#include "work_keeper.h"

int kbhit() {
    pc::backend().pump();
    pc::before_key_test();
    return !pc::machine().keyboard.codes.empty();
}

int getch() {
    auto& codes = pc::machine().keyboard.codes;
    if (codes.empty()) pc::backend().wait_for_key();
    int code = codes.front();
    codes.pop_front();
    ++pc::machine().input_taken;
    return code;
}
