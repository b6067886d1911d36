// The entries file DORVEK.DAT and its backup, in a temporary home directory.
#include "actions/entries.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "actions/settings.h"
#include "core/startup.h"
#include "formats/entry_record.h"
#include "graphics/font.h"
#include "loader/sample_entries.h"
#include "platform/devices/machine.h"
#include "platform/dos/dos.h"
#include "state/globals.h"
#include "tests/core/spine_support.h"
#include "tests/support/fake_input.h"

namespace {

using spine_test::Exists;
using spine_test::ReadFile;
using spine_test::TempDir;
using spine_test::WriteFile;

// Table and file hold 85 records of 123 bytes, 10455 in all: a length byte and 20 characters of
// MenuName, then 1 + 70 of FileName and 1 + 30 of Parameter.
constexpr std::size_t kFileSize = formats::kEntriesFileSize;
constexpr std::size_t kRecord = formats::kRecordSize;

// An entries file whose record s names slot s; the bytes behind each text's
// length are filled with a pattern that a save must keep.
std::string SampleFile(char tag) {
    std::string file(kFileSize, '\0');
    for (int s = 1; s <= 85; ++s) {
        // Slot 1 is the first record, as the file has none for the unused element 0; slot 2 starts
        // at byte 123.
        char* r = file.data() + (s - 1) * kRecord;
        // The fill depends on the tag, 0xAC for 'L', and is laid down first so that the texts
        // overwrite just their own bytes.
        std::memset(r, 0xA0 + tag % 16, kRecord);
        std::string name = std::string(1, tag) + " entry " + std::to_string(s);
        std::string fileName = "C:\\P\\" + std::to_string(s) + ".EXE";
        std::string param = "-n " + std::to_string(s);
        r[0] = static_cast<char>(name.size());
        std::memcpy(r + 1, name.data(), name.size());
        r[formats::kFileNameOffset] = static_cast<char>(fileName.size());
        std::memcpy(r + formats::kFileNameOffset + 1, fileName.data(), fileName.size());
        r[formats::kParameterOffset] = static_cast<char>(param.size());
        std::memcpy(r + formats::kParameterOffset + 1, param.data(), param.size());
    }
    return file;
}

// The raw memory from slot 1 on, for comparison with a file. This relies on MenuEntry having
// exactly the record layout, with no padding in or between the slots.
std::string TableBytes() {
    return std::string(reinterpret_cast<const char*>(&EntryTable[1]), kFileSize);
}

// Gives each test its own home directory and a zeroed table with the saved flag up, because the
// table and flags are globals that outlive a test.
class EntriesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        pc::BootTestMachine();
        ScreenFont.InitRom();
        HomeDirectory = ShortString(spine_test::DosDir(home_.path()));
        std::memset(static_cast<void*>(EntryTable), 0, sizeof EntryTable);
        EntriesSaved = 1;
        LastError = 0;
    }
    void TearDown() override {
        // Runs even after a failed ASSERT, so an armed fault cannot reach the next test.
        pc::ClearDosFaultsForTest();
        HomeDirectory = ShortString();
    }
    std::string Dat() const { return home_ / "DORVEK.DAT"; }
    std::string Bak() const { return home_ / "DORVEK.BAK"; }
    // Lists everything in the home directory, so a comparison also catches a temporary file left
    // by a save.
    std::set<std::string> Files() const {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(home_.path())) {
            names.insert(e.path().filename().string());
        }
        return names;
    }

    TempDir home_;
};

TEST_F(EntriesTest, LoadTakesWholeRecordsAndRefusesOtherSizes) {
    struct Case {
        std::size_t size;
        bool loads;
        uint16_t error;
    };
    // What counts is the number of whole records, which must be 85: 10454 bytes hold 84, 10577
    // hold 85 and 122 bytes over, 10578 hold 86.
    const Case cases[] = {
        {10454, false, 222}, {10455, true, 0},
        {10577, true, 0},  // a part record at the end is ignored
        {10578, false, 222}, {0, false, 222},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        std::string file = SampleFile('L');
        file.resize(c.size, 'z');
        WriteFile(Dat(), file);
        // Cleared per case, or entries from the preceding good load would hide a refused one.
        std::memset(static_cast<void*>(EntryTable), 0, sizeof EntryTable);
        EntriesSaved = 0;
        EXPECT_EQ(LoadEntries(), c.loads);
        EXPECT_EQ(LastError, c.error);
        if (c.loads) {
            EXPECT_EQ(EntriesSaved, 1);
            EXPECT_EQ(TableBytes(), file.substr(0, kFileSize));
            EXPECT_EQ(EntryTable[85].MenuName.Str(), "L entry 85") << "slot 85 is a record too";
        } else {
            EXPECT_EQ(EntriesSaved, 0) << "a refused file leaves the flag alone";
            EXPECT_EQ(EntryTable[1].MenuName.Size(), 0u) << "and the entries";
        }
    }
}

