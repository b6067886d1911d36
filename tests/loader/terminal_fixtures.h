// Fixtures the loader's terminal tests share: a booted test machine for the
// DOS screen, key presses as the emulated PC gives them, and commands run on
// the terminal's pseudo-terminal with keys typed into them.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "loader/terminal.h"
#include "platform/base/us_keyboard.h"
#include "platform/devices/machine.h"
#include "tests/core/spine_support.h"
#include "tests/loader/text_screen.h"

namespace terminal_test {

using spine_test::TempDir;
using text_screen::Row;

class DosScreenTest : public ::testing::Test {
  protected:
    void SetUp() override { pc::BootTestMachine(); }
};

struct KeyPress {
    // Modifier scan codes held during the press; 0 for none. A fixed array,
    // so a table of presses holds no vectors whose destruction GCC 12
    // misreads as uninitialised.
    std::array<uint8_t, 3> held;
    uint8_t scan;
    uint8_t character;
};

// Presses and releases k on the DOS screen or the terminal, its modifiers
// held around it.
template <class Keys>
void Press(Keys& keys, const KeyPress& k) {
    for (uint8_t m : k.held) {
        if (m != 0) keys.Key(m, true, 0);
    }
    keys.Key(k.scan, true, k.character);
    keys.Key(k.scan, false, 0);
    for (uint8_t m : k.held) {
        if (m != 0) keys.Key(m, false, 0);
    }
}

// Input that types keys into the program each time it has been quiet for
// 100 ms, one group of key events at a time, as the script does.
class TypingInput : public loader::TerminalInput {
  public:
    std::vector<std::vector<KeyPress>> groups;
    // When set, a group is typed only once the screen shows the program's
    // answer to the one before (ready is given how many groups went): a
    // loaded machine may take longer than the quiet time to answer.
    std::function<bool(std::size_t)> ready;
    int screen_changes = 0;

    void Wait(loader::Terminal& term, std::span<const int> fds, int timeout_ms) override {
        if (next_ < groups.size() && term.ProgramRunning() && term.QuietMs() >= 100 &&
            (!ready || ready(next_))) {
            for (const KeyPress& k : groups[next_]) Press(term, k);
            ++next_;
            return;
        }
        if (next_ < groups.size() && timeout_ms > 50) timeout_ms = 50;
        loader::WaitReadable(fds, timeout_ms);
    }
    void ScreenChanged() override { ++screen_changes; }

  private:
    std::size_t next_ = 0;
};

inline std::vector<KeyPress> Typed(const std::string& text) {
    std::vector<KeyPress> keys;
    for (char c : text) {
        pc::UsKey us;
        if (c == '\r') {
            keys.push_back({{}, pc::scan::kEnter, 0x0D});
        } else if (pc::UsKeyForChar(c, us)) {
            std::array<uint8_t, 3> held{};
            if (us.shift) held[0] = pc::scan::kLeftShift;
            keys.push_back({held, us.scan, static_cast<uint8_t>(c)});
        }
    }
    return keys;
}

class PtyRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        pc::BootTestMachine();
        term_.Restore();
    }
    loader::ProgramEnd Sh(const std::string& script, loader::TerminalInput* input = nullptr) {
        loader::HeadlessInput headless;
        return term_.Run("/bin/sh", {"sh", "-c", script}, dir_.path(), input ? *input : headless);
    }
    // The screen's rows joined, for messages.
    static std::string Screen() {
        std::string s;
        for (int r = 0; r < 25; ++r) s += Row(r) + "\n";
        return s;
    }
    loader::Terminal term_;
    TempDir dir_;
};

}  // namespace terminal_test
