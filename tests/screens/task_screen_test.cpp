/*
 * Runs the task screen against emulated hardware, real resources and a temporary home directory.
 * Tests of drawing and zones call DrawTaskScreen and read the planes and the zone table. The
 * others put key presses, clicks and Check steps into a script first and then call TaskScreen,
 * which works through the script at its event waits and returns when a key or click leaves the
 * screen. The order of the script is therefore the order of events, and its last input has to be
 * one that leaves. Finished then shows that the whole script was used up.
 */
#include "screens/task_screen.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "actions/entries.h"
#include "actions/settings.h"
#include "core/startup.h"
#include "formats/entry_record.h"
#include "graphics/draw.h"
#include "graphics/font.h"
#include "graphics/palette.h"
#include "graphics/resources.h"
#include "graphics/zones.h"
#include "platform/devices/machine.h"
#include "platform/devices/vga.h"
#include "platform/dos/dos.h"
#include "state/globals.h"
#include "tests/support/fake_input.h"
#include "tests/textmode/shipped_resources.h"
#include "tests/textmode/text_cells.h"
#include "textmode/video.h"
#include "widgets/boxes.h"
#include "widgets/halves.h"

namespace {

namespace fs = std::filesystem;

// The colour index (0-15) of a pixel of the virtual screen, read from the planes.
int Pixel(int x, int y) {
    // Each plane holds 80 bytes a line and bit 7 is the leftmost pixel: x = 10, y = 1 is byte 81,
    // bit 5.
    uint32_t ofs = static_cast<uint32_t>(y) * 80 + x / 8;
    return pc::Vga().PixelAt(ofs, 7 - x % 8);
}

// The four planes one after another, 80 * 480 = 38400 bytes each, so a byte's index tells its
// plane, line and column.
std::vector<uint8_t> Upper480() {
    std::vector<uint8_t> v;
    for (int p = 0; p < 4; ++p) {
        const uint8_t* plane = pc::Vga().plane(p);
        v.insert(v.end(), plane, plane + 80 * 480);
    }
    return v;
}

// The upper 480 lines as the program drew them, without the mouse pointer
// that the event wait has drawn over them.
std::vector<uint8_t> Screen() {
    Mouse.ErasePointer();
    std::vector<uint8_t> v = Upper480();
    // The pointer goes back because this is called from Check steps, while the screen under test
    // is still running.
    Mouse.DrawPointer();
    return v;
}

bool DisplayShown() {
    // All four plane bits set means the picture is visible. Blanking leaves the planes as they
    // are, so pixels alone would not tell.
    return pc::Vga().attr.plane_enable == 0x0F;
}

// A glyph of the screen font drawn in its cell: ink where the glyph has a
// bit, paper elsewhere.
void ExpectGlyph(int col, int row, uint8_t ch, int ink, int paper) {
    // Glyphs are 19 bytes each, one byte a line. Cells count from 1, so cell 9,4 starts at pixel
    // 64,57.
    const uint8_t* g = ResourceBlocks[0] + ch * 19;
    for (int r = 0; r < 19; ++r) {
        for (int b = 0; b < 8; ++b) {
            int want = (g[r] >> (7 - b) & 1) ? ink : paper;
            ASSERT_EQ(Pixel(8 * (col - 1) + b, 19 * (row - 1) + r), want)
                << "glyph " << ch << " at cell " << col << "," << row << " line " << r;
        }
    }
}

// Builds a complete machine for each run: own directory, default settings, graphics mode,
// resources, font, zones and mouse. Tests that loop over cases call Fresh to get the same start
// for each.
struct TaskScreenTest : testing::Test {
    fs::path dir;

