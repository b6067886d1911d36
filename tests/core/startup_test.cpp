// Start-up: the number on the command line, the adapter test, the main
// screen's dispatch, and the built DV0594.EXE's checks and messages.
#include "core/startup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "actions/entries.h"
#include "actions/settings.h"
#include "formats/handoff.h"
#include "graphics/font.h"
#include "input/keyboard_mouse.h"
#include "platform/devices/cpu.h"
#include "platform/devices/lowmem.h"
#include "platform/devices/machine.h"
#include "platform/dos/runtime.h"
#include "state/globals.h"
#include "tests/core/spine_support.h"
#include "tests/support/fake_input.h"

namespace {

using spine_test::ProcessOptions;
using spine_test::ProcessResult;
using spine_test::RunProcess;
using spine_test::SharedLowMemory;
using spine_test::TempDir;
using spine_test::WriteFile;

// A converted number comes back with error 0; a failed one comes back as value 0 with the 1-based
// position of the character that stopped it. "12a" stops at its third character, so the error is
// 3. Text that ends too soon gives the position just past its end: three blanks give 4, and a lone
// "-" gives 2.
TEST(StartupNumber, ConvertsAsTheRunTimeDoes) {
    struct Case {
        const char* text;
        int32_t value;
        uint16_t error;
    };
    const Case cases[] = {
        {"0", 0, 0},
        {"32768", 32768, 0},
        {"-32768", -32768, 0},
        {"+12", 12, 0},
        {"   16384", 16384, 0},  // leading blanks are skipped
        {"4098", 4098, 0},
        {"$FF", 255, 0},
        {"$8000", 32768, 0},
        {"$ffffffff", -1, 0},  // hexadecimal is a 32-bit pattern
        {"2147483647", 2147483647, 0},
        {"-2147483648", INT32_MIN, 0},
        {"", 0, 1},
        {"   ", 0, 4},
        {"abc", 0, 1},
        {"12a", 0, 3},
        {"12 ", 0, 3},  // trailing blanks are junk
        {"-", 0, 2},
        {"$", 0, 2},
        {"$1G", 0, 3},
        {"-$10", 0, 2},         // a sign goes with decimal digits only
        {"\t1", 0, 1},          // only blanks are skipped
        {"2147483648", 0, 10},  // the digit that overflows
        {"-2147483649", 0, 11},
        {"$100000000", 0, 10},
        {"99999999999", 0, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        NumberConversion n = ConvertNumber(c.text);
        EXPECT_EQ(n.value, c.value);
        EXPECT_EQ(n.error, c.error);
    }
}

// An int 10h that answers the adapter questions as a given adapter would.
struct FakeAdapter {
    // When false, the handler returns the registers of function 12h as they came, with BL still
    // 10h, which is how a caller sees that no such BIOS answered.
    bool ega = false;
    uint8_t memory = 0;
    uint8_t displayCode = 0;  // 0: function 1A00h unsupported
    uint8_t mode = 3;
    // One shared instance, because Handler is a plain function without an object of its own; the
    // test puts a whole new adapter here before each call.
    static FakeAdapter& Current() {
        static FakeAdapter a;
        return a;
    }
    static void Handler(pc::Registers& r) {
        const FakeAdapter& a = Current();
        if (r.ax == 0x1200 && r.bl() == 0x10) {
            if (a.ega) {
                r.cx = 0x0009;
                r.set_bl(a.memory);
                r.set_bh(0);
            }
        } else if (r.ax == 0x1A00) {
            if (a.displayCode) {
                // AL echoing 1Ah is the sign that the function exists; without it BL means
                // nothing, so an adapter with displayCode 0 leaves both alone.
                r.set_al(0x1A);
                r.set_bl(a.displayCode);
            }
        } else if (r.ah() == 0x0F) {
            r.set_al(a.mode);
        }
    }
};

// Neighbouring rows differ in few answers, so they show which one decides. An adapter with EGA
// memory code 3 is class 4 with no display code, 5 with 08h or 07h, and 4 again with 04h, so a
// display code of another kind falls back to the EGA answer. Without EGA answers, video mode 7
// gives 0 and mode 3 gives 1, while display code 0Ch gives 2.
TEST(StartupDisplay, DetectDisplayClassifiesTheAdapter) {
    pc::BootTestMachine();
    // The vector is machine-wide state, so it is kept here and put back after the loop. The checks
    // in between are EXPECTs, which let a failing row run on to that restore.
    pc::FarPtr saved = pc::GetIntVector(0x10);
    pc::SetIntVector(0x10, pc::RegisterFarProc(&FakeAdapter::Handler, 0x5100));
    struct Case {
        const char* what;
        FakeAdapter adapter;
        uint8_t result;
    };
    const Case cases[] = {
        {"monochrome", {false, 0, 0, 7}, 0},
        {"CGA", {false, 0, 0, 3}, 1},
        {"MCGA", {false, 0, 0x0C, 3}, 2},
        {"EGA 64 KB", {true, 0, 0, 3}, 3},
        {"EGA more", {true, 3, 0, 3}, 4},
        {"VGA colour", {true, 3, 0x08, 3}, 5},
        {"VGA mono", {true, 3, 0x07, 7}, 5},
        {"VGA display code of another kind", {true, 3, 0x04, 3}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeAdapter::Current() = c.adapter;
        EXPECT_EQ(DetectDisplay(), c.result);
    }
    pc::SetIntVector(0x10, saved);
}

TEST(StartupDispatch, TabAndSpaceSwitchTheMenu) {
    pc::BootTestMachine();
    ScreenFont.InitRom();
    std::memset(static_cast<void*>(EntryTable), 0, sizeof EntryTable);
    CurrentMenu = 1;
    ExtendedKey = 0;
    DispatchKey(0x09);
    EXPECT_EQ(CurrentMenu, 0);
    DispatchKey(0x20);
    EXPECT_EQ(CurrentMenu, 1);
    // Letters of empty entries and codes outside the tables change nothing.
    fake_input::InstallAnswers({});
    // The letters in use run from a to u in either case, so 'v' is the first one past the end; 'a'
    // and 'U' are in range but lead to empty entries.
    for (uint8_t code : {uint8_t{'a'}, uint8_t{'U'}, uint8_t{'v'}, uint8_t{'1'}, uint8_t{0}}) {
        DispatchKey(code);
    }
    ExtendedKey = 1;
    for (uint8_t code : {uint8_t{0x45}, uint8_t{0x01}, uint8_t{0x50}}) DispatchKey(code);
    ExtendedKey = 0;
    EXPECT_EQ(CurrentMenu, 1);
    EXPECT_EQ(fake_input::Delivered(), 0);
}

// Each letter reaches the slot of the shown menu and the half its case names:
// only that slot holds an entry (named, without a file), so only the right
// slot answers with its "Filename not specified" box.
TEST(StartupDispatch, LettersRunTheSlotOfTheCurrentMenuAndHalf) {
    pc::BootTestMachine();
    ScreenFont.InitRom();
    struct Case {
        uint8_t menu;
        uint8_t code;
        uint8_t slot;
    };
    // The slot is the letter's place from 1 to 21, plus 21 for a capital, plus 42 for menu 0.
    // Capital U in menu 0 is therefore 21 + 21 + 42 = 84.
    const Case cases[] = {
        {1, 'a', 1},  {1, 'u', 21}, {1, 'A', 22}, {1, 'U', 42},
        {0, 'a', 43}, {0, 'u', 63}, {0, 'A', 64}, {0, 'U', 84},
    };
    ExtendedKey = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("menu ") + std::to_string(c.menu) + ", key " +
                     static_cast<char>(c.code));
        std::memset(static_cast<void*>(EntryTable), 0, sizeof EntryTable);
        EntryTable[c.slot].MenuName = "Only";
        CurrentMenu = c.menu;
        fake_input::InstallAnswers({fake_input::word::kEnter});
        DispatchKey(c.code);
        EXPECT_EQ(fake_input::Delivered(), 1) << "the entry's own box";
        // The same letter in the other menu finds an empty slot.
        CurrentMenu = static_cast<uint8_t>(1 - c.menu);
        fake_input::InstallAnswers({});
        DispatchKey(c.code);
        EXPECT_EQ(fake_input::Delivered(), 0);
        EXPECT_EQ(fake_input::Unexpected(), 0);
    }
    // The table and CurrentMenu are globals shared with the other tests, so the last row's entry
    // must not stay behind.
    std::memset(static_cast<void*>(EntryTable), 0, sizeof EntryTable);
    CurrentMenu = 1;
}

// DispatchKey gets 1Eh, the scan code of the A key, with ExtendedKey set. The setting is a 0 or 1
// value, so 1 - before is its opposite, and the second press puts the shared SettingsBlock back as
// it was.
TEST(StartupDispatch, AltATogglesArrowMouse) {
    pc::BootTestMachine();
    uint8_t before = SettingsBlock.ArrowMouse;
    ExtendedKey = 1;
    DispatchKey(0x1E);
    EXPECT_EQ(SettingsBlock.ArrowMouse, 1 - before);
    DispatchKey(0x1E);
    EXPECT_EQ(SettingsBlock.ArrowMouse, before);
    ExtendedKey = 0;
}

TEST(StartupRuntime, OwnPathAndCommandProcessorInDosForm) {
    pc::BootTestMachine();
    char buf[4096];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    ASSERT_GT(n, 0);
    std::string own = pc::DosPathOfHost(std::string(buf, static_cast<std::size_t>(n)));
    EXPECT_EQ(pc::ParamStr(0).Str(), own);
    EXPECT_EQ(own.find_first_of("abcdefghijklmnopqrstuvwxyz/"), std::string::npos);

    {
        // Each of the first two environments lives in its own block, so its destructor restores
        // the variables before the next one is set. With COMSPEC gone, GetEnv answers from SHELL,
        // and with both gone it falls back to /bin/sh.
        spine_test::ScopedEnv env{{"COMSPEC", std::nullopt}, {"SHELL", "/bin/sh"}};
        EXPECT_EQ(pc::GetEnv("COMSPEC").Str(), pc::DosPathOfHost("/bin/sh"));
    }
    {
        spine_test::ScopedEnv env{{"COMSPEC", std::nullopt}, {"SHELL", std::nullopt}};
        EXPECT_EQ(pc::GetEnv("COMSPEC").Str(), pc::DosPathOfHost("/bin/sh"));
    }
    spine_test::ScopedEnv env{{"COMSPEC", "D:\\COMMAND.COM"}};
    EXPECT_EQ(pc::GetEnv("COMSPEC").Str(), "D:\\COMMAND.COM");
}

// ---------------------------------------------------------------------------
// The built program's start-up checks.

class StartupProgramTest : public ::testing::Test {
  protected:
    // The program is put into home_ but runs in work_, so it has to find DORVEK.OVL through its
    // own path, not through the working directory.
    void SetUp() override {
        spine_test::CopyFile(std::string(DORVEK_DIST_DIR) + "/DV0594.EXE", home_ / "DV0594.EXE");
        WriteFile(home_ / "empty.script", "");
    }
    void AddResourceFile() {
        std::string ovl = std::string(DORVEK_DIST_DIR) + "/DORVEK.OVL";
        if (spine_test::Exists(ovl)) {
            spine_test::CopyFile(ovl, home_ / "DORVEK.OVL");
        } else {
            WriteFile(home_ / "DORVEK.OVL", "");
        }
    }
    // Runs the program with its own low memory, whose hand-off area holds a
    // pattern that no start-up check may touch.
    ProcessResult Start(std::vector<std::string> args, const char* adapter,
                        int timeout_ms = 20000) {
        SharedLowMemory low;
        for (int i = 0; i < 4; ++i) {
            low.SetWord(0, static_cast<uint16_t>(formats::kHandOffOfs + 2 * i),
                        static_cast<uint16_t>(0xFFFF - i));
        }
        ProcessOptions opt;
        opt.cwd = work_.path();
        opt.timeout_ms = timeout_ms;
        // The memory file is created close-on-exec, so it has to be listed here to survive the
        // exec; DORVEK_LOWMEM_FD tells the program its number.
        opt.inherit_fds = {low.fd()};
        opt.env = {{"DORVEK_VIDEO", "headless"},
                   {"DORVEK_ADAPTER", adapter},
                   {"DORVEK_LOWMEM_FD", std::to_string(low.fd())},
                   {"DORVEK_SCRIPT", home_ / "empty.script"},
                   {"DORVEK_DRIVE_C", std::nullopt}};
        args.insert(args.begin(), home_ / "DV0594.EXE");
        ProcessResult r = RunProcess(args, opt);
        // By now RunProcess has waited for the child, so the words are final. They are judged here
        // because low is unmapped when Start returns, while the flag outlasts it.
        handoff_untouched_ = true;
        for (int i = 0; i < 4; ++i) {
            handoff_untouched_ = handoff_untouched_ &&
                                 low.Word(0, static_cast<uint16_t>(formats::kHandOffOfs + 2 * i)) ==
                                     static_cast<uint16_t>(0xFFFF - i);
        }
        return r;
    }

