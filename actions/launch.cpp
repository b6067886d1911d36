#include "actions/launch.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "actions/entries.h"
#include "actions/settings.h"
#include "graphics/zones.h"
#include "platform/devices/lowmem.h"
#include "platform/dos/dos.h"
#include "platform/dos/programs.h"
#include "platform/dos/runtime.h"
#include "state/globals.h"
#include "widgets/boxes.h"
#include "widgets/halves.h"

const char* const ProgramExtensions[3] = {".EXE", ".COM", ".BAT"};

namespace {

constexpr std::size_t kPathLimit = pc::kDosPathLimit;
static_assert(kPathLimit == formats::kPathLimit, "a hand-off holds any DOS path");

// Low memory as the hand-off's functions take it.
std::span<uint8_t> LowMemoryBytes() {
    return std::span<uint8_t>(pc::LowMemory(), pc::kLowMemorySize);
}

// The command buffer lies in the program's data segment, where the loader
// still finds it after the program has ended.
CommandBuffer& LaunchBuffer() {
    return *reinterpret_cast<CommandBuffer*>(
        pc::LowPtr(pc::kProgramDataSeg, pc::kCommandBufferOfs));
}

}  // namespace

bool FileExists(const ShortString& path) {
    pc::SearchRec found;
    LastError = pc::FindFirst(path.View(), 0x3F, found);
    return LastError == 0;
}

namespace {

// The search in one directory: a known extension is looked for as written;
// no extension tries the three in turn, going on only after "not found"; any
// other extension names a program only when the host file has an execute bit.
bool SearchIn(const ShortString& full, ShortString& found, ShortString& foundExt) {
    ShortString dir, name, ext;
    pc::FSplit(full.View(), dir, name, ext);
    if (ext.Empty()) {
        for (const char* x : ProgramExtensions) {
            ShortString candidate = dir + name + x;
            if (candidate.Size() > kPathLimit) {
                LastError = 3;  // no DOS path holds it
                return false;
            }
            if (FileExists(candidate)) {
                found = candidate;
                foundExt = ShortString(x);
                return true;
            }
            if (LastError != 2 && LastError != 18) return false;
        }
        return false;
    }
    // A desktop entry is named by its whole name, with or without an execute
    // bit; the loader reads it.
    if (pc::IsDesktopEntryName(full.View())) {
        if (!FileExists(full)) return false;
        found = full;
        foundExt = ShortString();
        return true;
    }
    // An extension longer than four characters was cut by the split; it
    // names no program by its name even when its first four match.
    bool whole = dir.Size() + name.Size() + ext.Size() == full.Size();
    bool known = false;
    for (const char* x : ProgramExtensions) known = known || ext == x;
    if (known && whole) {
        if (!FileExists(full)) return false;
        found = full;
        foundExt = ext;
        return true;
    }
    // The directory search after the check makes the names on the way lead
    // back to the file found, so that the loader runs this one.
    std::vector<std::string> lookAlikes;
    if (pc::IsHostProgram(full.View(), &lookAlikes) && FileExists(full)) {
        found = full;
        foundExt = ShortString();
        return true;
    }
    // A name that fits several host files names none: not found.
    LastError = lookAlikes.empty() ? 200 : 2;
    return false;
}

// A name as the user wrote it, without a drive or a directory.
bool IsBareName(const ShortString& fileName) {
    return fileName.View().find_first_of(":\\/") == std::string_view::npos;
}

// The search of a launch on an expanded path. A bare name that its own
// directory does not hold is looked for in the directories of PATH with the
// same rule; when none holds it, LastError is what the first search gave.
bool SearchProgram(const ShortString& full, bool bare, ShortString& found, ShortString& foundExt) {
    if (SearchIn(full, found, foundExt)) return true;
    if (!bare || (LastError != 2 && LastError != 18 && LastError != 200)) return false;
    const uint16_t first = LastError;
    std::string_view file = full.View();
    file.remove_prefix(file.find_last_of('\\') + 1);
    for (const ShortString& dir : pc::ProgramSearchPath()) {
        ShortString candidate = dir;
        if (!dir.View().ends_with('\\')) candidate += '\\';
        if (candidate.Size() + file.size() > kPathLimit) continue;
        candidate += file;
        if (SearchIn(candidate, found, foundExt)) return true;
    }
    LastError = first;
    return false;
}

// The full path of a file name as DOS's expansion gives it. One longer than
// a DOS path holds is "path not found" (LastError := 3), never the shorter
// path that the cut would leave, which may name another file.
bool ExpandFileName(const ShortString& fileName, ShortString& full) {
    std::string expanded = pc::ExpandPath(fileName.View());
    if (expanded.size() > kPathLimit) {
        LastError = 3;
        return false;
    }
    full = ShortString(expanded);
    return true;
}

}  // namespace

