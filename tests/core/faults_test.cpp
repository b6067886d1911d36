// Failures of the program's files, injected into the DOS layer: what the user
// sees (box texts read back from video memory), the code left in LastError,
// and the bytes of every file before and after.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "actions/entries.h"
#include "actions/settings.h"
#include "core/startup.h"
#include "formats/entry_record.h"
#include "graphics/resources.h"
#include "input/keyboard_mouse.h"
#include "platform/devices/lowmem.h"
#include "platform/dos/dos.h"
#include "platform/dos/runtime.h"
#include "screens/doc_viewer.h"
#include "screens/intro_about.h"
#include "screens/task_screen.h"
#include "state/globals.h"
#include "tests/core/spine_support.h"
#include "tests/support/tasks_harness.h"

namespace {

using spine_test::ReadFile;
using spine_test::TempDir;
using spine_test::WriteFile;
using tasks_test::Press;
using tasks_test::ScreenText;
namespace scan = tasks_test::scan;

// Both sizes come from the record format, so the files built here stay in step with what the
// loader expects. The 85 records walked below must fit in kEntriesBytes.
constexpr std::size_t kEntriesBytes = formats::kEntriesFileSize;
constexpr std::size_t kRecord = formats::kRecordSize;

// An entries file whose first entry is named `first`; the other bytes carry
// the tag, so two files made with different tags never compare equal.
std::string EntriesFile(const std::string& first, char tag) {
    // The tag fills every byte first, which would also make each length byte wrong: 'd' would read
    // as a string of 100 characters. The loop therefore sets the length bytes of the name, file
    // name and parameter to zero in all 85 records, leaving them empty while the rest still
    // carries the tag.
    std::string file(kEntriesBytes, tag);
    for (int s = 0; s < 85; ++s) {
        file[s * kRecord] = 0;
        file[s * kRecord + formats::kFileNameOffset] = 0;
        file[s * kRecord + formats::kParameterOffset] = 0;
    }
    // The name is stored as a length byte followed by its characters: "Disk" puts 4 at offset 0
    // and the letters at offsets 1 to 4. The replacement has the same length as what it covers, so
    // the file keeps its size.
    file[0] = static_cast<char>(first.size());
    file.replace(1, first.size(), first);
    return file;
}

std::string TableBytes() {
    // Entries count from 1, so the copy starts at EntryTable[1] and takes as many bytes as the
    // file holds. Comparing two copies notices a change in any byte of the table, not just in the
    // names.
    return std::string(reinterpret_cast<const char*>(&EntryTable[1]), kEntriesBytes);
}

// One injected fault; DosOp::Count stands for none.
struct Injected {
    // The default means "no fault", which lets a table row with {} describe a case that fails
    // through the state of the files alone. nth counts calls of this operation from 1, and code is
    // what the chosen call returns.
    pc::DosOp op = pc::DosOp::Count;
    uint32_t nth = 1;
    uint16_t code = 0;
    // With a file name, only calls on that file are counted; without one, the fault is tied to no
    // particular file. Arm after preparing the test files and just before the code under test.
    void Arm(std::string_view file = {}) const {
        if (op != pc::DosOp::Count) pc::SetDosFaultForTest(op, nth, code, file);
    }
};

// What an error or confirmation box of the upper half showed when the
// program waited on it.
struct BoxSeen {
    bool shown = false;
    std::string text;
    uint16_t lastError = 0;
    uint8_t videoMode = 0;
};

// Gives each test an empty home directory of its own and a known LastError. The helpers queue
// steps with Then: a step runs when the program waits for input, looks at the screen and supplies
// the key that ends the wait. Queue the steps before calling the task, in the order in which the
// waits will come.
class FaultsTest : public tasks_test::TasksTest {
  protected:
    void SetUp() override {
        TasksTest::SetUp();
        HomeDirectory = ShortString(spine_test::DosDir(home_.path()));
        LastError = 0;
    }
    void TearDown() override {
        // Faults go first, so that none left armed by a test can hit the rest of the teardown.
        pc::ClearDosFaultsForTest();
        HomeDirectory = ShortString();
        // The tests change the settings in memory, so they are put back from SettingsString, whose
        // bytes 7, 8 and 9 hold Intro, ArrowMouse and Verify.
        SettingsBlock.Intro = SettingsString[7];
        SettingsBlock.ArrowMouse = SettingsString[8];
        SettingsBlock.Verify = SettingsString[9];
        TasksTest::TearDown();
    }

