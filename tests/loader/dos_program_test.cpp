// Real DOS programs: which files are DOS programs, the DOSBox command the
// loader plans for them, and tiny programs made here that really run in
// DOSBox (headless) and leave a file in their own directory.
#include "loader/dos_program.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "loader/command_plan.h"
#include "loader/terminal.h"
#include "platform/devices/lowmem.h"
#include "platform/devices/machine.h"
#include "platform/dos/dos.h"
#include "tests/core/spine_support.h"
#include "tests/loader/tiny_dos.h"

namespace {

using spine_test::Contains;
using spine_test::Exists;
using spine_test::ProcessOptions;
using spine_test::ProcessResult;
using spine_test::ReadFile;
using spine_test::RunProcess;
using spine_test::ScopedEnv;
using spine_test::TempDir;
using spine_test::WriteFile;
using tiny_dos::ComProgram;
using tiny_dos::ExeProgram;

// The -c arguments of a plan's DOSBox command line.
std::vector<std::string> CommandLines(const loader::HostCommand& cmd) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i + 1 < cmd.args.size(); ++i) {
        if (cmd.args[i] == "-c") lines.push_back(cmd.args[i + 1]);
    }
    return lines;
}

// The commands DOSBox runs for a plan: the -c commands, and for the batch
// file that the last of them calls, that file's lines (its directory is the
// one mounted just before).
std::vector<std::string> DosLines(const loader::HostCommand& cmd) {
    std::vector<std::string> lines = CommandLines(cmd);
    if (lines.size() < 2 || !lines.back().ends_with(":\\RUN.BAT")) return lines;
    const std::string& mount = lines[lines.size() - 2];
    const std::size_t open = mount.find('"'), close = mount.rfind('"');
    if (open == std::string::npos || close <= open) return lines;
    std::string batch = ReadFile(mount.substr(open + 1, close - open - 1) + "/RUN.BAT");
    lines.clear();
    for (std::size_t at = 0; at < batch.size();) {
        const std::size_t end = batch.find("\r\n", at);
        if (end == std::string::npos) break;
        lines.push_back(batch.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

class DosProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        env_.Set("DORVEK_DRIVE_D", dir_.path());
        env_.Set("DORVEK_VIDEO", "headless");
        std::filesystem::create_directories(dir_ / "SUB");
        pc::BootTestMachine();
    }
    ProcessResult RunPlan(const loader::HostCommand& cmd) {
        ProcessOptions opt;
        opt.cwd = dir_.path();
        opt.timeout_ms = 120000;
        return RunProcess(cmd.args, opt);
    }
    TempDir dir_;
    ScopedEnv env_;
};

TEST_F(DosProgramTest, TellsDosProgramsFromHostPrograms) {
    spine_test::CopyFile("/bin/true", dir_ / "TRUE.EXE");
    spine_test::CopyFile("/bin/true", dir_ / "TRUE.COM");
    struct Case {
        const char* file;
        std::string bytes;
        bool dos;
    };
    const Case cases[] = {
        {"PROG.COM", ComProgram("OUT.TXT"), true},
        {"prog.com", ComProgram("OUT.TXT"), true},
        {"PROG.EXE", ExeProgram("OUT.TXT"), true},
        {"MZNAME", "MZ rest of an executable", true},
        {"SCRIPT.COM", "#!/bin/sh\nexit 0\n", false},
        {"PLAIN", "not a program", false},
        {"EMPTY.COM", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        WriteFile(dir_ / c.file, c.bytes, 0755);
        EXPECT_EQ(loader::IsDosProgram(dir_ / c.file), c.dos);
    }
    EXPECT_FALSE(loader::IsDosProgram(dir_ / "TRUE.EXE")) << "a host binary named .EXE";
    EXPECT_FALSE(loader::IsDosProgram(dir_ / "TRUE.COM")) << "a host binary named .COM";
    EXPECT_FALSE(loader::IsDosProgram(dir_ / "MISSING.COM"));
    ASSERT_EQ(mkfifo((dir_ / "PIPE.COM").c_str(), 0644), 0);
    EXPECT_FALSE(loader::IsDosProgram(dir_ / "PIPE.COM")) << "no file, and not waited for";
    std::filesystem::create_directories(dir_ / "DIR.COM");
    EXPECT_FALSE(loader::IsDosProgram(dir_ / "DIR.COM"));

    // A host binary named .EXE is started directly.
    loader::HostCommand host = loader::PlanCommand("D:\\TRUE.EXE", "-x");
    EXPECT_EQ(host.error, 0);
    EXPECT_EQ(host.args, (std::vector<std::string>{dir_ / "TRUE.EXE", "-x"}));
}

TEST_F(DosProgramTest, PlansDosBoxWithTheDrivesTheDirectoryAndTheTail) {
    WriteFile(dir_ / "SUB/PROG.COM", ComProgram("OUT.TXT"));
    loader::HostCommand cmd = loader::PlanCommand("D:\\SUB\\PROG.COM", "a \"b c\" 50%");
    ASSERT_EQ(cmd.error, 0);
    const std::string dosbox = loader::FindOnPath("dosbox");
    ASSERT_FALSE(dosbox.empty()) << "tools/dev.sh installs dosbox";
    ASSERT_GE(cmd.args.size(), 6u);
    EXPECT_EQ(cmd.program, "/usr/bin/env");
    EXPECT_EQ(std::vector<std::string>(cmd.args.begin(), cmd.args.begin() + 5),
              (std::vector<std::string>{"/usr/bin/env", "SDL_VIDEODRIVER=dummy",
                                        "SDL_AUDIODRIVER=dummy", dosbox, "-conf"}));
    // The settings lie in a directory of the loader's own, for this user alone.
    const std::string conf = cmd.args[5];
    struct stat st;
    ASSERT_EQ(lstat(conf.c_str(), &st), 0) << conf;
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(std::filesystem::path(conf).parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(Contains(ReadFile(conf), "nosound=true")) << "headless, no sound";

    // What the mounts say goes nowhere, and the screen is cleared of
    // DOSBox's banner before the program starts.
    std::vector<std::string> lines = DosLines(cmd);
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines.front(), "@echo off");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "mount c \"/\" > nul"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "mount d \"" + dir_.path() + "\" > nul"),
              lines.end());
    // Then SCREEN.COM copies the text screen the program left, from the
    // batch file's directory on the last free letter.
    EXPECT_EQ(std::vector<std::string>(lines.end() - 7, lines.end()),
              (std::vector<std::string>{"cls", "D:", "cd \\SUB", "PROG.COM a \"b c\" 50%%",
                                        "Y:", "SCREEN.COM", "exit"}));
    // DOSBox 0.74 runs eleven -c commands at most: the rest are in the batch.
    EXPECT_EQ(CommandLines(cmd).size(), 3u);
    EXPECT_FALSE(cmd.screen_file.empty());
    EXPECT_TRUE(cmd.guest_class.empty());

    // Not headless, DOSBox itself is the program, in a window of its own,
    // which the DOS screen is told of.
    env_.Set("DORVEK_VIDEO", std::nullopt);
    cmd = loader::PlanCommand("D:\\SUB\\PROG.COM", "");
    EXPECT_EQ(cmd.program, dosbox);
    EXPECT_FALSE(Contains(ReadFile(cmd.args[2]), "nosound"));
    EXPECT_TRUE(Contains(ReadFile(cmd.args[2]), "output=surface"));
    EXPECT_EQ(DosLines(cmd).end()[-4], "PROG.COM");
    EXPECT_TRUE(cmd.guest_class.empty());
    ASSERT_EQ(cmd.notes.size(), 1u);
    EXPECT_TRUE(Contains(cmd.notes[0], "window of its own")) << cmd.notes[0];

    // With a window of the loader's to hold it, DOSBox's window gets the
    // class that window looks for and the size of its picture, which DOSBox
    // scales its modes to; SDL 1.2's own placement settings are not passed on.
    loader::SetDosBoxWindow({"dorvek-dosbox-test", 960, 720});
    cmd = loader::PlanCommand("D:\\SUB\\PROG.COM", "");
    loader::SetDosBoxWindow({});
    EXPECT_EQ(cmd.guest_class, "dorvek-dosbox-test");
    EXPECT_TRUE(cmd.notes.empty());
    ASSERT_GE(cmd.args.size(), 11u);
    EXPECT_EQ(cmd.program, "/usr/bin/env");
    EXPECT_EQ(
        std::vector<std::string>(cmd.args.begin(), cmd.args.begin() + 10),
        (std::vector<std::string>{"/usr/bin/env", "-u", "SDL_WINDOWID", "-u",
                                  "SDL_VIDEO_WINDOW_POS", "-u", "SDL_VIDEO_CENTERED",
                                  "SDL_VIDEO_X11_WMCLASS=dorvek-dosbox-test", dosbox, "-conf"}));
    const std::string sized = ReadFile(cmd.args[10]);
    for (const char* setting : {"output=overlay", "windowresolution=960x720", "aspect=true",
                                "fullresolution=desktop", "mididevice=none"}) {
        EXPECT_TRUE(Contains(sized, setting)) << setting << " in\n" << sized;
    }
    EXPECT_EQ(DosLines(cmd).end()[-4], "PROG.COM");
}

