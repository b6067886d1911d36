// Internal wiring between the host side (host_input.h) and the devices that
// take its events: the keyboard controller's queue and the mouse's queue.
// Nothing outside platform/ includes this header.
#pragma once

#include <cstdint>

namespace pc {

struct KeyEvent {
    uint8_t scan = 0;
    bool pressed = false;
    uint8_t character = 0;
};
// The oldest pending key event; false when none is pending.
bool PopKeyEvent(KeyEvent& event);

struct MouseEvent {
    enum Kind : uint8_t { kMove, kButton } kind = kMove;
    int x = 0, y = 0;   // kMove: driver coordinates, not yet clamped
    int button = 0;     // kButton: 0 left, 1 right
    bool down = false;  // kButton
};
// The oldest pending mouse event without taking it; false when none is pending.
bool PeekMouseEvent(MouseEvent& event);
void DropMouseEvent();

// Empties both queues (a freshly booted machine).
void ClearHostInput();
// Set by the mouse driver at boot: without a driver, mouse events are not kept.
void SetMouseInputAccepted(bool accepted);

}  // namespace pc