TEST_F(EntriesTest, LoadFailuresAndTheFlag) {
    EntriesSaved = 0;
    // Nothing has been written to the fresh home directory yet, so the open fails with DOS error
    // 2, file not found.
    EXPECT_FALSE(LoadEntries());
    EXPECT_EQ(LastError, 2) << "no entries file";
    EXPECT_EQ(EntriesSaved, 0);

    WriteFile(Dat(), SampleFile('R'), 0444);
    EXPECT_TRUE(LoadEntries()) << "loading only reads, so a read-only file loads";
    EXPECT_EQ(LastError, 0);
    EXPECT_EQ(EntryTable[1].MenuName.Str(), "R entry 1");
    chmod(Dat().c_str(), 0644);

    WriteFile(Dat(), SampleFile('R'), 0644);
    // The flag starts at 1 here, so the check for 0 shows that the failed read lowered it.
    EntriesSaved = 1;
    pc::SetDosFaultForTest(pc::DosOp::Read, 1, 100);
    EXPECT_TRUE(LoadEntries()) << "a failed read after a good open still counts as loaded";
    EXPECT_EQ(EntriesSaved, 0);
    EXPECT_EQ(LastError, 0) << "the close's result";
}

TEST_F(EntriesTest, DamagedLengthBytesStayInsideTheirFields) {
    std::string file = SampleFile('D');
    // Offsets 0, 21 and 92 are the three length bytes of record 1; the values 200, 255 and 31 all
    // exceed their fields.
    file[0] = static_cast<char>(200);   // MenuName holds at most 20
    file[21] = static_cast<char>(255);  // FileName at most 70
    file[92] = static_cast<char>(31);   // Parameter at most 30
    WriteFile(Dat(), file);
    ASSERT_TRUE(LoadEntries());
    EXPECT_EQ(EntryTable[1].MenuName.Size(), 20u);
    EXPECT_EQ(EntryTable[1].FileName.Size(), 70u);
    EXPECT_EQ(EntryTable[1].Parameter.Size(), 30u);
    EXPECT_EQ(EntryTable[1].MenuName.View(), file.substr(1, 20));
    // Sizes are limited when they are read, not in the table, so a save writes 200, 255 and 31
    // back unchanged.
    ASSERT_TRUE(SaveEntries());
    EXPECT_EQ(ReadFile(Dat()), file) << "the record's bytes are kept as they are";
}

