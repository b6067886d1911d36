// The DOS personality on real temporary directories: drive D: is a fresh
// directory for each test.
#include "platform/dos/dos.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include "platform/devices/cpu.h"
#include "platform/devices/lowmem.h"
#include "platform/devices/machine.h"
#include "tests/core/spine_support.h"

namespace {

using spine_test::Exists;
using spine_test::Inode;
using spine_test::ReadFile;
using spine_test::ScopedEnv;
using spine_test::TempDir;
using spine_test::WriteFile;

// Fixture for the file tests: a test lays out host files through Host(), calls the pc functions
// with DOS paths, and then looks at the host directory again to see what really happened there.
class DosTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Set before the boot, so that the machine starts with D: already on the temporary
        // directory.
        env_.Set("DORVEK_DRIVE_D", dir_.path());
        // Cleared so that a value inherited from the surrounding environment cannot add a drive
        // the tests do not expect.
        env_.Set("DORVEK_DRIVE_E", std::nullopt);
        pc::BootTestMachine();
    }
    // Faults are set through a free function and not held by the fixture, so one that was not used
    // up could otherwise hit a later test.
    void TearDown() override { pc::ClearDosFaultsForTest(); }
    // Host path of a file below drive D:.
    std::string Host(const std::string& rel) const { return dir_ / rel; }

    // Declared before env_ and therefore destroyed after it: the directory still exists while the
    // environment object is torn down.
    TempDir dir_;
    ScopedEnv env_;
};

// HostPath resolves one component at a time: a name that fits one host entry takes that entry's
// spelling, while one that fits none is passed through unchanged, so a path can be asked for
// before its file exists.
TEST_F(DosTest, HostPathMatchesNamesWithoutRegardToCase) {
    WriteFile(Host("Mixed/Sub/file.txt"), "x");
    WriteFile(Host("dup/ABC"), "1");
    WriteFile(Host("dup/Abc"), "2");
    WriteFile(Host("dup/abc"), "3");
    struct Case {
        const char* dos;
        const char* host;  // relative to D:'s directory
    };
    const Case cases[] = {
        {"D:\\MIXED\\SUB\\FILE.TXT", "Mixed/Sub/file.txt"},
        {"d:/mixed/sub/File.Txt", "Mixed/Sub/file.txt"},
        {"D:\\Mixed\\.\\Sub\\..\\Sub\\file.txt", "Mixed/Sub/file.txt"},
        // Above the root stays at the root.
        {"D:\\..\\..\\MIXED", "Mixed"},
        // Missing components are kept as written.
        {"D:\\MIXED\\New.Dat", "Mixed/New.Dat"},
        {"D:\\NOPE\\Deeper\\x", "NOPE/Deeper/x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dos);
        EXPECT_EQ(pc::HostPath(c.dos), Host(c.host));
    }
    // Several names that fit, all the user's: which one is not known, not even
    // by the exact spelling.
    for (const char* dos : {"D:\\DUP\\abc", "D:\\DUP\\aBC", "D:\\DUP\\ABC\\X"}) {
        SCOPED_TRACE(dos);
        std::vector<std::string> look_alikes;
        EXPECT_EQ(pc::HostPath(dos, &look_alikes), "");
        // The list comes in byte order, capitals before small letters. It names the entries at the
        // component where the choice arose, so D:\DUP\ABC\X reports the three entries of dup and
        // not paths ending in X.
        EXPECT_EQ(look_alikes,
                  (std::vector<std::string>{Host("dup/ABC"), Host("dup/Abc"), Host("dup/abc")}));
    }
    EXPECT_EQ(pc::HostPath("Q:\\X"), "") << "a drive that does not exist";
    // The explicit length carries the embedded NUL into the string; built from the literal alone
    // it would end at D:\A and test an ordinary path.
    EXPECT_EQ(pc::HostPath(std::string("D:\\A\0B", 7)), "") << "a NUL never reaches the host";
}

// The .EXE alias depends on two things on the host: the execute bit, and a name without an
// extension. The file modes below are therefore part of the test data.
TEST_F(DosTest, ExecutableWithoutExtensionIsAlsoSeenAsExe) {
    WriteFile(Host("bin/tool"), "#!/bin/sh\n", 0755);
    WriteFile(Host("bin/plain"), "data", 0644);
    WriteFile(Host("bin/both"), "#!/bin/sh\n", 0755);
    WriteFile(Host("bin/BOTH.EXE"), "real", 0644);
    WriteFile(Host("bin/run.sh"), "#!/bin/sh\n", 0755);
    struct Case {
        const char* dos;
        const char* host;
    };
    const Case cases[] = {
        {"D:\\BIN\\TOOL.EXE", "bin/tool"},         {"D:\\BIN\\TOOL", "bin/tool"},
        {"D:\\BIN\\PLAIN.EXE", "bin/PLAIN.EXE"},    // not executable: no such name
        {"D:\\BIN\\BOTH.EXE", "bin/BOTH.EXE"},      // a real NAME.EXE wins
        {"D:\\BIN\\RUN.SH.EXE", "bin/RUN.SH.EXE"},  // has an extension already
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dos);
        EXPECT_EQ(pc::HostPath(c.dos), Host(c.host));
    }
    pc::SearchRec found;
    ASSERT_EQ(pc::FindFirst("D:\\BIN\\TOOL.EXE", 0x3F, found), 0);
    EXPECT_EQ(found.name, "TOOL.EXE");
    // Find-first reports the missing name, whereas HostPath above still returned a path for it: a
    // path from HostPath does not mean that the file exists.
    EXPECT_EQ(pc::FindFirst("D:\\BIN\\PLAIN.EXE", 0x3F, found), 2);
    // The alias also takes part in wildcard matching, so T*.EXE finds the host file tool.
    ASSERT_EQ(pc::FindFirst("D:\\BIN\\T*.EXE", 0x3F, found), 0);
    EXPECT_EQ(found.name, "TOOL.EXE");
}

