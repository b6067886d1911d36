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

#include "loader/loader.h"
#include "platform/dos.h"
#include "platform/machine.h"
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

// The DOSBox command lines of a plan: the arguments after each -c.
std::vector<std::string> DosLines(const loader::HostCommand& cmd) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i + 1 < cmd.args.size(); ++i) {
        if (cmd.args[i] == "-c") lines.push_back(cmd.args[i + 1]);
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
    EXPECT_EQ(
        std::vector<std::string>(lines.end() - 5, lines.end()),
        (std::vector<std::string>{"cls", "D:", "cd \\SUB", "PROG.COM a \"b c\" 50%%", "exit"}));
    EXPECT_TRUE(cmd.guest_class.empty());

    // Not headless, DOSBox itself is the program, in a window of its own,
    // which the DOS screen is told of.
    env_.Set("DORVEK_VIDEO", std::nullopt);
    cmd = loader::PlanCommand("D:\\SUB\\PROG.COM", "");
    EXPECT_EQ(cmd.program, dosbox);
    EXPECT_FALSE(Contains(ReadFile(cmd.args[2]), "nosound"));
    EXPECT_TRUE(Contains(ReadFile(cmd.args[2]), "output=surface"));
    EXPECT_EQ(DosLines(cmd).end()[-2], "PROG.COM");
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
    EXPECT_EQ(DosLines(cmd).end()[-2], "PROG.COM");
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
        {"a name longer than 8.3", "D:\\SUB\\LONGNAMED.COM", "", nullptr, 2, "LONGNAMED.COM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEnv path;
        if (c.search_path) path.Set("PATH", c.search_path);
        loader::HostCommand cmd = loader::PlanCommand(c.path, c.tail);
        EXPECT_EQ(cmd.error, c.error);
        std::string notes;
        for (const std::string& n : cmd.notes) notes += n + "\n";
        EXPECT_TRUE(Contains(notes, c.note)) << notes;
        for (const std::string& n : cmd.notes) EXPECT_LE(n.size(), 80u) << "one screen row";
    }
    // A quoted > is handed on.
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(c.file, c.bytes);
        loader::HostCommand cmd = loader::PlanCommand(c.dos_path, c.tail);
        ASSERT_EQ(cmd.error, 0);
        ProcessResult r = RunPlan(cmd);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(Exists(c.out)) << "in the program's own directory";
        EXPECT_EQ(ReadFile(c.out), c.expect);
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