    // The next wait of the program reads the box message of `length`
    // characters (row 11, centred as the boxes centre it) and answers with a key.
    static void ReadBoxThenPress(BoxSeen& seen, std::size_t length, uint8_t scanCode,
                                 uint8_t character) {
        Then([&seen, length, scanCode, character] {
            seen.shown = true;
            // Length is halved as an integer, as in the boxes: 19 characters start at column 31,
            // 24 characters at column 28. A wrong length reads the wrong columns and the text
            // comparison fails.
            seen.text = ScreenText(static_cast<int>(40 - length / 2), 11, static_cast<int>(length));
            // Taken while the box is still up, because the code may be overwritten once the
            // program goes on.
            seen.lastError = LastError;
            // The BIOS data area keeps the current video mode at 0040:0049.
            seen.videoMode = pc::MemB(0x40, 0x49);
            Press(scanCode, character);
        });
    }
    static void ReadErrorBox(BoxSeen& seen, std::size_t length) {
        ReadBoxThenPress(seen, length, scan::kEnter, 13);
    }
    // A step that only runs if the program waits where it should not.
    static void FailIfItWaits(bool& waited) {
        Then([&waited] {
            waited = true;
            Press(scan::kEnter, 13);
        });
    }
    // Reinstalling the fake input discards steps that never ran; otherwise the next wait would run
    // a stale step in place of the one meant for it.
    static void ForgetSteps() {
        fake_input::Uninstall();
        fake_input::InstallOverMachine();
    }
    // Sends a function key the way the keyboard code delivers it, as an extended key with its scan
    // code. The result is a constant false, so that the call fits FailsWithBox, which expects its
    // task to return false.
    static bool MainScreenKey(uint8_t scanCode) {
        ExtendedKey = 1;
        DispatchKey(scanCode);
        return false;
    }
    // Runs a task that must fail with an error box showing `text`: the box
    // gives back the screen it covered and the task frees what it took.
    static BoxSeen FailsWithBox(const std::function<bool()>& task, const std::string& text) {
        const uint32_t heapBefore = pc::HeapInUse();
        // Heap and screen are recorded before the task starts, so the caller must already have the
        // screen in the state the task should return to.
        const std::vector<uint8_t> screenBefore = tasks_test::Planes();
        BoxSeen box;
        // The expected text sets how many characters are read and from which column.
        ReadErrorBox(box, text.size());
        EXPECT_FALSE(task());
        // Cleared as soon as the task returns, so that a fault which did not fire cannot reach
        // later file calls of the test.
        pc::ClearDosFaultsForTest();
        EXPECT_TRUE(box.shown);
        EXPECT_EQ(box.text, text);
        EXPECT_TRUE(tasks_test::Planes() == screenBefore) << "the screen as before the task";
        EXPECT_TRUE(tasks_test::DisplayShown());
        EXPECT_EQ(pc::HeapInUse(), heapBefore) << "everything allocated is released";
        return box;
    }

  public:
    // Public because the lambdas in the case tables reach it through a FaultsTest&. C++ refuses
    // access to a protected member through a base class reference, even inside a test derived from
    // that class.
    std::string Home(const std::string& name) const { return home_ / name; }

  protected:
    // Returns names without paths, in a set, so the order in which the host lists the directory
    // does not matter. Comparing the whole set also catches stray files.
    std::set<std::string> Files() const {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(home_.path()))
            names.insert(e.path().filename().string());
        return names;
    }

    TempDir home_;
};

// ---------------------------------------------------------------------------
// The entries file.