TEST_F(DosProgramTest, RefusesWhatDosBoxCannotRunAsAsked) {
    WriteFile(dir_ / "SUB/PROG.COM", ComProgram("OUT.TXT"));
    WriteFile(dir_ / "SUB/LONGNAMED.COM", ComProgram("OUT.TXT"));
    struct Case {
        const char* what;
        const char* path;
        const char* tail;
        const char* search_path;
        uint16_t error;
        const char* note;
    };
    const Case cases[] = {
        {"no DOSBox", "D:\\SUB\\PROG.COM", "", "/nonexistent", 11, "sudo apt-get install dosbox"},
        {"a redirection", "D:\\SUB\\PROG.COM", "a > b", nullptr, 13, "redirection"},
        {"a pipe", "D:\\SUB\\PROG.COM", "a|b", nullptr, 13, "redirection"},
        {"a line break", "D:\\SUB\\PROG.COM", "x\r\nmkdir INJ", nullptr, 13,
         "control character 0Dh (^M)"},
        {"a tab", "D:\\SUB\\PROG.COM", "a\tb", nullptr, 13, "control character 09h (^I)"},
        {"a name longer than 8.3", "D:\\SUB\\LONGNAMED.COM", "", nullptr, 2, "LONGNAMED.COM"},
        // With E: to Y: too no letter is left for the batch file, and DOSBox
        // would drop the commands past its eleventh.
        {"every drive letter in use", "D:\\SUB\\PROG.COM", "", nullptr, 4, "no drive letter"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEnv path;
        if (c.search_path) path.Set("PATH", c.search_path);
        if (c.error == 4) {
            for (char d = 'E'; d <= 'Y'; ++d)
                path.Set(std::string("DORVEK_DRIVE_") + d, dir_.path());
            pc::BootTestMachine();
        }
        loader::HostCommand cmd = loader::PlanCommand(c.path, c.tail);
        EXPECT_EQ(cmd.error, c.error);
        std::string notes;
        for (const std::string& n : cmd.notes) notes += n + "\n";
        EXPECT_TRUE(Contains(notes, c.note)) << notes;
        for (const std::string& n : cmd.notes) EXPECT_LE(n.size(), 80u) << "one screen row";
    }
    // A quoted > is handed on.
    pc::BootTestMachine();  // with the fixture's drives again
    EXPECT_EQ(loader::PlanCommand("D:\\SUB\\PROG.COM", "\"a > b\"").error, 0);
}

TEST_F(DosProgramTest, TinyProgramsRunInDosBoxInTheirOwnDirectory) {
    std::filesystem::create_directories(dir_ / "Long Directory");
    struct Case {
        const char* what;
        std::string file;
        std::string bytes;
        std::string dos_path;
        std::string tail;
        std::string out;
        std::string expect;
    };
    const Case cases[] = {
        {"a .COM file", dir_ / "SUB/PROG.COM", ComProgram("OUT.TXT"), "D:\\SUB\\PROG.COM", "",
         dir_ / "SUB/OUT.TXT", "OK"},
        {"an MZ executable", dir_ / "SUB/PROG.EXE", ExeProgram("EXE.TXT"), "D:\\SUB\\PROG.EXE", "",
         dir_ / "SUB/EXE.TXT", "OK"},
        {"its command tail", dir_ / "SUB/TAIL.COM", ComProgram("TAIL.TXT", true),
         "D:\\SUB\\TAIL.COM", "a \"b > c\" 50%", dir_ / "SUB/TAIL.TXT", " a \"b > c\" 50%"},
        {"a directory with a long name", dir_ / "Long Directory/PROG.COM", ComProgram("OUT.TXT"),
         "D:\\LONG DIRECTORY\\PROG.COM", "", dir_ / "Long Directory/OUT.TXT", "OK"},
        // More mounts than DOSBox 0.74 takes -c commands (E: to X: below).
        {"twenty drives", dir_ / "SUB/MANY.COM", ComProgram("MANY.TXT"), "W:\\SUB\\MANY.COM", "",
         dir_ / "SUB/MANY.TXT", "OK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(c.file, c.bytes);
        ScopedEnv drives;
        if (c.dos_path[0] == 'W') {
            for (char d = 'E'; d <= 'X'; ++d)
                drives.Set(std::string("DORVEK_DRIVE_") + d, dir_.path());
            pc::BootTestMachine();
        }
        loader::HostCommand cmd = loader::PlanCommand(c.dos_path, c.tail);
        ASSERT_EQ(cmd.error, 0);
        ProcessResult r = RunPlan(cmd);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(Exists(c.out)) << "in the program's own directory";
        EXPECT_EQ(ReadFile(c.out), c.expect);
    }
}

// The file SCREEN.COM leaves (the mode, the cursor's column and row, the 4000
// bytes of the text screen) comes onto the terminal's screen below what it
// showed, as a program's output would: each cell in its colours, down to the
// last row that shows anything. Then file and directory go.
TEST_F(DosProgramTest, TheScreenDosBoxLeftComesOntoTheDosScreen) {
    struct Cell {
        int row, col;
        uint8_t ch, attr;
    };
    static constexpr Cell kCells[] = {
        {0, 0, 'A', 0x07},   {1, 5, 'B', 0x1E},  {2, 79, 0xDB, 0x4F}, {3, 0, 0x01, 0x70},
        {4, 40, 0xC9, 0x3A}, {5, 10, 'z', 0x0C}, {5, 11, ' ', 0x40},
    };
    std::string dump = {3, 7, 3};  // mode 3, the cursor at column 7 of row 3
    for (int i = 0; i < 2000; ++i) dump += std::string{' ', 0x07};
    for (const Cell& c : kCells) {
        dump[3 + (c.row * 80 + c.col) * 2] = static_cast<char>(c.ch);
        dump[3 + (c.row * 80 + c.col) * 2 + 1] = static_cast<char>(c.attr);
    }
    std::filesystem::create_directories(dir_ / "shot");
    WriteFile(dir_ / "shot/SCREEN.DAT", dump);
    loader::Terminal terminal;
    terminal.Restore();
    terminal.Print("C:\\>PROG.COM\n");
    const std::string text = loader::TakeDosBoxScreen(dir_ / "shot/SCREEN.DAT");
    EXPECT_FALSE(Exists(dir_ / "shot")) << "the file and its directory are removed";
    terminal.Print(text);
    EXPECT_EQ(pc::MemB(0xB800, 0), 'C') << "the command line stays above";
    for (const Cell& c : kCells) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " column " << c.col);
        const auto at = static_cast<uint16_t>(((c.row + 1) * 80 + c.col) * 2);
        EXPECT_EQ(pc::MemB(0xB800, at), c.ch);
        EXPECT_EQ(pc::MemB(0xB800, at + 1), c.attr);
    }
    EXPECT_EQ(pc::MemW(0x40, 0x50), 0x0700) << "the cursor below the last row that shows";

    std::string blank = {3, 0, 0};
    for (int i = 0; i < 2000; ++i) blank += std::string{' ', 0x07};
    struct Refused {
        const char* what;
        std::string bytes;
    };
    const Refused refused[] = {
        {"no file: the program ended in a graphics mode", ""},
        {"a cut file", dump.substr(0, 100)},
        {"a blank screen", blank},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.what);
        std::filesystem::create_directories(dir_ / "none");
        if (!r.bytes.empty()) WriteFile(dir_ / "none/SCREEN.DAT", r.bytes);
        EXPECT_EQ(loader::TakeDosBoxScreen(dir_ / "none/SCREEN.DAT"), "");
        EXPECT_FALSE(Exists(dir_ / "none"));
    }
}

