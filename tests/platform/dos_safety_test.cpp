// The DOS personality where other users or odd files could harm ours: names
// that lead back to the host name they were made from, replacements through
// unique names, files that are not regular, the low-memory descriptor.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/devices/lowmem.h"
#include "platform/devices/machine.h"
#include "platform/dos/dos.h"
#include "tests/core/spine_support.h"

namespace {

using spine_test::Exists;
using spine_test::ReadFile;
using spine_test::ScopedEnv;
using spine_test::TempDir;
using spine_test::WriteFile;

class DosSafetyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        env_.Set("DORVEK_DRIVE_D", dir_.path());
        pc::BootTestMachine();
    }
    void TearDown() override { pc::ClearDosFaultsForTest(); }
    std::string Host(const std::string& rel) const { return dir_ / rel; }
    std::set<std::string> Names(const std::string& rel = "") const {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(Host(rel))) {
            names.insert(e.path().filename().string());
        }
        return names;
    }

    TempDir dir_;
    ScopedEnv env_;
};

TEST_F(DosSafetyTest, NamesTheMachineMadeLeadBackToTheirHostNames) {
    WriteFile(Host("menus/dorvek/DORVEK.DAT"), "ours");
    WriteFile(Host("MENUS/DORVEK/DORVEK.DAT"), "theirs");
    std::vector<std::string> look_alikes;
    EXPECT_EQ(pc::HostPath("D:\\MENUS\\DORVEK\\DORVEK.DAT", &look_alikes), "")
        << "a name never seen that fits two of the user's names names neither";
    EXPECT_EQ(look_alikes, (std::vector<std::string>{Host("MENUS"), Host("menus")}));

    const std::string dos = pc::DosPathOfHost(Host("menus/dorvek"));
    EXPECT_EQ(dos, "D:\\MENUS\\DORVEK");
    EXPECT_EQ(pc::HostPath(dos + "\\DORVEK.DAT"), Host("menus/dorvek/DORVEK.DAT"));
    EXPECT_EQ(pc::HostPath(pc::FExpand("d:\\menus\\dorvek\\..\\DORVEK\\dorvek.dat").View()),
              Host("menus/dorvek/DORVEK.DAT"))
        << "any spelling of the remembered names";
    EXPECT_EQ(pc::ChDir(dos), 0);
    EXPECT_EQ(pc::HostPath("NEW.DAT"), Host("menus/dorvek/NEW.DAT")) << "a file about to be made";

    // Find-first results lead back too, and a look-alike is never one of them.
    WriteFile(Host("list/data.txt"), "exact");
    WriteFile(Host("list/DATA.TXT"), "first");
    pc::SearchRec found;
    ASSERT_EQ(pc::FindFirst("D:\\LIST\\data.txt", 0x3F, found), 2) << "which one is not known";
    ASSERT_EQ(pc::FindFirst("D:\\LIST\\D*.TXT", 0x3F, found), 0);
    EXPECT_EQ(found.name, "DATA.TXT");
    EXPECT_EQ(pc::HostPath("D:\\LIST\\data.txt"), Host("list/DATA.TXT"));
    ASSERT_EQ(pc::FindFirst("D:\\*.*", 0x3F, found), 0);
    EXPECT_EQ(found.name, "LIST") << "MENUS leads to menus, so the upper-case twin is passed over";

    // A remembered name whose host entry is gone is not found, and is made again under its name.
    std::filesystem::remove_all(Host("menus"));
    EXPECT_EQ(pc::FindFirst("D:\\MENUS\\DORVEK\\DORVEK.DAT", 0x3F, found), 3);
    EXPECT_EQ(pc::HostPath("D:\\MENUS"), Host("menus"));
    // The names lie in low memory: the next program on the machine (the
    // loader after the menu) finds them, a new machine has none.
    pc::InitDos();
    EXPECT_EQ(pc::HostPath("D:\\MENUS"), Host("menus"));
    EXPECT_EQ(pc::HostPath("D:\\LIST\\data.txt"), Host("list/DATA.TXT"));
    pc::BootTestMachine();
    EXPECT_EQ(pc::HostPath("D:\\MENUS\\DORVEK\\DORVEK.DAT"), Host("MENUS/DORVEK/DORVEK.DAT"))
        << "a new machine remembers nothing";
}

