// A window on the host's desktop, as the menu (alone) and the loader (for the
// whole session) use it: it shows RGB pictures of the monitor and reports
// keys, the pointer and the buttons to an InputSink (for a terminal also the
// keys with their text and the modifiers held, all three buttons and the
// wheel, and the desktop's selections). The SDL implementation
// lies in platform/sdl; nothing here knows SDL.
//
// The window is 640 x 480 scaled by DORVEK_SCALE (default 2), titled "Dorvek"
// with window class `dorvek`, and renders in software unless DORVEK_RENDERER
// (or SDL_RENDER_DRIVER) asks for another driver. Alt+Enter switches full
// screen and is never reported; the picture keeps its 4:3 aspect, whole, in
// any window size and in full screen.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/host/picture_scale.h"

namespace pc {

// The modifiers as the host holds them at an event (not as remembered from
// presses): the first three bits are those of libvterm's VTermModifier.
namespace host_mod {
constexpr uint8_t kShift = 0x01;
constexpr uint8_t kAlt = 0x02;
constexpr uint8_t kCtrl = 0x04;
constexpr uint8_t kNumLock = 0x08;
}  // namespace host_mod

// A key of the host's keyboard by what it is, not where it sits.
enum class KeyName : uint8_t {
    kNone,  // text with no key of its own (an input method, a compose sequence)
    kChar,  // a key that types a character
    kEnter,
    kTab,
    kBackspace,
    kEscape,
    kUp,
    kDown,
    kLeft,
    kRight,
    kInsert,
    kDelete,
    kHome,
    kEnd,
    kPageUp,
    kPageDown,
    kF1,  // ... kF1 + 11 is F12
    kF12 = kF1 + 11,
    kKp0,  // ... kKp0 + 9 is the keypad's 9
    kKp9 = kKp0 + 9,
    kKpPeriod,
    kKpDivide,
    kKpMultiply,
    kKpMinus,
    kKpPlus,
    kKpEnter,
};

// A key press for a terminal: the key, the character it types with Shift as
// held and Ctrl and Alt ignored (kChar: a lower-case letter without Shift),
// the modifiers held, and what the host's text input gave for the press
// (UTF-8, any layout; empty when none).
struct HostKeyEvent {
    KeyName key = KeyName::kNone;
    char32_t ch = 0;
    uint8_t mods = 0;
    std::string text;
};

// Where a window's input goes. Positions are pixels of the 640 x 480 picture.
class InputSink {
  public:
    virtual ~InputSink() = default;
    // A PC set-1 scan code (0 for text that came without a key), pressed or
    // released, with the code page 437 character the host's text input gave
    // for the press (0 for none).
    virtual void Key(uint8_t scan, bool pressed, uint8_t character) = 0;
    virtual void PointerAt(int x, int y) = 0;
    virtual void Button(int button, bool down) = 0;  // 0 left, 1 right
    // The window's close box.
    virtual void Close() = 0;

    // The same input in the form a terminal takes it; the menu takes only
    // the PC's keys above and leaves these alone. Every press goes to
    // TerminalKey as well as to Key.
    virtual void TerminalKey(const HostKeyEvent&) {}
    // A mouse button (1 left, 2 middle, 3 right, 4 and 5 the wheel up and
    // down, which are pressed only) at a picture position, with the
    // modifiers held; the number of quick presses in the same place (1, 2
    // for a double click, 3 for a triple one).
    virtual void TerminalButton(int, bool, int, int, uint8_t, int) {}
    // The pointer moved, with the buttons held (bit 0 left, 1 middle, 2 right).
    virtual void TerminalMotion(int, int, uint8_t, int) {}
    // The window got the keyboard back; the modifiers held now.
    virtual void Focus(uint8_t) {}