// The built loader with the stand-in menu, as a user's choice reaches it:
// the hand-off names the DOS program, the loader runs it and starts the menu
// again with the DOS screen telling how it went.
class DosProgramLoaderTest : public DosProgramTest {
  protected:
    ProcessResult RunLoader(const std::string& plan, const std::string& search_path) {
        spine_test::CopyFile(std::string(DORVEK_DIST_DIR) + "/dorvek", home_ / "dorvek");
        spine_test::CopyFile(DORVEK_STANDIN_MENU, home_ / "DV0594.EXE");
        WriteFile(home_ / "STANDIN.TXT", plan + "\nQUIT\n");
        ProcessOptions opt;
        opt.cwd = home_.path();
        opt.timeout_ms = 120000;
        opt.env = {{"DORVEK_VIDEO", "headless"},    {"DORVEK_LOWMEM_FD", std::nullopt},
                   {"DORVEK_SCRIPT", std::nullopt}, {"DORVEK_DRIVE_C", std::nullopt},
                   {"DORVEK_DRIVE_D", dir_.path()}, {"PATH", search_path}};
        return RunProcess({home_ / "dorvek"}, opt);
    }
    // What the second start of the menu found on the DOS screen, and its argument.
    std::string SecondStart() {
        std::string log = ReadFile(home_ / "STANDIN.LOG");
        std::size_t second = log.find('\n');
        return second == std::string::npos ? std::string() : log.substr(second + 1);
    }
    TempDir home_;
};

