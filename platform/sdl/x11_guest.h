// Another program's window shown inside the SDL window, on X11: the
// program's own top-level window (found by its X class the moment it is
// created, before it is mapped) is reparented into a holder, a black child
// window over the picture's 4:3 area, and centred there; it gets the keyboard
// focus while it is mapped and whenever the SDL window gets the focus back.
//
// A program that draws into a window it is given (SDL 1.2's SDL_WINDOWID)
// selects no input on it, so it would never see a key: its own window, which
// it made and selected its keys on, is moved instead. Caught before its first
// map, it never shows on the desktop and the window manager never frames it.
//
// The foreign window may go at any moment: every request about it runs with
// X errors caught, since Xlib's default handler would end the program.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>
#include <vector>

#include "platform/host/picture_scale.h"

namespace pc {

#define DORVEK_XLIB_GUEST_FUNCTIONS(X) \
    X(XCreateSimpleWindow)             \
    X(XDestroyWindow)                  \
    X(XFree)                           \
    X(XGetClassHint)                   \
    X(XGetInputFocus)                  \
    X(XGetWindowAttributes)            \
    X(XMapWindow)                      \
    X(XMoveResizeWindow)               \
    X(XMoveWindow)                     \
    X(XQueryTree)                      \
    X(XReparentWindow)                 \
    X(XSelectInput)                    \
    X(XSetErrorHandler)                \
    X(XSetInputFocus)                  \
    X(XSync)

// The Xlib functions the guest needs, from the Xlib that SDL brought along.
struct XlibGuestApi {
// NOLINTNEXTLINE(bugprone-macro-parentheses): `name` is declared, not computed.
#define DORVEK_XLIB_POINTER(name) decltype(&::name) name = nullptr;
    DORVEK_XLIB_GUEST_FUNCTIONS(DORVEK_XLIB_POINTER)
#undef DORVEK_XLIB_POINTER
};

// X's windows are written ::Window: in namespace pc, Window is the host window
// of platform/host/window.h wherever that header comes first.
class X11Guest {
  public:
    X11Guest(const XlibGuestApi& x, Display* display, ::Window parent)
        : x_(x), display_(display), parent_(parent) {}
    ~X11Guest() { End(); }
    X11Guest(const X11Guest&) = delete;
    X11Guest& operator=(const X11Guest&) = delete;

    // Makes the holder over `area` (pixels of the parent) and waits for a
    // top-level window of class `window_class`.
    void Begin(const std::string& window_class, PixelRect area);
    // Destroys the holder and the guest with it, and gives the keyboard back
    // to the parent when it was in the holder.
    void End();
    bool Active() const { return holder_ != 0; }
    // Every X event of the display while active.
    void Event(const XEvent& ev);
    // The parent's picture area moved or changed its size.
    void Place(PixelRect area);
    // The parent got the keyboard focus: the guest takes it on.
    void FocusGained();

  private:
    void Consider(::Window w);
    void Adopt(::Window w);
    void Reclaim();
    void Centre();
    void TakeFocus();
    bool FocusInParent();

    const XlibGuestApi& x_;
    Display* display_;
    ::Window parent_;
    ::Window holder_ = 0;
    ::Window guest_ = 0;
    std::string class_;
    PixelRect area_;
    long root_mask_ = 0;
    // Top-level windows made since Begin, watched for their class.
    std::vector<::Window> watched_;
    bool mapped_ = false;
    int guest_w_ = 0, guest_h_ = 0;
    int placed_x_ = 0, placed_y_ = 0;
};

}  // namespace pc
