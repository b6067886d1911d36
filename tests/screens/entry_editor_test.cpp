/*
 * Drives the entry editor from a scripted queue of input and checks the screen and the entry
 * table. A test queues steps with Then and afterwards makes the blocking call, EditEntry or
 * SelectEntryToEdit; the steps run inside that call, send keys or clicks and read the pixels the
 * dialog has drawn. The last step has to end the dialog with Insert, Esc or a button, after which
 * the test looks at EntryTable, EntriesSaved and ZoneTable. The tests share those globals with the
 * editor: Insert is expected to leave EntriesSaved at 0, Esc to leave it at 1.
 */
#include "screens/entry_editor.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "state/globals.h"
#include "tests/support/tasks_harness.h"

namespace {

using namespace tasks_test;

// Field widths in characters. Fields count from 1, so index 0 is a filler.
constexpr int kWidths[4] = {0, 20, 57, 30};

void Key(uint8_t scanCode) {
    Press(scanCode);
}
void CtrlY() {
    PressWith(scan::kCtrl, 0x15);
}

// The field and position of the cursor bar: the bar turns the paper of the
// bottom line of its cell from 7 to 7 XOR 8.
struct Cursor {
    int field = 0, position = 0;
    bool operator==(const Cursor&) const = default;
};
// Reads one pixel per cell: field 1, position 1 gives (139, 341), inside the cell of column 18,
// row 18, which covers x 136 to 143 and y 323 to 341, so 341 is its bottom line. Positions run one
// past the width, because in a full field the bar stands behind the last character. With no bar
// the result is field 0, position 0.
Cursor FindCursor() {
    Cursor found;
    int bars = 0;
    for (int f = 1; f <= 3; ++f) {
        for (int c = 1; c <= kWidths[f] + 1; ++c) {
            if (Pixel(8 * c + 131, 19 * f + 322) == (7 ^ 8)) {
                found = {f, c};
                ++bars;
            }
        }
    }
    // The scan does not stop at the first hit, so a second bar left behind in another field is
    // caught too.
    EXPECT_EQ(bars, 1) << "one cursor bar";
    return found;
}
std::ostream& operator<<(std::ostream& os, const Cursor& c) {
    return os << "field " << c.field << " position " << c.position;
}

// The fields start at column 18 of rows 18, 19 and 20; the result has the full width, trailing
// blanks included.
std::string FieldText(int f) {
    return ScreenText(18, 17 + f, kWidths[f]);
}
std::string Blanks(int n) {
    return std::string(static_cast<std::size_t>(n), ' ');
}
std::string Padded(const std::string& s, int f) {
    return s + Blanks(kWidths[f] - static_cast<int>(s.size()));
}

class EntryEditor : public TasksTest {};

// Each case fills slot 5, edits it and compares what Insert stored. The cursor opens behind the
// last character, so a case that wants another place moves there first.
TEST_F(EntryEditor, KeysEditTheFieldsAndInsertStoresThem) {
    const std::string full20 = "ABCDEFGHIJKLMNOPQRST";
    struct Case {
        const char* what;
        const char* name;
        const char* file;
        const char* parameter;
        std::function<void()> keys;  // ends with Insert unless stated
        const char* storedName;
        const char* storedFile;
        const char* storedParameter;
    } cases[] = {
        {"typing into an empty slot", "", "", "", [] { Type("Editor"); }, "Editor", "", ""},
        {"Backspace", "Hello", "", "", [] { Key(scan::kBackspace); }, "Hell", "", ""},
        {"Backspace at position 1 does nothing", "Hello", "", "",
         [] {
             Key(scan::kHome);
             Key(scan::kBackspace);
             Key(scan::kLeft);
         },
         "Hello", "", ""},
        {"Home then typing inserts", "Hello", "", "",
         [] {
             Key(scan::kHome);
             Type("X");
         },
         "XHello", "", ""},
        {"Left and Del", "Hello", "", "",
         [] {
             // The cursor goes from 6 to 4, the second l, and Del takes that character: Hello
             // becomes Helo.
             Key(scan::kLeft);
             Key(scan::kLeft);
             Key(scan::kDel);
         },
         "Helo", "", ""},
        {"Right stops one past the last non-blank", "Hello", "", "",
         [] {
             Key(scan::kHome);
             // Ten presses from position 1 would reach 11; the cursor stops at 6, so the mark
             // lands directly behind Hello.
             for (int i = 0; i < 10; ++i) Key(scan::kRight);
             Type("!");
         },
         "Hello!", "", ""},
        {"End", "Hello", "", "",
         [] {
             Key(scan::kHome);
             Key(scan::kEnd);
             Type("!");
         },
         "Hello!", "", ""},
        {"Enter goes to the next field and wraps", "", "", "",
         [] {
             Type("a");
             Key(scan::kEnter);
             Type("b");
             Key(scan::kEnter);
             Type("c");
             Key(scan::kEnter);
             Type("d");
         },
         "ad", "b", "c"},
        {"Up wraps from the first field to the third, Down back", "Name", "", "Par",
         [] {
             // Par is entered at its end, hence Parm. The first Down wraps from field 3 to field
             // 1, the second reaches the file name.
             Key(scan::kUp);
             Type("m");
             Key(scan::kDown);
             Key(scan::kDown);
             Type("f");
         },
         "Name", "f", "Parm"},
        {"Ctrl-Y empties only the current field", "Name", "C:\\BIN\\PROG.EXE", "-x",
         [] { CtrlY(); }, "", "C:\\BIN\\PROG.EXE", "-x"},
        {"a full field takes no key at its end", full20.c_str(), "", "", [] { Type("X"); },
         full20.c_str(), "", ""},
        {"typing inside a full field drops its last character", full20.c_str(), "", "",
         [] {
             Key(scan::kHome);
             Type("X");
         },
         "XABCDEFGHIJKLMNOPQRS", "", ""},
        {"leading and trailing blanks go", "", "", "", [] { Type("   Lead   "); }, "Lead", "", ""},
        {"a plain key without a meaning does nothing", "Tab", "", "", [] { Press(scan::kTab, 9); },
         "Tab", "", ""},
        {"an @ is stored as typed", "", "", "", [] { Type("a@b"); }, "a@b", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetEntry(5, c.name, c.file, c.parameter);
        // Starts at 1 so that the 0 checked after the call must come from Insert.
        EntriesSaved = 1;
        // The step runs within EditEntry below, while c still exists, so it may hold c by
        // reference.
        Then([&] {
            EXPECT_EQ(FieldText(1), Padded(c.name, 1));
            // Hello opens at position 6, an empty field at 1 and the 20-letter name at 21.
            EXPECT_EQ(FindCursor(), (Cursor{1, static_cast<int>(std::string(c.name).size()) + 1}));
            c.keys();
            // Insert is pressed here for all cases, so their key lists hold the edits alone.
            Key(scan::kIns);
        });
        EXPECT_TRUE(EditEntry(5));
        EXPECT_EQ(EntryTable[5].MenuName, c.storedName);
        EXPECT_EQ(EntryTable[5].FileName, c.storedFile);
        EXPECT_EQ(EntryTable[5].Parameter, c.storedParameter);
        EXPECT_EQ(EntriesSaved, 0);
        EXPECT_EQ(ZoneTable[100], nullptr);
    }
}

TEST_F(EntryEditor, EmptySlotOpensBlankWithTheDialogDrawn) {
    Then([] {
        for (int f = 1; f <= 3; ++f) EXPECT_EQ(FieldText(f), Blanks(kWidths[f]));
        Cell field = ScreenCell(18, 18);
        EXPECT_EQ(field.ink, 8);
        EXPECT_EQ(field.paper, 7);
        EXPECT_EQ(FindCursor(), (Cursor{1, 1}));
        EXPECT_EQ(ScreenText(7, 18, 9), "Menu Name");
        EXPECT_EQ(ScreenText(7, 19, 9), "File Name");
        EXPECT_EQ(ScreenText(7, 20, 9), "Parameter");
        EXPECT_EQ(ScreenCell(7, 18).ink, 4);
        EXPECT_EQ(ScreenText(67, 23, 7), " Cancel");
        EXPECT_EQ(ScreenText(16, 23, 7), " Insert");
        EXPECT_EQ(ScreenCell(17, 23).ink, 14);
        EXPECT_EQ(ScreenText(29, 23, 3), "Two") << "slot 50 is in Menu Two";
        // The C is underlined, so its cell reads as no glyph.
        EXPECT_EQ(ScreenText(36, 23, 4), "heck");
        EXPECT_EQ(ScreenText(43, 23, 3), "...");
        // Column 35, the cell of the C, covers x 272 to 279, and 436 is the bottom line of row 23.
        for (int x = 272; x <= 279; ++x) EXPECT_EQ(Pixel(x, 436), 0) << "Alt-C underline";
        Key(scan::kEsc);
    });
    EXPECT_FALSE(EditEntry(50));
}

// Entering a field puts the cursor behind its text, not where it stood before: field 1 is left at
// position 1 and re-entered at 7. The position counts the typed characters, so Hell@o has six
// although five letters show.
TEST_F(EntryEditor, CursorAndFieldFollowTheKeys) {
    SetEntry(7, "Hello", "FILE", "");
    struct Step {
        std::function<void()> keys;
        Cursor cursor;
        const char* field;  // the text of the cursor's field
    } steps[] = {
        {[] { Key(scan::kLeft); }, {1, 5}, "Hello"},
        // The '@' goes in at position 5 and marks the o: one cell fewer.
        {[] { Type("@"); }, {1, 6}, "Hello "},
        {[] { Key(scan::kHome); }, {1, 1}, "Hello "},
        {[] { Key(scan::kDown); }, {2, 5}, "FILE"},
        {[] { Key(scan::kUp); }, {1, 7}, "Hello "},
        {[] { Key(scan::kUp); }, {3, 1}, ""},
        {[] { Key(scan::kEnter); }, {1, 7}, "Hello "},
        {[] { CtrlY(); }, {1, 1}, ""},
    };
    for (const Step& s : steps) {
        // Keys and checks are separate steps, so the editor has handled the keys before the screen
        // is read.
        Then([&s] { s.keys(); });
        Then([&s] {
            SCOPED_TRACE(s.field);
            Cursor at = FindCursor();
            EXPECT_EQ(at, s.cursor);
            EXPECT_EQ(ScreenText(18, 17 + at.field, static_cast<int>(std::string(s.field).size())),
                      s.field);
        });
    }
    Then([] { Key(scan::kEsc); });
    EXPECT_FALSE(EditEntry(7));
    EXPECT_EQ(EntryTable[7].MenuName, "Hello") << "Esc stores nothing";
}

TEST_F(EntryEditor, LongFileNameIsShownCutAndCutOnlyOnInsert) {
    const std::string longName = "C:\\" + std::string(62, 'D');  // 65 characters
    for (bool insert : {false, true}) {
        SCOPED_TRACE(insert ? "Insert" : "Esc");
        SetEntry(9, "Long", longName);
        EntriesSaved = 1;
        Then([&] {
            EXPECT_EQ(FieldText(2), longName.substr(0, 57));
            Key(insert ? scan::kIns : scan::kEsc);
        });
        EXPECT_EQ(EditEntry(9), insert);
        // Insert stores the 57 characters the field shows and drops the last 8; Esc leaves the 65
        // in the table.
        EXPECT_EQ(EntryTable[9].FileName.View(), insert ? longName.substr(0, 57) : longName);
        EXPECT_EQ(EntriesSaved, insert ? 0 : 1);
    }
}

TEST_F(EntryEditor, ButtonsAnswerClicks) {
    struct Case {
        int x, y;
        bool stored;
    } cases[] = {{100, 420, true}, {520, 420, false}};
    for (const auto& c : cases) {
        SetEntry(11, "");
        Then([&] {
            Type("Clicked");
            Click(300, 200);  // outside the buttons: nothing
        });
        Then([&] { Click(c.x, c.y); });
        EXPECT_EQ(EditEntry(11), c.stored);
        EXPECT_EQ(EntryTable[11].MenuName, c.stored ? "Clicked" : "");
    }
}

// The Check answers what choosing the entry would find: the extensions tried
// in turn, any host file with an execute bit, a bare name on PATH; a file that
// names no program is not found even though it exists.
TEST_F(EntryEditor, CheckFindsWhatALaunchWouldRun) {
    namespace fs = std::filesystem;
    // The name has at most 3 + 5 = 8 characters, the length DOS allows, and the process number
    // helps keep concurrent runs apart.
    fs::path dir = fs::temp_directory_path() / ("dvk" + std::to_string(getpid() % 100000));
    fs::create_directories(dir / "bin");
    std::ofstream(dir / "PROG.COM") << "x";
    std::ofstream(dir / "README.TXT") << "x";
    std::ofstream(dir / "bin" / "hello.sh") << "#!/bin/sh\n";
    // A new file has no execute bit; without one hello.sh would not count as a program.
    fs::permissions(dir / "bin" / "hello.sh", fs::perms::owner_all);
    std::string dos = pc::DosPathOfHost(dir.string());
    ASSERT_FALSE(dos.empty());
    const char* path = std::getenv("PATH");
    // Copied, because setenv may invalidate the pointer getenv returned.
    const std::string saved = path ? path : "";
    // With bin as the whole PATH, the bare hello.sh can be found nowhere else.
    setenv("PATH", (dir / "bin").c_str(), 1);
    struct Case {
        std::string name;
        std::function<void()> check;
        // Both answers are ten characters wide, so Not Found carries a blank at its end.
        const char* result;
    } cases[] = {
        {dos + "\\PROG.COM", [] { PressWith(scan::kAlt, 0x2E); }, "File Found"},
        {dos + "\\prog", [] { PressWith(scan::kAlt, 0x2E); }, "File Found"},
        {dos + "\\PROGX", [] { PressWith(scan::kAlt, 0x2E); }, "Not Found "},
        {dos + "\\README.TXT", [] { PressWith(scan::kAlt, 0x2E); }, "Not Found "},
        {"hello.sh", [] { PressWith(scan::kAlt, 0x2E); }, "File Found"},
        {dos + "\\PROG.COM", [] { Click(290, 428); }, "File Found"},
        {"", [] { PressWith(scan::kAlt, 0x2E); }, "Not Found "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetEntry(12, "Check", c.name);
        // The answer is drawn after this step returns, so the next one reads it.
        Then(c.check);
        Then([&] {
            EXPECT_EQ(ScreenText(43, 23, 10), c.result);
            EXPECT_EQ(ScreenCell(43, 23).ink, 4);
            Key(scan::kEsc);
        });
        EXPECT_FALSE(EditEntry(12));
    }
    setenv("PATH", saved.c_str(), 1);
    fs::remove_all(dir);
}

TEST_F(EntryEditor, EscInTheSelectionStageOpensNothing) {
    SetEntry(1, "First");
    DrawMenuNames();
    const std::vector<uint8_t> before = Planes();
    Then([] {
        EXPECT_EQ(ScreenText(29, 19, 23), "Select entry to edit...");
        EXPECT_EQ(ScreenCell(29, 19).ink, 14);
        EXPECT_EQ(Pixel(34, 433), BlockColour(6)) << "Menu One's name picture";
        Key(scan::kEsc);
    });
    SelectEntryToEdit();
    EXPECT_EQ(fake_input::Pending(), 0u);
    EXPECT_TRUE(Planes() == before) << "no letter button was pressed, the band is restored";
    EXPECT_EQ(EntryTable[1].MenuName, "First");
    EXPECT_EQ(EntriesSaved, 1);
    EXPECT_EQ(ZoneTable[100], nullptr);
    EXPECT_EQ(ZoneTable[101], nullptr);
}

// The first step answers the selection, the second runs in the editor it opened: letter c of Menu
// One is slot 3.
TEST_F(EntryEditor, ALetterOpensItsSlotAndInsertRewritesTheNames) {
    // Button c: CellRect(3, 6, 24) is (13, 88)-(209, 121); its inner top-left
    // pixel is light while raised and shadow while pressed.
    Then([] {
        EXPECT_EQ(Pixel(14, 89), 15);
        Type("c");
    });
    Then([] {
        EXPECT_EQ(Pixel(14, 89), 8) << "the chosen letter button shows pressed";
        EXPECT_EQ(ScreenText(29, 23, 3), "One");
        Type("New");
        Key(scan::kIns);
    });
    SelectEntryToEdit();
    EXPECT_EQ(EntryTable[3].MenuName, "New");
    EXPECT_EQ(ScreenText(6, 6, 3), "New") << "the name on the main screen";
    EXPECT_EQ(Pixel(14, 89), 15) << "raised again";
    EXPECT_EQ(EntriesSaved, 0);
}

TEST_F(EntryEditor, TabSwitchesMenusDuringTheSelection) {
    Then([] { Press(scan::kTab, 9); });
    Then([] {
        // CurrentMenu is 0 while Menu Two shows.
        EXPECT_EQ(CurrentMenu, 0);
        EXPECT_EQ(Pixel(34, 433), BlockColour(5)) << "Menu Two's name picture";
        Type("a");
    });
    Then([] {
        EXPECT_EQ(ScreenText(29, 23, 3), "Two");
        Type("Second");
        Key(scan::kIns);
    });
    SelectEntryToEdit();
    // Letter a of Menu Two is slot 43, 42 above the same letter of Menu One, which must stay
    // empty.
    EXPECT_EQ(EntryTable[43].MenuName, "Second");
    EXPECT_EQ(EntryTable[1].MenuName, "");
    EXPECT_EQ(CurrentMenu, 0);
    EXPECT_EQ(Pixel(34, 433), BlockColour(5)) << "the restored band shows Menu Two's picture";
}

TEST_F(EntryEditor, ShiftDuringTheSelectionChoosesTheLowerHalf) {
    Then([] { pc::HostKey(scan::kLeftShift, true); });
    Then([] {
        EXPECT_EQ(ShownStartLine(), 280) << "Shift shows the lower half";
        Type("B");
    });
    Then([] {
        EXPECT_EQ(ShownStartLine(), 280) << "the half stays while the editor runs";
        Type("Low");
        pc::HostKey(scan::kLeftShift, false);
    });
    Then([] { Key(scan::kIns); });
    SelectEntryToEdit();
    // In the lower half letter b is slot 23, 21 above its slot 2 in the upper half.
    EXPECT_EQ(EntryTable[23].MenuName, "Low");
    EXPECT_EQ(EntryTable[2].MenuName, "");
    EXPECT_EQ(ShownStartLine(), 0) << "Shift released: the upper half again";
}

TEST_F(EntryEditor, TabDuringTheSelectionKeepsTheDialogsSwitchButton) {
    // Menu One's name picture three pixels wide, Menu Two's one pixel: where
    // Menu One's picture was left under Menu Two's, pixels 35 and 36 show it.
    struct WidePicture {
        // Points at the shared picture itself, so the drawing code uses the changed bytes.
        uint8_t* block = ResourceBlocks[6];
        uint8_t saved[6];
        WidePicture() {
            std::copy(block, block + 6, saved);
            const uint8_t wide[6] = {0, 3, 0, 1, static_cast<uint8_t>(BlockColour(6) << 4), 3};
            std::copy(wide, wide + 6, block);
        }
        // Puts the bytes back however the test ends, also when the ASSERT below returns early;
        // later tests draw the same block.
        ~WidePicture() { std::copy(saved, saved + 6, block); }
    } widePicture;
    // The wide picture has to be on the screen before the dialog opens, or pixels 35 and 36 could
    // not show a leftover.
    DrawMenuNames();
    ASSERT_EQ(Pixel(36, 433), BlockColour(6));
    auto expectMenuTwoPicture = [] {
        EXPECT_EQ(Pixel(34, 433), BlockColour(5));
        EXPECT_EQ(Pixel(35, 433), 7);
        EXPECT_EQ(Pixel(36, 433), 7);
    };
    // The dialog's switch button (24,424)-(197,458) sits on the band's fill;
    // switching menus rewrites only the name picture on its face.
    auto expectButton = [] {
        for (int y : {430, 440, 452}) {
            SCOPED_TRACE(y);
            EXPECT_EQ(Pixel(20, y), 6) << "band fill left of the button";
            EXPECT_EQ(Pixel(24, y), 0) << "outline";
            EXPECT_EQ(Pixel(25, y), 15) << "lit bevel";
            EXPECT_EQ(Pixel(196, y), 8) << "shadow bevel";
            EXPECT_EQ(Pixel(197, y), 0) << "outline";
            EXPECT_EQ(Pixel(200, y), 6) << "band fill right of the button";
        }
    };
    Then([&] {
        expectButton();
        Press(scan::kTab, 9);
    });
    Then([&] {
        EXPECT_EQ(CurrentMenu, 0);
        expectButton();
        expectMenuTwoPicture();
        Key(scan::kEsc);
    });
    SelectEntryToEdit();
    // Checked again, since closing the dialog restores the band and could bring the old picture
    // back.
    expectMenuTwoPicture();
    // Back on the main screen the switch button shows Menu Two's picture
    // alone, as a fresh drawing of the names would leave it.
    const std::vector<uint8_t> after = Planes();
    DrawMenuNames();
    EXPECT_TRUE(Planes() == after) << "no trace of Menu One's picture on the switch button";
}

// No step is queued, so EditEntry has to refuse and return without waiting for input.
TEST_F(EntryEditor, ASlotOutsideTheMenusIsNotEdited) {
    SetEntry(85, "Shell");
    const std::vector<uint8_t> before = Planes();
    for (uint8_t slot : {0, 85, 86, 255}) {
        // Cast to int, as uint8_t would print as a character.
        SCOPED_TRACE(int(slot));
        EXPECT_FALSE(EditEntry(slot));
        EXPECT_TRUE(Planes() == before) << "nothing drawn";
        EXPECT_EQ(ZoneTable[100], nullptr);
    }
    EXPECT_EQ(EntryTable[85].MenuName, "Shell");
    EXPECT_EQ(EntriesSaved, 1);
}

}  // namespace
