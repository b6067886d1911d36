// DOS's limits on paths met by a user's files: a home or a program whose DOS
// path is longer than DOS holds gives an error, never the shorter path that
// a cut would leave (another directory, another program). The built loader
// and menu run headless with a script, in homes of chosen lengths.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "actions/entries.h"
#include "tests/core/spine_support.h"
#include "tests/e2e/shot_text.h"

namespace {

using spine_test::Contains;
using spine_test::Exists;
using spine_test::ProcessOptions;
using spine_test::ProcessResult;
using spine_test::ReadFile;
using spine_test::TempDir;
using spine_test::WriteFile;

// The DOS path of a host path on drive C: (the host's root).
std::size_t DosLength(const std::string& host) {
    return 2 + host.size();
}

// A directory under `base` whose DOS path is `length` characters long,
// made of components of at most 60 characters.
std::string DirectoryOfDosLength(const std::string& base, std::size_t length) {
    std::string dir = base;
    while (DosLength(dir) < length) {
        std::size_t left = length - DosLength(dir) - 1;  // the separator
        std::size_t part = left > 60 ? 60 : left;
        if (left > 60 && left - 60 < 2) part = left - 2;  // leave room for a last part
        dir += "/" + std::string(part, 'd');
    }
    std::filesystem::create_directories(dir);
    return dir;
}

class LimitsE2e : public testing::Test {
  protected:
    // A home with the shipped programs and entries of the test's choosing.
    void MakeHome(const std::string& home, const std::vector<MenuEntry>& entries) {
        for (const char* f : {"DV0594.EXE", "DORVEK.OVL", "dorvek"}) {
            spine_test::CopyFile(std::string(DORVEK_DIST_DIR) + "/" + f, home + "/" + f);
        }
        std::vector<MenuEntry> all = entries;
        all.resize(kEntrySlots);
        WriteFile(home + "/DORVEK.DAT", std::string(reinterpret_cast<const char*>(all.data()),
                                                    all.size() * sizeof(MenuEntry)));
    }
    ProcessResult Run(const std::string& home, const std::string& script) {
        WriteFile(base_ / "script.txt", script);
        ProcessOptions opt;
        opt.cwd = home;
        opt.timeout_ms = 60000;
        opt.env = {{"DORVEK_VIDEO", "headless"},
                   {"DORVEK_SCRIPT", base_ / "script.txt"},
                   {"DORVEK_LOWMEM_FD", std::nullopt},
                   {"DORVEK_DRIVE_C", std::nullopt},
                   {"XDG_DATA_HOME", base_ / "data"}};
        ProcessResult r = spine_test::RunProcess({home + "/dorvek"}, opt);
        EXPECT_FALSE(r.timed_out);
        return r;
    }

    TempDir base_;
};

// A relative File Name in a home whose DOS path is 76 characters: its full
// path would be cut at 79 to ...\LO, which names the program lo there. The
// launch is "path not found", and neither program runs.
TEST_F(LimitsE2e, AFullPathLongerThanDosHoldsIsPathNotFoundNotTheCutName) {
    const std::string home = DirectoryOfDosLength(base_.path(), 76);
    ASSERT_EQ(DosLength(home), 76u);
    MenuEntry entry;
    entry.MenuName = "Long";
    entry.FileName = "longname_program.sh";
    MakeHome(home, {entry});
    const std::string record = "#!/bin/sh\ntouch \"$0.ran\"\n";
    WriteFile(home + "/longname_program.sh", record, 0755);
    WriteFile(home + "/lo", record, 0755);
    WriteFile(home + "/LO.E", record, 0755);
    ProcessResult r = Run(home, "key x\nkey a\nshot error.png\nkey enter\nkey f5\ntext dos.txt\n");
    EXPECT_EQ(r.exit_code, 3) << r.err;
    EXPECT_FALSE(Exists(home + "/lo.ran")) << "the cut name ran";
    EXPECT_FALSE(Exists(home + "/LO.E.ran")) << "the cut name ran";
    EXPECT_FALSE(Exists(home + "/longname_program.sh.ran"));
    EXPECT_TRUE(shot_text::Anywhere(shot_text::Load(base_ / "error.png"), "Invalid drive or path"));
}

// The home's files are named by the program's own DOS path, which a string
// holds up to 255 characters: an own path of 255 starts, a longer one is
// refused at the start with a message saying why, and no file is written
// anywhere else (a cut path would have named another directory).
TEST_F(LimitsE2e, AHomeLongerThanDosHoldsIsRefusedAtTheStart) {
    struct Case {
        std::size_t home;  // the DOS path's length, without the last backslash
        bool starts;
    };
    // The own path is the home, a backslash and DV0594.EXE.
    const Case cases[] = {{244, true}, {245, false}, {256, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.home);
        TempDir base;
        const std::string home = DirectoryOfDosLength(base.path(), c.home);
        ASSERT_EQ(DosLength(home), c.home);
        MakeHome(home, {});
        const std::string entries = ReadFile(home + "/DORVEK.DAT");
        ProcessResult r = Run(home, "key x\nkey alt+e\nkey e\ntype Mine\nkey ins\nkey f2\n");
        if (c.starts) {
            EXPECT_EQ(r.exit_code, 3) << r.out << r.err;
            EXPECT_FALSE(Contains(r.out, "too long")) << r.out;
            EXPECT_NE(ReadFile(home + "/DORVEK.DAT"), entries) << "F2 saved in the home";
            continue;
        }
        EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
        EXPECT_TRUE(Contains(r.out, "Directory path too long for DOS.")) << r.out;
        EXPECT_FALSE(Contains(r.out, "Overlay file not found")) << r.out;
        EXPECT_EQ(ReadFile(home + "/DORVEK.DAT"), entries);
        // Nothing was written beside the home or above it but the loader's
        // own lock of the session.
        for (const auto& e : std::filesystem::recursive_directory_iterator(base.path())) {
            const std::string name = e.path().filename().string();
            EXPECT_TRUE(name == "DV0594.EXE" || name == "DORVEK.OVL" || name == "DORVEK.DAT" ||
                        name == "dorvek" || name == ".dorvek.lock" || e.is_directory())
                << e.path();
        }
    }
}

}  // namespace
