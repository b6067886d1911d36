// Launching: resolving an entry's program on real directories, and the
// hand-off the program leaves for the loader (in a forked child, since the
// launch ends the program).
#include "actions/launch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "actions/entries.h"
#include "actions/settings.h"
#include "core/startup.h"
#include "formats/handoff.h"
#include "graphics/font.h"
#include "loader/loader.h"
#include "platform/devices/lowmem.h"
#include "platform/devices/machine.h"
#include "platform/dos/dos.h"
#include "platform/dos/runtime.h"
#include "state/globals.h"
#include "tests/core/spine_support.h"
#include "tests/support/fake_input.h"

namespace {

using spine_test::ProcessResult;
using spine_test::RunInChild;
using spine_test::ScopedEnv;
using spine_test::SharedLowMemory;
using spine_test::TempDir;
using spine_test::WriteFile;

std::string PathOf(const CommandBuffer& b) {
    return std::string(formats::StoredPath(b));
}
std::string TailOf(const CommandBuffer& b) {
    return std::string(formats::StoredTail(b));
}

// Drive D: is the temporary directory, so D:\TOOLS\EDIT.COM is the host file tools/EDIT.COM below
// dir_. The entry table, the settings and the DOS state are globals that outlive a test, so SetUp
// puts them into a known state and TearDown takes back what a later test could trip over.
class LaunchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The variables are set before the machine boots, so the boot and everything after it see
        // the same drive and COMSPEC. The COMSPEC has no extension: a batch launch stores it as it
        // stands, while GotoOsShell ends up with C:\BIN\SH.EXE.
        env_.Set("DORVEK_DRIVE_D", dir_.path());
        env_.Set("COMSPEC", "C:\\BIN\\SH");
        pc::BootTestMachine();
        ScreenFont.InitRom();
        std::memset(static_cast<void*>(EntryTable), 0, sizeof EntryTable);
        EntriesSaved = 1;
        SettingsBlock.Verify = 1;
        LastError = 0;
        // No executable here: a shut-down in these tests writes no settings anywhere.
        HomeDirectory = ShortString(spine_test::DosDir(dir_ / "home"));
        WriteFile(dir_ / "home/keep", "");
        // EDIT exists as .COM and .BAT but not as .EXE, so a name without extension shows the
        // search order. PROG.EXEC lies next to PROG.EXE: if its extension were cut to .EXE, the
        // wrong file would be found.
        WriteFile(dir_ / "tools/EDIT.COM", "com");
        WriteFile(dir_ / "tools/EDIT.BAT", "bat");
        WriteFile(dir_ / "tools/START.BAT", "bat");
        WriteFile(dir_ / "tools/PROG.EXE", "exe");
        WriteFile(dir_ / "tools/PROG.EXEC", "exec");
        WriteFile(dir_ / "tools/README.TXT", "txt");
        WriteFile(dir_ / "bin/tool", "#!/bin/sh\n", 0755);
        WriteFile(dir_ / "bin/run.sh", "#!/bin/sh\n", 0755);
        WriteFile(dir_ / "bin/python3.11", "#!/bin/sh\n", 0755);
        WriteFile(dir_ / "bin/prog.exec", "#!/bin/sh\n", 0755);
        WriteFile(dir_ / "ROOTPROG.EXE", "exe");
    }
    void TearDown() override {
        pc::ClearDosFaultsForTest();
        HomeDirectory = ShortString();
        SettingsBlock.Verify = 1;
    }
    void SetEntry(uint8_t slot, const char* name, const char* file, const char* param) {
        EntryTable[slot].MenuName = name;
        EntryTable[slot].FileName = file;
        EntryTable[slot].Parameter = param;
    }

    TempDir dir_;
    ScopedEnv env_;
};

