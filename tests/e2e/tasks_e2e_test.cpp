// The tasks, the entry editor, help, reset, intro and About in the built
// programs, run headless with a script. Texts are read back from the
// pictures with the font of the shipped DORVEK.OVL.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "formats/entry_record.h"
#include "tests/core/spine_support.h"
#include "tests/e2e/shot_text.h"

namespace {

using spine_test::ProcessOptions;
using spine_test::ProcessResult;
using spine_test::ReadFile;
using spine_test::TempDir;
using spine_test::WriteFile;

// A test gets a fresh home directory, gives a built program a script of keys, mouse moves and
// picture commands, and then checks what the run left there: pictures, a text dump or DORVEK.DAT.
// `Run` comes back when the program has ended, so `Shot` and `ReadFile` follow it and use the file
// names given in the script. Runs within one test share the home: entries saved by one are there
// for the next, and a picture of the same name is replaced.
constexpr int kRecord = formats::kRecordSize;  // one entry of DORVEK.DAT
using shot_text::Picture;
using shot_text::TextAt;

// Colours as the pictures store them, 0xRRGGBB.
constexpr uint32_t kGrey = 0xAAAAAA;  // colour 7, (42, 42, 42)
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kWhite = 0xFFFFFF;

// A home directory of its own with the shipped programs and files.
class TasksE2e : public testing::Test {
  protected:
    // DORVEK.DAT is not among the files copied, so a test starts without saved entries unless it
    // writes that file itself. The check before the copy ends the set-up with the path of the file
    // that is not there.
    void SetUp() override {
        for (const char* f : {"DV0594.EXE", "DORVEK.OVL", "DORVEK.DOC", "dorvek"}) {
            std::string from = std::string(DORVEK_DIST_DIR) + "/" + f;
            ASSERT_TRUE(spine_test::Exists(from)) << from;
            spine_test::CopyFile(from, dir_ / f);
        }
    }

    // Runs the menu (or the loader) on a script; returns its result.
    ProcessResult Run(const std::string& script, const std::string& startWord = "0",
                      const char* disks = nullptr, bool loader = false) {
        WriteFile(dir_ / "script.txt", script);
        ProcessOptions opt;
        opt.cwd = dir_.path();
        opt.timeout_ms = 30000;
        opt.env["DORVEK_VIDEO"] = "headless";
        opt.env["DORVEK_SCRIPT"] = dir_ / "script.txt";
        opt.env["DORVEK_LOWMEM_FD"] = std::nullopt;
        opt.env["DORVEK_DISKS"] = disks ? std::optional<std::string>(disks) : std::nullopt;
        // The loader gets no start word, so `startWord` has no effect when `loader` is true.
        std::vector<std::string> argv = {dir_ / (loader ? "dorvek" : "DV0594.EXE")};
        if (!loader) argv.push_back(startWord);
        ProcessResult r = spine_test::RunProcess(argv, opt);
        EXPECT_FALSE(r.timed_out);
        // Status 3 means that the script ran out while the program still waited for input. A
        // script must therefore not quit the program: a run that ends by Alt+X with status 0 fails
        // here.
        EXPECT_EQ(r.exit_code, 3) << "the script ends while the program waits\n" << r.err;
        return r;
    }
    Picture Shot(const char* name) { return shot_text::Load(dir_ / name); }