TEST_F(DosTest, DosPathOfHostIsUpperCaseWithBackslashes) {
    WriteFile(Host("Mixed/Sub/file.txt"), "x");
    EXPECT_EQ(pc::DosPathOfHost(Host("Mixed/Sub")), "D:\\MIXED\\SUB");
    EXPECT_EQ(pc::DosPathOfHost(Host("Mixed/Sub/file.txt")), "D:\\MIXED\\SUB\\FILE.TXT");
    // The drive's own directory becomes the root and keeps its trailing backslash; the bare D:
    // would mean the current directory on that drive.
    EXPECT_EQ(pc::DosPathOfHost(dir_.path()), "D:\\");
    // Drive C: is the root of the host: everything else is there.
    EXPECT_EQ(pc::DosPathOfHost("/usr/bin"), "C:\\USR\\BIN");
    // A sibling whose name starts like D:'s directory is not on D:.
    EXPECT_EQ(pc::DosPathOfHost(dir_.path() + "x/y").substr(0, 2), "C:");

    // C: moves from the host's root to a directory inside D:'s, so the two roots are nested and
    // /usr/bin lies below neither.
    ScopedEnv only_d{{"DORVEK_DRIVE_C", dir_ / "Mixed"}};
    // The changed drive setting takes effect with a new start of DOS, without booting a new
    // machine.
    pc::InitDos();
    EXPECT_EQ(pc::DosPathOfHost("/usr/bin"), "") << "no drive holds it";
    // This path lies below both roots and could be D:\MIXED\SUB or C:\SUB; the deeper root
    // decides.
    EXPECT_EQ(pc::DosPathOfHost(Host("Mixed/Sub")), "C:\\SUB") << "the longer root wins";
    EXPECT_EQ(pc::DosPathOfHost(Host("other")), "D:\\OTHER");
}

