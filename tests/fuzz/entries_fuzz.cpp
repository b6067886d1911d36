// The entries file: any bytes as DORVEK.DAT, loaded and its names drawn on
// the main screen of both menus. A file of fewer or more than 85 whole records is
// refused with error 222 and leaves the table as it was; otherwise the 85
// records fill it byte for byte (a part record at the end is ignored).
#include <cstring>

#include "actions/entries.h"
#include "actions/settings.h"
#include "core/startup.h"
#include "graphics/zones.h"
#include "screens/main_screen.h"
#include "state/globals.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The screen around the names does not depend on the file: it is drawn
    // once, and every run draws the names of both menus over it.
    static const bool booted = [] {
        fuzz::BootGraphicsMachine();
        DrawMainScreen();
        return true;
    }();
    (void)booted;
    fuzz::UseHomeDirectory();
    fuzz::WriteHomeFile("DORVEK.DAT", data, size);

    std::memset(static_cast<void*>(EntryTable), 0, sizeof EntryTable);
    SettingsBlock = {1, 0, 1, 1};
    LastError = 0;
    const bool loaded = LoadEntries();
    constexpr size_t kFileSize = kEntrySlots * sizeof(MenuEntry);
    if (size / sizeof(MenuEntry) == kEntrySlots) {
        fuzz::Check(loaded && LastError == 0, "a whole entries file was refused");
        fuzz::Check(std::memcmp(&EntryTable[1], data, kFileSize) == 0,
                    "the table differs from the file");
    } else {
        fuzz::Check(!loaded && LastError == 222, "a file of the wrong size was not refused");
        static const MenuEntry kEmpty{};
        for (int s = 0; s <= kEntrySlots; ++s) {
            fuzz::Check(std::memcmp(&EntryTable[s], &kEmpty, sizeof kEmpty) == 0,
                        "a refused file changed the table");
        }
    }

    // Names whose length bytes exceed their fields must still be drawn
    // within the screen; the sanitizers and the adapter watch every access.
    for (uint8_t menu : {uint8_t{0}, uint8_t{1}}) {
        CurrentMenu = menu;
        DrawMenuNames();
    }
    return 0;
}