    TempDir dir_;
};

TEST_F(TasksE2e, AnInsertedEntryIsOfferedForSavingAndF2KeepsItForTheNextStart) {
    // Button c is slot 3. Alt+X and y come before F2 so that the question about saving appears
    // while the entry is unsaved; Esc must then lead back into the program, or F2 would have
    // nothing to act on.
    Run("key alt+e\n"
        "vram select.png\n"
        "key c\n"
        "vram editor.png\n"
        "type Hello\n"
        "key ins\n"
        "vram names.png\n"
        "key alt+x\n"
        "key y\n"
        "vram ask.png\n"
        "key esc\n"
        "key f2\n");
    Picture select = Shot("select.png");
    EXPECT_TRUE(TextAt(select, 29, 19, "Select entry to edit..."));
    Picture editor = Shot("editor.png");
    EXPECT_TRUE(TextAt(editor, 7, 18, "Menu Name"));
    // Cells are compared one by one, each with its own two colours. The second form accepts the
    // button when the cell of its first letter holds more than the plain glyph.
    EXPECT_TRUE(TextAt(editor, 35, 23, "Check") || TextAt(editor, 36, 23, "heck"));
    Picture names = Shot("names.png");
    EXPECT_TRUE(TextAt(names, 6, 6, "Hello")) << "the name on letter button c";
    EXPECT_TRUE(shot_text::Anywhere(Shot("ask.png"), "Save Menu Entries ?"));

    std::string dat = ReadFile(dir_ / "DORVEK.DAT");
    ASSERT_EQ(dat.size(), formats::kEntriesFileSize);
    // Records lie in slot order from 0, so slot 3 starts at 2 * kRecord. A name is stored as a
    // length byte and its characters: 5, then Hello.
    EXPECT_EQ(dat.substr(2 * kRecord, 6), "\x05Hello");

    Run("vram start.png\n");
    EXPECT_TRUE(TextAt(Shot("start.png"), 6, 6, "Hello")) << "the saved entry after a restart";
}

TEST_F(TasksE2e, HelpPagesFlipWithTabAndEscReturns) {
    // The z between the two Tabs must neither close help nor flip the page, or the second Tab
    // would not bring Main back. The last picture is a `shot`, since `vram` holds both halves and
    // would not tell which one is on the display.
    Run("key alt+h\n"
        "vram main.png\n"
        "key tab\n"
        "vram tasks.png\n"
        "key z\n"
        "key tab\n"
        "vram again.png\n"
        "key esc\n"
        "vram back.png\n"
        "down right\n"
        "key f1\n"
        "shot lower.png\n"
        "up right\n"
        "key enter\n");
    EXPECT_TRUE(TextAt(Shot("main.png"), 36, 5, "Main"));
    EXPECT_TRUE(TextAt(Shot("tasks.png"), 36, 5, "Tasks"));
    EXPECT_TRUE(TextAt(Shot("again.png"), 36, 5, "Main"));
    Picture back = Shot("back.png");
    EXPECT_FALSE(TextAt(back, 36, 5, "Main"));
    EXPECT_TRUE(TextAt(back, 4, 2, "A")) << "the main screen drawn afresh";
    EXPECT_TRUE(TextAt(Shot("lower.png"), 36, 5, "Main"))
        << "called with the lower half shown, help shows in the upper half";
}

// A flip draws the other page over the one shown; nothing of the page before
// may stay, so each page looks as it does when help opens on it.
TEST_F(TasksE2e, AFlippedHelpPageIsTheSameAsAFreshOne) {
    // Counts the differing pixels and puts the first one, in reading order, into `where`. Pictures
    // of unequal height give 0, so the heights have to be asserted before the count means
    // anything.
    auto differing = [](const Picture& a, const Picture& b, std::string& where) {
        int n = 0;
        for (int y = 0; y < a.height && a.height == b.height; ++y) {
            for (int x = 0; x < a.width; ++x) {
                if (a.At(x, y) == b.At(x, y)) continue;
                if (n++ == 0) where = "first at " + std::to_string(x) + "," + std::to_string(y);
            }
        }
        return n;
    };
    // The pointer stands where neither page draws anything of its own.
    Run("mouse 620 470\n"
        "key alt+h\n"
        "shot main.png\n"
        "key tab\n"
        "shot tasks-flipped.png\n"
        "key tab\n"
        "shot main-flipped.png\n");
    // The Tasks page opened directly needs a start of its own. The pointer goes to the same spot
    // as in the first run, because a shot includes it and another place would count as a
    // difference.
    Run("mouse 620 470\n"
        "key alt+t\n"
        "key f1\n"
        "shot tasks.png\n");
    struct Case {
        const char* what;
        const char* fresh;
        const char* flipped;
    } cases[] = {
        {"Main to Tasks", "tasks.png", "tasks-flipped.png"},
        {"Tasks to Main", "main.png", "main-flipped.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Picture fresh = Shot(c.fresh), flipped = Shot(c.flipped);
        ASSERT_EQ(fresh.width, 640);
        ASSERT_EQ(flipped.height, fresh.height);
        std::string where;
        EXPECT_EQ(differing(fresh, flipped, where), 0) << where;
    }
}

TEST_F(TasksE2e, BlankScreenStaysBlackUntilAKeyThatDoesNothingElse) {
    // Entry a exists, so a key that got through would ask to run it.
    std::string dat(formats::kEntriesFileSize, '\0');
    // The literal is split because E and c are hexadecimal digits: in one piece they would be read
    // as part of the \x escape. The same holds for the C of the path below.
    dat.replace(0, 5,
                "\x04"
                "Echo");
    // The file name field starts at byte 21 of the record; its length byte 0x0b is 11, the length
    // of C:\BIN\ECHO.
    dat.replace(21, 12,
                "\x0b"
                "C:\\BIN\\ECHO");
    WriteFile(dir_ / "DORVEK.DAT", dat);
    Run("shot before.png\n"
        "key f6\n"
        "shot blank.png\n"
        "mouse 300 300\n"
        "down right\n"
        "up right\n"
        "shot still.png\n"
        "key a\n"
        "shot back.png\n");
    for (const char* name : {"blank.png", "still.png"}) {
        Picture p = Shot(name);
        // Without the size check an empty picture would pass as black, since the loop below would
        // find no byte to object to.
        ASSERT_EQ(p.rgb.size(), 640u * 480 * 3);
        bool black = true;
        for (uint8_t v : p.rgb) black = black && v == 0;
        EXPECT_TRUE(black) << name;
    }
    Picture before = Shot("before.png");
    // Shows that the entry was loaded; otherwise key a would have had nothing to run and its being
    // swallowed would prove nothing.
    EXPECT_TRUE(TextAt(before, 6, 2, "Echo"));
    EXPECT_TRUE(Shot("back.png").rgb == before.rgb)
        << "the screen as before, the pointer where it was, the key swallowed";
}

// The right button is held when F5 leaves the menu and let go while the text screen is up, so the
// menu has to come back with the upper half although it left with the lower one.
TEST_F(TasksE2e, OsScreenShowsTheLoadersTextAndComesBackToTheUpperHalf) {
    // Under the loader the first start shows the intro; its key is swallowed.
    Run("key x\n"
        "down right\n"
        "key f5\n"
        "text dos.txt\n"
        "up right\n"
        "key x\n"
        "shot back.png\n",
        "", nullptr, true);
    std::string dos = ReadFile(dir_ / "dos.txt");
    EXPECT_NE(dos.find("Dorvek loader"), std::string::npos) << dos;
    Picture back = Shot("back.png");
    EXPECT_TRUE(TextAt(back, 4, 2, "A")) << "upper half at the top of the display";
}

TEST_F(TasksE2e, ParkReportsTheDisksInTheShownHalf) {
    // With three disks the count detected goes on to Three, but Parked stays at Two.
    struct Case {
        const char* disks;
        const char* text;
    } cases[] = {
        {"1", "Harddisks Detected: One, Parked: One"},
        {"2", "Harddisks Detected: Two, Parked: Two"},
        {"3", "Harddisks Detected: Three, Parked: Two"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.disks);
        Run("key f10\n"
            "vram upper.png\n"
            "key esc\n"
            "down right\n"
            "key f10\n"
            "vram lower.png\n"
            "key esc\n"
            "up right\n",
            "0", c.disks);
        EXPECT_TRUE(TextAt(Shot("upper.png"), 22, 12, c.text));
        EXPECT_TRUE(TextAt(Shot("lower.png"), 22, 27, c.text));
    }
}

TEST_F(TasksE2e, ResetClearsTheChosenHalfOnlyAfterAKey) {
    // Tab during the selection turns to Menu Two, so its button a is slot 43. F7 is first left
    // with Esc and then answered with 3; F2 comes last because the checks read the file.
    Run("key alt+e\nkey a\ntype One\nkey ins\n"
        "key alt+e\nkey tab\nkey a\ntype Two\nkey ins\n"
        "key f7\nkey esc\n"
        "key f7\nkey 3\n"
        "key f2\n");
    std::string dat = ReadFile(dir_ / "DORVEK.DAT");
    ASSERT_EQ(dat.size(), formats::kEntriesFileSize);
    EXPECT_EQ(dat.substr(0, 4), "\x03One") << "Esc cleared nothing; 3 left Menu One";
    // Slot 43 starts at 42 * kRecord, and its first byte is the length of the name: 0 is an empty
    // name.
    EXPECT_EQ(dat[42 * kRecord], 0) << "slot 43 cleared by 3";
}

TEST_F(TasksE2e, IntroOnlyOnTheFirstStartWithTheSettingOn) {
    std::string exe = ReadFile(dir_ / "DV0594.EXE");
    std::size_t marker = exe.find("TIRVOX");
    // The marker has to be found before it is used: npos + 6 wraps round to 5, and the patch would
    // land near the start of the program.
    ASSERT_NE(marker, std::string::npos);
    // As 16-bit words 32768 and -32768 are both 0x8000. The first two cases thus differ only in
    // the start word, the first and the last only in the setting.
    struct Case {
        const char* startWord;
        char intro;
        bool shown;
    } cases[] = {{"32768", 1, true}, {"0", 1, false}, {"-32768", 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.startWord << " intro " << int(c.intro));
        // The setting is the byte right after the six letters of the marker.
        exe[marker + 6] = c.intro;
        WriteFile(dir_ / "DV0594.EXE", exe, 0755);
        Run("shot first.png\n", c.startWord);
        Picture first = Shot("first.png");
        // Compared with `shown` so that the cases without an intro also require the grey to be
        // absent.
        EXPECT_EQ(first.At(1, 1) == kGrey, c.shown) << "the intro's light grey page";
        EXPECT_EQ(first.At(0, 0) == kWhite, c.shown);
    }
}

TEST_F(TasksE2e, AboutFromTheLowerHalfShowsTheUpperHalf) {
    // The button is still held when About opens, so the page would be out of sight if the display
    // stayed on the lower half. It is let go before the key that closes the page, and the last
    // shot then has to show the upper half.
    Run("down right\n"
        "key f9\n"
        "shot about.png\n"
        "up right\n"
        "key a\n"
        "shot back.png\n");
    Picture about = Shot("about.png");
    EXPECT_EQ(about.At(1, 1), kGrey) << "the About page";
    EXPECT_NE(about.At(1, 1), kBlack);
    EXPECT_TRUE(TextAt(Shot("back.png"), 4, 2, "A")) << "the main screen again, upper half";
}

}  // namespace