TEST_F(DosTest, ExpandAndSplit) {
    WriteFile(Host("Work/a.txt"), "x");
    ASSERT_EQ(pc::ChDir("C:\\USR"), 0);
    // The order matters: C: keeps USR as its directory, and D: is left as the current drive. That
    // is why prog.exe expands below D:\WORK while c:relative expands below C:\USR.
    ASSERT_EQ(pc::ChDir("D:\\WORK"), 0);
    struct Case {
        const char* in;
        const char* out;
    };
    // Expansion works on the text alone: most of these names have no file behind them. A trailing
    // backslash is kept, and .. removes the component before it, so ..\x\y.bat from D:\WORK gives
    // D:\X\Y.BAT.
    const Case expand[] = {
        {"prog.exe", "D:\\WORK\\PROG.EXE"},
        {"..\\x\\y.bat", "D:\\X\\Y.BAT"},
        {"./sub/./n", "D:\\WORK\\SUB\\N"},
        {"D:\\", "D:\\"},
        {"d:", "D:\\WORK"},
        {"C:\\Usr\\bin\\", "C:\\USR\\BIN\\"},
        {"c:relative", "C:\\USR\\RELATIVE"},
    };
    for (const Case& c : expand) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(pc::FExpand(c.in).Str(), c.out);
    }
    std::string longName = "D:\\" + std::string(100, 'a');
    EXPECT_EQ(pc::FExpand(longName).Size(), 79u);

    struct Split {
        const char* path;
        const char* dir;
        const char* name;
        const char* ext;
    };
    // The extension starts at the last dot after the directory part and holds at most four
    // characters including the dot, so .LONGEXT becomes .LON. A dot in a directory name does not
    // count, and a bare C: belongs to the directory part.
    const Split splits[] = {
        {"C:\\DIR\\NAME.EXT", "C:\\DIR\\", "NAME", ".EXT"},
        {"C:\\NAME", "C:\\", "NAME", ""},
        {"C:\\A.B\\NAME", "C:\\A.B\\", "NAME", ""},
        {"C:\\ARCHIVE.TAR.GZ", "C:\\", "ARCHIVE.TAR", ".GZ"},
        {"C:\\NAME.LONGEXT", "C:\\", "NAME", ".LON"},
        {"C:\\NAME.", "C:\\", "NAME", "."},
        {"C:NAME.COM", "C:", "NAME", ".COM"},
        {"NAME.BAT", "", "NAME", ".BAT"},
    };
    for (const Split& s : splits) {
        SCOPED_TRACE(s.path);
        ShortString dir, name, ext;
        pc::FSplit(s.path, dir, name, ext);
        EXPECT_EQ(dir.Str(), s.dir);
        EXPECT_EQ(name.Str(), s.name);
        EXPECT_EQ(ext.Str(), s.ext);
    }
}

TEST_F(DosTest, ChDirKeepsOneDirectoryPerDriveInLowMemory) {
    WriteFile(Host("One/Two/f"), "x");
    EXPECT_EQ(pc::ChDir("D:\\one\\two"), 0);
    // Drives count from 0 for A:, so D: is 3.
    EXPECT_EQ(pc::CurrentDrive(), 3);
    EXPECT_EQ(pc::CurrentDirectory().Str(), "D:\\ONE\\TWO");
    EXPECT_EQ(pc::ChDir("C:\\USR"), 0);
    EXPECT_EQ(pc::CurrentDirectory().Str(), "C:\\USR");
    // A bare drive only selects it; its directory is as it was.
    EXPECT_EQ(pc::ChDir("D:"), 0);
    EXPECT_EQ(pc::CurrentDirectory().Str(), "D:\\ONE\\TWO");
    // A relative path starts from the directory that was just restored for D:, so this leads from
    // ONE\TWO to ONE.
    EXPECT_EQ(pc::ChDir(".."), 0);
    EXPECT_EQ(pc::CurrentDirectory().Str(), "D:\\ONE");

    struct Bad {
        const char* path;
        uint16_t code;
    };
    // A drive that does not exist gives 15, and a path that is no directory gives 3, the empty
    // path included.
    const Bad bad[] = {
        {"D:\\ONE\\TWO\\F", 3},  // a file
        {"D:\\MISSING", 3},     {"", 3}, {"Q:\\", 15}, {"Q:", 15},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.path);
        EXPECT_EQ(pc::ChDir(b.path), b.code);
        EXPECT_EQ(pc::CurrentDirectory().Str(), "D:\\ONE") << "a failed change changes nothing";
    }

    // The state outlives a new start of DOS on the same memory...
    pc::InitDos();
    EXPECT_EQ(pc::CurrentDirectory().Str(), "D:\\ONE");
    // ...while a fresh machine starts from the host's working directory.
    pc::BootTestMachine();
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // Compared with the translated working directory and not with a fixed path, so the test passes
    // wherever it is started.
    EXPECT_EQ(pc::CurrentDirectory().Str(), pc::DosPathOfHost(cwd));
}