    void SetUp() override {
        pc::BootTestMachine();
        fake_input::InstallScript();
        // Fresh runs SetUp several times in one process, so the process id alone would not give
        // each run a directory of its own.
        static int counter = 0;
        dir = fs::temp_directory_path() /
              ("dorvek-tasks-" + std::to_string(getpid()) + "-" + std::to_string(++counter));
        fs::create_directories(dir);
        for (const char* f : {"DORVEK.OVL", "DORVEK.DOC"}) {
            fs::copy_file(fs::path(DORVEK_DIST_DIR) / f, dir / f);
        }
        // File names are appended directly, hence the closing backslash.
        HomeDirectory = ShortString(pc::DosPathOfHost(dir.string()) + "\\");
        // The starting point that the toggle cases are measured against: Intro on, Arrow Mouse
        // off, Verify on.
        SettingsBlock = SettingsRecord{1, 0, 1, 1};
        // The mode that the F5 case expects to find in the BIOS data area when the OS screen is
        // shown.
        StartVideoMode = 0x03;
        CurrentMenu = 1;
        TaskScreenActive = 0;
        LowerHalfShown = 0;
        SetVideoMode(0x12);
        MeasureScreen();
        SetDisplayStart(0, 0, 80);
        // Must come before InitGlyphs, which takes its glyphs from resource block 0.
        shipped::LoadResources();
        ScreenFont.InitGlyphs(ResourceBlocks[0], 19);
        ZoneList.Init();
        Mouse.Init();
        ApplyPointerLimits();
        SelectPointerShape();
        Mouse.SetPosition(600, 470);  // out of the way of every button
        LoadPalette(MenuPalette);
    }
    void TearDown() override {
        ZoneList.Done();
        shipped::ReleaseResources();
        std::error_code ec;
        // The error code overload does not throw, so a directory that cannot be removed does not
        // fail the test.
        fs::remove_all(dir, ec);
    }
    // The first call in a test also takes down what the framework's own SetUp built, so no run is
    // left without its TearDown.
    void Fresh() {
        TearDown();
        SetUp();
    }
};

TEST_F(TaskScreenTest, DrawsItsPanelsAndButtons) {
    ZoneList.ClearZones(0);
    DrawTaskScreen();
    EXPECT_TRUE(DisplayShown());
    // Checker of blue on cyan with a solid blue outline.
    EXPECT_EQ(Pixel(0, 0), 1);
    EXPECT_EQ(Pixel(639, 479), 1);
    // The pattern starts with AAh at the first interior line.
    EXPECT_EQ(Pixel(1, 1), 3);
    EXPECT_EQ(Pixel(2, 1), 1);
    EXPECT_EQ(Pixel(1, 2), 1);
    EXPECT_EQ(Pixel(2, 2), 3);
    // The task panel's face and the small square beside the picture.
    EXPECT_EQ(Pixel(40, 40), 3);
    EXPECT_EQ(Pixel(368, 133), 3);
    // Key labels: F and the digit in light blue, the name in dark grey; the
    // tenth button's digit is 0.
    ExpectGlyph(9, 4, 'F', 9, 7);
    ExpectGlyph(10, 4, '1', 9, 7);
    ExpectGlyph(13, 4, 'H', 8, 7);
    ExpectGlyph(50, 12, 'F', 9, 7);
    ExpectGlyph(51, 12, '0', 9, 7);
    ExpectGlyph(54, 12, 'P', 8, 7);
    // Cell 68,20 starts at pixel 536,361, inside the RETURN button.
    ExpectGlyph(68, 20, 'R', 14, 7);
}

TEST_F(TaskScreenTest, ZonesInTheirOrder) {
    ZoneList.ClearZones(0);
    DrawTaskScreen();
    struct Z {
        uint8_t key, extended;
        Rect area;
    };
    // Enter and Esc share the rectangle of the RETURN button. The zone with an all-zero area can
    // be reached by its key but has no button.
    std::vector<Z> want = {
        {13, 0, {504, 330, 615, 411}}, {27, 0, {504, 330, 615, 411}}, {0x2D, 1, {0, 0, 0, 0}}};
    for (int n = 0; n < 10; ++n) {
        // The ten function keys stand in two columns of five: n = 6 is the second in the right
        // column, at 373 and 50 + 38 = 88.
        uint16_t x1 = n < 5 ? 45 : 373;
        uint16_t y1 = static_cast<uint16_t>(50 + 38 * (n % 5));
        want.push_back({static_cast<uint8_t>(0x3B + n),
                        1,
                        {x1, y1, static_cast<uint16_t>(x1 + 220), static_cast<uint16_t>(y1 + 33)}});
    }
    const uint8_t toggles[3] = {0x17, 0x1E, 0x19};
    for (int t = 0; t < 3; ++t) {
        uint16_t x = static_cast<uint16_t>(24 + 152 * t);
        want.push_back({toggles[t], 1, {x, 416, static_cast<uint16_t>(x + 142), 447}});
    }
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "slot " << i);
        ASSERT_NE(ZoneTable[i], nullptr);
        EXPECT_EQ(ZoneTable[i]->key, want[i].key);
        EXPECT_EQ(ZoneTable[i]->extended, want[i].extended);
        EXPECT_EQ(ZoneTable[i]->area.X1, want[i].area.X1);
        EXPECT_EQ(ZoneTable[i]->area.Y1, want[i].area.Y1);
        EXPECT_EQ(ZoneTable[i]->area.X2, want[i].area.X2);
        EXPECT_EQ(ZoneTable[i]->area.Y2, want[i].area.Y2);
    }
    EXPECT_EQ(ZoneTable[want.size()], nullptr);
}

