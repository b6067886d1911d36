#include "platform/sdl/x11_guest.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>

namespace pc {

namespace {

int IgnoreError(Display*, XErrorEvent*) {
    return 0;
}

// Requests about windows that may be gone: their errors are dropped, and
// the requests are sent and answered before the handler is given back.
class ErrorTrap {
  public:
    ErrorTrap(const XlibGuestApi& x, Display* display) : x_(x), display_(display) {
        previous_ = x_.XSetErrorHandler(&IgnoreError);
    }
    ~ErrorTrap() {
        x_.XSync(display_, False);
        x_.XSetErrorHandler(previous_);
    }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

  private:
    const XlibGuestApi& x_;
    Display* display_;
    XErrorHandler previous_ = nullptr;
};

}  // namespace

void X11Guest::Begin(const std::string& window_class, PixelRect area) {
    End();
    class_ = window_class;
    area_ = area;
    ErrorTrap trap(x_, display_);
    // Every window made on the display is reported, so the program's window
    // is seen the moment it exists.
    const Window root = DefaultRootWindow(display_);
    XWindowAttributes a;
    root_mask_ = x_.XGetWindowAttributes(display_, root, &a) ? a.your_event_mask : 0;
    x_.XSelectInput(display_, root, root_mask_ | SubstructureNotifyMask);
    const unsigned long black = BlackPixel(display_, DefaultScreen(display_));
    holder_ = x_.XCreateSimpleWindow(display_, parent_, area.x, area.y,
                                     static_cast<unsigned>(std::max(area.w, 1)),
                                     static_cast<unsigned>(std::max(area.h, 1)), 0, black, black);
    x_.XMapWindow(display_, holder_);
}

void X11Guest::End() {
    if (!holder_) return;
    ErrorTrap trap(x_, display_);
    const bool give_back = FocusInParent();
    for (Window w : watched_) {
        if (w != guest_) x_.XSelectInput(display_, w, NoEventMask);
    }
    x_.XSelectInput(display_, DefaultRootWindow(display_), root_mask_);
    // The guest goes with the holder: its program has ended, or is being ended.
    x_.XDestroyWindow(display_, holder_);
    if (give_back) x_.XSetInputFocus(display_, parent_, RevertToParent, CurrentTime);
    holder_ = guest_ = 0;
    watched_.clear();
    mapped_ = false;
}

void X11Guest::Event(const XEvent& ev) {
    if (!holder_) return;
    switch (ev.type) {
        case CreateNotify:
            if (guest_ || ev.xcreatewindow.parent != DefaultRootWindow(display_)) break;
            watched_.push_back(ev.xcreatewindow.window);
            {
                ErrorTrap trap(x_, display_);
                x_.XSelectInput(display_, ev.xcreatewindow.window, PropertyChangeMask);
            }
            // Its class may have come with the window, before the selection.
            Consider(ev.xcreatewindow.window);
            break;
        case PropertyNotify:
            if (!guest_ && ev.xproperty.atom == XA_WM_CLASS &&
                std::find(watched_.begin(), watched_.end(), ev.xproperty.window) != watched_.end())
                Consider(ev.xproperty.window);
            break;
        case ConfigureNotify:
            if (ev.xconfigure.window != guest_ || !guest_) break;
            guest_w_ = ev.xconfigure.width;
            guest_h_ = ev.xconfigure.height;
            Centre();
            break;
        case MapNotify:
            if (ev.xmap.window != guest_ || !guest_) break;
            mapped_ = true;
            TakeFocus();
            break;
        case UnmapNotify:
            if (ev.xunmap.window == guest_ && guest_) mapped_ = false;
            break;
        case ReparentNotify:
            // A window manager that got the program's map request before the
            // guest was found framed it after all: it comes back.
            if (guest_ && ev.xreparent.window == guest_ && ev.xreparent.parent != holder_)
                Reclaim();
            break;
        case FocusIn:
            // The parent took the keyboard itself (SDL answers a window
            // manager's WM_TAKE_FOCUS so): the guest takes it on.
            if (ev.xfocus.window == parent_ && ev.xfocus.detail != NotifyInferior) TakeFocus();
            break;
        case DestroyNotify:
            std::erase(watched_, ev.xdestroywindow.window);
            if (ev.xdestroywindow.window == guest_ && guest_) {
                guest_ = 0;
                mapped_ = false;
            }
            break;
    }
}

void X11Guest::Place(PixelRect area) {
    area_ = area;
    if (!holder_) return;
    ErrorTrap trap(x_, display_);
    x_.XMoveResizeWindow(display_, holder_, area.x, area.y,
                         static_cast<unsigned>(std::max(area.w, 1)),
                         static_cast<unsigned>(std::max(area.h, 1)));
    Centre();
}

void X11Guest::FocusGained() {
    TakeFocus();
}

void X11Guest::Consider(Window w) {
    XClassHint hint{};
    bool ours = false;
    {
        ErrorTrap trap(x_, display_);
        if (x_.XGetClassHint(display_, w, &hint)) {
            ours = hint.res_class && class_ == hint.res_class;
            if (hint.res_name) x_.XFree(hint.res_name);
            if (hint.res_class) x_.XFree(hint.res_class);
        }
    }
    if (ours) Adopt(w);
}

void X11Guest::Adopt(Window w) {
    ErrorTrap trap(x_, display_);
    XWindowAttributes a;
    if (!x_.XGetWindowAttributes(display_, w, &a)) return;
    Window root = 0, up = 0, *kids = nullptr;
    unsigned n = 0;
    if (!x_.XQueryTree(display_, w, &root, &up, &kids, &n)) return;
    if (kids) x_.XFree(kids);
    guest_ = w;
    guest_w_ = a.width;
    guest_h_ = a.height;
    // Its size changes with the program's video modes; it is centred anew.
    x_.XSelectInput(display_, w, StructureNotifyMask);
    // A window that was mapped already is unmapped and mapped again by the
    // reparenting, which gives it the focus as its first map would.
    placed_x_ = (area_.w - guest_w_) / 2;
    placed_y_ = (area_.h - guest_h_) / 2;
    x_.XReparentWindow(display_, w, holder_, placed_x_, placed_y_);
    // Found late, in a window manager's frame: its program asked for the
    // map already, which the window manager will not grant any more.
    if (up != root) x_.XMapWindow(display_, w);
}

void X11Guest::Reclaim() {
    ErrorTrap trap(x_, display_);
    x_.XReparentWindow(display_, guest_, holder_, placed_x_, placed_y_);
    x_.XMapWindow(display_, guest_);
}

void X11Guest::Centre() {
    const int x = (area_.w - guest_w_) / 2, y = (area_.h - guest_h_) / 2;
    // A move reports the window's place too: only a new place is asked for.
    if (!guest_ || (x == placed_x_ && y == placed_y_)) return;
    placed_x_ = x;
    placed_y_ = y;
    ErrorTrap trap(x_, display_);
    x_.XMoveWindow(display_, guest_, x, y);
}

void X11Guest::TakeFocus() {
    if (!guest_ || !mapped_) return;
    ErrorTrap trap(x_, display_);
    // Never taken from another program's window the user went to meanwhile.
    if (FocusInParent()) x_.XSetInputFocus(display_, guest_, RevertToParent, CurrentTime);
}

// Whether the keyboard is with the parent, a window inside it or around it
// (a window manager's frame), or with no window in particular (no window
// manager gave it to anyone).
bool X11Guest::FocusInParent() {
    Window focus = 0;
    int revert = 0;
    x_.XGetInputFocus(display_, &focus, &revert);
    const Window root = DefaultRootWindow(display_);
    if (focus == None || focus == PointerRoot || focus == root) return true;
    auto line_up = [&](Window from, Window to) {
        for (int depth = 0; depth < 64 && from && from != root; ++depth) {
            if (from == to) return true;
            Window r = 0, up = 0, *kids = nullptr;
            unsigned n = 0;
            if (!x_.XQueryTree(display_, from, &r, &up, &kids, &n)) return false;
            if (kids) x_.XFree(kids);
            from = up;
        }
        return false;
    };
    return line_up(focus, parent_) || line_up(parent_, focus);
}

}  // namespace pc
