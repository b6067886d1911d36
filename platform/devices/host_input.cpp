#include "platform/devices/host_input.h"

#include <deque>

#include "platform/devices/input_queue.h"
#include "platform/devices/vga.h"

namespace pc {

namespace {
// A program that stops polling must not make the queues grow without end. A
// real keyboard controller holds a few bytes; presses beyond the bound are
// lost as on a keyboard whose buffer overflowed, releases are always kept so
// that no shift key stays held.
constexpr std::size_t kMaxPendingKeys = 256;
constexpr std::size_t kMaxPendingMouse = 256;

std::deque<KeyEvent>& Keys() {
    static std::deque<KeyEvent> q;
    return q;
}
std::deque<MouseEvent>& MouseQueue() {
    static std::deque<MouseEvent> q;
    return q;
}
bool g_mouse_accepted = true;
}  // namespace

void HostKey(uint8_t scan, bool pressed, uint8_t character) {
    if (pressed && Keys().size() >= kMaxPendingKeys) return;
    Keys().push_back(KeyEvent{static_cast<uint8_t>(scan & 0x7F), pressed, character});
}

void HostMouseAt(int x, int y) {
    if (!g_mouse_accepted) return;
    auto& q = MouseQueue();
    // Moves between two button changes only matter by where they end.
    if (!q.empty() && q.back().kind == MouseEvent::kMove) {
        q.back().x = x;
        q.back().y = y;
        return;
    }
    if (q.size() >= kMaxPendingMouse) return;
    MouseEvent e;
    e.kind = MouseEvent::kMove;
    e.x = x;
    e.y = y;
    q.push_back(e);
}

void HostMouseButton(int button, bool down) {
    if (!g_mouse_accepted || button < 0 || button > 1) return;
    auto& q = MouseQueue();
    if (down && q.size() >= kMaxPendingMouse) return;
    MouseEvent e;
    e.kind = MouseEvent::kButton;
    e.button = button;
    e.down = down;
    q.push_back(e);
}

int DisplayStartLine() {
    const VgaAdapter& vga = Vga();
    if (!vga.graphics_mode()) return 0;
    // CRTC index 13h counts words per line; a line of mode 12h is 80 bytes.
    int bytes_per_line = vga.crtc.reg[0x13] * 2;
    if (bytes_per_line == 0) return 0;
    return vga.crtc.start_address() / bytes_per_line;
}

bool HostInputIdle() {
    return Keys().empty() && MouseQueue().empty();
}

bool PopKeyEvent(KeyEvent& event) {
    if (Keys().empty()) return false;
    event = Keys().front();
    Keys().pop_front();
    return true;
}

bool PeekMouseEvent(MouseEvent& event) {
    if (MouseQueue().empty()) return false;
    event = MouseQueue().front();
    return true;
}

void DropMouseEvent() {
    if (!MouseQueue().empty()) MouseQueue().pop_front();
}

void ClearHostInput() {
    Keys().clear();
    MouseQueue().clear();
}

void SetMouseInputAccepted(bool accepted) {
    g_mouse_accepted = accepted;
    if (!accepted) MouseQueue().clear();
}

}  // namespace pc