TEST_F(FaultsTest, F3FailuresShowTheCodesTextAndChangeNoEntry) {
    struct Case {
        const char* what;
        std::function<void(FaultsTest&)> arrange;
        uint16_t code;
        std::string text;
    };
    // The codes arise in three ways: from the real state of the disk (2, 3, 5), from an injected
    // fault (4, 6), and from the program's own size check (222). The text is tied to the code, so
    // each row checks both.
    const Case cases[] = {
        {"no entries file", [](FaultsTest&) {}, 2, "File not found"},
        {"no home directory",
         [](FaultsTest& t) { HomeDirectory = ShortString(spine_test::DosDir(t.Home("gone"))); }, 3,
         "Invalid drive or path"},
        {"a directory in place of the entries file",
         [](FaultsTest& t) { std::filesystem::create_directory(t.Home("DORVEK.DAT")); }, 5,
         "Entrance not allowed"},
        {"open refused by DOS",
         [](FaultsTest& t) {
             WriteFile(t.Home("DORVEK.DAT"), EntriesFile("Disk", 'o'));
             pc::SetDosFaultForTest(pc::DosOp::Open, 1, 4, "DORVEK.DAT");
         },
         4, "Too many open files"},
        {"one byte short",
         [](FaultsTest& t) {
             // Together with the row below this pins the size check as exact: kEntriesBytes - 1
             // and kEntriesBytes + kRecord are both refused, although the second holds a complete
             // set of entries.
             WriteFile(t.Home("DORVEK.DAT"), EntriesFile("Disk", 's').substr(0, kEntriesBytes - 1));
         },
         222, "Dorvek data damaged"},
        {"one record too many",
         [](FaultsTest& t) {
             WriteFile(t.Home("DORVEK.DAT"), EntriesFile("Disk", 'l') + std::string(kRecord, 'l'));
         },
         222, "Dorvek data damaged"},
        {"size unknown",
         [](FaultsTest& t) {
             WriteFile(t.Home("DORVEK.DAT"), EntriesFile("Disk", 'z'));
             // The file itself is good and opens. The failing size query must pass on its own code
             // 6 and not turn into the 222 of a wrong size.
             pc::SetDosFaultForTest(pc::DosOp::Size, 1, 6, "DORVEK.DAT");
         },
         6, "Inappropriate handle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An earlier case may have pointed HomeDirectory at a directory that does not exist, so it
        // is set again before `arrange` runs.
        HomeDirectory = ShortString(spine_test::DosDir(home_.path()));
        // This also removes the empty directory which one case puts in place of the file.
        std::filesystem::remove(Home("DORVEK.DAT"));
        c.arrange(*this);
        const bool hadFile = spine_test::Exists(Home("DORVEK.DAT"));
        const std::string fileBefore = hadFile ? ReadFile(Home("DORVEK.DAT")) : "";
        // A known entry and a set EntriesSaved give the failed load something to damage: a partial
        // read would change the table, and a load taken as done would clear the flag.
        SetEntry(1, "Keep", "KEEP.EXE");
        EntriesSaved = 1;
        const std::string tableBefore = TableBytes();

        BoxSeen box = FailsWithBox([] { return MainScreenKey(0x3D); }, c.text);  // F3
        EXPECT_EQ(box.lastError, c.code);
        EXPECT_EQ(LastError, c.code);
        EXPECT_EQ(TableBytes(), tableBefore) << "entries unchanged";
        EXPECT_EQ(EntriesSaved, 1);
        EXPECT_EQ(spine_test::Exists(Home("DORVEK.DAT")), hadFile);
        if (hadFile) {
            EXPECT_EQ(ReadFile(Home("DORVEK.DAT")), fileBefore);
        }
        pc::ClearDosFaultsForTest();
        chmod(Home("DORVEK.DAT").c_str(), 0644);
    }
}

// Unlike a failed open or size query, a failed read is not reported. The close that follows leaves
// its own 0 in LastError, so the 100 is gone by the time the key returns. The cleared EntriesSaved
// is what remains, and it makes OfferToSave ask.
TEST_F(FaultsTest, AReadErrorAfterAGoodOpenShowsNothingAndLeavingOffersToSave) {
    const std::string file = EntriesFile("Disk", 'g');
    WriteFile(Home("DORVEK.DAT"), file);
    SetEntry(1, "Keep", "KEEP.EXE");
    EntriesSaved = 1;
    pc::SetDosFaultForTest(pc::DosOp::Read, 1, 100, "DORVEK.DAT");

    bool waited = false;
    FailIfItWaits(waited);
    MainScreenKey(0x3D);  // F3
    EXPECT_FALSE(waited) << "no box for a read error";
    // The unused step would otherwise answer the save question below with Enter before the Esc
    // step got its turn.
    ForgetSteps();
    EXPECT_EQ(LastError, 0) << "the close's result";
    EXPECT_EQ(EntriesSaved, 0);
    EXPECT_EQ(EntryTable[1].MenuName.Str(), "Keep") << "the failed read stored nothing";

    // Leaving asks first; Esc stays and writes nothing.
    BoxSeen ask;
    ReadBoxThenPress(ask, 19, scan::kEsc, 27);
    // False means that the program is not to be left.
    EXPECT_FALSE(OfferToSave());
    EXPECT_TRUE(ask.shown);
    EXPECT_EQ(ask.text, "Save Menu Entries ?");
    EXPECT_EQ(ReadFile(Home("DORVEK.DAT")), file);
    EXPECT_EQ(Files(), (std::set<std::string>{"DORVEK.DAT"}));
}

TEST_F(FaultsTest, F2FailuresShowTheCodesTextAndTouchNeitherFile) {
    struct Case {
        const char* what;
        Injected fault;
        std::string text;
    };
    // The rows follow the save from creating the new file through write, flush and close to the
    // rename over DORVEK.DAT. Since both old files must survive even the rename failure, neither
    // may be given up before that point. Code 101 has no text of its own, so the box shows the
    // number.
    const Case cases[] = {
        {"write-protected: the new file", {pc::DosOp::Create, 1, 150}, "Disk is write-protected"},
        {"write-protected: the new file to DAT",
         {pc::DosOp::Rename, 1, 150},
         "Disk is write-protected"},
        {"create refused", {pc::DosOp::Create, 1, 5}, "Entrance not allowed"},
        {"disk full", {pc::DosOp::Write, 1, 101}, "DOS error number 101"},
        {"write fault", {pc::DosOp::Write, 1, 29}, "Write fault"},
        {"flush", {pc::DosOp::Flush, 1, 101}, "DOS error number 101"},
        {"close", {pc::DosOp::Close, 1, 101}, "DOS error number 101"},
        {"the new file to DAT", {pc::DosOp::Rename, 1, 5}, "Entrance not allowed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Different tags make the two files differ nearly everywhere, so a DAT moved to BAK, or
        // the reverse, is noticed.
        const std::string dat = EntriesFile("Old", 'd'), bak = EntriesFile("Older", 'b');
        WriteFile(Home("DORVEK.DAT"), dat);
        WriteFile(Home("DORVEK.BAK"), bak);
        SetEntry(1, "New", "NEW.EXE");
        EntriesSaved = 0;
        // Armed without a file name, since the save first works on a new file and not on
        // DORVEK.DAT.
        c.fault.Arm();

        BoxSeen box = FailsWithBox([] { return MainScreenKey(0x3C); }, c.text);  // F2
        EXPECT_EQ(box.lastError, c.fault.code);
        EXPECT_EQ(LastError, c.fault.code);
        // The flag may change to saved only after the whole sequence has succeeded; setting it
        // earlier would let the user leave without being asked and lose the entries.
        EXPECT_EQ(EntriesSaved, 0) << "still unsaved, so leaving asks again";
        EXPECT_EQ(ReadFile(Home("DORVEK.DAT")), dat);
        EXPECT_EQ(ReadFile(Home("DORVEK.BAK")), bak);
        EXPECT_EQ(Files(), (std::set<std::string>{"DORVEK.BAK", "DORVEK.DAT"}))
            << "no temporary file left";
    }
}

// ---------------------------------------------------------------------------
// The settings inside the executable.

TEST_F(FaultsTest, SettingsWriteBackFailuresLoseTheChangeAndKeepTheExecutable) {
    const std::string exe = ReadFile(std::string(DORVEK_DIST_DIR) + "/DV0594.EXE");
    const std::size_t marker = exe.find("TIRVOX");
    ASSERT_NE(marker, std::string::npos);
    // The settings follow the six marker letters. SettingsString counts from 1, so its byte n lies
    // at marker + n - 1: bytes 7, 8 and 9 are at marker + 6, + 7 and + 8. The check keeps these
    // offsets inside the file.
    ASSERT_GT(exe.size(), marker + 9);
    // Restores the executable and makes ArrowMouse the one setting that differs from
    // SettingsString (0 becomes 1, 1 becomes 0). Without a difference, an unchanged file would
    // prove nothing about the faults.
    auto start = [&] {
        WriteFile(Home("DV0594.EXE"), exe, 0755);
        SettingsBlock.Intro = SettingsString[7];
        SettingsBlock.ArrowMouse = static_cast<uint8_t>(1 - SettingsString[8]);
        SettingsBlock.Verify = SettingsString[9];
    };

    // Without a fault the toggled byte, and only it, is written.
    start();
    WriteSettings();
    std::string changed = ReadFile(Home("DV0594.EXE"));
    ASSERT_EQ(changed.size(), exe.size());
    EXPECT_EQ(changed[marker + 7], static_cast<char>(SettingsBlock.ArrowMouse));
    // Putting the old byte back lets one comparison of the whole file cover all the others.
    changed[marker + 7] = exe[marker + 7];
    EXPECT_TRUE(changed == exe) << "no other byte moved";

    struct Case {
        const char* what;
        Injected fault;
    };
    // The write-back seeks twice, first to where the search begins and then to the settings found,
    // so nth tells the two seeks apart.
    const Case cases[] = {
        {"open", {pc::DosOp::Open, 1, 5}},
        {"size", {pc::DosOp::Size, 1, 100}},
        {"seek to the start of the search", {pc::DosOp::Seek, 1, 25}},
        {"seek to the settings", {pc::DosOp::Seek, 2, 25}},
        {"read while searching the marker", {pc::DosOp::Read, 1, 100}},
        {"write: disk full", {pc::DosOp::Write, 1, 101}},
        {"write: write-protected", {pc::DosOp::Write, 1, 150}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The file is written before the fault is armed, and the setting is toggled anew for each
        // case.
        start();
        c.fault.Arm("DV0594.EXE");
        // Nothing is returned to check, so the bytes of the file and the directory listing are the
        // evidence.
        WriteSettings();
        pc::ClearDosFaultsForTest();
        EXPECT_TRUE(ReadFile(Home("DV0594.EXE")) == exe) << "the executable keeps its bytes";
        EXPECT_EQ(Files(), (std::set<std::string>{"DV0594.EXE"}));
    }
}

// ---------------------------------------------------------------------------
// The resource file at About.

class FaultsAboutTest : public FaultsTest {
  protected:
    // The base class comes first, because it prepares the home directory that the resource file is
    // written to.
    void SetUp() override {
        FaultsTest::SetUp();
        WriteFile(Home("DORVEK.OVL"), tasks_test::TestResourceFile());
    }
};

TEST_F(FaultsAboutTest, OpenOrCloseFailingShowsTheBoxAndNoAboutScreen) {
    // The same file opens and shows the About page when nothing fails.
    bool aboutShown = false;
    Then([&aboutShown] {
        aboutShown = true;
        Press(scan::kSpace, ' ');
    });
    // This run shows that the resource file is usable, so the refusals below come from the faults
    // and not from a bad file.
    EXPECT_TRUE(AboutTask());
    EXPECT_TRUE(aboutShown);
    // The About page has replaced the main screen. FailsWithBox compares the screen with the one
    // before the task and expects the display to be on, so both are restored here.
    ForgetSteps();
    DrawMainScreen();
    DrawMenuNames();
    ShowDisplay();

    struct Case {
        const char* what;
        Injected fault;
        bool removeFile;
    };
    // All five rows expect the same box. A failing close counts too, although everything has been
    // read by then.
    const Case cases[] = {
        {"file gone", {}, true},
        {"open refused", {pc::DosOp::Open, 1, 5}, false},
        {"seek failed", {pc::DosOp::Seek, 1, 25}, false},
        {"close failed", {pc::DosOp::Close, 1, 101}, false},
        // A failed read would leave part of a picture undefined: refused as well.
        {"read failed", {pc::DosOp::Read, 1, 100}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.removeFile) std::filesystem::remove(Home("DORVEK.OVL"));
        c.fault.Arm("DORVEK.OVL");
        FailsWithBox(AboutTask, "Cannot load overlay file");
        // The pointers must be null and not merely freed, so that no later code takes the two
        // blocks for loaded ones.
        EXPECT_EQ(ResourceBlocks[26], nullptr);
        EXPECT_EQ(ResourceBlocks[27], nullptr);
        // One case deletes the file; writing it again lets the next case fail only for its own
        // reason.
        WriteFile(Home("DORVEK.OVL"), tasks_test::TestResourceFile());
    }
}

TEST_F(FaultsAboutTest, FailingFromTheTaskScreenLeavesTheTaskScreenAsItWas) {
    pc::SetDosFaultForTest(pc::DosOp::Open, 1, 5, "DORVEK.OVL");
    std::vector<uint8_t> taskScreen;
    BoxSeen box;
    bool same = false;
    // Three waits in order: the task screen, where the screen is recorded and F9 pressed; the
    // error box; then the task screen again, where the comparison is made and Esc leaves. The
    // recording has to happen inside the first step, as the task screen is not drawn before
    // TaskScreen runs.
    Then([&taskScreen] {
        taskScreen = tasks_test::Planes();
        tasks_test::PressF(9);
    });
    ReadErrorBox(box, 24);
    Then([&taskScreen, &same] {
        same = tasks_test::Planes() == taskScreen;
        Press(scan::kEsc, 27);
    });
    TaskScreen();
    EXPECT_EQ(box.text, "Cannot load overlay file");
    EXPECT_TRUE(same) << "the task screen as it was before F9";
}

// ---------------------------------------------------------------------------
// The documentation file.

std::string Document(int lines) {
    std::string text;
    for (int i = 1; i <= lines; ++i) text += "Line " + std::to_string(i) + "\r\n";
    return text;
}

TEST_F(FaultsTest, DocumentationFailuresShowTheBoxInGraphicsModeAndFreeEveryLine) {
    struct Case {
        const char* what;
        int lines;  // 0: no file
        Injected fault;
    };
    // Each line read counts as one Read, so nth is the line number: 10 fails with nine lines
    // already held, 40 fails on the last of 40. The 24-line file has no fault at all and is
    // refused for its length.
    const Case cases[] = {
        {"missing", 0, {}},
        {"unreadable", 40, {pc::DosOp::Open, 1, 5}},
        {"read error in the middle", 40, {pc::DosOp::Read, 10, 100}},
        {"read error on the last line", 40, {pc::DosOp::Read, 40, 100}},
        {"too short", 24, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(Home("DORVEK.DOC"));
        if (c.lines > 0) WriteFile(Home("DORVEK.DOC"), Document(c.lines));
        c.fault.Arm("DORVEK.DOC");
        BoxSeen box = FailsWithBox(ShowDocumentation, "Cannot load documentation file");
        // 0x12 is the 640x480 graphics mode of the VGA. The file must therefore be loaded
        // completely before the viewer changes the mode, or the box would appear on the wrong
        // screen.
        EXPECT_EQ(box.videoMode, 0x12) << "no mode change before the box";
        EXPECT_EQ(pc::MemB(0x40, 0x49), 0x12);
        bool anyLine = false;
        // A line left behind by a half-finished load would show here as a pointer that is not
        // null.
        for (uint8_t* line : DocumentLines) anyLine = anyLine || line != nullptr;
        EXPECT_FALSE(anyLine);
    }
}

// ---------------------------------------------------------------------------
// The switch itself.

class FaultsSwitchTest : public testing::Test {
  protected:
    void SetUp() override { pc::BootTestMachine(); }
    void TearDown() override { pc::ClearDosFaultsForTest(); }
    std::string Dos(const std::string& name) const { return pc::DosPathOfHost(dir_ / name); }

    TempDir dir_;
};

TEST_F(FaultsSwitchTest, ANamedFaultCountsOnlyCallsOnThatFile) {
    WriteFile(dir_ / "a.dat", "aaaa");
    WriteFile(dir_ / "b.dat", "bbbb");
    pc::FileRec a, b;
    ASSERT_EQ(pc::FileReset(a, Dos("a.dat"), 1), 0);
    ASSERT_EQ(pc::FileReset(b, Dos("b.dat"), 1), 0);
    // The name is given in capitals while the file was made as b.dat, so case does not matter in
    // the match. The two reads of `a` below do not count; the first read of `b` is number 1 and
    // passes, the second is number 2 and returns 100.
    pc::SetDosFaultForTest(pc::DosOp::Read, 2, 100, "B.DAT");
    char buf[2];
    EXPECT_EQ(pc::FileBlockRead(a, buf, 1), 0);
    EXPECT_EQ(pc::FileBlockRead(a, buf, 1), 0) << "reads of another file do not count";
    EXPECT_EQ(pc::FileBlockRead(b, buf, 1), 0);
    EXPECT_EQ(pc::FileBlockRead(b, buf, 1), 100);
    EXPECT_EQ(pc::FileBlockRead(b, buf, 2), 0) << "the fault fires once";
    EXPECT_EQ(std::string(buf, 2), "bb");
    EXPECT_EQ(pc::FileClose(a), 0);
    EXPECT_EQ(pc::FileClose(b), 0);
}

// An injected read error must leave the position in the text alone: the second call returns 100
// with an empty line, and the third still delivers "two".
TEST_F(FaultsSwitchTest, ATextFileReadFaultLosesNoLine) {
    WriteFile(dir_ / "t.txt", "one\r\ntwo\r\nthree\r\n");
    pc::TextRec t;
    ASSERT_EQ(pc::TextReset(t, Dos("t.txt")), 0);
    pc::SetDosFaultForTest(pc::DosOp::Read, 2, 100, "t.txt");
    ShortString line;
    EXPECT_EQ(pc::TextReadLn(t, line), 0);
    EXPECT_EQ(line.Str(), "one");
    EXPECT_EQ(pc::TextReadLn(t, line), 100);
    EXPECT_EQ(line.Size(), 0u);
    EXPECT_EQ(pc::TextReadLn(t, line), 0);
    EXPECT_EQ(line.Str(), "two") << "the failed read took nothing";
    // A close that reports an error must nevertheless end the use of the file, which the 103 of
    // the next read confirms.
    pc::SetDosFaultForTest(pc::DosOp::Close, 1, 101, "T.TXT");
    EXPECT_EQ(pc::TextClose(t), 101);
    EXPECT_EQ(pc::TextReadLn(t, line), 103) << "closed all the same";
}

TEST_F(FaultsSwitchTest, TextsSetFaultsOrRefuseWholly) {
    std::string error;
    // Each part is operation:nth:code with an optional file name, and commas separate parts.
    // Operation names may be written in either case.
    ASSERT_TRUE(pc::SetDosFaultsFromText("open:1:5:X.DAT,Write:2:101,delete:1:150", error))
        << error;
    EXPECT_TRUE(error.empty());
    WriteFile(dir_ / "x.dat", "x");
    WriteFile(dir_ / "y.dat", "y");
    pc::FileRec f;
    // Opening y.dat does not use up the open fault, which is bound to X.DAT; the first open of
    // x.dat below still gets the 5.
    EXPECT_EQ(pc::FileReset(f, Dos("y.dat"), 1), 0);
    EXPECT_EQ(pc::FileBlockWrite(f, "1", 1), 0);
    EXPECT_EQ(pc::FileBlockWrite(f, "2", 1), 101);
    EXPECT_EQ(pc::FileClose(f), 0);
    EXPECT_EQ(pc::FileReset(f, Dos("x.dat"), 1), 5);
    EXPECT_EQ(pc::FileErase(Dos("y.dat")), 150);
    EXPECT_TRUE(spine_test::Exists(dir_ / "y.dat"));

    // Among the reasons for refusal: a count or code of zero, a code above 65535, a count too
    // large for 32 bits, an unknown operation, a path instead of a plain name, and a second fault
    // for an operation that already has one.
    const char* const bad[] = {
        "",
        "open",
        "open:1",
        "open:0:5",
        "open:1:0",
        "open:1:70000",
        "opne:1:5",
        "open:x:5",
        "open:1:5x",
        "open:1:5:",
        "open:1:5:A\\B.DAT",
        "open:1:5:a/b",
        "open:1:5:X:Y",
        "open:1:5,open:2:5",
        "open:1:5,",
        "open:99999999999:5",
    };
    for (const char* setting : bad) {
        SCOPED_TRACE(setting);
        pc::ClearDosFaultsForTest();
        // A fault set beforehand shows that a refused text leaves the existing ones alone.
        pc::SetDosFaultForTest(pc::DosOp::Create, 1, 150);
        EXPECT_FALSE(pc::SetDosFaultsFromText(setting, error));
        EXPECT_FALSE(error.empty());
        // Matters most for "open:1:5,open:2:5", whose first part is valid alone: applying parts
        // while still parsing would make this open fail with 5.
        EXPECT_EQ(pc::FileReset(f, Dos("x.dat"), 1), 0) << "no part of the text was applied";
        pc::FileClose(f);
        EXPECT_EQ(pc::FileRewrite(f, Dos("z.dat"), 1), 150) << "the faults before stay";
    }
}

TEST_F(FaultsSwitchTest, TheEnvironmentSetsFaultsAtBootAndIsInertWhenUnset) {
    WriteFile(dir_ / "x.dat", "x");
    pc::FileRec f;
    {
        // InitDos reads the variable, so it has to be set before that call. Here the first open
        // passes and the second returns 2.
        spine_test::ScopedEnv env({{"DORVEK_DOS_FAULT", "open:2:2:x.dat"}});
        pc::InitDos();
        EXPECT_EQ(pc::FileReset(f, Dos("x.dat"), 1), 0);
        EXPECT_EQ(pc::FileReset(f, Dos("x.dat"), 1), 2);
    }
    {
        // A code that is no number makes the whole setting void: a message goes to stderr, and
        // files then open normally.
        spine_test::ScopedEnv env({{"DORVEK_DOS_FAULT", "open:1:two"}});
        testing::internal::CaptureStderr();
        pc::InitDos();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("DORVEK_DOS_FAULT ignored"), std::string::npos) << err;
        EXPECT_EQ(pc::FileReset(f, Dos("x.dat"), 1), 0);
    }
    // The casts give both list elements one type; with a bare nullptr the type of the list could
    // not be deduced.
    for (const char* unset : {static_cast<const char*>(""), static_cast<const char*>(nullptr)}) {
        // The null pointer is turned into nullopt first, since a std::string must not be built
        // from a null pointer.
        spine_test::ScopedEnv env(
            {{"DORVEK_DOS_FAULT", unset ? std::optional<std::string>(unset) : std::nullopt}});
        testing::internal::CaptureStderr();
        pc::InitDos();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        // Several opens, because a fault set for the second or third call would not show on the
        // first.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(pc::FileReset(f, Dos("x.dat"), 1), 0);
    }
    pc::FileClose(f);
}

}  // namespace