// The menu's save read by the loader's reader of records (the sample entries,
// the import), and the loader's writer loaded by the menu.
TEST_F(EntriesTest, TheMenuAndTheLoaderReadEachOthersRecords) {
    struct Case {
        int slot;
        sample_entries::Record texts;
    };
    // Slot 2 fills its fields to the last byte, 20, 3 + 67 = 70 and 30; slot 43 has an empty name
    // and parameter, and slots 1 and 85 are the ends of the table.
    const Case cases[] = {
        {1, {"Editor", "C:\\BIN\\EDIT.EXE", "-n"}},
        {2, {std::string(20, 'N'), "D:\\" + std::string(67, 'F'), std::string(30, 'P')}},
        {43, {"", "C:\\ONLY.COM", ""}},
        {64, {"Caf\x82 \x94", "C:\\CAF\x82.EXE", "\xb0\xb1"}},  // code page 437 bytes
        {85, {"an OS shell", "C:\\BIN\\SH", ""}},
    };
    for (const Case& c : cases) {
        EntryTable[c.slot].MenuName.Assign(c.texts.name);
        EntryTable[c.slot].FileName.Assign(c.texts.file);
        EntryTable[c.slot].Parameter.Assign(c.texts.parameter);
    }
    ASSERT_TRUE(SaveEntries()) << LastError;
    std::string file = spine_test::ReadFile(Dat());
    ASSERT_EQ(file.size(), formats::kEntriesFileSize);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        // Goes through the loader's own reader instead of LoadEntries, so an error shared by the
        // menu's load and save would still show.
        const sample_entries::Record got = sample_entries::ReadRecord(file, c.slot);
        EXPECT_EQ(got.name, c.texts.name);
        EXPECT_EQ(got.file, c.texts.file);
        EXPECT_EQ(got.parameter, c.texts.parameter);
    }

    // Written over a record whose bytes carry a pattern: the texts change, the
    // bytes behind them stay.
    file = SampleFile('w');
    const std::string before = file;
    for (const Case& c : cases) sample_entries::WriteRecord(file, c.slot, c.texts);
    WriteFile(Dat(), file);
    // Without this, the texts assigned above would satisfy the checks even if nothing were loaded.
    std::memset(static_cast<void*>(EntryTable), 0, sizeof EntryTable);
    ASSERT_TRUE(LoadEntries()) << LastError;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        EXPECT_EQ(EntryTable[c.slot].MenuName.Str(), c.texts.name);
        EXPECT_EQ(EntryTable[c.slot].FileName.Str(), c.texts.file);
        EXPECT_EQ(EntryTable[c.slot].Parameter.Str(), c.texts.parameter);
    }
    const std::size_t name1 = 1 + 6;  // slot 1's length byte and "Editor"
    // Bytes 7 to 20, the 14 left over in the name field.
    EXPECT_EQ(file.substr(name1, formats::kFileNameOffset - name1),
              before.substr(name1, formats::kFileNameOffset - name1));
    const std::size_t slot43 = 42 * formats::kRecordSize;
    EXPECT_EQ(file.substr(slot43 + 1, formats::kMenuNameCapacity),
              before.substr(slot43 + 1, formats::kMenuNameCapacity))
        << "an empty name keeps the bytes of its field";
    // Slots 4 to 42: three records are skipped and 39 compared, ending just before slot 43.
    EXPECT_EQ(file.substr(3 * formats::kRecordSize, 39 * formats::kRecordSize),
              before.substr(3 * formats::kRecordSize, 39 * formats::kRecordSize))
        << "the slots not written";
    EXPECT_EQ(TableBytes(), file.substr(0, kFileSize));
}

TEST_F(EntriesTest, FirstSaveAndBackups) {
    // Copied in from slot 1, so the table holds the fill bytes too and the whole file can be
    // compared after the save.
    std::memcpy(static_cast<void*>(&EntryTable[1]), SampleFile('1').data(), kFileSize);
    EntriesSaved = 0;
    ASSERT_TRUE(SaveEntries()) << "first save ever: no DAT, no BAK";
    EXPECT_EQ(LastError, 0);
    EXPECT_EQ(EntriesSaved, 1);
    EXPECT_EQ(ReadFile(Dat()), SampleFile('1'));
    // With no earlier DAT there is nothing to back up, so no BAK appears.
    EXPECT_EQ(Files(), (std::set<std::string>{"DORVEK.DAT"}));

    std::memcpy(static_cast<void*>(&EntryTable[1]), SampleFile('2').data(), kFileSize);
    ASSERT_TRUE(SaveEntries());
    EXPECT_EQ(ReadFile(Dat()), SampleFile('2'));
    EXPECT_EQ(ReadFile(Bak()), SampleFile('1')) << "BAK is the DAT before the save";

    std::memcpy(static_cast<void*>(&EntryTable[1]), SampleFile('3').data(), kFileSize);
    ASSERT_TRUE(SaveEntries());
    EXPECT_EQ(ReadFile(Dat()), SampleFile('3'));
    EXPECT_EQ(ReadFile(Bak()), SampleFile('2'));
    EXPECT_EQ(Files(), (std::set<std::string>{"DORVEK.BAK", "DORVEK.DAT"}));
}