TEST_F(DosProgramLoaderTest, AChosenDosProgramRunsAndTheMenuComesBack) {
    WriteFile(dir_ / "SUB/PROG.COM", ComProgram("OUT.TXT"));
    ProcessResult r = RunLoader("RUN D:\\SUB|D:\\SUB\\PROG.COM|", std::getenv("PATH"));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(ReadFile(dir_ / "SUB/OUT.TXT"), "OK");
    std::string again = SecondStart();
    EXPECT_TRUE(Contains(again, "ARG 0 ")) << again;
    EXPECT_TRUE(Contains(again, "D:\\SUB\\PROG.COM]")) << again;
    EXPECT_TRUE(Contains(again, "ended with exit status 0]")) << again;
}

// What the program printed (DOSBox's screen) is on the DOS screen the menu
// gets, for View OS Screen, with how it ended below it.
TEST_F(DosProgramLoaderTest, TheDosScreenShowsWhatTheProgramPrinted) {
    // mov ah,9; mov dx,msg; int 21h; mov ax,4C00h; int 21h; msg: ...$
    WriteFile(dir_ / "SUB/HELLO.COM", tiny_dos::Bytes({0xB4, 0x09, 0xBA, 0x0C, 0x01, 0xCD, 0x21,
                                                       0xB8, 0x00, 0x4C, 0xCD, 0x21}) +
                                          "Hello from DOS\r\n$");
    ProcessResult r = RunLoader("RUN D:\\SUB|D:\\SUB\\HELLO.COM|", std::getenv("PATH"));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::string again = SecondStart();
    EXPECT_TRUE(Contains(again, "HELLO.COM] [4:Hello from DOS] [5:ended with exit status 0]"))
        << again;
}

TEST_F(DosProgramLoaderTest, WithoutDosBoxTheDosScreenSaysHowToInstallIt) {
    WriteFile(dir_ / "SUB/PROG.COM", ComProgram("OUT.TXT"));
    ProcessResult r = RunLoader("RUN D:\\SUB|D:\\SUB\\PROG.COM|", "/nonexistent");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(Exists(dir_ / "SUB/OUT.TXT"));
    std::string again = SecondStart();
    EXPECT_TRUE(Contains(again, "ARG 11 ")) << "bad format, for the menu's error box: " << again;
    EXPECT_TRUE(Contains(again, ":  DOSBox is needed to run DOS programs. Install it with:]"))
        << again;
    EXPECT_TRUE(Contains(again, ":    sudo apt-get install dosbox]")) << again;
    EXPECT_TRUE(Contains(again, ":not started, DOS error 11 (invalid format)]")) << again;
}

}  // namespace
