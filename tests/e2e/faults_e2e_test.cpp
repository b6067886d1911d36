// The built menu run headless with a script and DOS faults injected from
// outside through DORVEK_DOS_FAULT: what the screen shows, how the program
// ends and what became of its files.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "formats/entry_record.h"
#include "formats/handoff.h"
#include "platform/devices/lowmem.h"
#include "tests/core/spine_support.h"
#include "tests/e2e/shot_text.h"

namespace {

using shot_text::Picture;
using spine_test::ProcessOptions;
using spine_test::ProcessResult;
using spine_test::ReadFile;
using spine_test::TempDir;
using spine_test::WriteFile;

constexpr int kScriptEnded = 3;  // a headless run whose script is used up

// An entries file whose entry a (slot 1) is "Echo".
std::string EntriesWithEcho() {
    // A file of zeros holds only empty entries. Each text is a length byte followed by its
    // letters, so "Echo" takes 1 + 4 = 5 bytes and the path 1 + 11 = 12. replace puts in as many
    // bytes as it takes out, which keeps the size at kEntriesFileSize. The literals are split
    // because E and C are hexadecimal digits that \x would otherwise swallow.
    std::string dat(formats::kEntriesFileSize, '\0');
    dat.replace(0, 5,
                "\x04"
                "Echo");
    dat.replace(formats::kFileNameOffset, 12,
                "\x0b"
                "C:\\BIN\\ECHO");
    return dat;
}

class FaultsE2e : public testing::Test {
  protected:
    // Every test gets its own copy of the program, because a run can write its settings back into
    // its own executable. exe_ keeps the untouched bytes to compare with and to restore from.
    void SetUp() override {
        for (const char* f : {"DV0594.EXE", "DORVEK.OVL", "DORVEK.DOC"}) {
            const std::string from = std::string(DORVEK_DIST_DIR) + "/" + f;
            ASSERT_TRUE(spine_test::Exists(from)) << from;
            spine_test::CopyFile(from, dir_ / f);
        }
        exe_ = ReadFile(dir_ / "DV0594.EXE");
    }

    // Runs the menu with start-up number 0 on a script, with `fault` in
    // DORVEK_DOS_FAULT (none when empty).
    ProcessResult Run(const std::string& script, const std::string& fault,
                      int expectedExit = kScriptEnded) {
        WriteFile(dir_ / "script.txt", script);
        ProcessOptions opt;
        opt.cwd = dir_.path();
        opt.timeout_ms = 30000;
        opt.env["DORVEK_VIDEO"] = "headless";
        opt.env["DORVEK_SCRIPT"] = dir_ / "script.txt";
        opt.env["DORVEK_LOWMEM_FD"] = std::nullopt;
        opt.env["DORVEK_DOS_FAULT"] =
            fault.empty() ? std::nullopt : std::optional<std::string>(fault);
        ProcessResult r = spine_test::RunProcess({dir_ / "DV0594.EXE", "0"}, opt);
        EXPECT_FALSE(r.timed_out);
        EXPECT_TRUE(r.exited);
        // The exit code tells how the run ended: 3 when the script ran out with the menu still up,
        // 0 when the script itself left the menu with Alt+X.
        EXPECT_EQ(r.exit_code, expectedExit) << r.err;
        return r;
    }
    Picture Shot(const char* name) const { return shot_text::Load(dir_ / name); }
    // The files of the home directory other than the pictures and the script.
    std::set<std::string> Files() const {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
            std::string n = e.path().filename().string();
            // What remains is compared as a whole set, so a backup or a temporary copy left by a
            // failed save makes the test fail.
            if (n != "script.txt" && e.path().extension() != ".png") names.insert(n);
        }
        return names;
    }

    TempDir dir_;
    std::string exe_;
};

// The first part of the bad switch is valid by itself; the next test uses it to empty the menus.
// "bogus" spoils the whole list, so entry a must still be there. The check on good.png comes first
// because two pictures with empty menus would be equal too.
TEST_F(FaultsE2e, TheSwitchIsReadAtBootAndABadOneIsReportedAndIgnored) {
    WriteFile(dir_ / "DORVEK.DAT", EntriesWithEcho());
    Run("vram good.png\n", "");
    ASSERT_TRUE(shot_text::TextAt(Shot("good.png"), 6, 2, "Echo")) << "entry a on its button";

    ProcessResult bad = Run("vram bad.png\n", "open:1:5:DORVEK.DAT,bogus");
    EXPECT_NE(bad.err.find("DORVEK_DOS_FAULT ignored"), std::string::npos) << bad.err;
    EXPECT_TRUE(Shot("bad.png").rgb == Shot("good.png").rgb) << "no part of a bad switch applies";
}