// ResolveCommand turns slot 7 into a path and a tail and makes the program's directory the current
// one. For D:\TOOLS\edit with -x it finds no EDIT.EXE, takes EDIT.COM ahead of EDIT.BAT and stores
// -x as the tail. For START.BAT the path becomes COMSPEC and the tail is /C, the batch file's
// path, a blank and the parameter.
TEST_F(LaunchTest, ResolvesProgramsAndBatchFiles) {
    struct Case {
        const char* what;
        const char* file;
        const char* param;
        const char* path;
        const char* tail;
        const char* dir;  // the current directory afterwards
    };
    const Case cases[] = {
        {"EXE first, then COM", "D:\\TOOLS\\edit", "-x", "D:\\TOOLS\\EDIT.COM", "-x", "D:\\TOOLS"},
        {"a batch file runs through COMSPEC", "d:\\tools\\start.bat", "X", "C:\\BIN\\SH",
         "/C D:\\TOOLS\\START.BAT X", "D:\\TOOLS"},
        {"the blank stays without a parameter", "D:\\TOOLS\\START.BAT", "", "C:\\BIN\\SH",
         "/C D:\\TOOLS\\START.BAT ", "D:\\TOOLS"},
        {"lower case is expanded", "d:/tools/prog.exe", "a b", "D:\\TOOLS\\PROG.EXE", "a b",
         "D:\\TOOLS"},
        {"host executable without extension", "D:\\BIN\\TOOL", "", "D:\\BIN\\TOOL.EXE", "",
         "D:\\BIN"},
        // A host file with an execute bit is a program whatever its extension.
        {"a script with a dot in its name", "D:\\BIN\\run.sh", "-v", "D:\\BIN\\RUN.SH", "-v",
         "D:\\BIN"},
        {"an interpreter with a version", "D:\\BIN\\python3.11", "", "D:\\BIN\\PYTHON3.11", "",
         "D:\\BIN"},
        {"an extension of more than four characters", "D:\\BIN\\prog.exec", "",
         "D:\\BIN\\PROG.EXEC", "", "D:\\BIN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetEntry(7, "Entry", c.file, c.param);
        CommandBuffer b;
        // A fresh buffer could happen to hold zeros; with 0xEE everywhere, a length or a character
        // that is not written shows up in the comparison.
        std::memset(b.Bytes, 0xEE, sizeof b.Bytes);
        fake_input::InstallAnswers({});
        EXPECT_TRUE(ResolveCommand(7, b));
        EXPECT_EQ(LastError, 0);
        EXPECT_EQ(fake_input::Delivered(), 0);
        EXPECT_EQ(PathOf(b), c.path);
        EXPECT_EQ(TailOf(b), c.tail);
        EXPECT_EQ(pc::CurrentDirectory().Str(), c.dir);
    }
}

// A bare name that the current directory does not hold is looked for in the
// directories of PATH; the program still starts in the current directory, and
// the editor's Check finds what the launch finds.
TEST_F(LaunchTest, BareNamesAreLookedForOnPath) {
    // The two directories share a name on purpose. README.TXT is in both but is a program in
    // neither, so finding it must not count as success, and EDIT.EXE in path2 must lose to
    // EDIT.COM in the current directory although .EXE is tried first.
    WriteFile(dir_ / "path1/README.TXT", "txt");
    WriteFile(dir_ / "path1/GO.BAT", "bat");
    WriteFile(dir_ / "path2/hello", "#!/bin/sh\n", 0755);
    WriteFile(dir_ / "path2/hello.sh", "#!/bin/sh\n", 0755);
    WriteFile(dir_ / "path2/EDIT.EXE", "exe");
    WriteFile(dir_ / "path2/README.TXT", "#!/bin/sh\n", 0644);
    // Relative and missing entries are passed over; the first directory that
    // holds the name wins.
    env_.Set("PATH", ".:tools:" + std::string(dir_ / "missing") + ":" +
                         std::string(dir_ / "path1") + ":" + std::string(dir_ / "path2"));
    // An error of 0 means that the case succeeds and path and tail are compared; otherwise it is
    // the expected LastError. The three errors differ: readme.txt exists but is no program (200),
    // nope is nowhere (2), and bin\hello names a directory that D:\TOOLS does not have (3).
    struct Case {
        const char* what;
        const char* file;
        uint16_t error;
        const char* path;
        const char* tail;
    };
    const Case cases[] = {
        {"a host program without extension", "hello", 0, "D:\\PATH2\\HELLO.EXE", "p"},
        {"a script with a dot", "hello.sh", 0, "D:\\PATH2\\HELLO.SH", "p"},
        {"a batch file", "go.bat", 0, "C:\\BIN\\SH", "/C D:\\PATH1\\GO.BAT p"},
        {"the current directory first", "edit", 0, "D:\\TOOLS\\EDIT.COM", "p"},
        {"a text file nowhere a program", "readme.txt", 200, "", ""},
        {"a name nowhere", "nope", 2, "", ""},
        {"a name with a directory is not looked for", "bin\\hello", 3, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(pc::ChDir("D:\\TOOLS"), 0);
        SetEntry(5, "Entry", c.file, "p");
        CommandBuffer b;
        fake_input::InstallAnswers(c.error
                                       ? std::initializer_list<uint16_t>{fake_input::word::kEnter}
                                       : std::initializer_list<uint16_t>{});
        EXPECT_EQ(ResolveCommand(5, b), c.error == 0);
        EXPECT_EQ(LastError, c.error);
        EXPECT_EQ(pc::CurrentDirectory().Str(), "D:\\TOOLS");
        if (c.error == 0) {
            EXPECT_EQ(PathOf(b), c.path);
            EXPECT_EQ(TailOf(b), c.tail);
        }
        // FindProgram works on the file itself, so go.bat counts as found although the launch
        // stores COMSPEC as the path; LastError has to match in the failures too.
        ShortString found, ext;
        EXPECT_EQ(FindProgram(ShortString(c.file), found, ext), c.error == 0) << "the Check";
        EXPECT_EQ(LastError, c.error);
    }
}

TEST_F(LaunchTest, RelativeNamesAndDriveRoots) {
    ASSERT_EQ(pc::ChDir("D:\\TOOLS"), 0);
    SetEntry(1, "Prog", "prog.exe", "");
    CommandBuffer b;
    fake_input::InstallAnswers({});
    ASSERT_TRUE(ResolveCommand(1, b));
    EXPECT_EQ(PathOf(b), "D:\\TOOLS\\PROG.EXE");

    // A program in a drive's root selects that drive and leaves its directory.
    ASSERT_EQ(pc::ChDir("C:\\USR"), 0);
    // D: still has D:\TOOLS as its own current directory from above, since DOS keeps one per
    // drive. That is why the result below is D:\TOOLS and not the root.
    SetEntry(2, "Root", "D:\\ROOTPROG.EXE", "");
    ASSERT_TRUE(ResolveCommand(2, b));
    EXPECT_EQ(PathOf(b), "D:\\ROOTPROG.EXE");
    EXPECT_EQ(pc::CurrentDirectory().Str(), "D:\\TOOLS");
}

// Three codes are told apart: 200 when the name or the file does not make a program, whether or
// not the file exists; 2 when the directory is there but the file is not; 3 when the directory
// itself is not there. PROG.EXEC must give 200 instead of running PROG.EXE.
TEST_F(LaunchTest, FailuresShowABoxAndReturnFalse) {
    struct Case {
        const char* what;
        const char* file;
        uint16_t code;
    };
    const Case cases[] = {
        {"not a program, existing", "D:\\TOOLS\\README.TXT", 200},
        {"not a program, missing", "D:\\TOOLS\\NONE.TXT", 200},
        {"an extension cut to four characters", "D:\\TOOLS\\PROG.EXEC", 200},
        {"no such program", "D:\\TOOLS\\NOPE", 2},
        {"no such file", "D:\\TOOLS\\NOPE.EXE", 2},
        {"no such directory", "D:\\NODIR\\X.EXE", 3},
        {"no such directory, no extension", "D:\\NODIR\\X", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetEntry(3, "Bad", c.file, "");
        CommandBuffer b;
        fake_input::InstallAnswers({fake_input::word::kEnter});
        EXPECT_FALSE(ResolveCommand(3, b));
        EXPECT_EQ(LastError, c.code);
        EXPECT_EQ(fake_input::Delivered(), 1) << "one error box";
        EXPECT_EQ(fake_input::Unexpected(), 0);
    }

    // A search error other than "not found" ends the search at once.
    SetEntry(3, "Edit", "D:\\TOOLS\\EDIT", "");
    // EDIT.COM exists, so a search that went on after the injected error 5 could still succeed;
    // the result must be false, with the 5 kept in LastError and not replaced by 2.
    CommandBuffer b;
    fake_input::InstallAnswers({fake_input::word::kEnter});
    pc::SetDosFaultForTest(pc::DosOp::FindFirst, 1, 5);
    EXPECT_FALSE(ResolveCommand(3, b));
    EXPECT_EQ(LastError, 5);
}

// A path that a DOS path cannot hold (79 characters) is "path not found",
// never the shorter path that a cut would leave: that may name another file.
TEST_F(LaunchTest, PathsLongerThanDosHoldsAreNotFoundNotCut) {
    // With a backslash the directory takes 64 characters, which leaves 15 for the name.
    // ABCDEFGHIJKLMNOP.EXE makes 84, and cut to 79 it would be ABCDEFGHIJKLMNO, a real program
    // here. ABCDEFGHIJKLMNO itself fits exactly, but with .EXE it makes 83.
    const std::string deep(60, 'L');  // D:\LLL... is 63 characters
    WriteFile(dir_ / (deep + "/ABCDEFGHIJKLMNO.EXE"), "exe");
    WriteFile(dir_ / (deep + "/ABCDEFGHIJKLMNO"), "#!/bin/sh\n", 0755);
    WriteFile(dir_ / (deep + "/ABCDEFGHIJKLMNOP.EXE"), "exe");
    ASSERT_EQ(pc::ChDir("D:\\" + deep), 0);
    struct Case {
        const char* what;
        const char* file;
        const char* comspec;
    };
    const std::string long_comspec = "C:\\" + std::string(80, 'S');
    const Case cases[] = {
        {"a relative name past 79", "ABCDEFGHIJKLMNOP.EXE", nullptr},
        {"79 characters and .EXE tried", "ABCDEFGHIJKLMNO", nullptr},
        {"a batch file with a COMSPEC past 79", "D:\\TOOLS\\START.BAT", long_comspec.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEnv env;
        if (c.comspec) env.Set("COMSPEC", c.comspec);
        SetEntry(3, "Long", c.file, "");
        CommandBuffer b;
        fake_input::InstallAnswers({fake_input::word::kEnter});
        EXPECT_FALSE(ResolveCommand(3, b));
        EXPECT_EQ(LastError, 3);
        EXPECT_EQ(fake_input::Delivered(), 1) << "one error box";
        ShortString found, ext;
        // In the COMSPEC case START.BAT itself can be found and only the shell's path is too long,
        // so FindProgram has no failure to report.
        if (!c.comspec) {
            EXPECT_FALSE(FindProgram(ShortString(c.file), found, ext)) << found.Str();
        }
    }

    // The OS shell's COMSPEC does not fit the entry's 70 characters.
    ScopedEnv env;
    env.Set("COMSPEC", "C:\\BIN\\" + std::string(64, 'S'));
    fake_input::InstallAnswers({fake_input::word::kEnter});
    GotoOsShell();
    EXPECT_EQ(LastError, 3);
    EXPECT_EQ(fake_input::Delivered(), 1) << "one error box";
    EXPECT_TRUE(EntryTable[85].FileName.Empty());
}

// Each of these RunEntry calls has to return, so they run in the test process itself. The 0xFFFF
// in the first hand-off word is a value that a launch or a quit writes over, so finding it at the
// end shows that nothing was handed over.
TEST_F(LaunchTest, EntriesThatRunNothing) {
    pc::SetMemW(0, formats::kHandOffOfs, 0xFFFF);
    fake_input::InstallAnswers({});
    RunEntry(4);  // empty slot
    EXPECT_EQ(fake_input::Delivered(), 0);

    SetEntry(4, "No file", "", "");
    fake_input::InstallAnswers({fake_input::word::kEnter});
    RunEntry(4);
    EXPECT_EQ(fake_input::Delivered(), 1) << "Filename not specified";

    // This program exists, so only the answer No keeps the launch from happening; a yes would end
    // the test process.
    SetEntry(4, "Edit", "D:\\TOOLS\\EDIT", "");
    fake_input::InstallAnswers({fake_input::word::kNo});
    RunEntry(4);
    EXPECT_EQ(fake_input::Delivered(), 1) << "the Run question, answered no";
    EXPECT_EQ(pc::MemW(0, formats::kHandOffOfs), 0xFFFF);
}

// Runs fn in a child whose low memory is `shared` (a copy of this machine's).
ProcessResult InChildOn(SharedLowMemory& shared, const std::function<void()>& fn) {
    // The copy comes before the attach, because it carries the parent's DOS state and hand-off
    // words into the shared block. Once attached, pc::LowMemory() is that block, and copying then
    // would only copy it onto itself. The parent finds the child's writes in `shared`; its own low
    // memory does not change.
    return RunInChild([&] {
        std::memcpy(shared.at(0, 0), pc::LowMemory(), pc::kLowMemorySize);
        pc::AttachLowMemoryFd(shared.fd());
        fn();
    });
}

TEST_F(LaunchTest, RunningLeavesTwoFarPointersForTheLoader) {
    struct Case {
        const char* what;
        uint8_t verify;
        std::initializer_list<uint16_t> answers;
    };
    const Case cases[] = {
        {"Verify off", 0, {}},
        {"Verify on, answered yes", 1, {fake_input::word::kEnter}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SharedLowMemory shared;
        SetEntry(9, "Start", "D:\\TOOLS\\START.BAT", "x y");
        SettingsBlock.Verify = c.verify;
        fake_input::InstallAnswers(c.answers);
        pc::SetMemW(0, formats::kHandOffOfs, 0xFFFF);
        ProcessResult r = InChildOn(shared, [] { RunEntry(9); });
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.out, "") << "only the shell prints a hint";

        // Four words from the hand-off place: offset and segment of the path, then offset and
        // segment of the tail, the order in which an x86 far pointer lies in memory.
        uint16_t words[4];
        for (int i = 0; i < 4; ++i) {
            words[i] = shared.Word(0, static_cast<uint16_t>(formats::kHandOffOfs + 2 * i));
        }
        EXPECT_NE(words[0], 0) << "a launch never reads as a quit";
        const uint8_t* path = shared.at(words[1], words[0]);
        const uint8_t* tail = shared.at(words[3], words[2]);
        EXPECT_LE(path[0], 79);
        EXPECT_LE(tail[0], 120);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(path + 1), path[0]), "C:\\BIN\\SH");
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(tail + 1), tail[0]),
                  "/C D:\\TOOLS\\START.BAT x y");
        // Compared as linear addresses, because different pairs can name the same byte:
        // 1234h:0010h and 1235h:0000h are both 12350h.
        EXPECT_EQ(pc::Linear(words[1], words[0]),
                  pc::Linear(pc::kProgramDataSeg, pc::kCommandBufferOfs));
        EXPECT_EQ(pc::Linear(words[3], words[2]),
                  pc::Linear(pc::kProgramDataSeg, pc::kCommandBufferOfs + formats::kTailOffset));
    }
}