  protected:
    // What closing the window types to the menu: Alt-X, pressed and released.
    void TypeAltX() {
        constexpr uint8_t kAlt = 0x38, kX = 0x2D;
        Key(kAlt, true, 0);
        Key(kX, true, 0);
        Key(kX, false, 0);
        Key(kAlt, false, 0);
    }
};

class Window {
  public:
    virtual ~Window() = default;
    // Hands every pending event to `sink`. Keys held and buttons down when
    // the window loses the keyboard are released through it.
    virtual void Pump(InputSink& sink) = 0;
    // Shows a picture of width x height RGB triplets, stretched over the
    // 640 x 480 screen (a 400-line text picture fills it as on a VGA monitor).
    virtual void Show(const uint8_t* rgb, int width, int height) = 0;
    // The same for a picture that differs from the one the last ShowChanged
    // was given only in the rectangles `changed` (picture pixels; none: it
    // is the same picture): only those are scaled and sent. After a Show,
    // or at the first ShowChanged, the whole picture is taken.
    virtual void ShowChanged(const uint8_t* rgb, int width, int height,
                             std::span<const PixelRect> changed) {
        (void)changed;
        Show(rgb, width, height);
    }
    // True once after the window was exposed or resized: show the picture again.
    virtual bool TakeRedraw() = 0;
    // Moves the host pointer to a picture position, when the window has focus.
    virtual void WarpPointer(float x, float y) = 0;
    // The speaker: frequency in Hz while on, 0 for silence.
    virtual void Speaker(double hz) = 0;
    // A descriptor that becomes readable when events arrive (the display
    // server's connection), for poll() beside other descriptors; -1 when the
    // window has none, and then WaitEvents must be used.
    virtual int EventFd() = 0;
    // Blocks until an event arrives or timeout_ms pass.
    virtual void WaitEvents(int timeout_ms) = 0;
    // True when events wait that EventFd no longer shows: read from the
    // connection while the window drew or answered, and kept for Pump. A
    // caller that polls EventFd asks this first, or they wait for the next.
    virtual bool EventsQueued() { return false; }
    // An opaque number of the window on the display server (the X window id).
    virtual uint64_t Id() = 0;
    // The window's title (UTF-8), "Dorvek" until it is set. A window that
    // shows no title ignores it.
    virtual void SetTitle(const std::string& title) { (void)title; }
    // The modifiers held now, as the host reports them (host_mod bits).
    virtual uint8_t HeldModifiers() { return 0; }
    // The desktop's selections: the primary one (what was selected last) or
    // the clipboard. Get returns "" when there is none.
    virtual void SetSelection(std::string_view, bool) {}
    virtual std::string GetSelection(bool) { return {}; }

    // Another program's window shown inside this one, over the picture's
    // 4:3 area (the SDL window does it on X11; others cannot and do nothing).
    // GuestArea gives the size in pixels such a window gets, or false when
    // this window cannot hold one. After BeginGuest, the top-level window
    // that a program opens next with the X class `window_class` is taken in
    // before it shows on the desktop, centred in that area (again whenever
    // it or this window changes its size) with black around it, and has the
    // keyboard while this window has the focus. EndGuest takes it away
    // (destroying it, when its program has not) and gives the keyboard back.
    virtual bool GuestArea(int& width, int& height) {
        width = height = 0;
        return false;
    }
    virtual void BeginGuest(const std::string& window_class) { (void)window_class; }
    virtual void EndGuest() {}
};

// Opens the window, or returns null with a message on standard error.
std::unique_ptr<Window> OpenWindow();

// The window opened on a thread of its own while the caller goes on (the
// loader starts the menu meanwhile, which boots while the window opens).
// What the window's start reads from the environment is set before the
// thread starts and taken back by Take, so that the environment is never
// written while the caller reads it; the thread blocks every signal, which
// reach the caller's threads as before.
class WindowOpening {
  public:
    virtual ~WindowOpening() = default;
    // Waits for the window: as OpenWindow returns it. Once only.
    virtual std::unique_ptr<Window> Take() = 0;
};
std::unique_ptr<WindowOpening> StartOpeningWindow();

}  // namespace pc