TEST_F(FaultsE2e, EntriesFileFailuresAtStartUpShowNothingAndEmptyTheMenus) {
    // The reference picture is taken before DORVEK.DAT exists. Each way of losing the entries has
    // to look the same, and the file itself has to stay as it was, even when it is one byte short.
    Run("vram none.png\n", "");
    const Picture none = Shot("none.png");
    struct Case {
        const char* what;
        std::string file;  // empty: no DORVEK.DAT
        // A fault names the DOS operation, which occurrence of it fails, the error code and, where
        // given, the file. "read:1:100:DORVEK.DAT" makes the first read of that file fail with
        // 100.
        const char* fault;
    };
    const Case cases[] = {
        {"open refused", EntriesWithEcho(), "open:1:5:DORVEK.DAT"},
        {"one byte short", EntriesWithEcho().substr(0, formats::kEntriesFileSize - 1), ""},
        {"unreadable", EntriesWithEcho(), "read:1:100:DORVEK.DAT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(dir_ / "DORVEK.DAT", c.file);
        Run("vram start.png\n", c.fault);
        EXPECT_TRUE(Shot("start.png").rgb == none.rgb) << "empty menus and no box";
        EXPECT_EQ(ReadFile(dir_ / "DORVEK.DAT"), c.file);
    }
}

// Nothing is edited in this run, yet after the failed read leaving asks about saving. Esc then
// keeps the program up, so the script runs out and Run's default exit code 3 holds. Neither the
// question nor Esc may write: DORVEK.DAT keeps its bytes and no backup appears.
TEST_F(FaultsE2e, AReadErrorAtStartUpMakesLeavingOfferToSave) {
    const std::string dat = EntriesWithEcho();
    WriteFile(dir_ / "DORVEK.DAT", dat);
    Run("key alt+x\n"
        "key y\n"
        "vram ask.png\n"
        "key esc\n"
        "vram stay.png\n",
        "read:1:100:DORVEK.DAT");
    EXPECT_TRUE(shot_text::CentredAt(Shot("ask.png"), 11, "Save Menu Entries ?"));
    EXPECT_FALSE(shot_text::Anywhere(Shot("stay.png"), "Save Menu Entries ?"))
        << "Esc stays in the menu";
    EXPECT_EQ(ReadFile(dir_ / "DORVEK.DAT"), dat);
    EXPECT_EQ(Files(),
              (std::set<std::string>{"DORVEK.DAT", "DORVEK.DOC", "DORVEK.OVL", "DV0594.EXE"}));
}

TEST_F(FaultsE2e, F3AndF2FailuresShowTheCodesTextAndKeepBothFiles) {
    const std::string dat = EntriesWithEcho();
    // Full-sized but filled with 'b', so it can't be mistaken for the entries file: a save that
    // replaced the backup before failing would show up.
    const std::string bak(formats::kEntriesFileSize, 'b');
    struct Case {
        const char* key;
        const char* fault;
        const char* text;
    };
    const Case cases[] = {
        // The first open of the entries file is the one at start-up.
        {"f3", "open:2:3:DORVEK.DAT", "Invalid drive or path"},
        {"f2", "create:1:150", "Disk is write-protected"},
        {"f2", "write:1:101", "DOS error number 101"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        WriteFile(dir_ / "DORVEK.DAT", dat);
        WriteFile(dir_ / "DORVEK.BAK", bak);
        Run(std::string("vram before.png\nkey ") + c.key + "\nvram box.png\nkey enter\n" +
                "vram after.png\n",
            c.fault);
        EXPECT_TRUE(shot_text::CentredAt(Shot("box.png"), 11, c.text));
        EXPECT_TRUE(Shot("after.png").rgb == Shot("before.png").rgb);
        EXPECT_EQ(ReadFile(dir_ / "DORVEK.DAT"), dat);
        EXPECT_EQ(ReadFile(dir_ / "DORVEK.BAK"), bak);
        EXPECT_EQ(Files(), (std::set<std::string>{"DORVEK.BAK", "DORVEK.DAT", "DORVEK.DOC",
                                                  "DORVEK.OVL", "DV0594.EXE"}));
    }
}

TEST_F(FaultsE2e, SettingsWriteBackFailuresLoseTheChangeAndTheProgramStillRuns) {
    const std::size_t marker = exe_.find("TIRVOX");
    ASSERT_NE(marker, std::string::npos);
    // find gives the position of the first letter; the six letters take offsets 0 to 5, so the
    // byte at offset 7 is the second one after them.
    const std::size_t arrowMouse = marker + 7;
    const std::string toggleAndQuit = "key alt+a\nkey alt+x\nkey y\n";

    // Without a fault the run writes its toggled setting.
    Run(toggleAndQuit, "", 0);
    std::string written = ReadFile(dir_ / "DV0594.EXE");
    ASSERT_EQ(written.size(), exe_.size());
    EXPECT_NE(written[arrowMouse], exe_[arrowMouse]);
    // The mode is given because WriteFile's default of 0644 would take away the execute permission
    // the next runs need.
    WriteFile(dir_ / "DV0594.EXE", exe_, 0755);

    // The faults hit different steps of the write-back: open, seek, write and close. No row
    // restores the executable, since each one expects it to be left as it was.
    const char* const faults[] = {
        "open:1:5:DV0594.EXE",
        "seek:2:25:DV0594.EXE",
        "write:1:101:DV0594.EXE",
        // The patched copy is renamed over the running file at its close.
        "close:1:101:DV0594.EXE",
    };
    for (const char* fault : faults) {
        SCOPED_TRACE(fault);
        Run(toggleAndQuit, fault, 0);
        EXPECT_TRUE(ReadFile(dir_ / "DV0594.EXE") == exe_) << "the executable keeps its bytes";
        EXPECT_EQ(Files(), (std::set<std::string>{"DORVEK.DOC", "DORVEK.OVL", "DV0594.EXE"}))
            << "no copy left behind";
        Run("vram again.png\n", "");
        EXPECT_TRUE(shot_text::TextAt(Shot("again.png"), 4, 2, "A")) << "it starts again";
    }
}

// The directory stays writable, and replacing a file by a rename needs permission on the
// directory, not on the file. So the write-back has to heed the file's own mode for the bytes to
// stay the same.
TEST_F(FaultsE2e, AReadOnlyExecutableKeepsItsSettings) {
    chmod((dir_ / "DV0594.EXE").c_str(), 0555);
    Run("key alt+a\nkey alt+x\nkey y\n", "", 0);
    EXPECT_TRUE(ReadFile(dir_ / "DV0594.EXE") == exe_);
    EXPECT_EQ(Files(), (std::set<std::string>{"DORVEK.DOC", "DORVEK.OVL", "DV0594.EXE"}));
    Run("vram again.png\n", "");
    EXPECT_TRUE(shot_text::TextAt(Shot("again.png"), 4, 2, "A"));
}

// Both rows end with exit code 0 and leave the hand-off words, the video mode and the text screen
// alone, but only the missing file gets a message; one that exists and can't be opened ends
// without output. The test starts the program itself instead of through Run, which would not pass
// on the shared low memory.
TEST_F(FaultsE2e, ResourceFileMissingOrNotOpeningEndsInTextModeWithoutAHandOff) {
    struct Case {
        const char* what;
        bool present;
        const char* fault;
        std::string out;
    };
    const Case cases[] = {
        {"missing", false, "", "Overlay file not found. Please read documentation.\r\n"},
        {"cannot be opened", true, "open:1:5:DORVEK.OVL", ""},
    };
    WriteFile(dir_ / "script.txt", "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(dir_ / "DORVEK.OVL");
        if (c.present)
            spine_test::CopyFile(std::string(DORVEK_DIST_DIR) + "/DORVEK.OVL", dir_ / "DORVEK.OVL");
        spine_test::SharedLowMemory low;
        for (int i = 0; i < 4; ++i) {
            low.SetWord(0, static_cast<uint16_t>(formats::kHandOffOfs + 2 * i),
                        static_cast<uint16_t>(0xFFFF - i));
        }
        *low.at(0x40, 0x49) = 3;
        // 2000 words are the 80 by 25 cells of the colour text screen at B800h. In 1741h the low
        // byte, 41h, is the character A and the high byte, 17h, its attribute.
        for (int i = 0; i < 2000; ++i) low.SetWord(0xB800, static_cast<uint16_t>(2 * i), 0x1741);
        ProcessOptions opt;
        opt.cwd = dir_.path();
        opt.inherit_fds = {low.fd()};
        opt.env = {{"DORVEK_VIDEO", "headless"},
                   {"DORVEK_SCRIPT", dir_ / "script.txt"},
                   {"DORVEK_LOWMEM_FD", std::to_string(low.fd())},
                   {"DORVEK_DOS_FAULT", c.fault}};
        ProcessResult r = spine_test::RunProcess({dir_ / "DV0594.EXE", "0"}, opt);
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.out, c.out);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(low.Word(0, static_cast<uint16_t>(formats::kHandOffOfs + 2 * i)), 0xFFFF - i)
                << "hand-off word " << i;
        }
        // 0040:0049 is where the BIOS keeps the current video mode, so a switch to graphics would
        // have changed the 3 put there above.
        EXPECT_EQ(*low.at(0x40, 0x49), 3) << "still in text mode";
        bool screenKept = true;
        for (int i = 0; i < 2000; ++i)
            screenKept = screenKept && low.Word(0xB800, static_cast<uint16_t>(2 * i)) == 0x1741;
        EXPECT_TRUE(screenKept) << "the DOS screen untouched";
    }
}

