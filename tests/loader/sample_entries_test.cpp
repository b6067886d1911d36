// The sample entries file: its builder, what it holds, and the rule that
// ships it without ever replacing the user's file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/entries.h"
#include "core/launch.h"
#include "core/startup.h"
#include "graphics/font.h"
#include "platform/machine.h"
#include "tests/core/spine_support.h"

namespace {

using spine_test::ProcessOptions;
using spine_test::ProcessResult;
using spine_test::ReadFile;
using spine_test::RunProcess;
using spine_test::TempDir;
using spine_test::WriteFile;

// Text field f (0 name, 1 file, 2 parameter) of slot s in an entries file.
std::string Field(const std::string& file, int slot, int f) {
    static const std::size_t kOffsets[3] = {0, 21, 92};
    const char* r = file.data() + (slot - 1) * 123 + kOffsets[f];
    return std::string(r + 1, static_cast<uint8_t>(r[0]));
}

ProcessResult Build(const std::string& input, const std::string& output,
                    const std::string& dist = "/opt/dorvek") {
    return RunProcess({DORVEK_MAKE_ENTRIES, input, output, dist}, ProcessOptions{});
}

TEST(SampleEntries, TheBuiltFileHoldsEntriesThatRunHere) {
    pc::BootTestMachine();
    std::string file = ReadFile(DORVEK_SAMPLE_ENTRIES);
    ASSERT_EQ(file.size(), 10455u);
    EXPECT_EQ(Field(file, 1, 0), "Shell");
    EXPECT_EQ(Field(file, 1, 1), "C:\\BIN\\BASH");
    std::string dist = pc::DosPathOfHost(DORVEK_DIST_DIR);
    std::string listing = dist + "\\LISTING.BAT";
    // In a build directory too deep for a file name of 70 characters the
    // builder leaves the batch entries out.
    EXPECT_EQ(Field(file, 3, 1), listing.size() <= 70 ? listing : "");
    EXPECT_EQ(Field(file, 22, 2), "/") << "slot A is Menu One's lower half";
    EXPECT_FALSE(Field(file, 43, 0).empty()) << "slot 2a is Menu Two's first";
    EXPECT_TRUE(Field(file, 85, 0).empty()) << "the shell's scratch slot stays empty";

    // The shell and the batch file of the listing resolve on this machine.
    ScreenFont.InitRom();
    std::memcpy(static_cast<void*>(&EntryTable[1]), file.data(), file.size());
    spine_test::BoxAnswers::Install({});
    for (uint8_t slot : {uint8_t{1}, uint8_t{3}, uint8_t{22}}) {
        SCOPED_TRACE(int(slot));
        if (EntryTable[slot].FileName.Empty()) continue;
        CommandBuffer b;
        EXPECT_TRUE(ResolveCommand(slot, b));
        EXPECT_EQ(LastError, 0);
    }
    EXPECT_EQ(spine_test::BoxAnswers::Delivered(), 0);
    EXPECT_TRUE(spine_test::Exists(std::string(DORVEK_DIST_DIR) + "/LISTING.BAT"));
    EXPECT_TRUE(spine_test::Exists(std::string(DORVEK_DIST_DIR) + "/SYSINFO.BAT"));
}

TEST(SampleEntries, TheBuilderNamesTheLineOfAFault) {
    TempDir dir;
    struct Case {
        const char* what;
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {"bad slot", "# c\n\nv | Name | C:\\X |\n", ":3: 'v' is not a slot"},
        {"slot out of range", "86 | Name | C:\\X |\n", ":1: '86' is not a slot"},
        {"same slot twice", "a | A | C:\\X |\n1 | B | C:\\Y |\n",
         ":2: slot 1 is already set on line 1"},
        {"too few fields", "a | Name | C:\\X\n", ":1: expected SLOT"},
        {"no name", "a |  | C:\\X |\n", ":1: an entry needs a name"},
        {"name too long", "a | " + std::string(21, 'n') + " | C:\\X |\n", ":1: the name is longer"},
        {"parameter too long", "a | N | C:\\X | " + std::string(31, 'p') + "\n",
         ":1: the parameter is longer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(dir / "in.txt", c.text);
        ProcessResult r = Build(dir / "in.txt", dir / "out.dat");
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(spine_test::Exists(dir / "out.dat")) << "no file from a faulty input";
    }
}

TEST(SampleEntries, TheBuilderFillsSlotsAndLeavesOutWhatGrowsTooLong) {
    TempDir dir;
    WriteFile(dir / "in.txt",
              "  # comment\r\n"
              "u  |  Last upper  | %DIST%\\A.BAT |  x y  \r\n"
              "2U | Last         | C:\\Z         |\n"
              "5  | Deep         | %DIST%\\" +
                  std::string(40, 'D') + ".BAT |\n");
    ProcessResult r = Build(dir / "in.txt", dir / "out.dat", "/" + std::string(30, 'p') + "/dist/");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find(":4: warning: entry left out"), std::string::npos) << r.err;
    std::string file = ReadFile(dir / "out.dat");
    ASSERT_EQ(file.size(), 10455u);
    EXPECT_EQ(Field(file, 21, 0), "Last upper");
    EXPECT_EQ(Field(file, 21, 1), "C:\\" + std::string(30, 'P') + "\\DIST\\A.BAT");
    EXPECT_EQ(Field(file, 21, 2), "x y");
    EXPECT_EQ(Field(file, 84, 1), "C:\\Z");
    EXPECT_TRUE(Field(file, 5, 0).empty());
}

TEST(SampleEntries, ShippingNeverReplacesTheUsersFile) {
    TempDir dir;
    WriteFile(dir / "sample.dat", "sample");
    auto ship = [&] {
        return RunProcess({DORVEK_CMAKE_COMMAND, "-DSOURCE=" + (dir / "sample.dat"),
                           "-DTARGET=" + (dir / "DORVEK.DAT"), "-P",
                           std::string(DORVEK_SOURCE_DIR) + "/assets/entries_install.cmake"},
                          ProcessOptions{});
    };
    EXPECT_EQ(ship().exit_code, 0);
    EXPECT_EQ(ReadFile(dir / "DORVEK.DAT"), "sample");
    WriteFile(dir / "DORVEK.DAT", "the user's entries");
    EXPECT_EQ(ship().exit_code, 0);
    EXPECT_EQ(ReadFile(dir / "DORVEK.DAT"), "the user's entries");
}

}  // namespace
