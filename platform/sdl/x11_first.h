// The window's first pictures on X11 before SDL has started: loading SDL and
// its few dozen libraries, its start's round trips and, for root, Xlib's
// reading of the compose table take 20-35 ms, while a bare Xlib window
// shows a picture a few milliseconds after the program starts. So the
// window is made here on a connection of its own, with the properties SDL
// gives a window of its own (class, title, icon, protocols, pid, type), and
// shows the first pictures through an X11Presenter; SDL then adopts it
// (SDL_CreateWindowFrom) and everything goes through SDL from the hand-over
// on.
//
// X gives each client the events it selected, and an adopted window gets
// none from SDL's connection: the hand-over selects SDL's usual mask there,
// and what this connection read before (a key typed at once, the focus, the
// first exposure) is put at the front of SDL's queue, so nothing typed early
// is lost and nothing comes twice. The window manager's messages (close,
// ping, take focus) go to the client that made a window, this one: after
// the hand-over a thread reads them here and passes them on to SDL's
// connection.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/picture_scale.h"
#include "platform/sdl/x11_present.h"

namespace pc {

#define DORVEK_XLIB_FIRST_FUNCTIONS(X) \
    X(XChangeProperty)                 \
    X(XCloseDisplay)                   \
    X(XCreateBitmapFromData)           \
    X(XCreatePixmapCursor)             \
    X(XCreateWindow)                   \
    X(XDefineCursor)                   \
    X(XDeleteProperty)                 \
    X(XDestroyWindow)                  \
    X(XFreeCursor)                     \
    X(XFreePixmap)                     \
    X(XGetWindowAttributes)            \
    X(XInternAtoms)                    \
    X(XMapWindow)                      \
    X(XNextEvent)                      \
    X(XOpenDisplay)                    \
    X(XPending)                        \
    X(XPutBackEvent)                   \
    X(XSelectInput)                    \
    X(XSendEvent)                      \
    X(XSetWMProperties)                \
    X(XSync)                           \
    X(XFlush)

struct XlibFirstApi {
// NOLINTNEXTLINE(bugprone-macro-parentheses): `name` is declared, not computed.
#define DORVEK_XLIB_POINTER(name) decltype(&::name) name = nullptr;
    DORVEK_XLIB_FIRST_FUNCTIONS(DORVEK_XLIB_POINTER)
#undef DORVEK_XLIB_POINTER
};

// What the window is made with.
struct FirstWindowLook {
    int width = 640, height = 480;  // before the screen's size bounds the scale
    int scale = 2;
    std::string window_class = "dorvek";
    std::string title = "Dorvek";
    // 32 x 32 pixels, 0xAARRGGBB, row by row (_NET_WM_ICON's order).
    std::vector<uint32_t> icon;
};

class X11FirstWindow {
  public:
    // Null when there is no X display to open, or the server takes no
    // shared memory from this process (a remote display): SDL makes the
    // window then, as it does everywhere but on X11.
    static std::unique_ptr<X11FirstWindow> Open(const FirstWindowLook& look);
    ~X11FirstWindow();
    X11FirstWindow(const X11FirstWindow&) = delete;
    X11FirstWindow& operator=(const X11FirstWindow&) = delete;

    ::Window Id() const { return window_; }
    int Fd() const { return ConnectionNumber(display_); }

    // Before the hand-over, on the thread that shows the pictures.
    // Reads what has come from the server and keeps it for SDL.
    void ReadEvents();
    // The whole picture, scaled to the window.
    void Show(const uint8_t* rgb, int width, int height);
    // True once after an exposure: the window must be drawn again.
    bool TakeRedraw();
    bool RedrawDue() const { return redraw_; }
    // True once after the window manager asked to close the window.
    bool TakeClose();
    bool CloseDue() const { return close_; }
    // True once after WakeFrom's message came.
    bool TakeWake();
    void SetTitle(const std::string& title);

    // On the thread that started SDL, before the window is handed to the
    // other: a message on SDL's connection `sdl` that makes this
    // connection readable, for a user waiting for its events alone.
    void WakeFrom(Display* sdl);

    // SDL's connection `sdl`, which adopted the window, gets its events
    // from now on, and the events read here before, in their order, at the
    // front of its queue. Nothing of this connection is used after it but
    // by ForwardMessages and the destructor.
    void HandOver(Display* sdl);
    // After the hand-over, on a thread of its own until `stop_fd` becomes
    // readable: the window manager's messages to the window, passed on to
    // SDL's connection.
    void ForwardMessages(int stop_fd);

  private:
    enum AtomName {
        kWmProtocols,
        kWmDeleteWindow,
        kWmTakeFocus,
        kNetWmPing,
        kNetWmName,
        kUtf8String,
        kNetWmPid,
        kNetWmIcon,
        kNetWmWindowType,
        kNetWmWindowTypeNormal,
        kNetWmBypassCompositor,
        kMotifWmHints,
        kHandOver,
        kAtomCount
    };
    X11FirstWindow(const XlibFirstApi& x, const XlibPresentApi& present, Display* display)
        : x_(x), present_api_(present), display_(display) {}
    bool Make(const FirstWindowLook& look);
    void Note(const XEvent& e);

    const XlibFirstApi& x_;
    const XlibPresentApi& present_api_;
    Display* display_;
    ::Window window_ = 0;
    Atom atoms_[kAtomCount] = {};
    std::unique_ptr<X11Presenter> presenter_;
    PictureScaler scaler_;
    int width_ = 0, height_ = 0;
    // Events read before the hand-over, for SDL.
    std::vector<XEvent> queued_;
    bool redraw_ = false;
    bool close_ = false;
    bool wake_ = false;
};

}  // namespace pc
