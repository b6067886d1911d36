#include "actions/settings.h"

#include "formats/home_files.h"
#include "formats/settings_marker.h"
#include "graphics/draw.h"
#include "graphics/font.h"
#include "graphics/palette.h"
#include "graphics/resources.h"
#include "platform/dos/dos.h"
#include "state/globals.h"
#include "textmode/video.h"
#include "widgets/halves.h"

// The only copy of the marker in the executable. Being volatile, every read
// of it goes to the bytes in the file's initialised data, so the settings the
// program starts with are the bytes that WriteSettings patched last time.
// The initialiser takes the marker's bytes as constants: the array they come
// from is not in this executable.
const volatile uint8_t SettingsString[10] = {formats::kSettingsMarker[0],
                                             formats::kSettingsMarker[1],
                                             formats::kSettingsMarker[2],
                                             formats::kSettingsMarker[3],
                                             formats::kSettingsMarker[4],
                                             formats::kSettingsMarker[5],
                                             formats::kSettingsMarker[6],
                                             1,
                                             0,
                                             1};
static_assert(sizeof SettingsString == formats::kSettingsMarkerLength + formats::kSettingsBytes);

namespace {

constexpr std::size_t kMarkerLength = formats::kSettingsMarkerLength;
constexpr uint16_t kChunk = 32768;

// The file position of the Intro byte behind the marker in an open file with
// records of one byte, or 0 when the marker is missing or occurs more than
// once (then no position can be trusted). Leaves the file position anywhere.
uint32_t FindSettingsOffset(pc::FileRec& f, uint16_t& code) {
    uint8_t marker[kMarkerLength];
    for (std::size_t i = 0; i < kMarkerLength; ++i) marker[i] = SettingsString[i];

    uint32_t size = 0;
    code = pc::FileSize(f, size);
    if (code != 0) return 0;
    code = pc::FileSeek(f, 0);
    if (code != 0) return 0;

    static uint8_t buf[kChunk];
    formats::SettingsSearch search(marker);
    for (uint32_t pos = 0; pos < size;) {
        uint16_t n = static_cast<uint16_t>(size - pos < kChunk ? size - pos : kChunk);
        code = pc::FileBlockRead(f, buf, n);
        if (code != 0) return 0;
        search.Feed(std::span<const uint8_t>(buf, n));
        pos += n;
    }
    return static_cast<uint32_t>(search.Position());
}

}  // namespace

uint32_t SettingsOffset() {
    pc::FileRec f;
    if (pc::FileReset(f, (HomeDirectory + formats::kMenuFile).View(), 1,
                      pc::FileAccess::ReadOnly) != 0) {
        return 0;
    }
    uint16_t code = 0;
    uint32_t offset = FindSettingsOffset(f, code);
    pc::FileClose(f);
    return offset;
}

void WriteSettings() {
    uint8_t copy[10];
    for (int i = 0; i < 10; ++i) copy[i] = SettingsString[i];
    copy[7] = SettingsBlock.Intro;
    copy[8] = SettingsBlock.ArrowMouse;
    copy[9] = SettingsBlock.Verify;
    bool same = true;
    for (int i = 0; i < 10; ++i) same = same && copy[i] == SettingsString[i];
    if (same) return;

    // The patched executable is a copy that replaces the file in one step, so
    // the file is at every moment either the old one or the new one.
    pc::FileRec f;
    if (pc::FileReplace(f, (HomeDirectory + formats::kMenuFile).View(), 1, true) != 0) return;
    uint16_t code = 0;
    uint32_t offset = FindSettingsOffset(f, code);
    // A file without exactly one marker is not this build's executable: it
    // keeps its bytes (100, as a read that did not find what it needed).
    if (code == 0 && offset == 0) code = 100;
    if (code == 0) code = pc::FileSeek(f, offset);
    if (code == 0) code = pc::FileBlockWrite(f, &SettingsBlock, 3);
    LastError = code;
    LastError = code == 0 ? pc::FileCommit(f) : pc::FileClose(f);
}

void ShutDown() {
    HideDisplay();
    ScreenFont.InitRom();
    SetDisplayStart(0, 0, 80);
    for (int k = 0; k <= 23; ++k) ReleaseBlock(k);
    SetVideoMode(StartVideoMode);
    LoadPalette(StandardPalette);
    RestoreCursor();
    Mouse.RestoreSpeed();
    Mouse.Init();
    DropTextArea();
    ShowDisplay();
    WriteSettings();
}
