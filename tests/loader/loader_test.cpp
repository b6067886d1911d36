// The loader: its pieces in this process, and the built `dorvek` against a
// stand-in menu that leaves the hand-off its plan asks for.
#include "loader/loader.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "formats/handoff.h"
#include "loader/command_plan.h"
#include "loader/spawn.h"
#include "platform/devices/lowmem.h"
#include "platform/devices/machine.h"
#include "platform/dos/dos.h"
#include "tests/core/spine_support.h"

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

std::vector<std::string> SplitLines(const std::string& s) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < s.size()) {
        std::size_t end = s.find('\n', start);
        // A last line without a newline is kept, and a closing newline adds no empty line: "a\nb"
        // and "a\nb\n" both give two lines.
        if (end == std::string::npos) end = s.size();
        lines.push_back(s.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

TEST(LoaderTail, SplitsAtBlanksWithQuotesGrouping) {
    struct Case {
        const char* tail;
        std::vector<std::string> words;
    };
    // Quotes group without ending a word, so pre"mid dle"post is one word, and a pair with nothing
    // inside gives an empty word. A quote left open runs to the end. Characters special to a shell
    // come through as ordinary text.
    const Case cases[] = {
        {"", {}},
        {"   ", {}},
        {"one", {"one"}},
        {"  a  b ", {"a", "b"}},
        {"\"two words\" x", {"two words", "x"}},
        {"pre\"mid dle\"post", {"premid dlepost"}},
        {"\"\" empty", {"", "empty"}},
        {"\"unterminated rest", {"unterminated rest"}},
        {"; touch x", {";", "touch", "x"}},
        {"$(rm -rf /) `id` | >f", {"$(rm", "-rf", "/)", "`id`", "|", ">f"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tail);
        EXPECT_EQ(loader::SplitTail(c.tail), c.words);
    }
}

class LoaderUnitTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Maps drive D: to the temporary directory, so D:\X.BAT in a test stands for x.bat there.
        env_.Set("DORVEK_DRIVE_D", dir_.path());
        // The DOS path by which the planning recognises the command processor, whose /C tail it
        // then takes apart.
        env_.Set("COMSPEC", "C:\\BIN\\SH");
        env_.Set("SHELL", "/bin/sh");
        pc::BootTestMachine();
    }
    TempDir dir_;
    ScopedEnv env_;
};

TEST_F(LoaderUnitTest, ReadsTheHandOffWithinLowMemoryAndItsLimits) {
    // The mark is what tells a menu that left nothing from one that quit: a menu that quits writes
    // a zero word over it, and one that dies leaves it standing.
    loader::MarkHandOff();
    EXPECT_EQ(loader::ReadHandOff().kind, loader::HandOff::Kind::Unmarked);
    pc::SetMemW(0, formats::kHandOffOfs, 0);
    EXPECT_EQ(loader::ReadHandOff().kind, loader::HandOff::Kind::Quit);

    // Strings up to their limits are run; one longer is refused, never cut
    // to a shorter one that may name another file.
    struct Case {
        std::size_t path, tail;
        uint16_t refused;
        const char* refusal;
    };
    // Both limits are tested at the last length allowed and one past it. A path too long gives DOS
    // error 3, a tail too long gives 13.
    const Case cases[] = {
        {79, 120, 0, ""},
        {80, 120, 3, "path is longer than DOS's 79 characters"},
        {200, 0, 3, "path is longer than DOS's 79 characters"},
        {79, 121, 13, "tail is longer than DOS's 120 characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.path << " and " << c.tail);
        // Both strings begin with a length byte, with the characters after it. Even the path of
        // 200 ends at offset D8 hex, well below the tail at 200 hex, so the two cannot overlap.
        pc::SetMemB(0x7000, 0x0010, static_cast<uint8_t>(c.path));
        for (std::size_t i = 0; i < c.path; ++i) {
            pc::SetMemB(0x7000, static_cast<uint16_t>(0x11 + i), 'p');
        }
        pc::SetMemB(0x7000, 0x0200, static_cast<uint8_t>(c.tail));
        for (std::size_t i = 0; i < c.tail; ++i) {
            pc::SetMemB(0x7000, static_cast<uint16_t>(0x201 + i), 't');
        }
        // The hand-off is two far pointers of four bytes, the path's first and then the tail's.
        // The braces hold the offset before the segment, so the first word in memory is 0010 hex,
        // which is neither the mark nor the zero of a quit.
        pc::WriteFarPtr(0, formats::kHandOffOfs, pc::FarPtr{0x0010, 0x7000});
        pc::WriteFarPtr(0, formats::kHandOffOfs + 4, pc::FarPtr{0x0200, 0x7000});
        loader::HandOff h = loader::ReadHandOff();
        EXPECT_EQ(h.kind, loader::HandOff::Kind::Run);
        // A refused string is still reported in full; the refusal is in the code and the text
        // beside it.
        EXPECT_EQ(h.path, std::string(c.path, 'p'));
        EXPECT_EQ(h.tail, std::string(c.tail, 't'));
        EXPECT_EQ(h.refused, c.refused);
        EXPECT_TRUE(Contains(h.refusal, c.refusal)) << h.refusal;
    }

    // A string at the very end of the address space stops there, and is not run.
    pc::SetMemB(0xFFFF, 0xFFF0, 50);
    pc::WriteFarPtr(0, formats::kHandOffOfs, pc::FarPtr{0xFFF0, 0xFFFF});
    pc::WriteFarPtr(0, formats::kHandOffOfs + 4, pc::FarPtr{0xFFFF, 0xFFFF});
    loader::HandOff h = loader::ReadHandOff();
    EXPECT_EQ(h.path.size(), pc::kLowMemorySize - pc::Linear(0xFFFF, 0xFFF0) - 1);
    EXPECT_EQ(h.tail.size(), 0u);
    EXPECT_EQ(h.refused, 3);
}

TEST_F(LoaderUnitTest, TheTitleNamesTheEntryLeftBesideTheHandOffElseTheProgram) {
    pc::WriteFarPtr(0, formats::kHandOffOfs, pc::FarPtr{0x0010, 0x7000});
    pc::WriteFarPtr(0, formats::kHandOffOfs + 4, pc::FarPtr{0x0010, 0x7000});
    // Longer than an entry's name can be, with a DOS é (82 hex) in it: the title must show the
    // first 20 characters, "Café Tool With A Lon", converted to UTF-8.
    const std::string name = "Caf\x82 Tool With A Long Name";
    pc::SetMemB(0x7000, 0x0100, static_cast<uint8_t>(name.size()));
    for (std::size_t i = 0; i < name.size(); ++i) {
        pc::SetMemB(0x7000, static_cast<uint16_t>(0x101 + i), static_cast<uint8_t>(name[i]));
    }
    pc::WriteFarPtr(0, formats::kEntryNameOfs, pc::FarPtr{0x0100, 0x7000});
    loader::HandOff h = loader::ReadHandOff();
    EXPECT_EQ(h.name, name.substr(0, 20)) << "a name holds at most 20 characters";
    loader::HostCommand cmd;
    // Set so that the entry's name and the program's name differ, which shows that the entry's
    // name comes first.
    cmd.program = "/usr/bin/htop";
    EXPECT_EQ(loader::ProgramTitle(h, cmd), "Caf\u00e9 Tool With A Lon - Dorvek");

    // A new start of the menu forgets the name: a command without one (the
    // OS shell) is named by its program.
    loader::MarkHandOff();
    // Overwrites the mark with a nonzero offset, so that the hand-off reads as a command again;
    // the name pointer is left as MarkHandOff set it.
    pc::SetMemW(0, formats::kHandOffOfs, 0x0010);
    h = loader::ReadHandOff();
    EXPECT_EQ(h.name, "");
    EXPECT_EQ(loader::ProgramTitle(h, cmd), "htop - Dorvek");
    // With no host program planned, the title falls back on the last part of the DOS path.
    h.path = "C:\\BIN\\BASH";
    EXPECT_EQ(loader::ProgramTitle(h, loader::HostCommand{}), "BASH - Dorvek");
}

TEST_F(LoaderUnitTest, PlansCommandsWithoutAShell) {
    WriteFile(dir_ / "x.bat", "echo\n");
    WriteFile(dir_ / "tool", "#!/bin/sh\n", 0755);
    std::string bat = dir_ / "x.bat";
    std::string tool = dir_ / "tool";
    // A blank in a directory name makes the end of the program's path in a /C tail unclear: in
    // "D:\MY PROGS\RUN.BAT a" the split must fall after RUN.BAT, not after MY.
    std::filesystem::create_directories(dir_ / "my progs");
    WriteFile(dir_ / "my progs/run.bat", "echo\n");
    std::string spaced = dir_ / "my progs/run.bat";
    struct Case {
        const char* path;
        const char* tail;
        uint16_t error;
        std::vector<std::string> args;
    };
    // After /C a batch file is handed to /bin/sh by its host path, while a program is run
    // directly; TOOL.EXE finds the host file "tool" without an extension. Error 2 means that the
    // directory exists but the file does not, and error 3 that the directory or the drive is
    // missing.
    const Case cases[] = {
        {"C:\\BIN\\SH", "/C D:\\X.BAT a \"b c\"", 0, {"/bin/sh", bat, "a", "b c"}},
        {"c:\\bin\\sh", "/c d:\\x.bat", 0, {"/bin/sh", bat}},
        // A host directory with a blank in its name.
        {"C:\\BIN\\SH", "/C D:\\MY PROGS\\RUN.BAT a", 0, {"/bin/sh", spaced, "a"}},
        {"C:\\BIN\\SH", "/C D:\\MY PROGS\\RUN.BAT ", 0, {"/bin/sh", spaced}},
        {"C:\\BIN\\SH", "/C D:\\MY PROGS\\GONE.BAT a", 2, {}},
        {"C:\\BIN\\SH", "/C D:\\TOOL.EXE -v", 0, {tool, "-v"}},
        {"C:\\BIN\\SH", "/C D:\\MISSING.BAT", 2, {}},
        {"C:\\BIN\\SH", "/C D:\\NODIR\\X.BAT", 3, {}},
        {"C:\\BIN\\SH", "", 0, {"/bin/sh"}},
        // Not a command processor: its tail is its arguments.
        {"D:\\TOOL.EXE", "/C D:\\X.BAT", 0, {tool, "/C", "D:\\X.BAT"}},
        {"D:\\MISSING.EXE", "", 2, {}},
        {"D:\\NODIR\\P.EXE", "", 3, {}},
        {"Q:\\P.EXE", "", 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.tail);
        loader::HostCommand cmd = loader::PlanCommand(c.path, c.tail);
        EXPECT_EQ(cmd.error, c.error);
        // A command that cannot be planned has no arguments to compare.
        if (c.error != 0) continue;
        EXPECT_EQ(cmd.args, c.args);
        EXPECT_EQ(cmd.program, c.args[0]);
    }
}

// A path that fits two of the user's host names runs neither: "file not
// found", and the DOS screen names both, as the program and as a batch file.
TEST_F(LoaderUnitTest, APathThatFitsSeveralHostFilesRunsNone) {
    // Two directories whose names differ only in case both fit the DOS name TWINS, so a choice
    // between them would be a guess.
    WriteFile(dir_ / "twins/go.bat", "echo\n");
    WriteFile(dir_ / "TWINS/go.bat", "echo\n");
    WriteFile(dir_ / "twins/tool", "#!/bin/sh\n", 0755);
    WriteFile(dir_ / "TWINS/tool", "#!/bin/sh\n", 0755);
    // The notes list the matches in byte order, where capitals come before small letters, so TWINS
    // is first. The four blanks are the indent under the heading note.
    const std::string expected[] = {"    " + (dir_ / "TWINS"), "    " + (dir_ / "twins")};
    for (const auto& [path, tail] :
         {std::pair{"D:\\TWINS\\TOOL.EXE", ""}, std::pair{"C:\\BIN\\SH", "/C D:\\TWINS\\GO.BAT"}}) {
        SCOPED_TRACE(path);
        loader::HostCommand cmd = loader::PlanCommand(path, tail);
        EXPECT_EQ(cmd.error, 2);
        ASSERT_EQ(cmd.notes.size(), 3u);
        EXPECT_TRUE(Contains(cmd.notes[0], "fits more than one host file:")) << cmd.notes[0];
        // Finding the text at position 0 checks a prefix: the rest of the path follows the
        // directory.
        EXPECT_EQ(cmd.notes[1].rfind(expected[0], 0), 0u) << cmd.notes[1];
        EXPECT_EQ(cmd.notes[2].rfind(expected[1], 0), 0u) << cmd.notes[2];
    }
}

TEST(LoaderErrors, ExecFailuresGiveDosCodes) {
    TempDir dir;
    WriteFile(dir / "file", "x");
    struct Case {
        int err;
        std::string program;
        uint16_t code;
    };
    // ENOENT alone does not decide the code: the loader must look whether the directory exists, so
    // "missing" gives 2 and "nodir/x" gives 3. Too little memory and too long an argument list
    // share code 8.
    const Case cases[] = {
        {ENOENT, dir / "missing", 2}, {ENOENT, dir / "nodir/x", 3}, {ENOTDIR, dir / "file/x", 3},
        {EACCES, dir / "file", 5},    {ENOMEM, dir / "file", 8},    {E2BIG, dir / "file", 8},
        {ENOEXEC, dir / "file", 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        EXPECT_EQ(loader::ExecErrorCode(c.err, c.program), c.code);
    }
}

// ---------------------------------------------------------------------------
// The built loader with the stand-in menu.

class LoaderRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        pc::BootTestMachine();
        spine_test::CopyFile(std::string(DORVEK_DIST_DIR) + "/dorvek", home_ / "dorvek");
        spine_test::CopyFile(DORVEK_STANDIN_MENU, home_ / "DV0594.EXE");
        home_dos_ = spine_test::DosDir(home_.path());
    }
    void Plan(const std::vector<std::string>& steps) {
        std::string text;
        for (const std::string& s : steps) text += s + "\n";
        WriteFile(home_ / "STANDIN.TXT", text);
    }
    std::vector<std::string> Starts() { return SplitLines(ReadFile(home_ / "STANDIN.LOG")); }
    // Runs the built loader headless to its end. `while_running` gets its process ID, so that a
    // test can signal it in the middle of a run.
    ProcessResult Run(std::vector<std::string> args = {},
                      std::function<void(pid_t)> while_running = nullptr,
                      const std::map<std::string, std::string>& more_env = {}) {
        ProcessOptions opt;
        // The loader starts outside its home, so it has to find the menu by its own location and
        // not by the current directory.
        opt.cwd = work_.path();
        opt.timeout_ms = 20000;
        // An entry without a value removes the variable, so that settings of the person running
        // the tests do not reach the loader.
        opt.env = {{"DORVEK_VIDEO", "headless"},
                   {"DORVEK_LOWMEM_FD", std::nullopt},
                   {"DORVEK_SCRIPT", std::nullopt},
                   {"DORVEK_DRIVE_C", std::nullopt},
                   {"COMSPEC", "C:\\BIN\\SH"},
                   {"SHELL", "/bin/sh"},
                   {"DORVEK_SCROLLBACK_FD", std::nullopt}};
        // Comes after the defaults, so a test can set a variable that they remove.
        for (const auto& [name, value] : more_env) opt.env[name] = value;
        opt.while_running = std::move(while_running);
        args.insert(args.begin(), home_ / "dorvek");
        return RunProcess(args, opt);
    }
    // A batch file in the home directory; its DOS path.
    std::string Batch(const std::string& name, const std::string& body) {
        WriteFile(home_ / name, body);
        return home_dos_ + name;
    }
    bool WaitFor(const std::string& path) {
        // Waits up to 10 seconds, 1000 rounds of 10 ms, which is less than the 20 seconds a whole
        // run may take.
        for (int i = 0; i < 1000 && !Exists(path); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return Exists(path);
    }

    TempDir home_;
    TempDir work_;  // where the loader is started
    std::string home_dos_;
};

TEST_F(LoaderRunTest, HelpAndUnknownArguments) {
    ProcessResult help = Run({"--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_TRUE(Contains(help.out, "--dry-run"));
    // Every script command is named, so a user finds them without the manual.
    for (const char* command :
         {"key NAME", "type TEXT", "paste TEXT", "down NAME", "up NAME", "mouse X Y", "click X Y",
          "wait MS", "shot FILE.png", "vram FILE.png", "text FILE.txt"}) {
        EXPECT_TRUE(Contains(help.out, command)) << command;
    }
    ProcessResult extra = Run({"--dry-run", "extra"});
    EXPECT_EQ(extra.exit_code, 2);
    EXPECT_TRUE(Contains(extra.err, "unexpected argument 'extra'")) << extra.err;
    EXPECT_FALSE(Exists(home_ / "STANDIN.LOG")) << "the menu was never started";
}

TEST_F(LoaderRunTest, DryRunPrintsTheHandOff) {
    struct Case {
        std::string step;
        std::string out;
    };
    // The fields of RUN are the directory to change to, the program and the tail; an empty first
    // field leaves the directory alone. The tail is printed as it was left, with its quotes.
    const Case cases[] = {
        {"RUN |C:\\X\\Y.EXE|a \"b c\"", "RUN C:\\X\\Y.EXE\nTAIL a \"b c\"\n"},
        {"RUN |C:\\X\\Y.EXE|", "RUN C:\\X\\Y.EXE\nTAIL \n"},
        {"QUIT", "QUIT\n"},
        // Pointers at the end of the address space read what is there, no further.
        {"RAW FFFF:FFF0 FFFF:FFFF", "RUN \nTAIL \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        // Starts from an empty log, so that the count below is this case's own.
        std::remove((home_ / "STANDIN.LOG").c_str());
        Plan({c.step});
        ProcessResult r = Run({"--dry-run"});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
        std::vector<std::string> starts = Starts();
        ASSERT_EQ(starts.size(), 1u);
        // 32768 is the argument of a first start; a restart gets 0 or a DOS error code instead.
        EXPECT_TRUE(Contains(starts[0], "ARG 32768 ")) << starts[0];
    }
}

TEST_F(LoaderRunTest, LowMemoryIsAnAnonymousMemoryFileWithTheDosScreen) {
    Plan({"QUIT"});
    ProcessResult r = Run();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> starts = Starts();
    ASSERT_EQ(starts.size(), 1u);
    // Linux shows a memory file under /memfd: in the links of /proc, so this name proves that no
    // file on disk is used.
    EXPECT_TRUE(Contains(starts[0], " FD /memfd:dorvek-lowmem")) << starts[0];
    // 65535 is the mark that ReadHandOff reports as Unmarked; it has to be there before the menu
    // can overwrite it.
    EXPECT_TRUE(Contains(starts[0], " WORD0 65535 ")) << "marked before the start: " << starts[0];
    EXPECT_TRUE(Contains(starts[0], " MODE 3 ")) << starts[0];
    EXPECT_TRUE(Contains(starts[0], "[0:Dorvek loader]")) << starts[0];
}

TEST_F(LoaderRunTest, OnlyTheLoaderHandsTheMenuAHistoryAndNoProgramSeesIt) {
    // A descriptor number the loader's own caller left in the environment
    // names nothing the loader made: neither the menu nor a program gets it.
    std::string bat = Batch("HISTVAR.BAT",
                            "echo \"${DORVEK_SCROLLBACK_FD:-none}\" > "
                            "\"$(dirname \"$0\")/histvar.out\"\n");
    Plan({"RUN |C:\\BIN\\SH|/C " + bat, "QUIT"});
    // Descriptor 0 exists in any case, so a number passed on unchecked would look valid.
    ProcessResult r = Run({}, nullptr, {{"DORVEK_SCROLLBACK_FD", "0"}});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(ReadFile(home_ / "histvar.out"), "none\n");
    std::vector<std::string> starts = Starts();
    ASSERT_EQ(starts.size(), 2u);
    for (const std::string& start : starts) {
        EXPECT_TRUE(Contains(start, " HISTORY none ")) << "nothing scrolled off yet: " << start;
    }
}

TEST_F(LoaderRunTest, TheMenuIsHandedTheRowsThatScrolledOffOldestFirst) {
    std::string bat = Batch("LINES.BAT",
                            "i=1\n"
                            "while [ $i -le 100 ]; do echo \"line $i\"; i=$((i + 1)); done\n");
    Plan({"RUN |C:\\BIN\\SH|/C " + bat, "QUIT"});
    ProcessResult r = Run();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> starts = Starts();
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_TRUE(Contains(starts[0], " HISTORY none ")) << starts[0];
    // Two lines of the banner, a blank one, the command line, 100 lines, how
    // it ended and the cursor's empty line: 106 rows, 25 on the screen.
    EXPECT_TRUE(Contains(starts[1], " HISTORY 81 [Dorvek loader] ")) << starts[1];
    // Rows count from 0, so this is the last but one of 25, with the cursor on the empty row 24.
    EXPECT_TRUE(Contains(starts[1], "[23:ended with exit status 0]")) << starts[1];
}

TEST_F(LoaderRunTest, RunsABatchFileWithItsWordsAndNoShellSeesTheTail) {
    // Records the number of words, each word, the current directory and whether the low memory
    // descriptor is visible to the program.
    std::string bat = Batch("ARGS.BAT",
                            "out=\"$(dirname \"$0\")/args.out\"\n"
                            "printf '%s\\n' \"$#\" \"$@\" > \"$out\"\n"
                            "pwd >> \"$out\"\n"
                            "echo \"${DORVEK_LOWMEM_FD:-none}\" >> \"$out\"\n");
    std::filesystem::create_directories(home_ / "Sub");
    // SUB has to find the host directory "Sub". The tail after the batch file is five words, as
    // the semicolon is one of them.
    Plan({"RUN " + home_dos_ + "SUB|C:\\BIN\\SH|/C " + bat + " one \"two words\" ; touch x",
          "QUIT"});
    ProcessResult r = Run();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(ReadFile(home_ / "args.out"),
              "5\none\ntwo words\n;\ntouch\nx\n" + (home_ / "Sub") + "\nnone\n");
    // Had a shell read the tail, "touch x" would have made a file, so x is looked for in each
    // directory a command might have run in.
    EXPECT_FALSE(Exists(home_ / "x"));
    EXPECT_FALSE(Exists(home_ / "Sub/x"));
    EXPECT_FALSE(Exists(work_ / "x"));

    std::vector<std::string> starts = Starts();
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_TRUE(Contains(starts[0], "ARG 32768 ")) << starts[0];
    EXPECT_TRUE(Contains(starts[1], "ARG 0 ")) << starts[1];
    EXPECT_TRUE(Contains(starts[1], " CWD " + (home_ / "Sub") + " "))
        << "the menu starts again in the directory it left: " << starts[1];
    EXPECT_TRUE(Contains(starts[1], "ended with exit status 0]")) << starts[1];
}

TEST_F(LoaderRunTest, RunsAProgramWithTheWordsOfItsTail) {
    // Ends with status 4 so that a program's own failure can be told from a failure to start it:
    // the screen shows the 4, but the menu gets 0.
    WriteFile(home_ / "echoargs",
              "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/echo.out\"\nexit 4\n", 0755);
    Plan({"RUN |" + home_dos_ + "ECHOARGS.EXE|x \"y z\"", "QUIT"});
    ProcessResult r = Run();
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(ReadFile(home_ / "echo.out"), "x\ny z\n");
    std::vector<std::string> starts = Starts();
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_TRUE(Contains(starts[1], "ARG 0 ")) << "a program that started reports no error";
    EXPECT_TRUE(Contains(starts[1], "ended with exit status 4]")) << starts[1];
}

TEST_F(LoaderRunTest, RestartsTheMenuWithTheCodeOfAProgramThatDidNotStart) {
    // This file lacks the execute permission, which gives DOS error 5. The next has it but is in
    // no format the system can run, which gives 11.
    WriteFile(home_ / "DATA.EXE", "data", 0644);
    WriteFile(home_ / "JUNK.EXE", "\x01\x02\x03 not a program", 0755);
    // A program whose DOS path has 79 characters, and a path of 80 that a
    // cut at 79 would turn into it.
    ASSERT_LT(home_dos_.size(), 70u);
    // Fills the DOS path up to exactly 79 characters: a home path of 30 gets 49 letters. The check
    // above leaves room for at least ten.
    const std::string longest(79 - home_dos_.size(), 'Q');
    WriteFile(home_ / longest, "#!/bin/sh\ntouch \"$0.ran\"\n", 0755);
    struct Case {
        std::string path;
        int code;
        std::string line = "";
    };
    const Case cases[] = {
        {home_dos_ + "MISSING.EXE", 2},
        {home_dos_ + "NODIR\\X.EXE", 3},
        {home_dos_ + "DATA.EXE", 5},
        {home_dos_ + "JUNK.EXE", 11},
        {home_dos_ + longest + "X", 3, "the program's path is longer than DOS's 79 characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::remove((home_ / "STANDIN.LOG").c_str());
        Plan({"RUN |" + c.path + "|", "QUIT"});
        ProcessResult r = Run();
        EXPECT_EQ(r.exit_code, 0) << r.err;
        std::vector<std::string> starts = Starts();
        ASSERT_EQ(starts.size(), 2u);
        EXPECT_TRUE(Contains(starts[0], "ARG 32768 ")) << starts[0];
        EXPECT_TRUE(Contains(starts[1], "ARG " + std::to_string(c.code) + " ")) << starts[1];
        EXPECT_TRUE(Contains(starts[1], "not started, DOS error " + std::to_string(c.code)))
            << starts[1];
        EXPECT_TRUE(Contains(starts[1], c.line)) << starts[1];
    }
    // The script at the 79-character path leaves this file when it runs, so its absence shows that
    // the longer path was refused whole.
    EXPECT_FALSE(Exists(home_ / (longest + ".ran"))) << "the path cut at 79 ran";
}

TEST_F(LoaderRunTest, StopsWithoutARestartWhenTheMenuLeavesNoCommand) {
    struct Case {
        std::string step;
        int exit_code;
        std::string message;
    };
    const Case cases[] = {
        {"NONE", 1, "without leaving a command"},
        {"EXIT 7", 1, "exit status 7"},
        {"KILL", 1, "signal 9"},
        {"EXIT 3", 3, ""},  // the script ended: the loader ends the same way
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        std::remove((home_ / "STANDIN.LOG").c_str());
        // QUIT is there for a restart that must not happen: with it, a wrong second start would
        // end cleanly and show as a second line in the log.
        Plan({c.step, "QUIT"});
        ProcessResult r = Run();
        EXPECT_EQ(r.exit_code, c.exit_code);
        EXPECT_TRUE(Contains(r.err, c.message)) << r.err;
        EXPECT_EQ(Starts().size(), 1u);
    }
}

TEST_F(LoaderRunTest, TermEndsTheLoaderAndTheCommand) {
    // With exec, sleep takes the shell's place and is itself the command the loader has to end.
    // The file "started" is written first, so the signal is sent once the command is running.
    std::string bat = Batch("WAIT.BAT", "echo > \"$(dirname \"$0\")/started\"\nexec sleep 30\n");
    Plan({"RUN |C:\\BIN\\SH|/C " + bat, "QUIT"});
    auto start = std::chrono::steady_clock::now();
    ProcessResult r = Run({}, [&](pid_t pid) {
        ASSERT_TRUE(WaitFor(home_ / "started"));
        kill(pid, SIGTERM);
    });
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 128 + SIGTERM) << r.err;
    // Well below the 30 seconds of the sleep, so the run cannot have ended by waiting for it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    EXPECT_EQ(Starts().size(), 1u);
}

TEST_F(LoaderRunTest, InterruptGoesToTheCommandNotTheLoader) {
    // The second of sleep leaves time for the signal to arrive while the batch file is running;
    // "done" shows that it went on to its end.
    std::string bat = Batch("SLOW.BAT",
                            "d=\"$(dirname \"$0\")\"\necho > \"$d/started\"\nsleep 1\n"
                            "echo > \"$d/done\"\n");
    Plan({"RUN |C:\\BIN\\SH|/C " + bat, "QUIT"});
    ProcessResult r = Run({}, [&](pid_t pid) {
        ASSERT_TRUE(WaitFor(home_ / "started"));
        kill(pid, SIGINT);  // to the loader alone
    });
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(Exists(home_ / "done"));
    // The second start shows that the loader outlived the signal and went back to the menu.
    EXPECT_EQ(Starts().size(), 2u);
}

}  // namespace

namespace {

TEST_F(LoaderRunTest, VersionAndHelpNameIt) {
    ProcessResult version = Run({"--version"});
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.out, std::string("dorvek ") + DORVEK_VERSION + "\n");
    EXPECT_TRUE(Contains(Run({"--help"}).out, "--version"));
    EXPECT_FALSE(Exists(home_ / "STANDIN.LOG"));
}

TEST_F(LoaderRunTest, WithoutADisplayTheLoaderAndTheMenuSaySoAtOnce) {
    Plan({"QUIT"});
    ProcessOptions opt;
    opt.cwd = work_.path();
    opt.env = {{"DORVEK_VIDEO", std::nullopt},     {"DISPLAY", std::nullopt},
               {"WAYLAND_DISPLAY", std::nullopt},  {"SDL_VIDEODRIVER", std::nullopt},
               {"DORVEK_LOWMEM_FD", std::nullopt}, {"DORVEK_SCRIPT", std::nullopt}};
    const std::vector<std::string> programs = {home_ / "dorvek",
                                               std::string(DORVEK_DIST_DIR) + "/DV0594.EXE"};
    for (const std::string& program : programs) {
        SCOPED_TRACE(program);
        // The menu takes a start argument, here 0, but the loader refuses unknown ones, so its
        // result is replaced by that of a run without arguments.
        ProcessResult r = RunProcess({program, "0"}, opt);
        if (program == programs[0]) r = RunProcess({program}, opt);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_code, 1);
        // One line for the user, with no second message from another layer.
        EXPECT_EQ(SplitLines(r.err).size(), 1u) << r.err;
        EXPECT_TRUE(Contains(r.err, "no display")) << r.err;
        EXPECT_TRUE(Contains(r.err, "DORVEK_VIDEO=headless")) << r.err;
    }
    EXPECT_FALSE(Exists(home_ / "STANDIN.LOG")) << "the loader started nothing";
}

TEST_F(LoaderRunTest, AMenuThatEndsWithoutAWordGetsTheReasonFromItsFiles) {
    struct Case {
        const char* what;
        std::function<void()> make;
        std::string reason;
    };
    const std::string ovl = home_ / "DORVEK.OVL";
    // Each case puts the resource file into one state, and the loader must name that state as the
    // likely reason. With a sound file it must offer none.
    const Case cases[] = {
        {"missing", [] {}, "its resource file " + ovl + " is missing"},
        {"a link to nothing", [&] { std::filesystem::create_symlink("/nowhere/DORVEK.OVL", ovl); },
         "is a link to /nowhere/DORVEK.OVL, which is not there"},
        {"a directory", [&] { std::filesystem::create_directory(ovl); }, "is not a regular file"},
        {"empty", [&] { WriteFile(ovl, ""); }, "is empty"},
        {"unreadable", [&] { WriteFile(ovl, "x", 0200); }, "you may not read its resource file"},
        {"nothing wrong", [&] { WriteFile(ovl, "x"); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string(c.what) == "unreadable" && geteuid() == 0) continue;  // root reads all
        // Clears what the case before left, be it a file, a directory or a link; the link itself
        // goes, not its target. Without this, making the next link or directory would fail.
        std::filesystem::remove_all(ovl);
        std::remove((home_ / "STANDIN.LOG").c_str());
        c.make();
        Plan({"NONE"});
        ProcessResult r = Run();
        EXPECT_EQ(r.exit_code, 1);
        // Without a reason the message ends right after "command"; with one, a colon leads on to
        // it.
        EXPECT_TRUE(Contains(
            r.err, "without leaving a command" + std::string(c.reason.empty() ? "\n" : ": ")))
            << r.err;
        EXPECT_TRUE(Contains(r.err, c.reason)) << r.err;
    }
}

}  // namespace
