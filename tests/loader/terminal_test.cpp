// The loader's terminal: the DOS screen in low memory (cells, colours,
// code page 437, cursor, scrolling), the keys a terminal sends, and real
// programs on the pseudo-terminal.
#include "loader/terminal.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "loader/dos_screen.h"
#include "platform/base/us_keyboard.h"
#include "platform/devices/lowmem.h"
#include "platform/devices/machine.h"
#include "tests/core/spine_support.h"
#include "tests/loader/text_screen.h"

namespace {

using spine_test::TempDir;
using spine_test::WriteFile;

using text_screen::AttrAt;
using text_screen::CharAt;
using text_screen::Hex;

// One row of the text screen as its bytes, blanks at the end cut.
std::string Row(int row) {
    std::string s;
    for (int c = 0; c < 80; ++c) s += static_cast<char>(CharAt(row, c));
    return s.substr(0, s.find_last_not_of(' ') + 1);
}
uint16_t Cursor() {
    return pc::MemW(pc::kBiosDataSeg, pc::kCursorPosOfs);
}

class DosScreenTest : public ::testing::Test {
  protected:
    void SetUp() override { pc::BootTestMachine(); }
};

TEST_F(DosScreenTest, RestoreSetsTextModeAndABlankScreen) {
    // The menu left another mode and its own characters behind.
    pc::SetMemB(pc::kBiosDataSeg, pc::kVideoModeOfs, 0x12);
    pc::SetMemB(0xB800, 0, 'M');
    loader::DosScreen screen;
    screen.Restore();
    EXPECT_EQ(pc::MemB(pc::kBiosDataSeg, pc::kVideoModeOfs), 3);
    EXPECT_EQ(pc::MemW(pc::kBiosDataSeg, pc::kColumnsOfs), 80);
    EXPECT_EQ(pc::MemB(pc::kBiosDataSeg, pc::kRowsOfs), 24);
    EXPECT_EQ(pc::MemW(pc::kBiosDataSeg, pc::kCharHeightOfs), 16);
    EXPECT_EQ(pc::MemW(pc::kBiosDataSeg, pc::kCursorTypeOfs), 0x0607);
    for (int r = 0; r < 25; ++r) {
        for (int c = 0; c < 80; ++c) {
            ASSERT_EQ(CharAt(r, c), ' ') << r << "," << c;
            ASSERT_EQ(AttrAt(r, c), 0x07) << r << "," << c;
        }
    }
    EXPECT_EQ(Cursor(), 0);
}

TEST_F(DosScreenTest, ColoursBecomeTextAttributes) {
    struct Case {
        const char* sgr;  // parameters of ESC [ ... m
        uint8_t attr;
    };
    const Case cases[] = {
        {"0", 0x07},         // default colours
        {"1", 0x0F},         // bold: bright foreground
        {"31", 0x04},        // red
        {"32", 0x02},        // green
        {"33", 0x06},        // yellow is brown
        {"34", 0x01},        // blue
        {"35", 0x05},        // magenta
        {"36", 0x03},        // cyan
        {"37", 0x07},        // white is light grey
        {"1;32", 0x0A},      // bold green
        {"91", 0x0C},        // bright red
        {"97", 0x0F},        // bright white
        {"44;33", 0x16},     // brown on blue
        {"104", 0x17},       // a bright background shows dark: bit 7 blinks
        {"7", 0x70},         // reverse of the default colours
        {"1;7", 0x70},       // bright foreground reversed onto a background loses its brightness
        {"7;31;42", 0x42},   // red on green reversed
        {"38;5;9", 0x0C},    // indexed 0-15 through the 256-colour form
        {"38;5;21", 0x01},   // cube blue (0, 0, 255) is nearest to dark blue
        {"38;5;240", 0x08},  // grey ramp (88, 88, 88)
        {"38;5;252", 0x07},  // light grey (208, 208, 208)
        {"38;2;255;255;85", 0x0E},
        {"38;2;0;0;170", 0x01},
        {"48;2;170;85;0", 0x67},
        {"31;39", 0x07},  // default foreground again
        {"41;49", 0x07},  // default background again
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sgr);
        loader::DosScreen screen;
        screen.Feed(std::string("\x1b[") + c.sgr + "mX\x1b[0mY");
        screen.Present();
        EXPECT_EQ(CharAt(0, 0), 'X');
        EXPECT_EQ(AttrAt(0, 0), c.attr);
        EXPECT_EQ(AttrAt(0, 1), 0x07) << "after ESC [0m";
    }
}