TEST_F(EntriesTest, AFailedSaveLeavesBothFilesAsTheyWere) {
    struct Case {
        const char* what;
        pc::DosOp op;
        uint32_t nth;
        uint16_t code;
    };
    // The faults hit the save at successive stages: creating the new file, writing, flushing,
    // closing and renaming it over DAT. The numbers after the operation are which call fails,
    // counted from 1, and the error it returns.
    const Case cases[] = {
        {"write-protected disk", pc::DosOp::Create, 1, 150},
        {"write refused", pc::DosOp::Write, 1, 150},
        {"disk full", pc::DosOp::Write, 1, 101},
        {"flush", pc::DosOp::Flush, 1, 101},
        {"close", pc::DosOp::Close, 1, 101},
        {"the new file to DAT", pc::DosOp::Rename, 1, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Three different tags tell apart the old DAT, the old BAK and the unsaved table, so a
        // mix-up of files would show.
        WriteFile(Dat(), SampleFile('d'));
        WriteFile(Bak(), SampleFile('b'));
        std::memcpy(static_cast<void*>(&EntryTable[1]), SampleFile('n').data(), kFileSize);
        EntriesSaved = 0;
        pc::SetDosFaultForTest(c.op, c.nth, c.code);
        EXPECT_FALSE(SaveEntries());
        pc::ClearDosFaultsForTest();
        EXPECT_EQ(LastError, c.code);
        EXPECT_EQ(EntriesSaved, 0);
        // DAT is intact even after a failed write, so a save must not write into DAT directly.
        EXPECT_EQ(ReadFile(Dat()), SampleFile('d'));
        EXPECT_EQ(ReadFile(Bak()), SampleFile('b'));
        EXPECT_EQ(Files(), (std::set<std::string>{"DORVEK.BAK", "DORVEK.DAT"}))
            << "nothing is left behind";
    }
}

TEST_F(EntriesTest, ABackupThatCannotBeReplacedStaysAndTheSaveLands) {
    struct Case {
        const char* what;
        pc::DosOp op;
        uint32_t nth;
        mode_t bakMode;
    };
    // Trouble with the backup does not fail a save. The first rename puts the new file on DAT and
    // the second the old one on BAK, hence the 2 in the second case.
    const Case cases[] = {
        {"keeping the old file refused", pc::DosOp::Link, 1, 0644},
        {"renaming it over BAK refused", pc::DosOp::Rename, 2, 0644},
        {"a read-only BAK", pc::DosOp::Count, 0, 0444},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(Dat(), SampleFile('d'));
        WriteFile(Bak(), SampleFile('b'), c.bakMode);
        std::memcpy(static_cast<void*>(&EntryTable[1]), SampleFile('n').data(), kFileSize);
        EntriesSaved = 0;
        // DosOp::Count marks the case without an injected fault, where the file mode alone causes
        // the refusal.
        if (c.op != pc::DosOp::Count) pc::SetDosFaultForTest(c.op, c.nth, 5);
        EXPECT_TRUE(SaveEntries());
        pc::ClearDosFaultsForTest();
        EXPECT_EQ(LastError, 0);
        EXPECT_EQ(EntriesSaved, 1);
        EXPECT_EQ(ReadFile(Dat()), SampleFile('n'));
        EXPECT_EQ(ReadFile(Bak()), SampleFile('b'));
        EXPECT_EQ(Files(), (std::set<std::string>{"DORVEK.BAK", "DORVEK.DAT"}));
        chmod(Bak().c_str(), 0644);
    }
}

TEST_F(EntriesTest, NoDatLeavesTheBackupAndAReadOnlyDatIsNeverReplaced) {
    // There is no DAT at first, so the save has nothing newer to put into BAK and must leave it.
    WriteFile(Bak(), SampleFile('b'));
    std::memcpy(static_cast<void*>(&EntryTable[1]), SampleFile('n').data(), kFileSize);
    ASSERT_TRUE(SaveEntries());
    EXPECT_EQ(ReadFile(Dat()), SampleFile('n'));
    EXPECT_EQ(ReadFile(Bak()), SampleFile('b')) << "the last good entries stay in the backup";

    // Mode 0444 makes DAT read-only; the save must give up with DOS error 5, access denied, and
    // leave the saved flag down.
    WriteFile(Dat(), SampleFile('r'), 0444);
    EntriesSaved = 0;
    EXPECT_FALSE(SaveEntries());
    EXPECT_EQ(LastError, 5);
    EXPECT_EQ(EntriesSaved, 0);
    EXPECT_EQ(ReadFile(Dat()), SampleFile('r'));
    EXPECT_EQ(ReadFile(Bak()), SampleFile('b'));
    EXPECT_EQ(Files(), (std::set<std::string>{"DORVEK.BAK", "DORVEK.DAT"}));
    chmod(Dat().c_str(), 0644);
}

TEST_F(EntriesTest, QuestionsBeforeLoadingAndLeaving) {
    WriteFile(Dat(), SampleFile('Q'));

    // Nothing changed: F3 loads at once and leaving asks nothing.
    fake_input::InstallAnswers({});
    EntriesSaved = 1;
    EXPECT_TRUE(ReloadEntries());
    EXPECT_TRUE(OfferToSave());
    EXPECT_EQ(fake_input::Delivered(), 0);
    EXPECT_EQ(EntryTable[1].MenuName.Str(), "Q entry 1");

    struct Case {
        const char* what;
        uint16_t key;
        bool result;
        bool saved;
    };
    const Case leave[] = {
        {"yes saves", fake_input::word::kEnter, true, true},
        {"no goes on unsaved", fake_input::word::kNo, true, false},
        {"Esc stays", fake_input::word::kEsc, false, false},
    };
    for (const Case& c : leave) {
        SCOPED_TRACE(c.what);
        WriteFile(Dat(), SampleFile('Q'));
        // The change is in memory alone, so DAT still matches the sample unless the answer caused
        // a save.
        EntryTable[1].MenuName = "changed";
        EntriesSaved = 0;
        fake_input::InstallAnswers({c.key});
        EXPECT_EQ(OfferToSave(), c.result);
        EXPECT_EQ(fake_input::Delivered(), 1);
        EXPECT_EQ(fake_input::Unexpected(), 0);
        EXPECT_EQ(EntriesSaved, c.saved ? 1 : 0);
        EXPECT_EQ(ReadFile(Dat()) == SampleFile('Q'), !c.saved);
    }

    // A failed save after a yes: the error box, and the menu stays.
    EntriesSaved = 0;
    // The first Enter says yes to saving and the second closes the error box, hence two delivered
    // keys.
    fake_input::InstallAnswers({fake_input::word::kEnter, fake_input::word::kEnter});
    pc::SetDosFaultForTest(pc::DosOp::Create, 1, 150);
    EXPECT_FALSE(OfferToSave());
    EXPECT_EQ(LastError, 150);
    EXPECT_EQ(fake_input::Delivered(), 2);

    // Changed entries: loading asks first, whatever Verify says.
    SettingsBlock.Verify = 0;
    EntriesSaved = 0;
    fake_input::InstallAnswers({fake_input::word::kNo});
    // The table still holds the name set in the last case above, and a no must keep it.
    EXPECT_FALSE(ReloadEntries());
    EXPECT_EQ(EntryTable[1].MenuName.Str(), "changed");
    fake_input::InstallAnswers({fake_input::word::kEnter});
    EXPECT_TRUE(ReloadEntries());
    EXPECT_EQ(EntryTable[1].MenuName.Str(), "Q entry 1");
    EXPECT_EQ(EntriesSaved, 1);
    // SetUp does not reset SettingsBlock, so the test puts Verify back itself.
    SettingsBlock.Verify = 1;

    // Load errors are shown in a box.
    struct Bad {
        const char* what;
        std::size_t size;
        uint16_t code;
    };
    // Size 0 stands for no file at all: error 2. A file of 100 bytes holds no whole record: error
    // 222.
    const Bad bad[] = {{"missing", 0, 2}, {"wrong size", 100, 222}};
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        std::remove(Dat().c_str());
        if (b.size) WriteFile(Dat(), std::string(b.size, 'x'));
        // The last good load left the saved flag at 1, so no question comes first and the one
        // Enter closes the error box.
        fake_input::InstallAnswers({fake_input::word::kEnter});
        EXPECT_FALSE(ReloadEntries());
        EXPECT_EQ(LastError, b.code);
        EXPECT_EQ(fake_input::Delivered(), 1);
        EXPECT_EQ(EntryTable[1].MenuName.Str(), "Q entry 1") << "entries unchanged";
    }
}

TEST(EntriesSlots, LettersMapToTheHalvesOfTheCurrentMenu) {
    struct Case {
        uint8_t menu;
        uint8_t letter;
        uint8_t upper;
        uint8_t lower;
    };
    // Menu 1 starts at slot 1 and menu 0 at 43, with the lower half 21 further on: letter 7 in
    // menu 1 gives 1 + 7 = 8 and 8 + 21 = 29.
    const Case cases[] = {
        {1, 0, 1, 22}, {1, 20, 21, 42}, {0, 0, 43, 64}, {0, 20, 63, 84}, {1, 7, 8, 29},
    };
    uint8_t saved = CurrentMenu;
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.menu) * 100 + c.letter);
        CurrentMenu = c.menu;
        EXPECT_EQ(UpperSlot(c.letter), c.upper);
        EXPECT_EQ(LowerSlot(c.letter), c.lower);
    }
    CurrentMenu = saved;
}

}  // namespace
