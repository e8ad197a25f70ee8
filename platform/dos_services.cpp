// DOS services: the BIOS video and mouse-driver interrupts, the I/O ports and process end.
#include <unistd.h>

#include <cstdlib>

#include "dos.h"
#include "machine.h"
#include "session/session.h"
#include "work_keeper.h"

using pc::machine;

// ---- interrupts ----

namespace {

// Whether a mouse-driver reply tells the program of a button: held or pressed at a status
// request, or held, pressed or released at a press or release count.
bool reports_a_button(uint16_t request, const WORDREGS& reply) {
    switch (request) {
        case 0x03: return (reply.bx & 7) != 0;
        case 0x05:
        case 0x06: return (reply.ax & 7) != 0 || reply.bx != 0;
        default: return false;
    }
}

}  // namespace

int int86x(int intno, REGS* inregs, REGS* outregs, SREGS* segregs) {
    REGS r = *inregs;
    pc::Machine& m = machine();
    if (intno == 0x10) {
        if (r.h.ah == 0x00) {
            m.vga.set_mode(r.h.al);
            if (pc::WorkKeeper* keeper = pc::work_keeper()) keeper->video_mode(m.vga.graphics);
        }
    } else if (intno == 0x33) {
        pc::session::before_read();
        if (m.int33_hook) {
            m.int33_hook(r, segregs);
        } else {
            m.mouse.service(r.x);
        }
        if (reports_a_button(inregs->x.ax, r.x)) ++m.input_taken;
        pc::session::after_read();
    }
    *outregs = r;
    return r.x.ax;
}

int int86(int intno, REGS* inregs, REGS* outregs) { return int86x(intno, inregs, outregs, nullptr); }

// ---- ports ----

uint8_t inportb(uint16_t port) {
    pc::Machine& m = machine();
    if (port == 0x3DA) {
        // A read that would see the bit as the previous one did sleeps until it changes,
        // so a retrace wait costs no CPU.
        bool bit = pc::backend().retrace_now();
        if (m.retrace_read && bit == m.last_retrace_bit) bit = pc::backend().next_retrace_transition(bit);
        // A frame begins for the program: the bit it reads has turned to 1.
        if (bit && !m.last_retrace_bit) {
            pc::session::frame_start();
            if (pc::WorkKeeper* keeper = pc::work_keeper()) keeper->frame();
        }
        m.last_retrace_bit = bit;
        m.retrace_read = true;
        return bit ? 0x08 : 0x00;
    }
    if (port == 0x3C9) return m.vga.in_dac();
    return 0xFF;
}

void outportb(uint16_t port, uint8_t value) { machine().vga.out(port, value); }

// ---- process end ----

void dos_exit(int status) {
    pc::backend().shutdown();
    std::exit(status);
}

void dos_abort() {
    static const char message[] = "Abnormal program termination\r\n";
    ssize_t ignored = ::write(2, message, sizeof message - 1);
    (void)ignored;
    _exit(3);
}