bool FindProgram(const ShortString& fileName, ShortString& found, ShortString& foundExt) {
    ShortString full;
    if (!ExpandFileName(fileName, full) ||
        !SearchProgram(full, IsBareName(fileName), found, foundExt)) {
        return false;
    }
    // A desktop entry whose TryExec program is missing is not installed, as
    // a desktop sees it; a malformed one is found and its launch says why it
    // cannot run.
    if (pc::IsDesktopEntryName(found.View())) {
        pc::DesktopEntry entry;
        std::string why;
        const uint16_t code = pc::ReadDesktopFile(pc::HostPath(found.View()), entry, why);
        if (code != 0 && code != 11) LastError = code;
    }
    return LastError == 0;
}

bool ResolveCommand(uint8_t slot, CommandBuffer& buffer) {
    const MenuEntry& entry = EntryTable[slot];
    ShortString full;
    if (!ExpandFileName(entry.FileName, full)) {
        ErrorBox(LastError, ShortString());
        return false;
    }
    ShortString dir, name, ext;
    pc::FSplit(full.View(), dir, name, ext);

    ShortString target = dir;
    if (target.Size() > 0 && target[target.Size()] == '\\') target.SetLength(target.Size() - 1);
    LastError = pc::ChDir(target.View());

    ShortString found;
    ShortString foundExt;
    SearchProgram(full, IsBareName(entry.FileName), found, foundExt);

    if (LastError == 200) {
        ErrorBox(0, "Invalid file name");
        return false;
    }
    if (LastError != 0) {
        ErrorBox(LastError, ShortString());
        return false;
    }

    ShortString path = found;
    ShortString tail = entry.Parameter;
    if (foundExt == ".BAT") {
        tail = "/C " + found + " " + entry.Parameter;
        path = pc::GetEnv("COMSPEC");
        if (path.Size() > kPathLimit) {
            LastError = 3;  // a cut COMSPEC would name another program
            ErrorBox(LastError, ShortString());
            return false;
        }
    }
    formats::StoreCommand(buffer, path.View(), tail.View());
    return true;
}

void RunEntry(uint8_t slot) {
    MenuEntry& entry = EntryTable[slot];
    if (entry.MenuName.Empty()) return;
    if (entry.FileName.Empty()) {
        ErrorBox(0, "Filename not specified");
        return;
    }
    CommandBuffer& buffer = LaunchBuffer();
    if (!ResolveCommand(slot, buffer)) return;
    if (ConfirmBox(1, "Run " + entry.MenuName) != 13) return;
    if (!OfferToSave()) return;
    RemoveInputHooks();
    // The OS shell's scratch name is no program's name: the loader names the shell.
    formats::WriteRun(LowMemoryBytes(), pc::kProgramDataSeg, pc::kCommandBufferOfs,
                      slot != 85 ? std::optional(entry.MenuName.View()) : std::nullopt);
    ZoneList.Done();
    ShutDown();
    if (slot == 85) pc::WriteStdout("\r\nType EXIT to return to Dorvek . . .\r\n");
    pc::Halt(0);
}

void GotoOsShell() {
    MenuEntry& shell = EntryTable[85];
    const ShortString comspec = pc::GetEnv("COMSPEC");
    if (comspec.Size() > shell.FileName.Capacity) {
        // Cut to fit the entry, it would name another program.
        LastError = 3;
        ErrorBox(LastError, ShortString());
        return;
    }
    shell.MenuName = "an OS shell";
    shell.FileName = comspec;
    shell.Parameter = "";
    RunEntry(85);
}

void ExitProgram() {
    if (ConfirmBox(1, "Exit Dorvek") != 13) return;
    if (!OfferToSave()) return;
    RemoveInputHooks();
    ShortString own = pc::ParamStr(0);
    own.SetLength(own.Size() < 3 ? own.Size() : 3);
    LastError = pc::ChDir(own.View());
    formats::WriteQuit(LowMemoryBytes());
    ZoneList.Done();
    ShutDown();
    pc::Halt(0);
}