TEST_F(DosScreenTest, NearestTextColourOfRgb) {
    struct Case {
        uint8_t r, g, b, colour;
    };
    const Case cases[] = {
        {0, 0, 0, 0},       {255, 255, 255, 15}, {0xAA, 0x55, 0x00, 6}, {200, 0, 0, 4},
        {250, 90, 90, 12},  {90, 90, 90, 8},     {0, 180, 180, 3},      {60, 255, 60, 10},
        {170, 170, 170, 7}, {240, 80, 250, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b));
        EXPECT_EQ(loader::NearestTextColour(c.r, c.g, c.b), c.colour);
    }
}

TEST_F(DosScreenTest, CharactersBecomeCodePage437) {
    struct Case {
        const char* utf8;
        std::vector<uint8_t> cells;
    };
    const Case cases[] = {
        {"abc", {'a', 'b', 'c'}},
        {"\xC3\xA9t\xC3\xA9", {0x82, 't', 0x82}},                         // été
        {"\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90", {0xDA, 0xC4, 0xBF}},     // ┌─┐
        {"\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97", {0xC9, 0xCD, 0xBB}},     // ╔═╗
        {"\xE2\x95\xAD\xE2\x95\xAE", {0xDA, 0xBF}},                       // ╭╮ as ┌┐
        {"\xE2\x94\x83\xE2\x94\x81", {0xB3, 0xC4}},                       // ┃━ as │─
        {"\xE2\x99\xA5\xE2\x80\xA2\xE2\x86\x91", {0x03, 0x07, 0x18}},     // ♥•↑
        {"\xE2\x96\x91\xE2\x96\x88\xC2\xB0", {0xB0, 0xDB, 0xF8}},         // ░█°
        {"\xE2\x80\x9Cq\xE2\x80\x9D\xE2\x80\x94", {'"', 'q', '"', '-'}},  // “q”—
        {"\xE6\x97\xA5x", {0xFE, ' ', 'x'}},  // a double-width character the code page lacks: a box
        // DEC line drawing, as curses draws boxes on a terminal without UTF-8.
        {"\x1b(0lqk\x1b(Bx", {0xDA, 0xC4, 0xBF, 'x'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Hex(c.utf8));
        loader::DosScreen screen;
        screen.Feed(c.utf8);
        screen.Present();
        for (std::size_t i = 0; i < c.cells.size(); ++i) {
            EXPECT_EQ(CharAt(0, static_cast<int>(i)), c.cells[i]) << "column " << i;
        }
    }
}

TEST_F(DosScreenTest, CursorPositionAndVisibilityGoToTheBiosDataArea) {
    loader::DosScreen screen;
    screen.Feed("\x1b[5;10Hhi");
    screen.Present();
    EXPECT_EQ(CharAt(4, 9), 'h');
    EXPECT_EQ(Cursor(), 4 << 8 | 11);
    screen.Feed("\x1b[?25l");
    screen.Present();
    EXPECT_EQ(pc::MemW(pc::kBiosDataSeg, pc::kCursorTypeOfs), 0x2607) << "hidden: CH bit 5";
    screen.Feed("\x1b[?25h\x1b[25;80H");
    screen.Present();
    EXPECT_EQ(pc::MemW(pc::kBiosDataSeg, pc::kCursorTypeOfs), 0x0607);
    EXPECT_EQ(Cursor(), 24 << 8 | 79);
    // Clear the screen: blank cells of the default colours, the cursor home.
    screen.Feed("\x1b[41m\x1b[0m\x1b[2J\x1b[H");
    screen.Present();
    EXPECT_EQ(Row(4), "");
    EXPECT_EQ(AttrAt(4, 9), 0x07);
    EXPECT_EQ(Cursor(), 0);
}

TEST_F(DosScreenTest, LoaderLinesWrapAndScrollAtTheBottom) {
    loader::Terminal term;
    term.Restore();
    for (int i = 1; i <= 30; ++i) term.PrintLine("line " + std::to_string(i));
    EXPECT_EQ(Row(0), "line 7") << "the last row stays free for the cursor";
    EXPECT_EQ(Row(23), "line 30");
    EXPECT_EQ(Row(24), "");
    EXPECT_EQ(Cursor(), 24 << 8);
    term.PrintLine(std::string(100, 'w'));
    EXPECT_EQ(Row(22), std::string(80, 'w')) << "a long line goes on in the next row";
    EXPECT_EQ(Row(23), std::string(20, 'w'));
    EXPECT_EQ(Row(21), "line 30");
    term.Print("no end");
    term.PrintLine("own line");
    EXPECT_EQ(Row(22), "no end");
    EXPECT_EQ(Row(23), "own line") << "a line of its own starts at the left edge";
    // The menu changes the screen; Restore puts the terminal's back.
    const std::string top = Row(0);
    pc::SetMemB(0xB800, 0, 'M');
    pc::SetMemW(pc::kBiosDataSeg, pc::kCursorPosOfs, 0);
    term.Restore();
    EXPECT_EQ(Row(0), top);
    EXPECT_EQ(Cursor(), 24 << 8);
}

// ---------------------------------------------------------------------------
// Keys: what the terminal sends for the emulated PC's key events.

struct KeyPress {
    // Modifier scan codes held during the press; 0 for none. A fixed array,
    // so a table of presses holds no vectors whose destruction GCC 12
    // misreads as uninitialised.
    std::array<uint8_t, 3> held;
    uint8_t scan;
    uint8_t character;
};

std::string Send(loader::DosScreen& screen, const KeyPress& k) {
    for (uint8_t m : k.held) {
        if (m != 0) screen.Key(m, true, 0);
    }
    screen.Key(k.scan, true, k.character);
    screen.Key(k.scan, false, 0);
    for (uint8_t m : k.held) {
        if (m != 0) screen.Key(m, false, 0);
    }
    return screen.TakeOutput();
}

TEST_F(DosScreenTest, KeysSendWhatATerminalSends) {
    namespace s = pc::scan;
    const uint8_t kA = 0x1E, kC = 0x2E, kX = 0x2D, k2 = 0x03;
    struct Case {
        const char* name;
        KeyPress key;
        std::string bytes;
    };
    const Case cases[] = {
        {"a", {{}, kA, 'a'}, "a"},
        {"shift+a", {{s::kLeftShift}, kA, 'A'}, "A"},
        {"@", {{s::kRightShift}, k2, '@'}, "@"},
        {"e acute", {{}, 0, 0x82}, "\xC3\xA9"},
        {"space", {{}, s::kSpace, ' '}, " "},
        {"enter", {{}, s::kEnter, 0x0D}, "\r"},
        {"backspace", {{}, s::kBackspace, 0x08}, "\x7f"},
        {"tab", {{}, s::kTab, 0x09}, "\t"},
        {"esc", {{}, s::kEsc, 0x1B}, "\x1b"},
        {"up", {{}, s::kUp, 0}, "\x1b[A"},
        {"down", {{}, s::kDown, 0}, "\x1b[B"},
        {"right", {{}, s::kRight, 0}, "\x1b[C"},
        {"left", {{}, s::kLeft, 0}, "\x1b[D"},
        {"home", {{}, s::kHome, 0}, "\x1b[H"},
        {"end", {{}, s::kEnd, 0}, "\x1b[F"},
        {"pgup", {{}, s::kPgUp, 0}, "\x1b[5~"},
        {"pgdn", {{}, s::kPgDn, 0}, "\x1b[6~"},
        {"ins", {{}, s::kIns, 0}, "\x1b[2~"},
        {"del", {{}, s::kDel, 0}, "\x1b[3~"},
        {"f1", {{}, s::kF1, 0}, "\x1bOP"},
        {"f4", {{}, 0x3E, 0}, "\x1bOS"},
        {"f5", {{}, 0x3F, 0}, "\x1b[15~"},
        {"f10", {{}, s::kF10, 0}, "\x1b[21~"},
        {"ctrl+c", {{s::kCtrl}, kC, 0}, "\x03"},
        {"ctrl+shift+c", {{s::kCtrl, s::kLeftShift}, kC, 0}, "\x03"},
        {"ctrl+/", {{s::kCtrl}, 0x35, 0}, "\x1f"},
        {"ctrl+6", {{s::kCtrl}, 0x07, 0}, "\x1e"},
        {"ctrl+@", {{s::kCtrl, s::kLeftShift}, k2, 0}, std::string(1, '\0')},
        {"ctrl+space", {{s::kCtrl}, s::kSpace, 0}, std::string(1, '\0')},
        {"ctrl+backspace", {{s::kCtrl}, s::kBackspace, 0}, "\x08"},
        {"alt+x", {{s::kAlt}, kX, 0}, "\x1bx"},
        {"alt+shift+x", {{s::kAlt, s::kLeftShift}, kX, 0}, "\x1bX"},
        {"ctrl+up", {{s::kCtrl}, s::kUp, 0}, "\x1b[1;5A"},
        {"shift+tab", {{s::kLeftShift}, s::kTab, 0}, "\x1b[Z"},
        {"alt+enter", {{s::kAlt}, s::kEnter, 0}, "\x1b\r"},
        {"shift alone", {{}, s::kLeftShift, 0}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        loader::DosScreen screen;
        EXPECT_EQ(Hex(Send(screen, c.key)), Hex(c.bytes));
    }
}

TEST_F(DosScreenTest, CursorKeysFollowTheApplicationMode) {
    loader::DosScreen screen;
    screen.Feed("\x1b[?1h");  // what an editor asks for when it starts
    EXPECT_EQ(Hex(Send(screen, {{}, pc::scan::kUp, 0})), Hex("\x1bOA"));
    screen.Feed("\x1b[?1l");
    EXPECT_EQ(Hex(Send(screen, {{}, pc::scan::kUp, 0})), Hex("\x1b[A"));
}

// ---------------------------------------------------------------------------
// Real programs on the pseudo-terminal.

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
            for (const KeyPress& k : groups[next_]) {
                for (uint8_t m : k.held) {
                    if (m != 0) term.Key(m, true, 0);
                }
                term.Key(k.scan, true, k.character);
                term.Key(k.scan, false, 0);
                for (uint8_t m : k.held) {
                    if (m != 0) term.Key(m, false, 0);
                }
            }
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

std::vector<KeyPress> Typed(const std::string& text) {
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

TEST_F(PtyRunTest, ColouredTextAndCursorAddressing) {
    loader::ProgramEnd end =
        Sh("printf 'plain \\033[31mred\\033[0m \\033[1;34mblue\\033[0m\\n'; "
           "tput cup 10 20; printf X; tput setaf 2; printf G; tput sgr0; "
           "printf '\\033[14;5H\\342\\224\\214\\303\\251'");
    ASSERT_TRUE(end.started);
    EXPECT_TRUE(WIFEXITED(end.status) && WEXITSTATUS(end.status) == 0) << end.status;
    EXPECT_EQ(Row(0), "plain red blue") << Screen();
    EXPECT_EQ(AttrAt(0, 0), 0x07);
    EXPECT_EQ(AttrAt(0, 6), 0x04);
    EXPECT_EQ(AttrAt(0, 10), 0x09) << "bold blue is light blue";
    EXPECT_EQ(CharAt(10, 20), 'X') << Screen();
    EXPECT_EQ(CharAt(10, 21), 'G');
    EXPECT_EQ(AttrAt(10, 21), 0x02);
    EXPECT_EQ(CharAt(13, 4), 0xDA);
    EXPECT_EQ(CharAt(13, 5), 0x82);
    EXPECT_EQ(Cursor(), 13 << 8 | 6) << "the cursor where the program left it";
}

TEST_F(PtyRunTest, ATerminalOf80By25WithTheEnvironmentKept) {
    setenv("DORVEK_TEST_KEPT", "kept", 1);
    setenv("COLUMNS", "132", 1);
    loader::ProgramEnd end =
        Sh("echo \"$TERM\"; stty size; echo \"${DORVEK_TEST_KEPT}${COLUMNS}\"; pwd; "
           "test -t 0 && test -t 1 && echo tty; find /proc/$$/fd -mindepth 1 -printf '%f '");
    unsetenv("DORVEK_TEST_KEPT");
    unsetenv("COLUMNS");
    ASSERT_TRUE(end.started);
    EXPECT_EQ(Row(0), "xterm-256color") << Screen();
    EXPECT_EQ(Row(1), "25 80");
    EXPECT_EQ(Row(2), "kept");
    EXPECT_EQ(Row(3), dir_.path());
    EXPECT_EQ(Row(4), "tty");
    EXPECT_EQ(Row(5), "0 1 2") << "nothing of the loader's reaches the program";
}

TEST_F(PtyRunTest, ReadsALineTypedIntoIt) {
    TypingInput input;
    input.groups = {Typed("hi there\r")};
    loader::ProgramEnd end = Sh("printf 'name? '; read x; echo \"got:$x\"", &input);
    ASSERT_TRUE(end.started);
    EXPECT_EQ(Row(0), "name? hi there") << "the terminal echoes what is typed\n" << Screen();
    EXPECT_EQ(Row(1), "got:hi there");
    EXPECT_GT(input.screen_changes, 0);
}

TEST_F(PtyRunTest, BackspaceAndArrowKeysReachTheProgram) {
    TypingInput input;
    // Typed raw: the program sees every byte as it comes.
    std::vector<KeyPress> keys = Typed("ab");
    keys.push_back({{}, pc::scan::kBackspace, 0x08});
    keys.push_back({{}, pc::scan::kUp, 0});
    keys.push_back({{}, pc::scan::kF1, 0});
    input.groups = {keys};
    loader::ProgramEnd end =
        Sh("stty raw -echo; printf ready; dd bs=1 count=9 2>/dev/null | od -An -tx1", &input);
    ASSERT_TRUE(end.started);
    std::string screen = Screen();
    EXPECT_NE(screen.find("61 62 7f 1b 5b 41 1b 4f 50"), std::string::npos) << screen;
}

TEST_F(PtyRunTest, ClearsTheScreenAndWritesAtAPosition) {
    term_.PrintLine("C:\\>BEFORE");
    loader::ProgramEnd end = Sh("clear; printf '\\033[12;30Hmiddle'; printf '\\033[25;1Hbottom'");
    ASSERT_TRUE(end.started);
    EXPECT_EQ(Row(0), "") << Screen();
    EXPECT_EQ(Row(11), std::string(29, ' ') + "middle");
    EXPECT_EQ(Row(24), "bottom");
}

TEST_F(PtyRunTest, AnswersTheProgramsQueries) {
    // The cursor position report: ESC [ row ; column R.
    loader::ProgramEnd end =
        Sh("printf '\\033[3;7H'; stty raw -echo; printf '\\033[6n'; "
           "r=$(dd bs=1 count=6 2>/dev/null); printf '\\033[10;1H%s' \"$r\" | od -An -c");
    ASSERT_TRUE(end.started);
    std::string screen = Screen();
    EXPECT_NE(screen.find("033   [   3   ;   7   R"), std::string::npos) << screen;
}

// The loader's resident memory in kB.
long ResidentKb() {
    const std::string status = spine_test::ReadFile("/proc/self/status");
    const std::size_t at = status.find("VmRSS:");
    return at == std::string::npos ? 0 : std::atol(status.c_str() + at + 6);
}

// Samples the loader's memory while the program runs.
class MemoryWatch : public loader::TerminalInput {
  public:
    long most_kb = 0;
    void Wait(loader::Terminal&, std::span<const int> fds, int timeout_ms) override {
        most_kb = std::max(most_kb, ResidentKb());
        loader::WaitReadable(fds, timeout_ms);
    }
};

// A program in raw mode that asks for the cursor position again and again
// and never reads the answers: what waits for it stays bounded.
TEST_F(PtyRunTest, AnswersNobodyReadsAreCapped) {
    [[maybe_unused]] const long before = ResidentKb();
    MemoryWatch watch;
    // 4 million requests of 5 bytes, 24 MB of answers.
    loader::ProgramEnd end = Sh(
        "stty raw -echo; yes \"$(printf '\\033[6n')\" | head -c 20000000; echo; echo done", &watch);
    ASSERT_TRUE(end.started);
    EXPECT_NE(Screen().find("done"), std::string::npos) << Screen();
#ifndef __SANITIZE_ADDRESS__
    // Under the address sanitizer freed memory waits in its quarantine, so
    // the resident size grows without anything kept; the leak checker
    // covers that build.
    EXPECT_LT(watch.most_kb - before, 8 * 1024)
        << "the loader grew by " << watch.most_kb - before << " kB";
#endif
}

TEST_F(PtyRunTest, ProgramsAreToldTheBackgroundIsDark) {
    setenv("COLORFGBG", "0;15", 1);
    loader::ProgramEnd end = Sh("echo \"bg:$COLORFGBG\"");
    unsetenv("COLORFGBG");
    ASSERT_TRUE(end.started);
    EXPECT_EQ(Row(0), "bg:7;0") << Screen();
}

TEST_F(PtyRunTest, CtrlCEndsTheProgram) {
    TypingInput input;
    input.groups = {{{{pc::scan::kCtrl}, 0x2E, 0}}};
    loader::ProgramEnd end = Sh("echo waiting; exec sleep 100", &input);
    ASSERT_TRUE(end.started);
    EXPECT_TRUE(WIFSIGNALED(end.status) && WTERMSIG(end.status) == SIGINT) << end.status;
    EXPECT_FALSE(term_.ProgramRunning());
}

TEST_F(PtyRunTest, StartFailuresGiveDosCodes) {
    WriteFile(dir_ / "data", "not a program", 0644);
    WriteFile(dir_ / "junk", "\x01\x02\x03", 0755);
    struct Case {
        std::string program;
        std::string dir;
        uint16_t code;
    };
    const Case cases[] = {
        {dir_ / "missing", "", 2}, {dir_ / "nodir/x", "", 3},     {dir_ / "data", "", 5},
        {dir_ / "junk", "", 11},   {"/bin/sh", dir_ / "gone", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        loader::HeadlessInput headless;
        loader::ProgramEnd end = term_.Run(c.program, {c.program}, c.dir, headless);
        EXPECT_FALSE(end.started);
        EXPECT_EQ(end.error, c.code);
        EXPECT_FALSE(term_.ProgramRunning());
    }
}

TEST_F(PtyRunTest, AProgramThatClosesItsTerminalEarlyIsStillWaitedFor) {
    loader::ProgramEnd end = Sh("echo bye; exec </dev/null >/dev/null 2>&1; sleep 1; exit 5");
    ASSERT_TRUE(end.started);
    EXPECT_TRUE(WIFEXITED(end.status) && WEXITSTATUS(end.status) == 5) << end.status;
    EXPECT_EQ(Row(0), "bye");
}

TEST_F(PtyRunTest, OutputOfAProgramThatEndsAtOnceIsAllThere) {
    loader::ProgramEnd end = Sh("i=1; while [ $i -le 200 ]; do echo \"n $i\"; i=$((i+1)); done");
    ASSERT_TRUE(end.started);
    EXPECT_EQ(Row(23), "n 200") << Screen();
    EXPECT_EQ(Row(0), "n 177");
}

}  // namespace

namespace {

std::string FindProgram(const std::string& name) {
    for (const char* dir : {"/usr/bin", "/bin", "/usr/local/bin"}) {
        std::string path = std::string(dir) + "/" + name;
        if (access(path.c_str(), X_OK) == 0) return path;
    }
    return "";
}

// Full-screen programs as a user drives them: an editor (application cursor
// keys, the alternate screen, terminal queries) and a pager.
TEST_F(PtyRunTest, AnEditorAndAPagerWorkAsInATerminal) {
    const std::string vim = FindProgram("vim");
    if (vim.empty()) GTEST_SKIP() << "no vim on this machine";
    const std::string file = dir_ / "note.txt";
    WriteFile(file, "first\n");
    term_.PrintLine("C:\\>EDIT NOTE.TXT");
    TypingInput input;
    std::vector<KeyPress> insert = {{{}, pc::scan::kDown, 0}, {{}, pc::scan::kEnd, 0}};
    for (const KeyPress& k : Typed("ohello")) insert.push_back(k);
    input.groups = {insert,          {{{}, pc::scan::kEsc, 0x1B}}, {{{}, pc::scan::kUp, 0}},
                    Typed("Atop\r"), {{{}, pc::scan::kEsc, 0x1B}}, Typed(":wq\r")};
    loader::ProgramEnd end =
        term_.Run(vim, {"vim", "-u", "NONE", "-i", "NONE", "-N", file}, dir_.path(), input);
    ASSERT_TRUE(end.started);
    EXPECT_TRUE(WIFEXITED(end.status) && WEXITSTATUS(end.status) == 0) << end.status;
    EXPECT_EQ(spine_test::ReadFile(file), "firsttop\n\nhello\n");
    EXPECT_EQ(Row(0), "C:\\>EDIT NOTE.TXT") << "the screen from before the editor is back\n"
                                            << Screen();
}

// An interactive shell: line editing and the history on the arrow keys.
TEST_F(PtyRunTest, AnInteractiveShellWithLineEditing) {
    const std::string bash = FindProgram("bash");
    if (bash.empty()) GTEST_SKIP() << "no bash on this machine";
    TypingInput input;
    std::vector<KeyPress> again = {
        {{}, pc::scan::kUp, 0}, {{}, pc::scan::kLeft, 0}, {{}, pc::scan::kBackspace, 0x08}};
    for (const KeyPress& k : Typed("X\r")) again.push_back(k);
    input.groups = {Typed("echo one\r"), again, Typed("exit 3\r")};
    // Each line is typed at a fresh prompt: the one after the answer to the
    // line before.
    input.ready = [](std::size_t typed) {
        std::size_t prompts = 0;
        for (int r = 0; r < 25; ++r) prompts += Row(r).rfind("$", 0) == 0 ? 1 : 0;
        return prompts == typed + 1 && Row(Cursor() >> 8) == "$" && (Cursor() & 0xFF) == 2;
    };
    setenv("PS1", "$ ", 1);
    loader::ProgramEnd end =
        term_.Run(bash, {"bash", "--norc", "--noprofile", "-i"}, dir_.path(), input);
    unsetenv("PS1");
    ASSERT_TRUE(end.started);
    EXPECT_TRUE(WIFEXITED(end.status) && WEXITSTATUS(end.status) == 3) << end.status;
    std::string screen = Screen();
    EXPECT_NE(screen.find("$ echo one\none\n$ echo oXe\noXe\n$ exit 3"), std::string::npos)
        << screen;
}

// A program that a command starts in the background lives on after the
// command and its terminal are gone: the loader's terminal does not hang it up.
TEST_F(PtyRunTest, ABackgroundProgramOutlivesTheCommand) {
    loader::ProgramEnd end = Sh("sleep 5 & echo $! > pid; echo started");
    ASSERT_TRUE(end.started);
    EXPECT_EQ(Row(0), "started");
    pid_t pid = std::stoi(spine_test::ReadFile(dir_ / "pid"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::string stat = spine_test::ReadFile("/proc/" + std::to_string(pid) + "/stat");
    std::size_t close = stat.rfind(')');
    ASSERT_NE(close, std::string::npos) << "the background program is gone";
    EXPECT_EQ(stat.substr(close + 2, 1), "S") << "it still sleeps: " << stat;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

}  // namespace

namespace {

TEST(DosScreenKeys, ModifiersFollowTheirOwnPressesAndReleases) {
    namespace s = pc::scan;
    const uint8_t kX = 0x2D;
    loader::DosScreen screen;
    // Both Shift keys down, one up: still shifted.
    screen.Key(s::kLeftShift, true, 0);
    screen.Key(s::kRightShift, true, 0);
    screen.Key(s::kLeftShift, false, 0);
    screen.Key(s::kUp, true, 0);
    EXPECT_EQ(Hex(screen.TakeOutput()), Hex("\x1b[1;2A"));
    screen.Key(s::kAlt, true, 0);
    screen.ReleaseModifiers();
    screen.Key(kX, true, 'x');
    screen.Key(s::kUp, true, 0);
    EXPECT_EQ(Hex(screen.TakeOutput()), Hex("x\x1b[A")) << "nothing held after a release of all";
}

// The mouse over what a program left on the screen: a double click selects
// a word, a drag the cells under it, a triple click the line; once the
// program asked for mouse reports only Shift+drag selects.
TEST_F(PtyRunTest, TheMouseSelectsWhatTheProgramPrinted) {
    ASSERT_TRUE(Sh("printf 'hello big world\\nsecond line'").started);
    auto select = [&](int row, int col, int clicks, int to_col, uint8_t mods = 0) {
        term_.MouseButton(1, true, row, col, mods, clicks);
        term_.MouseMotion(row, to_col, mods, 1);
        return term_.MouseButton(1, false, row, to_col, mods, clicks).selected;
    };
    EXPECT_EQ(select(0, 7, 2, 7), "big");
    EXPECT_EQ(select(0, 2, 1, 9), "llo big ");
    EXPECT_EQ(select(1, 3, 3, 3), "second line");
    EXPECT_EQ(term_.SelectionText(), "second line") << "kept for the clipboard";
    EXPECT_EQ(select(0, 4, 1, 4), "") << "a click alone selects nothing";
    EXPECT_TRUE(term_.MouseButton(2, true, 0, 0, 0, 1).paste_primary);

    ASSERT_TRUE(Sh("printf '\\033[?1000h'").started);
    EXPECT_EQ(select(0, 7, 2, 7), "") << "the clicks are the program's";
    EXPECT_EQ(select(0, 7, 2, 7, pc::host_mod::kShift), "big") << "Shift selects";
    EXPECT_FALSE(term_.MouseButton(2, true, 0, 0, 0, 1).paste_primary);
}

}  // namespace