// A DOS name the machine did not make, when several host names fit it, leads
// to the one owned by the user or root; none, or more than one, is
// ambiguous: it names no file, and the look-alikes are told.
TEST_F(DosSafetyTest, ANameThatFitsSeveralLeadsToTheUsersOwnOrToNone) {
    if (geteuid() != 0) GTEST_SKIP() << "giving files to another user needs root";
    enum Owner : char { kUser = 'u', kRoot = 'r', kOther = 'o' };
    struct Entry {
        const char* name;
        Owner owner;
    };
    struct Case {
        const char* what;
        std::vector<Entry> entries;
        const char* dos;
        const char* leads_to;  // nullptr: ambiguous
    };
    const Case cases[] = {
        {"one name fits, another user's", {{"tools", kOther}}, "TOOLS", "tools"},
        {"the user's beside another's exact twin",
         {{"toolsa", kUser}, {"TOOLSA", kOther}},
         "TOOLSA",
         "toolsa"},
        {"root's beside another's",
         {{"Bin", kRoot}, {"BIN", kOther}, {"bin", kOther}},
         "bin",
         "Bin"},
        {"an executable's .EXE name", {{"run", kUser}, {"RUN", kOther}}, "RUN.EXE", "run"},
        {"two of the user's", {{"data", kUser}, {"DATA", kUser}}, "DATA", nullptr},
        {"the user's and root's", {{"Lib", kUser}, {"LIB", kRoot}}, "LIB", nullptr},
        {"none of the user's", {{"x", kOther}, {"X", kOther}}, "X", nullptr},
    };
    constexpr uid_t kOtherUid = 4242;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = "case" + std::to_string(++n);
        std::vector<std::string> all;
        for (const Entry& e : c.entries) {
            const std::string host = Host(dir + "/" + e.name);
            WriteFile(host, "#!/bin/sh\n", 0755);
            const uid_t uid = e.owner == kOther ? kOtherUid : e.owner == kRoot ? 0 : geteuid();
            ASSERT_EQ(lchown(host.c_str(), uid, uid), 0);
            all.push_back(host);
        }
        std::sort(all.begin(), all.end());
        const std::string dos = "D:\\" + dir + "\\" + c.dos;
        std::vector<std::string> look_alikes;
        const std::string host = pc::HostPath(dos, &look_alikes);
        pc::SearchRec found;
        if (c.leads_to) {
            EXPECT_EQ(host, Host(dir + "/" + c.leads_to));
            EXPECT_TRUE(look_alikes.empty());
            EXPECT_EQ(pc::FindFirst(dos, 0x3F, found), 0);
        } else {
            EXPECT_EQ(host, "");
            EXPECT_EQ(look_alikes, all);
            EXPECT_EQ(pc::FindFirst(dos, 0x3F, found), 2);
            pc::FileRec f;
            EXPECT_NE(pc::FileReset(f, dos, 1), 0) << "no file opens under it";
        }
    }

    // A directory on the way counts as much as the file: the directory the
    // user owns is taken, and find-first makes the loader take it too.
    WriteFile(Host("tmp/tools/run.sh"), "ours", 0755);
    WriteFile(Host("tmp/TOOLS/run.sh"), "theirs", 0755);
    ASSERT_EQ(lchown(Host("tmp/TOOLS").c_str(), kOtherUid, kOtherUid), 0);
    pc::SearchRec found;
    ASSERT_EQ(pc::FindFirst("D:\\TMP\\TOOLS\\RUN.SH", 0x3F, found), 0);
    // Another name of root's that would leave the choice open turns up later.
    ASSERT_EQ(lchown(Host("tmp/TOOLS").c_str(), 0, 0), 0);
    pc::InitDos();
    EXPECT_EQ(pc::HostPath("D:\\TMP\\TOOLS\\RUN.SH"), Host("tmp/tools/run.sh"))
        << "the path the search checked";
}