    TempDir home_;
    TempDir work_;  // the working directory: never the program's own
    bool handoff_untouched_ = false;
};

std::string Message(int n) {
    return std::string(StartupMessages[n]) + "\r\n";
}

// The message numbers don't follow the order of the checks: the parameter (2) comes first, then
// the resource file (3), then the adapter (1). The rows that break several at once prove it: "abc"
// with no resource file and a CGA still gives 2.
TEST_F(StartupProgramTest, FailedChecksPrintTheirMessageInOrderOfPrecedence) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        bool resources;
        const char* adapter;
        int message;
    };
    const Case cases[] = {
        {"no parameter", {}, true, "vga", 2},
        {"not a number", {"abc"}, true, "vga", 2},
        {"the parameter wins over the rest", {"abc"}, false, "cga", 2},
        {"no parameter wins over the rest", {}, false, "mono", 2},
        {"no resource file", {"0"}, false, "vga", 3},
        {"the resource file wins over the adapter", {"0"}, false, "ega", 3},
        {"no VGA", {"0"}, true, "ega", 1},
        {"no VGA, first start", {"32768"}, true, "mcga", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove((home_ / "DORVEK.OVL").c_str());
        if (c.resources) AddResourceFile();
        ProcessResult r = Start(c.args, c.adapter);
        EXPECT_TRUE(r.exited);
        // A failed check still ends with code 0, so only the text tells a caller what went wrong.
        // The exact comparison below also rules out a second message.
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.out, Message(c.message));
        EXPECT_TRUE(handoff_untouched_);
    }
    // Message 2 starts with a line feed and a carriage return, byte for byte.
    EXPECT_EQ(Message(2).substr(0, 2), "\n\r");
}

// 16384 is 2 to the 14th, so the first row sets bit 14 alone and passes with the EGA that gets
// message 1 when the number is 0.
TEST_F(StartupProgramTest, PassedChecksGoOnWithoutAMessage) {
    AddResourceFile();
    struct Case {
        const char* what;
        const char* arg;
        const char* adapter;
    };
    const Case cases[] = {
        {"bit 14 skips the adapter test", "16384", "ega"},
        {"a VGA adapter", "0", "vga"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The program goes on to its main loop; the empty script ends it there,
        // or the timeout does.
        ProcessResult r = Start({c.arg}, c.adapter, 8000);
        for (int m = 1; m <= 4; ++m) {
            std::string text = StartupMessages[m];
            EXPECT_EQ(r.out.find(text.substr(text.find_first_not_of("\n\r"))), std::string::npos)
                << "message " << m;
        }
        EXPECT_TRUE(handoff_untouched_) << "neither run nor quit";
    }
}

}  // namespace
