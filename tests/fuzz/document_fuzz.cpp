// The documentation file: any bytes as DORVEK.DOC, read and paged by the
// viewer. The last byte of the input says how many of the bytes before it are
// keys (each picks one of the viewer's keys); the rest is the file. After the
// keys the user presses Esc and Enter in turn until the viewer (or the box
// that refuses the file) ends: it must end, release every line it read and
// leave the menu's graphics mode behind.
#include <deque>
#include <memory>

#include "platform/devices/host_input.h"
#include "platform/devices/lowmem.h"
#include "platform/dos/runtime.h"
#include "screens/doc_viewer.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr uint8_t kCtrl = 0x1D, kEsc = 0x01, kEnter = 0x1C;

struct KeyEvent {
    uint8_t scan;
    bool pressed;
    uint8_t character;
};

// A host that hands the devices one key event whenever their queue is
// empty, so the program never waits on the clock for its input.
class TypingHost : public pc::Host {
  public:
    explicit TypingHost(std::deque<KeyEvent> events) : events_(std::move(events)) {}
    void PumpEvents() override {
        if (!pc::HostInputIdle()) return;
        if (events_.empty()) {
            // A viewer that does not end after this many presses hangs.
            if (++leaving_ > 400) fuzz::Fail("the viewer does not end on Esc or Enter");
            const uint8_t scan = leaving_ % 2 ? kEsc : kEnter;
            pc::HostKey(scan, true, leaving_ % 2 ? 0x1B : 0x0D);
            events_.push_back({scan, false, 0});
            return;
        }
        const KeyEvent e = events_.front();
        events_.pop_front();
        pc::HostKey(e.scan, e.pressed, e.character);
    }

  private:
    std::deque<KeyEvent> events_;
    int leaving_ = 0;
};

void Press(std::deque<KeyEvent>& out, uint8_t scan, uint8_t character = 0) {
    out.push_back({scan, true, character});
    out.push_back({scan, false, 0});
}

void AddKey(std::deque<KeyEvent>& out, uint8_t pick) {
    switch (pick % 10) {
        case 0:
            Press(out, 0x48);
            break;  // Up
        case 1:
            Press(out, 0x50);
            break;  // Down
        case 2:
            Press(out, 0x49);
            break;  // PgUp
        case 3:
            Press(out, 0x51);
            break;  // PgDn
        case 4:
            Press(out, 0x47);
            break;  // Home
        case 5:
            Press(out, 0x4F);
            break;  // End
        case 6:
        case 7:  // Ctrl-PgUp, Ctrl-PgDn
            out.push_back({kCtrl, true, 0});
            Press(out, pick % 10 == 6 ? 0x49 : 0x51);
            out.push_back({kCtrl, false, 0});
            break;
        case 8:
            Press(out, 0x2D, 'x');
            break;  // a key the viewer ignores
        default:
            Press(out, kEnter, 0x0D);
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    size_t keys = data[size - 1];
    if (keys > size - 1) keys = size - 1;
    const size_t fileSize = size - 1 - keys;
#ifdef DORVEK_FUZZING
    // A file of fewer than 25 lines is refused with a box whose tone holds
    // the program for two timer ticks of real time; the seeds cover that
    // path, and a long run spends its time on files the viewer shows. Lines
    // are counted as the DOS text reading takes them: up to Ctrl-Z, each
    // ending at CR, LF or CR LF.
    size_t lines = 0;
    for (size_t i = 0; i < fileSize && data[i] != 0x1A;) {
        while (i < fileSize && data[i] != 0x1A && data[i] != '\r' && data[i] != '\n') ++i;
        ++lines;
        if (i < fileSize && data[i] != 0x1A) {
            if (data[i] == '\r' && i + 1 < fileSize && data[i + 1] == '\n') ++i;
            ++i;
        }
    }
    if (lines < 25) return 0;
#endif

    fuzz::BootGraphicsMachine();
    fuzz::WriteHomeFile("DORVEK.DOC", data, fileSize);
    std::deque<KeyEvent> events;
    for (size_t i = fileSize; i < size - 1; ++i) AddKey(events, data[i]);
    pc::UseHost(std::make_unique<TypingHost>(std::move(events)));

    const uint32_t heapBefore = pc::HeapInUse();
    ShowDocumentation();
    fuzz::Check(pc::HeapInUse() == heapBefore, "the viewer kept heap blocks");
    for (const uint8_t* line : DocumentLines) {
        fuzz::Check(line == nullptr, "a document line is still held");
    }
    fuzz::Check(pc::MemB(pc::kBiosDataSeg, pc::kVideoModeOfs) == 0x12,
                "the viewer did not go back to mode 12h");
    pc::UseHost(nullptr);
    return 0;
}
