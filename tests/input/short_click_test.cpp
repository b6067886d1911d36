// A click as short as a touchpad tap, on the menu's own event wait over the
// real mouse driver: the press and the release reach the host between two
// rounds of the wait, and the click still chooses the button.
#include <gtest/gtest.h>

#include "tests/support/tasks_harness.h"
#include "widgets/event_wait.h"

namespace {

using namespace tasks_test;

class ShortClick : public TasksTest {};

TEST_F(ShortClick, APressAndReleaseBetweenTwoRoundsChooseTheLetterButton) {
    struct Case {
        const char* what;
        int x, y;
        uint8_t code;
    } cases[] = {
        {"letter a", 100, 28, 'a'},
        {"letter h", 300, 28, 'h'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The wait has gone round before: it reads the buttons every round.
        Mouse.ButtonDown(0x4B);
        pc::HostMouseAt(c.x, c.y);
        pc::HostMouseButton(0, true);
        pc::HostMouseButton(0, false);
        // Were the click lost, the wait would come to rest and take this key.
        Then([] { PressF(5); });
        uint8_t code = 0;
        WaitEvent(0, true, code);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(ExtendedKey, 0);
        fake_input::Uninstall();
        fake_input::InstallOverMachine();
    }
}

}  // namespace
