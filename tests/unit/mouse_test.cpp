// The mouse services' register contract, against a recording driver and the machine's own.
#include "mouse/MOUSE.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/headless/headless.h"

namespace {

// One driver call as the hook saw it. with_sregs keeps a call that passed no segment registers
// distinct from one that passed es as 0; without them, sregs is recorded zeroed.
struct Request {
    WORDREGS regs;
    bool with_sregs;
    SREGS sregs;
};

// A driver that records each request and answers with `answer`'s registers.
struct FakeDriver {
    std::vector<Request> requests;
    WORDREGS answer{};
    // While this is false the hook hands the request registers back unchanged.
    bool answers = false;

    // The hook captures this, so the object must stay where it is for as long as the hook is set.
    void install() {
        headless::set_mouse_driver_hook([this](REGS& regs, const SREGS* sregs) {
            // The request is copied before the answer is written, because both use the same
            // register block; the other order would record the answer.
            requests.push_back({regs.x, sregs != nullptr, sregs ? *sregs : SREGS{}});
            if (answers) regs.x = answer;
        });
    }
    // The answer holds until the next call of this function. The hook reads it at the time of the
    // request, so it may be changed after install(). The registers not given here are answered as
    // 0.
    void answer_with(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx) {
        answers = true;
        answer = WORDREGS{ax, bx, cx, dx, 0, 0, 0, 0};
    }
};

class Mouse : public ::testing::Test {
protected:
    void SetUp() override { headless::reset(); }
    // The empty hook replaces the one pointing at driver before the fixture, and driver with it,
    // is destroyed.
    void TearDown() override { headless::set_mouse_driver_hook({}); }
    FakeDriver driver;
};

void handler() {}
// The tests compare the address with what reaches the driver; the contents play no part.
const char cursor_image[64] = {};

// These two give the halves of an address as the driver receives them: 0x12345678 has offset
// 0x5678 and segment 0x1234. Bits above the low 32 are dropped.
uint16_t offset_of(uintptr_t address) { return static_cast<uint16_t>(address); }
uint16_t segment_of(uintptr_t address) { return static_cast<uint16_t>(address >> 16); }

// Runs each service once against a driver that gives no answer and compares the registers it sent
// with a table row. Registers a service has no argument for are expected to be 0.
TEST_F(Mouse, EachServiceLoadsItsRegisters) {
    const uintptr_t image = reinterpret_cast<uintptr_t>(cursor_image);
    const uintptr_t routine = reinterpret_cast<uintptr_t>(&handler);
    struct Case {
        const char* name;
        std::function<void()> call;
        uint16_t ax, bx, cx, dx, si, di;
        bool with_sregs;
        uint16_t es;
    };
    // Places for results that this test does not look at.
    UINT16 a, b, c;
    // Negative and large arguments show that the 16 bits pass unchanged: -3 arrives as 0xFFFD. The
    // two services that take a pointer send it as es:dx and are the rows that expect segment
    // registers.
    const Case cases[] = {
        {"ResetMouse", [] { ResetMouse(); }, 0x00, 0, 0, 0, 0, 0, false, 0},
        {"ShowMouseCursor", [] { ShowMouseCursor(); }, 0x01, 0, 0, 0, 0, 0, false, 0},
        {"HideMouseCursor", [] { HideMouseCursor(); }, 0x02, 0, 0, 0, 0, 0, false, 0},
        {"PollMouseStatus", [&] { PollMouseStatus(&a, &b); }, 0x03, 0, 0, 0, 0, 0, false, 0},
        {"SetMouseCursorPosition", [] { SetMouseCursorPosition(639, 199); }, 0x04, 0, 639, 199, 0, 0, false,
         0},
        {"GetMouseButtonPressInfo", [&] { GetMouseButtonPressInfo(1, &a, &b, &c); }, 0x05, 1, 0, 0, 0, 0,
         false, 0},
        {"GetMouseButtonReleaseInfo", [&] { GetMouseButtonReleaseInfo(0xFFFF, &a, &b, &c); }, 0x06, 0xFFFF, 0,
         0, 0, 0, false, 0},
        {"SetMouseXLimit", [] { SetMouseXLimit(8, 631); }, 0x07, 0, 8, 631, 0, 0, false, 0},
        {"SetMouseYLimit", [] { SetMouseYLimit(0xFFFF, 0x8000); }, 0x08, 0, 0xFFFF, 0x8000, 0, 0, false, 0},
        {"SetMouseGraphicsCursor", [] { SetMouseGraphicsCursor(-3, 7, cursor_image); }, 0x09, 0xFFFD, 7,
         offset_of(image), 0, 0, true, segment_of(image)},
        {"SetMouseTextCursor", [] { SetMouseTextCursor(0x77FF, 0x7700); }, 0x0A, 0, 0x77FF, 0x7700, 0, 0,
         false, 0},
        {"SetMouseEventHandler", [] { SetMouseEventHandler(0x1F, handler); }, 0x0C, 0, 0x1F,
         offset_of(routine), 0, 0, true, segment_of(routine)},
        {"SetMouseSensitivity", [] { SetMouseSensitivity(16, 32); }, 0x0F, 0, 16, 32, 0, 0, false, 0},
        {"SetMouseProtectedArea", [] { SetMouseProtectedArea(1, 2, 3, 4); }, 0x10, 0, 1, 2, 3, 4, false, 0},
        {"SetMouseAccelerationThreshold", [] { SetMouseAccelerationThreshold(300); }, 0x13, 0, 0, 300, 0, 0,
         false, 0},
        {"GetMouseInfo", [&] { GetMouseInfo(&a, &b); }, 0x24, 0, 0, 0, 0, 0, false, 0},
    };
    driver.install();
    for (const Case& t : cases) {
        // Clearing first makes the count below belong to this service alone.
        driver.requests.clear();
        t.call();
        // This has to be an ASSERT, since the next statement reads element 0.
        ASSERT_EQ(driver.requests.size(), 1u) << t.name;
        const Request& r = driver.requests[0];
        EXPECT_EQ(r.regs.ax, t.ax) << t.name;
        EXPECT_EQ(r.regs.bx, t.bx) << t.name;
        EXPECT_EQ(r.regs.cx, t.cx) << t.name;
        EXPECT_EQ(r.regs.dx, t.dx) << t.name;
        EXPECT_EQ(r.regs.si, t.si) << t.name;
        EXPECT_EQ(r.regs.di, t.di) << t.name;
        EXPECT_EQ(r.with_sregs, t.with_sregs) << t.name;
        EXPECT_EQ(r.sregs.es, t.es) << t.name;
    }
}

// The button count in bx is returned, as a signed value, when ax is exactly 0xFFFF. An ax of
// 0x0001 with bx 3 still gives 0, so testing ax for nonzero would not be enough.
TEST_F(Mouse, ResetAnswers) {
    struct Case {
        uint16_t ax, bx;
        INT16 expected;
    };
    const Case cases[] = {
        {0xFFFF, 2, 2}, {0xFFFF, 0, 0}, {0x0000, 2, 0}, {0x0001, 3, 0}, {0xFFFF, 0xFFFF, -1},
    };
    driver.install();
    for (const Case& c : cases) {
        driver.answer_with(c.ax, c.bx, 0, 0);
        EXPECT_EQ(ResetMouse(), c.expected) << std::hex << c.ax << " " << c.bx;
    }
}

// The four answers differ, so a swapped register shows. PollMouseStatus returns bx and stores cx
// and dx; the two button services return ax and store bx, cx and dx.
TEST_F(Mouse, ResultsComeBackThroughTheOutParameters) {
    driver.install();
    driver.answer_with(0x1111, 0x2222, 0x3333, 0x4444);

    UINT16 x = 0, y = 0, count = 0;
    EXPECT_EQ(PollMouseStatus(&x, &y), 0x2222);
    EXPECT_EQ(x, 0x3333);
    EXPECT_EQ(y, 0x4444);

    // Zeroed so that values left by the previous call cannot pass for new ones.
    x = y = count = 0;
    EXPECT_EQ(GetMouseButtonPressInfo(0, &count, &x, &y), 0x1111);
    EXPECT_EQ(count, 0x2222);
    EXPECT_EQ(x, 0x3333);
    EXPECT_EQ(y, 0x4444);

    x = y = count = 0;
    EXPECT_EQ(GetMouseButtonReleaseInfo(0, &count, &x, &y), 0x1111);
    EXPECT_EQ(count, 0x2222);
    EXPECT_EQ(x, 0x3333);
    EXPECT_EQ(y, 0x4444);
}

TEST_F(Mouse, GetMouseInfoSplitsCx) {
    driver.install();
    driver.answer_with(0xFFFF, 0x0626, 0x0402, 0);
    // The starting value shows that the whole variable is written: storing just a byte would leave
    // 0xAA04 instead of 4.
    UINT16 type = 0xAAAA, irq = 0xAAAA;
    EXPECT_EQ(GetMouseInfo(&type, &irq), 0x0626);
    EXPECT_EQ(type, 4);
    EXPECT_EQ(irq, 2);

    // Both halves of cx now have their top bit set. Sign extension would turn them into 0xFFFF and
    // 0xFF80.
    driver.answer_with(0, 0, 0xFF80, 0);
    EXPECT_EQ(GetMouseInfo(&type, &irq), 0);
    EXPECT_EQ(type, 0xFF);
    EXPECT_EQ(irq, 0x80);
}

TEST_F(Mouse, NullOutParametersAreSkipped) {
    driver.install();
    driver.answer_with(0x1111, 0x2222, 0x3333, 0x4444);
    UINT16 v = 0;

    EXPECT_EQ(PollMouseStatus(nullptr, nullptr), 0x2222);
    EXPECT_EQ(PollMouseStatus(nullptr, &v), 0x2222);
    EXPECT_EQ(v, 0x4444);
    EXPECT_EQ(GetMouseButtonPressInfo(2, nullptr, nullptr, nullptr), 0x1111);
    // With the x pointer alone given, v receives cx, so a null count does not shift the later
    // results.
    EXPECT_EQ(GetMouseButtonReleaseInfo(2, nullptr, &v, nullptr), 0x1111);
    EXPECT_EQ(v, 0x3333);
    EXPECT_EQ(GetMouseInfo(nullptr, nullptr), 0x2222);
    EXPECT_EQ(GetMouseInfo(nullptr, &v), 0x2222);
    EXPECT_EQ(v, 0x33);
    // Null pointers skip the stores but not the request: six calls, six requests.
    EXPECT_EQ(driver.requests.size(), 6u);
}

// The order of the stores is part of the contract: y is stored after x, so 150 replaces 300, and
// the low byte of cx after the high one, so 2 replaces 4.
TEST_F(Mouse, OneVariableForBothCoordinatesKeepsTheLaterStore) {
    driver.install();
    driver.answer_with(0, 1, 300, 150);
    UINT16 v = 0;
    PollMouseStatus(&v, &v);
    EXPECT_EQ(v, 150);

    driver.answer_with(0, 0, 0x0402, 0);
    GetMouseInfo(&v, &v);
    EXPECT_EQ(v, 2);
}

// Both limits belong to the range. -16 travels as 0xFFF0, and a null image is sent as es and dx 0.
TEST_F(Mouse, HotSpotsAtTheEndsOfTheRangeReachTheDriver) {
    driver.install();
    SetMouseGraphicsCursor(16, -16, cursor_image);
    SetMouseGraphicsCursor(-16, 16, nullptr);
    ASSERT_EQ(driver.requests.size(), 2u);
    EXPECT_EQ(driver.requests[0].regs.bx, 16);
    EXPECT_EQ(driver.requests[0].regs.cx, 0xFFF0);
    EXPECT_EQ(driver.requests[1].regs.bx, 0xFFF0);
    EXPECT_EQ(driver.requests[1].regs.cx, 16);
    EXPECT_EQ(driver.requests[1].regs.dx, 0);
    EXPECT_EQ(driver.requests[1].sregs.es, 0);
}

// The test body runs in a child process, where a recorded request would be lost to the parent.
// Printing instead spoils the exact match on standard error if the driver is reached.
void announce_request(REGS&, const SREGS*) { fprintf(stderr, "driver called\n"); }

TEST_F(Mouse, HotSpotOutOfRangeAborts) {
    const std::string x_failed =
        "Assertion failed: (-16 <= HotSpotX) && (HotSpotX <= 16), file MOUSE.cpp, line 253\n"
        "Abnormal program termination\r\n";
    const std::string y_failed =
        "Assertion failed: -16 <= HotSpotY && HotSpotY <= 16, file MOUSE.cpp, line 254\n"
        "Abnormal program termination\r\n";
    struct Case {
        INT16 hx, hy;
        const std::string& message;
    };
    // The x check comes first: 32767 with 99 breaks both limits and reports x. The y rows
    // therefore keep x within range, twice at its very ends.
    const Case cases[] = {
        {17, 0, x_failed},  {-17, 0, x_failed}, {32767, 99, x_failed},
        {0, -17, y_failed}, {16, 17, y_failed}, {-16, -32768, y_failed},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                headless::set_mouse_driver_hook(announce_request);
                SetMouseGraphicsCursor(c.hx, c.hy, cursor_image);
            },
            ::testing::ExitedWithCode(3), ::testing::StrEq(c.message))
            << c.hx << "," << c.hy;
    }
}

// No hook is installed here, so the headless machine answers by itself. Positions come back as
// they were set, and once the mouse is absent a reset reports 0 buttons.
TEST_F(Mouse, TheMachinesDriver) {
    EXPECT_EQ(ResetMouse(), 2);

    headless::set_mouse(100, 50, 1);
    UINT16 x = 0, y = 0;
    EXPECT_EQ(PollMouseStatus(&x, &y), 1);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 50);

    headless::set_mouse(639, 199, 2);
    EXPECT_EQ(PollMouseStatus(&x, &y), 2);
    EXPECT_EQ(x, 639);
    EXPECT_EQ(y, 199);

    headless::set_mouse_present(false);
    EXPECT_EQ(ResetMouse(), 0);
}

}  // namespace