// The menu's own launch and quit, read by the loader's own reader.
TEST_F(LaunchTest, TheLoaderReadsWhatTheMenuLeaves) {
    struct Case {
        const char* what;
        std::function<void()> run;
        loader::HandOff::Kind kind;
        const char* path;
        const char* tail;
        const char* name;
    };
    const Case cases[] = {
        {"an entry", [] { RunEntry(9); }, loader::HandOff::Kind::Run, "D:\\TOOLS\\PROG.EXE",
         "-q file.txt", "Twenty characters ok"},
        {"a batch file", [] { RunEntry(10); }, loader::HandOff::Kind::Run, "C:\\BIN\\SH",
         "/C D:\\TOOLS\\START.BAT x y", "Start"},
        {"the OS shell leaves no name", [] { GotoOsShell(); }, loader::HandOff::Kind::Run,
         "C:\\BIN\\SH.EXE", "", ""},
        {"a quit", [] { ExitProgram(); }, loader::HandOff::Kind::Quit, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // This menu name has exactly 20 characters and must come back from the loader whole.
        SetEntry(9, "Twenty characters ok", "D:\\TOOLS\\PROG.EXE", "-q file.txt");
        SetEntry(10, "Start", "D:\\TOOLS\\START.BAT", "x y");
        SettingsBlock.Verify = 0;
        fake_input::InstallAnswers({});
        SharedLowMemory shared;
        // The mark has to be in this process's low memory before InChildOn copies that to the
        // child.
        loader::MarkHandOff();
        ProcessResult r = InChildOn(shared, c.run);
        ASSERT_TRUE(r.exited);
        ASSERT_EQ(r.exit_code, 0);

        // The loader's view: the child's low memory, this machine's put back after.
        std::vector<uint8_t> own(pc::LowMemory(), pc::LowMemory() + pc::kLowMemorySize);
        // ReadHandOff looks at pc::LowMemory(), so the child's block is laid over it for this one
        // call. With the old bytes back, the next case does not inherit the child's DOS state. The
        // checks come after that, so `h` must hold its strings itself.
        std::memcpy(pc::LowMemory(), shared.at(0, 0), pc::kLowMemorySize);
        const loader::HandOff h = loader::ReadHandOff();
        std::memcpy(pc::LowMemory(), own.data(), pc::kLowMemorySize);
        EXPECT_EQ(h.kind, c.kind);
        EXPECT_EQ(h.path, c.path);
        EXPECT_EQ(h.tail, c.tail);
        EXPECT_EQ(h.name, c.name);
        EXPECT_EQ(h.refused, 0);
    }
}

TEST_F(LaunchTest, TheShellUsesSlot85AndPrintsTheWayBack) {
    SharedLowMemory shared;
    SettingsBlock.Verify = 0;
    fake_input::InstallAnswers({});
    ProcessResult r = InChildOn(shared, [] { GotoOsShell(); });
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "\r\nType EXIT to return to Dorvek . . .\r\n");
    pc::FarPtr p =
        pc::FarPtr{shared.Word(0, formats::kHandOffOfs), shared.Word(0, formats::kHandOffOfs + 2)};
    const uint8_t* path = shared.at(p.seg, p.ofs);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(path + 1), path[0]), "C:\\BIN\\SH.EXE")
        << "the host shell, found as an executable without extension";
}

