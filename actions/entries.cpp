#include "actions/entries.h"

#include "formats/home_files.h"
#include "platform/dos/dos.h"
#include "state/globals.h"
#include "widgets/boxes.h"

uint8_t& EntriesSaved = SettingsBlock.EntriesSaved;

namespace {

constexpr uint16_t kRecordLength = formats::kRecordSize;

}  // namespace

bool LoadEntries() {
    pc::FileRec f;
    // Loading only reads: a read-only entries file loads.
    LastError = pc::FileReset(f, (HomeDirectory + formats::kEntriesFile).View(), kRecordLength,
                              pc::FileAccess::ReadOnly);
    if (LastError != 0) return false;
    uint32_t records = 0;
    uint16_t code = pc::FileSize(f, records);
    if (code != 0 || records != kEntrySlots) {
        pc::FileClose(f);
        LastError = code != 0 ? code : 222;
        return false;
    }
    code = pc::FileBlockRead(f, &EntryTable[1], kEntrySlots);
    EntriesSaved = code == 0 ? 1 : 0;
    LastError = pc::FileClose(f);
    return true;
}

// The new entries are written in full under a name of their own and take
// the place of DORVEK.DAT in one step, the old file becoming DORVEK.BAK, so
// at no moment is there no whole DORVEK.DAT. A failure leaves DORVEK.DAT as
// it was; a read-only DORVEK.DAT is never replaced (5). On success the result
// is the one of the plain order (delete BAK, rename DAT to BAK, write DAT),
// except that a missing DAT leaves BAK as it is, as does a backup that cannot
// be replaced.
bool SaveEntries() {
    pc::FileRec f;
    uint16_t code =
        pc::FileReplace(f, (HomeDirectory + formats::kEntriesFile).View(), kRecordLength, false);
    if (code == 0) {
        code = pc::FileBlockWrite(f, &EntryTable[1], kEntrySlots);
        if (code == 0) code = pc::FileFlush(f);
        if (code == 0) {
            code = pc::FileCommit(f, (HomeDirectory + formats::kEntriesBackupFile).View());
        } else {
            pc::FileClose(f);
        }
    }
    LastError = code;
    if (code != 0) return false;
    EntriesSaved = 1;
    return true;
}

bool ReloadEntries() {
    if (EntriesSaved == 0 && ConfirmBox(0, "Continue loading and lose changes") != 13) {
        return false;
    }
    if (!LoadEntries()) ErrorBox(LastError, ShortString());
    return LastError == 0;
}

bool OfferToSave() {
    if (EntriesSaved == 1) return true;
    uint8_t answer = ConfirmBox(0, "Save Menu Entries");
    if (answer == 13) {
        if (SaveEntries()) return true;
        ErrorBox(LastError, ShortString());
        return false;
    }
    return answer == 80;
}

uint8_t UpperSlot(uint8_t letterIndex) {
    return static_cast<uint8_t>(43 - 42 * CurrentMenu + letterIndex);
}
uint8_t LowerSlot(uint8_t letterIndex) {
    return static_cast<uint8_t>(64 - 42 * CurrentMenu + letterIndex);
}