// The names' table in low memory is bounded: past its 64 KiB new names are
// not kept, those of entries that are gone make room, and whatever another
// program left there is never read past the table.
TEST_F(DosSafetyTest, TheNamesTableStaysWithinItsMemory) {
    // A long directory name makes each record take about 230 bytes: 320
    // names are more than the table holds.
    const std::string many(200, 'm');
    const std::string dos = "D:\\" + many + "\\";
    constexpr int kFiles = 320;
    for (int i = 0; i < kFiles; ++i) WriteFile(Host(many + "/f" + std::to_string(i)), "");
    WriteFile(Host(many + "/Twin"), "");
    WriteFile(Host(many + "/TWIN"), "");
    pc::SearchRec found;
    ASSERT_EQ(pc::FindFirst(dos + "TW*", 0x3F, found), 0);  // remembers TWIN first
    for (int i = 0; i < kFiles; ++i) {
        ASSERT_EQ(pc::FindFirst(dos + "F" + std::to_string(i), 0x3F, found), 0);
    }
    EXPECT_EQ(pc::HostPath(dos + "twin"), Host(many + "/TWIN"))
        << "a full table keeps the names it has";
    // Names of files that are gone make room for new ones.
    for (int i = 0; i < kFiles; ++i) std::remove(Host(many + "/f" + std::to_string(i)).c_str());
    WriteFile(Host("late/Late"), "");
    WriteFile(Host("late/LATE"), "");
    ASSERT_EQ(pc::FindFirst("D:\\LATE\\L*", 0x3F, found), 0);
    EXPECT_EQ(pc::HostPath("D:\\LATE\\late"), Host("late/LATE"));

    // Records that run past the table, or are no records at all, hold no names.
    uint8_t* table = pc::LowPtr(pc::kDosNamesSeg, 0);
    for (uint32_t used : {0xFFF0u, 0x20u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(used);
        std::memset(table + 16, 0xFF, pc::kDosNamesBytes - 16);
        std::memcpy(table + 4, &used, sizeof used);
        pc::InitDos();
        EXPECT_EQ(pc::FindFirst("D:\\LATE\\LATE", 0x3F, found), 2) << "two names fit";
        EXPECT_EQ(pc::HostPath("D:\\LATE\\late"), "");
    }
}

TEST_F(DosSafetyTest, AReplacementLandsWholeKeepsModeAndBackupAndLeavesNoName) {
    WriteFile(Host("DATA.DAT"), "old", 0640);
    WriteFile(Host("DATA.BAK"), "older");
    pc::FileRec f;
    ASSERT_EQ(pc::FileReplace(f, "D:\\DATA.DAT", 1, false), 0);
    EXPECT_EQ(pc::FileBlockWrite(f, "new!", 4), 0);
    EXPECT_EQ(ReadFile(Host("DATA.DAT")), "old") << "nothing changes before the commit";
    EXPECT_EQ(pc::FileCommit(f, "D:\\DATA.BAK"), 0);
    EXPECT_EQ(ReadFile(Host("DATA.DAT")), "new!");
    EXPECT_EQ(ReadFile(Host("DATA.BAK")), "old");
    struct stat st;
    ASSERT_EQ(stat(Host("DATA.DAT").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Names(), (std::set<std::string>{"DATA.BAK", "DATA.DAT"}));

    // Without FileCommit nothing changes and the new name goes.
    ASSERT_EQ(pc::FileReplace(f, "D:\\DATA.DAT", 1, true), 0);
    char buf[4] = {};
    EXPECT_EQ(pc::FileBlockRead(f, buf, 4), 0);
    EXPECT_EQ(std::string(buf, 4), "new!") << "a copy of the contents";
    EXPECT_EQ(pc::FileBlockWrite(f, "x", 1), 0);
    EXPECT_EQ(pc::FileClose(f), 0);
    EXPECT_EQ(ReadFile(Host("DATA.DAT")), "new!");
    EXPECT_EQ(Names(), (std::set<std::string>{"DATA.BAK", "DATA.DAT"}));

    // A read-only target or one that is not a regular file is never replaced.
    chmod(Host("DATA.DAT").c_str(), 0444);
    EXPECT_EQ(pc::FileReplace(f, "D:\\DATA.DAT", 1, false), 5);
    std::filesystem::create_directory(Host("DIR.DAT"));
    EXPECT_EQ(pc::FileReplace(f, "D:\\DIR.DAT", 1, false), 5);
    EXPECT_EQ(pc::FileReplace(f, "D:\\NODIR\\X.DAT", 1, false), 3);
    EXPECT_EQ(pc::FileReplace(f, "D:\\NONE.DAT", 1, true), 2);
    EXPECT_EQ(ReadFile(Host("DATA.DAT")), "new!");
    EXPECT_EQ(Names(), (std::set<std::string>{"DATA.BAK", "DATA.DAT", "DIR.DAT"}));
}

TEST_F(DosSafetyTest, LeftoversOfAKilledReplacementGoOthersStay) {
    WriteFile(Host("DATA.DAT"), "old");
    WriteFile(Host(".DATA.DAT.k1ll3d"), "left by a killed save");
    WriteFile(Host(".DATA.DAT.abc"), "not our pattern");
    WriteFile(Host(".OTHER.DAT.k1ll3d"), "another file's");
    ASSERT_EQ(symlink(Host("DATA.DAT").c_str(), Host(".DATA.DAT.l1nk00").c_str()), 0);
    WriteFile(Host(".DATA.DAT.inuse0"), "a save going on now");
    int busy = open(Host(".DATA.DAT.inuse0").c_str(), O_RDONLY);
    ASSERT_GE(busy, 0);
    ASSERT_EQ(flock(busy, LOCK_EX), 0);

    pc::FileRec f;
    ASSERT_EQ(pc::FileReplace(f, "D:\\DATA.DAT", 1, false), 0);
    EXPECT_EQ(pc::FileCommit(f), 0);
    close(busy);
    EXPECT_EQ(Names(), (std::set<std::string>{"DATA.DAT", ".DATA.DAT.abc", ".OTHER.DAT.k1ll3d",
                                              ".DATA.DAT.l1nk00", ".DATA.DAT.inuse0"}));
}

TEST_F(DosSafetyTest, OnlyRegularFilesOpenAndNothingWaits) {
    ASSERT_EQ(mkfifo(Host("PIPE.DOC").c_str(), 0644), 0);
    std::filesystem::create_directory(Host("DIR.DAT"));
    for (const char* name : {"D:\\PIPE.DOC", "D:\\DIR.DAT"}) {
        SCOPED_TRACE(name);
        pc::FileRec f;
        pc::TextRec t;
        EXPECT_EQ(pc::FileReset(f, name, 1), 5);
        EXPECT_EQ(pc::FileReset(f, name, 1, pc::FileAccess::ReadOnly), 5);
        EXPECT_EQ(pc::TextReset(t, name), 5);
    }
    pc::FileRec f;
    EXPECT_EQ(pc::FileRewrite(f, "D:\\PIPE.DOC", 1), 5);

    // Reading only: a read-only file opens, and writing to it is refused.
    WriteFile(Host("RO.DAT"), "data", 0444);
    EXPECT_EQ(pc::FileReset(f, "D:\\RO.DAT", 1), 5);
    ASSERT_EQ(pc::FileReset(f, "D:\\RO.DAT", 1, pc::FileAccess::ReadOnly), 0);
    char buf[4];
    EXPECT_EQ(pc::FileBlockRead(f, buf, 4), 0);
    EXPECT_EQ(pc::FileBlockWrite(f, "x", 1), 5);
    EXPECT_EQ(pc::FileClose(f), 0);
}

TEST(LowMemoryDescriptor, AnythingButAFullMemoryFileEndsWithAMessage) {
    TempDir dir;
    WriteFile(dir / "empty", "");
    struct Case {
        const char* what;
        std::function<int()> open;
    };
    const Case cases[] = {
        {"an empty file", [&] { return open((dir / "empty").c_str(), O_RDWR); }},
        {"a directory", [&] { return open(dir.path().c_str(), O_RDONLY); }},
        {"a short memory file",
         [] {
             int fd = memfd_create("short", 0);
             return ftruncate(fd, 4096) == 0 ? fd : -1;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        spine_test::ProcessResult r = spine_test::RunInChild([&] {
            int fd = c.open();
            if (fd < 0) _exit(99);
            pc::AttachLowMemoryFd(fd);
            pc::SetMemB(0x9000, 0, 1);
            _exit(0);
        });
        EXPECT_EQ(r.signal, 0) << "no SIGBUS";
        EXPECT_EQ(r.exit_code, 1);
    }
}

}  // namespace