TEST_F(FaultsE2e, ResourceBlockReadErrorsAtStartUpAreIgnored) {
    // A failed read leaves the file position where it was, so the blocks
    // after it hold the bytes meant for the block before them: the pictures
    // are wrong, but the program runs and every screen comes up.
    for (const char* fault : {"read:11:100:DORVEK.OVL", "read:24:100:DORVEK.OVL"}) {
        SCOPED_TRACE(fault);
        Run("vram start.png\nkey f9\nshot about.png\nkey a\nvram after.png\n", fault);
        const Picture start = Shot("start.png");
        EXPECT_TRUE(shot_text::TextAt(start, 4, 2, "A")) << "the main screen with its letters";
        EXPECT_EQ(Shot("about.png").At(1, 1), 0xAAAAAAu) << "the About page's grey";
        // The comparison is with a picture from the same run, because the fault may have spoiled
        // the pictures on the main screen.
        EXPECT_TRUE(Shot("after.png").rgb == start.rgb) << "and the main screen again";
    }
    // Read 1 is the font: the texts are drawn with blank glyphs.
    Run("vram blank.png\n", "read:1:100:DORVEK.OVL");
    EXPECT_FALSE(shot_text::TextAt(Shot("blank.png"), 4, 2, "A"));
}

TEST_F(FaultsE2e, AResourceFileCutAfterTheStartUpBlocksRunsButHasNoAboutPage) {
    Run("vram normal.png\n", "");
    const std::string ovl = ReadFile(dir_ / "DORVEK.OVL");
    // The cut has to remove something, or substr would return the whole file and F9 would find its
    // page.
    ASSERT_GT(ovl.size(), 44442u);
    WriteFile(dir_ / "DORVEK.OVL", ovl.substr(0, 44442));  // blocks 0 to 23
    Run("vram start.png\nkey f9\nvram box.png\nkey enter\nvram after.png\n", "");
    EXPECT_TRUE(Shot("start.png").rgb == Shot("normal.png").rgb);
    EXPECT_TRUE(shot_text::CentredAt(Shot("box.png"), 11, "Cannot load overlay file"));
    EXPECT_TRUE(Shot("after.png").rgb == Shot("normal.png").rgb);
}