TEST_F(DosTest, FindFirstHonoursTheAttributeMask) {
    WriteFile(Host("dir/file.txt"), "12345");
    WriteFile(Host("dir/.hidden"), "h");
    WriteFile(Host("dir/ro.txt"), "r", 0444);
    std::filesystem::create_directories(Host("dir/Sub"));
    struct Case {
        const char* path;
        uint8_t mask;
        uint16_t code;
        const char* name;
        uint8_t attr;
    };
    // The mask admits entries beyond the ordinary ones: 0x10 directories, 0x02 hidden files, which
    // here are names with a leading dot. Read-only files need no bit, so RO.TXT is found with mask
    // 0 and reports 0x21, archive plus read-only. A plain name that is missing gives 2, a wildcard
    // without a match 18, and a bad directory or drive 3. *.TXT must give FILE.TXT although RO.TXT
    // fits too, whatever order the host lists them in.
    const Case cases[] = {
        {"D:\\DIR\\FILE.TXT", 0x00, 0, "FILE.TXT", 0x20},
        {"D:\\DIR\\RO.TXT", 0x00, 0, "RO.TXT", 0x21},
        {"D:\\DIR\\SUB", 0x00, 2, "", 0},
        {"D:\\DIR\\SUB", 0x10, 0, "SUB", 0x10},
        {"D:\\DIR\\SUB", 0x3F, 0, "SUB", 0x10},
        {"D:\\DIR\\.HIDDEN", 0x00, 2, "", 0},
        {"D:\\DIR\\.HIDDEN", 0x3F, 0, ".HIDDEN", 0x22},
        {"D:\\DIR\\*.TXT", 0x3F, 0, "FILE.TXT", 0x20},
        {"D:\\DIR\\*.COM", 0x3F, 18, "", 0},
        {"D:\\DIR\\NONE.TXT", 0x3F, 2, "", 0},
        {"D:\\NODIR\\FILE.TXT", 0x3F, 3, "", 0},
        {"D:\\DIR\\FILE.TXT\\X", 0x3F, 3, "", 0},
        {"Q:\\FILE.TXT", 0x3F, 3, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        pc::SearchRec found;
        EXPECT_EQ(pc::FindFirst(c.path, c.mask, found), c.code);
        // After a failure only the code is checked; the contents of the record are not relied on.
        if (c.code != 0) continue;
        EXPECT_EQ(found.name, c.name);
        EXPECT_EQ(found.attr, c.attr);
    }
    pc::SearchRec found;
    ASSERT_EQ(pc::FindFirst("D:\\DIR\\FILE.TXT", 0, found), 0);
    EXPECT_EQ(found.size, 5u);
}

TEST_F(DosTest, RecordFilesReadWriteAndReportCodes) {
    pc::FileRec f;
    // The last argument is the record size in bytes. Counts and positions in the calls that follow
    // are in records of that size.
    ASSERT_EQ(pc::FileRewrite(f, "D:\\Rec.Dat", 4), 0);
    EXPECT_TRUE(Exists(Host("Rec.Dat"))) << "a new file takes the name as written";
    const char data[] = "AAAABBBBCCCC";
    // Three records of 4 bytes write 12 bytes, which leaves out the literal's terminating NUL.
    EXPECT_EQ(pc::FileBlockWrite(f, data, 3), 0);
    EXPECT_EQ(pc::FileClose(f), 0);
    EXPECT_EQ(pc::FileClose(f), 103) << "closing twice";

    ASSERT_EQ(pc::FileReset(f, "d:\\REC.DAT", 4), 0);
    uint32_t records = 0;
    EXPECT_EQ(pc::FileSize(f, records), 0);
    EXPECT_EQ(records, 3u);
    // Record 1 starts at byte 4, so the two records read next are BBBB and CCCC, and the position
    // is then at the end of the file.
    EXPECT_EQ(pc::FileSeek(f, 1), 0);
    char buf[8] = {};
    EXPECT_EQ(pc::FileBlockRead(f, buf, 2), 0);
    EXPECT_EQ(std::string(buf, 8), "BBBBCCCC");
    EXPECT_EQ(pc::FileBlockRead(f, buf, 1), 100) << "a read past the end";
    EXPECT_EQ(pc::FileSeek(f, 0), 0);
    // Writing after a seek overwrites in place: only the first 4 bytes change and the file keeps
    // its length.
    EXPECT_EQ(pc::FileBlockWrite(f, "ZZZZ", 1), 0);
    EXPECT_EQ(pc::FileFlush(f), 0);
    EXPECT_EQ(pc::FileClose(f), 0);
    EXPECT_EQ(ReadFile(Host("Rec.Dat")), "ZZZZBBBBCCCC");

    // Whole records only: a part record at the end does not count.
    WriteFile(Host("part.dat"), std::string(10, 'x'));
    ASSERT_EQ(pc::FileReset(f, "D:\\PART.DAT", 4), 0);
    EXPECT_EQ(pc::FileSize(f, records), 0);
    // 10 bytes divided by 4 gives 2 whole records, with 2 bytes left over.
    EXPECT_EQ(records, 2u);
    EXPECT_EQ(pc::FileClose(f), 0);

    // A record that was never opened gives the same 103 as one already closed.
    pc::FileRec closed;
    EXPECT_EQ(pc::FileBlockRead(closed, buf, 1), 103);
    EXPECT_EQ(pc::FileBlockWrite(closed, buf, 1), 103);
    EXPECT_EQ(pc::FileSeek(closed, 0), 103);
    EXPECT_EQ(pc::FileSize(closed, records), 103);
}

TEST_F(DosTest, OpenFailuresGiveDosCodes) {
    WriteFile(Host("ro.dat"), "r", 0444);
    std::filesystem::create_directories(Host("adir"));
    struct Case {
        const char* path;
        uint16_t reset;
        uint16_t rewrite;
    };
    // Reset needs an existing file and Rewrite makes one, so MISSING.DAT differs between the two:
    // 2, then 0. A missing directory or drive gives 3 for both.
    const Case cases[] = {
        {"D:\\MISSING.DAT", 2, 0}, {"D:\\NODIR\\X.DAT", 3, 3},
        {"D:\\RO.DAT", 5, 5},  // the read-only attribute refuses every user
        {"D:\\ADIR", 5, 5},        {"Q:\\X.DAT", 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        pc::FileRec f;
        // Reset has to come first: Rewrite creates MISSING.DAT, and a Reset after it would find
        // the file.
        EXPECT_EQ(pc::FileReset(f, c.path, 1), c.reset);
        if (c.reset == 0) pc::FileClose(f);
        EXPECT_EQ(pc::FileRewrite(f, c.path, 1), c.rewrite);
        if (c.rewrite == 0) pc::FileClose(f);
    }
    // The refused Rewrite must not have emptied the file before it noticed the attribute.
    EXPECT_EQ(ReadFile(Host("ro.dat")), "r");
}

TEST_F(DosTest, EraseAndRenameFollowDos) {
    WriteFile(Host("a.txt"), "a");
    WriteFile(Host("b.txt"), "b");
    WriteFile(Host("ro.txt"), "r", 0444);
    std::filesystem::create_directories(Host("adir"));
    // The host's own rename would silently replace B.TXT, so the existing target has to be noticed
    // beforehand.
    EXPECT_EQ(pc::FileRename("D:\\A.TXT", "D:\\B.TXT"), 5) << "never over an existing file";
    EXPECT_EQ(ReadFile(Host("b.txt")), "b");
    EXPECT_EQ(pc::FileRename("D:\\NONE.TXT", "D:\\C.TXT"), 2);
    EXPECT_EQ(pc::FileRename("D:\\A.TXT", "C:\\A.TXT"), 17) << "not the same drive";
    EXPECT_EQ(pc::FileRename("D:\\A.TXT", "D:\\C.TXT"), 0);
    // The new file takes the spelling given in the call, capitals included; the rename to c.txt
    // below depends on this.
    EXPECT_EQ(ReadFile(Host("C.TXT")), "a");
    // Here the target name already fits a file, namely the source itself. The check for an
    // existing target has to let this case through.
    EXPECT_EQ(pc::FileRename("D:\\C.TXT", "D:\\c.txt"), 0) << "a change of case";
    EXPECT_EQ(ReadFile(Host("c.txt")), "a");

    EXPECT_EQ(pc::FileErase("D:\\NONE.TXT"), 2);
    EXPECT_EQ(pc::FileErase("D:\\NODIR\\X.TXT"), 3);
    EXPECT_EQ(pc::FileErase("D:\\ADIR"), 5);
    // On the host, deleting depends on the directory's permissions and not on the file's mode, so
    // this refusal has to come from the DOS layer.
    EXPECT_EQ(pc::FileErase("D:\\RO.TXT"), 5);
    EXPECT_TRUE(Exists(Host("ro.txt")));
    EXPECT_EQ(pc::FileErase("D:\\B.TXT"), 0);
    EXPECT_FALSE(Exists(Host("b.txt")));
}

TEST_F(DosTest, InjectedFaultHitsTheNthCallOnly) {
    pc::FileRec f;
    ASSERT_EQ(pc::FileRewrite(f, "D:\\F.DAT", 1), 0);
    // Arms the second write from here to fail with 150. The fault is used up by that call, so the
    // third write succeeds again.
    pc::SetDosFaultForTest(pc::DosOp::Write, 2, 150);
    EXPECT_EQ(pc::FileBlockWrite(f, "a", 1), 0);
    EXPECT_EQ(pc::FileBlockWrite(f, "b", 1), 150);
    EXPECT_EQ(pc::FileBlockWrite(f, "c", 1), 0);
    EXPECT_EQ(pc::FileClose(f), 0);
    // The failed write did not move the file position either: c follows a directly, without a gap.
    EXPECT_EQ(ReadFile(Host("F.DAT")), "ac") << "the failed call did nothing";

    // Left armed, this would make the next create fail with 150; the success below shows that
    // InitDos removed it.
    pc::SetDosFaultForTest(pc::DosOp::Create, 1, 150);
    pc::InitDos();
    EXPECT_EQ(pc::FileRewrite(f, "D:\\G.DAT", 1), 0) << "InitDos clears the faults";
    pc::FileClose(f);
}

TEST_F(DosTest, WritesToARunningExecutableReplaceItOnClose) {
    // A copy of a real program, running while it is patched.
    spine_test::CopyFile("/bin/sleep", Host("RUNNING"));
    // An unusual mode, so that finding it again after the replacement cannot be the effect of a
    // default.
    chmod(Host("RUNNING").c_str(), 0751);
    std::string before = ReadFile(Host("RUNNING"));
    pid_t pid = fork();
    if (pid == 0) {
        execl(Host("RUNNING").c_str(), "RUNNING", "30", static_cast<char*>(nullptr));
        // Reached only if execl fails; _exit leaves the child without running the test program's
        // exit handlers.
        _exit(127);
    }
    // Wait until the process runs the file (open for writing fails then).
    for (int i = 0; i < 200; ++i) {
        int fd = open(Host("RUNNING").c_str(), O_WRONLY);
        if (fd < 0 && errno == ETXTBSY) break;
        // Closed again at once, because execl refuses a file that is open for writing.
        if (fd >= 0) close(fd);
        usleep(10000);
    }
    // The inode tells a file changed in place from a new one put under the same name; the contents
    // alone could not show that.
    ino_t old_inode = Inode(Host("RUNNING"));

    pc::FileRec f;
    ASSERT_EQ(pc::FileReset(f, "D:\\RUNNING", 1), 0);
    EXPECT_EQ(pc::FileClose(f), 0);
    EXPECT_EQ(Inode(Host("RUNNING")), old_inode) << "no write, no replacement";

    ASSERT_EQ(pc::FileReset(f, "D:\\RUNNING", 1), 0);
    ASSERT_EQ(pc::FileSeek(f, 100), 0);
    // The host refuses writes to a program that is running, so the change has to be gathered
    // elsewhere and take over the name on close.
    EXPECT_EQ(pc::FileBlockWrite(f, "XYZ", 3), 0);
    EXPECT_EQ(ReadFile(Host("RUNNING")), before) << "the original stays whole until the close";
    EXPECT_EQ(pc::FileClose(f), 0);

    std::string after = ReadFile(Host("RUNNING"));
    std::string expected = before;
    expected.replace(100, 3, "XYZ");
    EXPECT_EQ(after, expected);
    struct stat st;
    ASSERT_EQ(stat(Host("RUNNING").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0751u) << "the mode is kept";
    EXPECT_NE(st.st_ino, old_inode);
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1) << "no copy is left behind";

    // Done last, so that the program is still running during all the checks above; waitpid then
    // collects the child so that no zombie remains.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

TEST_F(DosTest, TextFilesEndLinesAtCrLfOrEitherAndStopAtCtrlZ) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> lines;
    };
    // CR, LF and CR LF each end one line, but LF CR is two ends, so p\n\rq has an empty line in
    // the middle. A last line without an end still counts, and an empty file has no lines. With
    // 65535 letters the CR is the last byte of the first block and the LF the first of the next,
    // yet they must count as one end. Lines are cut to the 255 characters a ShortString holds. The
    // literals are split after \x1A because a following d would be read as another hex digit.
    const Case cases[] = {
        {"crlf", "one\r\ntwo\r\n", {"one", "two"}},
        {"mixed", "a\rb\nc\r\nd", {"a", "b", "c", "d"}},
        {"blank lines", "\n\r\n\rx", {"", "", "", "x"}},
        {"ctrl-z",
         "kept\r\nalso\x1A"
         "dropped\r\n",
         {"kept", "also"}},
        {"lf cr", "p\n\rq", {"p", "", "q"}},
        {"empty", "", {}},
        // The file is read a block (64 KiB) at a time.
        {"cr lf split by a block", std::string(65535, 'a') + "\r\nb", {std::string(255, 'a'), "b"}},
        {"a line over blocks", std::string(200000, 'x') + "\ny", {std::string(255, 'x'), "y"}},
        {"ctrl-z in a later block",
         "z" + std::string(65540, ' ') +
             "\x1A"
             "gone\r\n",
         {"z" + std::string(254, ' ')}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(Host("t.txt"), c.bytes);
        pc::TextRec t;
        ASSERT_EQ(pc::TextReset(t, "D:\\T.TXT"), 0);
        std::vector<std::string> got;
        while (!pc::TextEof(t)) {
            ShortString line;
            ASSERT_EQ(pc::TextReadLn(t, line), 0);
            got.push_back(line.Str());
        }
        EXPECT_EQ(got, c.lines);
        ShortString past;
        EXPECT_EQ(pc::TextReadLn(t, past), 0);
        EXPECT_TRUE(past.Empty()) << "reading at the end gives an empty line";
        EXPECT_EQ(pc::TextClose(t), 0);
    }

    WriteFile(Host("long.txt"), std::string(300, 'L') + "\r\nnext\r\n");
    pc::TextRec t;
    ASSERT_EQ(pc::TextReset(t, "D:\\LONG.TXT"), 0);
    ShortString line;
    // The limit of 67 shortens what is returned, not what is consumed: the other 233 letters are
    // passed over up to the line end, so the next call starts at next.
    EXPECT_EQ(pc::TextReadLn(t, line, 67), 0);
    EXPECT_EQ(line.Size(), 67u) << "the rest of a long line is skipped";
    EXPECT_EQ(pc::TextReadLn(t, line, 67), 0);
    EXPECT_EQ(line, "next");
    EXPECT_EQ(pc::TextClose(t), 0);
    EXPECT_EQ(pc::TextClose(t), 103);
    EXPECT_EQ(pc::TextReset(t, "D:\\NONE.TXT"), 2);
}

// A reader asks for at most so many bytes of a file: a sparse file of 6 GB
// (one line without an end after the text) reads as its first bytes.
TEST_F(DosTest, TextFilesAreReadNoFurtherThanTheReaderAsks) {
    WriteFile(Host("big.txt"), "one\r\ntwo\r\n");
    // Extends the 10 bytes of text with zeros that take up no disk space; reading them all would
    // be slow and would show at once.
    ASSERT_EQ(truncate(Host("big.txt").c_str(), 6LL << 30), 0);
    struct Case {
        uint64_t limit;
        std::vector<std::string> lines;
    };
    // The limit counts bytes of the file, line ends included: 7 covers one with its CR LF and then
    // tw. With 1 MiB the zeros after the text form a single line without an end, cut to 255
    // characters.
    const Case cases[] = {
        {7, {"one", "tw"}},
        {10, {"one", "two"}},
        {1 << 20, {"one", "two", std::string(255, '\0')}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        pc::TextRec t;
        ASSERT_EQ(pc::TextReset(t, "D:\\BIG.TXT", c.limit), 0);
        std::vector<std::string> got;
        // The bound on the count ends the loop even if the end of the file were never reported.
        while (!pc::TextEof(t) && got.size() < 10) {
            ShortString line;
            ASSERT_EQ(pc::TextReadLn(t, line), 0);
            got.push_back(line.Str());
        }
        EXPECT_EQ(got, c.lines);
        // A line may run over many blocks, but the buffer must not grow with it.
        EXPECT_LE(t.buffer.capacity(), 65536u) << "one block is held";
        EXPECT_EQ(pc::TextClose(t), 0);
    }
}

TEST_F(DosTest, InterruptVectorsThroughInt21) {
    // The offset comes first and the segment second, as the checks of bx and es below show.
    pc::FarPtr handler{0x1234, 0x5678};
    pc::DosSetVector(0x60, handler);
    EXPECT_EQ(pc::GetIntVector(0x60), handler);
    pc::Registers r;
    // AH = 0x35 asks for a vector and AL = 0x60 says which; the answer comes back in ES:BX.
    r.ax = 0x3560;
    pc::Intr(0x21, r);
    EXPECT_EQ(r.bx, 0x1234);
    EXPECT_EQ(r.es, 0x5678);
    EXPECT_FALSE(r.carry);
    EXPECT_EQ(pc::DosGetVector(0x60), handler);

    r = pc::Registers{};
    // AH = 0x25 sets the vector in AL, here 0x61, from DS:DX. It is read back through GetIntVector
    // to show that both routes reach the same table.
    r.ax = 0x2561;
    r.ds = 0x1111;
    r.dx = 0x2222;
    pc::Intr(0x21, r);
    EXPECT_EQ(pc::GetIntVector(0x61), (pc::FarPtr{0x2222, 0x1111}));

    r = pc::Registers{};
    r.ax = 0x4C00;  // not a service of ours
    pc::Intr(0x21, r);
    // The carry flag is how a caller learns that the call failed, so an unknown function has to
    // set it and not return quietly.
    EXPECT_TRUE(r.carry);
}

TEST(DosErrnoTable, MapsHostErrorsToDosCodes) {
    struct Case {
        int err;
        pc::IoDirection dir;
        uint16_t code;
    };
    // The direction matters for errors that do not say what was being done: EIO is 100 when
    // reading and 101 when writing. EROFS gives 150 with or without a direction.
    const Case cases[] = {
        {ENOENT, pc::IoDirection::None, 2},  {ENOTDIR, pc::IoDirection::None, 3},
        {EMFILE, pc::IoDirection::None, 4},  {EACCES, pc::IoDirection::None, 5},
        {EPERM, pc::IoDirection::None, 5},   {EBADF, pc::IoDirection::None, 6},
        {ENOMEM, pc::IoDirection::None, 8},  {EROFS, pc::IoDirection::Write, 150},
        {EROFS, pc::IoDirection::None, 150}, {ENOSPC, pc::IoDirection::Write, 101},
        {EIO, pc::IoDirection::Read, 100},   {EIO, pc::IoDirection::Write, 101},
        {EXDEV, pc::IoDirection::None, 17},  {ENOEXEC, pc::IoDirection::None, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        EXPECT_EQ(pc::ErrnoToDos(c.err, c.dir), c.code);
    }
}

}  // namespace