// A quit is a zero in the first hand-off word. The other three words get different values, so a
// write that reaches too far or shifts them shows which word it hit.
TEST_F(LaunchTest, QuittingWritesOnlyWordZero) {
    SharedLowMemory shared;
    SettingsBlock.Verify = 0;
    fake_input::InstallAnswers({});
    pc::SetMemW(0, formats::kHandOffOfs, 0xFFFF);
    pc::SetMemW(0, formats::kHandOffOfs + 2, 0x1111);
    pc::SetMemW(0, formats::kHandOffOfs + 4, 0x2222);
    pc::SetMemW(0, formats::kHandOffOfs + 6, 0x3333);
    ASSERT_EQ(pc::ChDir("D:\\TOOLS"), 0);
    ProcessResult r = InChildOn(shared, [] { ExitProgram(); });
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(shared.Word(0, formats::kHandOffOfs), 0);
    EXPECT_EQ(shared.Word(0, formats::kHandOffOfs + 2), 0x1111);
    EXPECT_EQ(shared.Word(0, formats::kHandOffOfs + 4), 0x2222);
    EXPECT_EQ(shared.Word(0, formats::kHandOffOfs + 6), 0x3333);

    // The DOS state the child left: the root of the drive of the program's own path.
    std::memcpy(pc::LowPtr(pc::kDosStateSeg, 0), shared.at(pc::kDosStateSeg, 0), 0x1000);
    std::string own = pc::ParamStr(0).Str();
    EXPECT_EQ(pc::CurrentDirectory().Str(), own.substr(0, 3));

    // Answered no: nothing is written.
    SettingsBlock.Verify = 1;
    // ExitProgram runs in the test process here and must return, since the answer is No; the
    // hand-off word is set anew as the value to be left alone.
    pc::SetMemW(0, formats::kHandOffOfs, 0xFFFF);
    fake_input::InstallAnswers({fake_input::word::kNo});
    ExitProgram();
    EXPECT_EQ(pc::MemW(0, formats::kHandOffOfs), 0xFFFF);
}

}  // namespace