TEST_F(TaskScreenTest, ToggleLooksReplaceEachOther) {
    ZoneList.ClearZones(0);
    DrawTaskScreen();
    for (uint8_t t = 0; t < 3; ++t) {
        SCOPED_TRACE(testing::Message() << "toggle " << int(t));
        // A reference, so writing s changes the setting that DrawSettingToggle reads.
        uint8_t& s = t == 0 ? SettingsBlock.Intro
                            : (t == 1 ? SettingsBlock.ArrowMouse : SettingsBlock.Verify);
        s = 0;
        DrawSettingToggle(t);
        std::vector<uint8_t> off = Upper480();
        s = 1;
        DrawSettingToggle(t);
        std::vector<uint8_t> on = Upper480();
        EXPECT_NE(on, off);
        s = 0;
        DrawSettingToggle(t);
        // Each look must cover the other completely, since nothing else is redrawn between the
        // two.
        EXPECT_EQ(Upper480(), off) << "off again looks as before";
    }
}

TEST_F(TaskScreenTest, SettingTogglesByKeyAndByClick) {
    using namespace fake_input;
    // The last field of a case is the whole expected record, with its values in the order Intro,
    // Arrow Mouse, Verify and a fourth that is not compared.
    struct Case {
        const char* name;
        std::function<void()> input;
        SettingsRecord after;
    };
    const Case cases[] = {
        {"Alt-I twice", [] { Press(0x17), Press(0x17); }, {1, 0, 1, 1}},
        {"Alt-I once", [] { Press(0x17); }, {0, 0, 1, 1}},
        {"Alt-A", [] { Press(0x1E); }, {1, 1, 1, 1}},
        {"Alt-P", [] { Press(0x19); }, {1, 0, 0, 1}},
        {"click on the lower part of Verify", [] { Click(400, 430); }, {1, 0, 0, 1}},
        {"click on the Intro picture", [] { Click(95, 360); }, {1, 0, 1, 1}},
        {"click on the Arrow Mouse lower part", [] { Click(247, 440); }, {1, 1, 1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        std::vector<uint8_t> first;
        // Taken at the first wait, before the case's input, so it shows the screen with the
        // default settings.
        Check([&] { first = Screen(); });
        c.input();
        std::vector<uint8_t> last;
        Check([&] {
            last = Screen();
            EXPECT_EQ(SettingsBlock.Intro, c.after.Intro);
            EXPECT_EQ(SettingsBlock.ArrowMouse, c.after.ArrowMouse);
            EXPECT_EQ(SettingsBlock.Verify, c.after.Verify);
        });
        Esc();
        TaskScreen();
        EXPECT_TRUE(Finished());
        // Compares with the defaults from SetUp. Two presses of Alt-I end where they began, so
        // there the screens must be equal; a single press must make them differ.
        bool changed = c.after.Intro != 1 || c.after.ArrowMouse != 0 || c.after.Verify != 1;
        // The toggles' looks follow the settings and nothing else changes.
        EXPECT_EQ(first != last, changed);
    }
}

TEST_F(TaskScreenTest, VerifyToggledGovernsTheNextQuestionAtOnce) {
    fake_input::Press(0x19);
    fake_input::Check([] {
        // Verify is off now: the question before quitting is not asked.
        EXPECT_EQ(ConfirmBox(1, ShortString("Exit Dorvek")), 13);
    });
    fake_input::Esc();
    TaskScreen();
    EXPECT_EQ(SettingsBlock.Verify, 0);
    EXPECT_TRUE(fake_input::Finished());
}

TEST_F(TaskScreenTest, LeavesByEnterEscOrReturnAndRedrawsTheMainScreen) {
    using namespace fake_input;
    struct Case {
        const char* name;
        std::function<void()> leave;
    };
    // The last two cases put keys in front that must neither leave nor do anything; the one after
    // them must still work.
    const Case cases[] = {
        {"Enter", [] { Enter(); }},
        {"Esc", [] { Esc(); }},
        {"click on RETURN", [] { Click(560, 370); }},
        {"Alt-T does nothing, then Esc", [] { Press(0x14), Esc(); }},
        {"letters and Tab do nothing", [] { Press(0x1E, 'a'), Press(0x0F, 9), Enter(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        Check([] {
            // Makes sure the task screen was really open before the leaving key, so the 0 expected
            // afterwards means something.
            EXPECT_EQ(TaskScreenActive, 1);
            EXPECT_EQ(ZoneTable[0]->key, 13);
        });
        c.leave();
        TaskScreen();
        EXPECT_TRUE(Finished());
        EXPECT_EQ(TaskScreenActive, 0);
        // The main screen's zones: the letter buttons come first.
        ASSERT_NE(ZoneTable[0], nullptr);
        EXPECT_EQ(ZoneTable[0]->key, 'a');
        EXPECT_TRUE(DisplayShown());
    }
}

TEST_F(TaskScreenTest, OpensInTheUpperHalfAndBoxesLeaveTheHalfAlone) {
    // Starts from the lower half, with flag and display start in agreement, so that opening has
    // something to undo.
    LowerHalfShown = 1;
    SetDisplayStart(0, 280, 80);
    fake_input::Check([] {
        EXPECT_EQ(LowerHalfShown, 0);
        EXPECT_EQ(DisplayStartY, 0);
    });
    // Hold the right button's flag as a box closes: the half must stay.
    fake_input::Press(0x44, 0, [] { LowerHalfWanted = 1; });  // F10, the park dialog
    // Closes the park dialog; the second Esc, after the check, leaves the task screen.
    fake_input::Esc();
    fake_input::Check([] {
        EXPECT_EQ(LowerHalfShown, 0);
        EXPECT_EQ(DisplayStartY, 0);
        // The wish for the lower half is a global and would otherwise still be set when the task
        // screen closes.
        LowerHalfWanted = 0;
    });
    fake_input::Esc();
    TaskScreen();
    EXPECT_TRUE(fake_input::Finished());
}

TEST_F(TaskScreenTest, EveryTaskRunsFromItsKeyAndItsButtonAndComesBack) {
    using namespace fake_input;
    struct Case {
        const char* name;
        uint8_t scan;
        // Null means that the task returns without waiting, so the next Check already runs on the
        // task screen again.
        std::function<void()> during;  // at the task's own wait; null: no wait
        bool answerEnter;              // the key that ends the task's screen
    };
    // A dialog puts its zones from slot 200 upwards, over those of the screen below. The key found
    // there shows which button comes first, 27 being Esc.
    auto zone200 = [](uint8_t key) {
        return [key] {
            ASSERT_NE(ZoneTable[200], nullptr) << "a dialog is open";
            EXPECT_EQ(ZoneTable[200]->key, key);
        };
    };
    const Case cases[] = {
        {"F1 help", 0x3B, [] { EXPECT_EQ(ZoneTable[2]->key, 9); }, false},
        {"F2 save", 0x3C, nullptr, false},
        {"F3 load", 0x3D, nullptr, false},
        {"F4 shell asks first", 0x3E, zone200(27), false},
        {"F5 OS screen", 0x3F, [] { EXPECT_EQ(pc::MemB(0x40, 0x49), 0x03); }, true},
        {"F6 blank", 0x40, [] { EXPECT_FALSE(DisplayShown()); }, true},
        {"F7 reset", 0x41, zone200(27), false},
        {"F8 documentation", 0x42,
         [] { EXPECT_EQ(textcells::Chars(3, 1, 25), "Dorvek Documentation File"); }, false},
        {"F9 about", 0x43, [] { EXPECT_EQ(ZoneTable[0], nullptr); }, true},
        {"F10 park", 0x44, zone200(27), false},
        {"Alt-X asks first", 0x2D, zone200(27), false},
    };
    for (bool byClick : {false, true}) {
        for (const auto& c : cases) {
            if (byClick && c.scan == 0x2D) continue;  // Alt-X has no button
            SCOPED_TRACE(testing::Message() << c.name << (byClick ? " by click" : " by key"));
            Fresh();
            // F2 saves into the home directory; F3 loads that file back.
            EntryTable[1].MenuName = ShortString("before");
            // Writes the file that F3 will read while the name is still "before". The first Check
            // changes the name in memory, so only a real load can bring "before" back.
            if (c.scan == 0x3D) SaveEntries();
            std::vector<uint8_t> drawn;
            Check([&] {
                drawn = Screen();
                EntryTable[1].MenuName = ShortString("changed");
            });
            // Negative for Alt-X, whose scan code lies below that of F1. It is used for clicks
            // alone, and that case is skipped there.
            int n = c.scan - 0x3B;
            if (byClick) {
                // Aims at the middle of a button's width and 16 lines below its top. F8 has n = 7,
                // so the click goes to 483 and 66 + 76 = 142.
                Click(static_cast<uint16_t>(n < 5 ? 155 : 483),
                      static_cast<uint16_t>(66 + 38 * (n % 5)));
            } else {
                Press(c.scan);
            }
            bool during = false;
            if (c.during) {
                Check([&] {
                    during = true;
                    c.during();
                });
                if (c.answerEnter) {
                    Enter();
                } else {
                    Esc();
                }
            }
            Check([&] {
                EXPECT_TRUE(DisplayShown());
                EXPECT_EQ(TaskScreenActive, 1);
                ASSERT_NE(ZoneTable[0], nullptr);
                EXPECT_EQ(ZoneTable[0]->key, 13);
                std::vector<uint8_t> now = Screen();
                size_t diff = 0;
                while (diff < now.size() && now[diff] == drawn[diff]) ++diff;
                EXPECT_EQ(diff, now.size())
                    << "the task screen is back as it was; plane " << diff / 38400 << " line "
                    << diff % 38400 / 80 << " byte " << diff % 80 << " now "
                    << (diff < now.size() ? int(now[diff]) : -1) << " drawn "
                    << (diff < now.size() ? int(drawn[diff]) : -1);
            });
            // The task's own key has only closed the task; this one leaves the task screen and
            // ends the call below.
            Esc();
            TaskScreen();
            EXPECT_TRUE(Finished());
            // Confirms that the task's step ran at all, as expectations inside a step that is
            // never reached cannot fail.
            EXPECT_EQ(during, c.during != nullptr);
            if (c.scan == 0x3C) {
                EXPECT_EQ(fs::file_size(dir / "DORVEK.DAT"), formats::kEntriesFileSize);
                EXPECT_EQ(EntriesSaved, 1);
            }
            if (c.scan == 0x3D) {
                EXPECT_EQ(EntryTable[1].MenuName, "before");
            }
        }
    }
}

}  // namespace
