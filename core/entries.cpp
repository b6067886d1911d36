#include "core/entries.h"

#include "core/settings.h"
#include "core/startup.h"
#include "platform/dos.h"
#include "screens/boxes.h"

MenuEntry EntryTable[kEntrySlots + 1];
uint8_t& EntriesSaved = SettingsBlock.EntriesSaved;

namespace {

constexpr uint16_t kRecordLength = sizeof(MenuEntry);

// Where SaveEntries writes the new file before it takes the place of
// DORVEK.DAT, and where the old backup waits until the new files are in place.
constexpr const char* kNewFileExtension = "$$$";
constexpr const char* kOldBackupExtension = "B$$";

bool NotFound(uint16_t code) {
    return code == 2 || code == 3 || code == 18;
}

}  // namespace

bool LoadEntries() {
    pc::FileRec f;
    LastError = pc::FileReset(f, (HomeDirectory + "DORVEK.DAT").View(), kRecordLength);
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

// The new entries are written in full under a temporary name first and only
// then exchanged for the old ones by renames, so a failure at any step leaves
// DORVEK.DAT and DORVEK.BAK as they were. On success the result is the one of
// the plain order (delete BAK, rename DAT to BAK, write DAT).
bool SaveEntries() {
    ShortString base = HomeDirectory + "DORVEK.";
    ShortString dat = base + "DAT";
    ShortString bak = base + "BAK";
    ShortString fresh = base + kNewFileExtension;
    ShortString oldBak = base + kOldBackupExtension;

    pc::FileRec f;
    uint16_t code = pc::FileRewrite(f, fresh.View(), kRecordLength);
    if (code == 0) {
        code = pc::FileBlockWrite(f, &EntryTable[1], kEntrySlots);
        if (code == 0) code = pc::FileFlush(f);
        uint16_t closed = pc::FileClose(f);
        if (code == 0) code = closed;
    }
    if (code != 0) {
        pc::FileErase(fresh.View());
        LastError = code;
        return false;
    }

    // A backup left behind by an interrupted save is of no use any more.
    pc::FileErase(oldBak.View());
    bool hadBak = false;
    code = pc::FileRename(bak.View(), oldBak.View());
    if (code == 0) {
        hadBak = true;
    } else if (NotFound(code)) {
        code = 0;
    }
    bool hadDat = false;
    if (code == 0) {
        code = pc::FileRename(dat.View(), bak.View());
        if (code == 0) {
            hadDat = true;
        } else if (NotFound(code)) {
            code = 0;
        }
    }
    if (code == 0) code = pc::FileRename(fresh.View(), dat.View());
    if (code != 0) {
        // Put everything back the way it was.
        if (hadDat) pc::FileRename(bak.View(), dat.View());
        if (hadBak) pc::FileRename(oldBak.View(), bak.View());
        pc::FileErase(fresh.View());
        LastError = code;
        return false;
    }
    if (hadBak) pc::FileErase(oldBak.View());
    LastError = 0;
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