TEST_F(FaultsE2e, AboutWithTheResourceFileFailingShowsTheBoxOverTheIntactScreen) {
    // The first open and close of DORVEK.OVL are those of start-up.
    for (const char* fault : {"open:2:5:DORVEK.OVL", "close:2:101:DORVEK.OVL"}) {
        SCOPED_TRACE(fault);
        Run("vram before.png\nkey f9\nvram box.png\nkey enter\nvram after.png\n", fault);
        EXPECT_TRUE(shot_text::CentredAt(Shot("box.png"), 11, "Cannot load overlay file"));
        EXPECT_TRUE(Shot("after.png").rgb == Shot("before.png").rgb) << "no About page";
    }
}

TEST_F(FaultsE2e, DocumentationFailuresShowTheBoxAndStayInGraphicsMode) {
    struct Case {
        const char* what;
        bool present;
        const char* fault;
    };
    const Case cases[] = {
        {"missing", false, ""},
        {"read error in the middle", true, "read:30:100:DORVEK.DOC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(dir_ / "DORVEK.DOC");
        if (c.present)
            spine_test::CopyFile(std::string(DORVEK_DIST_DIR) + "/DORVEK.DOC", dir_ / "DORVEK.DOC");
        // shot takes the monitor's picture, whose height tells the video mode: 480 lines is mode
        // 12h. Read 30 comes after 29 good ones, and the box still has to appear in graphics mode,
        // so the program can't switch to text before the read that fails.
        Run("shot before.png\nkey f8\nshot box.png\nkey enter\nshot after.png\n", c.fault);
        Picture box = Shot("box.png");
        EXPECT_EQ(box.height, 480) << "the monitor still shows mode 12h";
        EXPECT_TRUE(shot_text::CentredAt(box, 11, "Cannot load documentation file"));
        EXPECT_TRUE(Shot("after.png").rgb == Shot("before.png").rgb);
    }
}

}  // namespace
