#include "platform/sdl/x11_first.h"

#include <X11/Xatom.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/sdl/sdl_api.h"

namespace pc {

namespace {

// What SDL selects on a window it makes itself; an input method may ask for
// more on SDL's connection, which the hand-over keeps.
constexpr long kSdlEventMask = FocusChangeMask | EnterWindowMask | LeaveWindowMask | ExposureMask |
                               ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                               KeyPressMask | KeyReleaseMask | PropertyChangeMask |
                               StructureNotifyMask | KeymapStateMask;

// Before the hand-over SDL may take long on a slow machine; the pointer's
// motion past this many events is not kept (the last position comes again
// with the next motion or click).
constexpr size_t kMaxQueued = 4096;

}  // namespace

std::unique_ptr<X11FirstWindow> X11FirstWindow::Open(const FirstWindowLook& look) {
    const XlibFirstApi* x = LoadXlibFirst();
    const XlibPresentApi* present = LoadXlibPresent();
    if (!x || !present) return nullptr;
    Display* display = x->XOpenDisplay(nullptr);
    if (!display) return nullptr;
    std::unique_ptr<X11FirstWindow> w(new X11FirstWindow(*x, *present, display));
    if (!w->Make(look)) return nullptr;
    return w;
}

X11FirstWindow::~X11FirstWindow() {
    presenter_.reset();
    if (window_) x_.XDestroyWindow(display_, window_);
    x_.XCloseDisplay(display_);
}

bool X11FirstWindow::Make(const FirstWindowLook& look) {
    const int screen = DefaultScreen(display_);
    const int screen_w = DisplayWidth(display_, screen), screen_h = DisplayHeight(display_, screen);
    int scale = look.scale;
    while (scale > 1 && (look.width * scale > screen_w || look.height * scale > screen_h)) --scale;
    const int w = look.width * scale, h = look.height * scale;
    const int left = (screen_w - w) / 2, top = (screen_h - h) / 2;
    XSetWindowAttributes a{};
    // Black until the first picture, never what lay under the window.
    a.background_pixel = BlackPixel(display_, screen);
    a.border_pixel = 0;
    a.backing_store = NotUseful;
    a.event_mask = kSdlEventMask;
    window_ = x_.XCreateWindow(display_, RootWindow(display_, screen), left, top,
                               static_cast<unsigned>(w), static_cast<unsigned>(h), 0,
                               CopyFromParent, InputOutput, CopyFromParent,
                               CWBackPixel | CWBorderPixel | CWBackingStore | CWEventMask, &a);
    if (!window_) return false;
    width_ = w;
    height_ = h;
    const char* names[kAtomCount] = {"WM_PROTOCOLS",
                                     "WM_DELETE_WINDOW",
                                     "WM_TAKE_FOCUS",
                                     "_NET_WM_PING",
                                     "_NET_WM_NAME",
                                     "UTF8_STRING",
                                     "_NET_WM_PID",
                                     "_NET_WM_ICON",
                                     "_NET_WM_WINDOW_TYPE",
                                     "_NET_WM_WINDOW_TYPE_NORMAL",
                                     "_NET_WM_BYPASS_COMPOSITOR",
                                     "_MOTIF_WM_HINTS",
                                     "_DORVEK_HAND_OVER"};
    // One round trip for them all.
    if (!x_.XInternAtoms(display_, const_cast<char**>(names), kAtomCount, False, atoms_))
        return false;

    // The hints SDL sets on a window of its own: its place, that it takes
    // the keyboard, its class (with WM_CLIENT_MACHINE and WM_LOCALE_NAME).
    XSizeHints size{};
    size.flags = USPosition;
    size.x = left;
    size.y = top;
    XWMHints wm{};
    wm.flags = InputHint;
    wm.input = True;
    std::string res_name = look.window_class, res_class = look.window_class;
    XClassHint cls{res_name.data(), res_class.data()};
    x_.XSetWMProperties(display_, window_, nullptr, nullptr, nullptr, 0, &size, &wm, &cls);
    SetTitle(look.title);
    auto set = [this](AtomName name, ::Atom type, const void* data, int count) {
        x_.XChangeProperty(display_, window_, atoms_[name], type, 32, PropModeReplace,
                           static_cast<const unsigned char*>(data), count);
    };
    const long pid = getpid();
    set(kNetWmPid, XA_CARDINAL, &pid, 1);
    set(kNetWmWindowType, XA_ATOM, &atoms_[kNetWmWindowTypeNormal], 1);
    const long bypass = 1;
    set(kNetWmBypassCompositor, XA_CARDINAL, &bypass, 1);
    const ::Atom protocols[] = {atoms_[kWmDeleteWindow], atoms_[kWmTakeFocus], atoms_[kNetWmPing]};
    set(kWmProtocols, XA_ATOM, protocols, 3);
    // Decorated, in the terms Motif's hints give a window manager.
    const long decorated[5] = {1 << 1, 0, 1, 0, 0};
    x_.XChangeProperty(display_, window_, atoms_[kMotifWmHints], atoms_[kMotifWmHints], 32,
                       PropModeReplace, reinterpret_cast<const unsigned char*>(decorated), 5);
    if (look.icon.size() == 32 * 32) {
        // Format 32 is a long a value in Xlib, whatever a long's size.
        std::vector<long> icon{32, 32};
        icon.insert(icon.end(), look.icon.begin(), look.icon.end());
        set(kNetWmIcon, XA_CARDINAL, icon.data(), static_cast<int>(icon.size()));
    }
    // No pointer over the picture, which draws its own.
    static const char kNoBits[1] = {0};
    const Pixmap empty = x_.XCreateBitmapFromData(display_, window_, kNoBits, 1, 1);
    if (empty) {
        XColor black{};
        const Cursor none = x_.XCreatePixmapCursor(display_, empty, empty, &black, &black, 0, 0);
        x_.XDefineCursor(display_, window_, none);
        x_.XFreeCursor(display_, none);
        x_.XFreePixmap(display_, empty);
    }
    // Before the map: a window that cannot show its pictures this way is
    // never seen.
    presenter_ = X11Presenter::Create(present_api_, display_, window_);
    if (!presenter_) return false;
    x_.XMapWindow(display_, window_);
    x_.XFlush(display_);
    return true;
}

void X11FirstWindow::SetTitle(const std::string& title) {
    for (const ::Atom property : {static_cast<::Atom>(XA_WM_NAME), atoms_[kNetWmName]})
        x_.XChangeProperty(display_, window_, property, atoms_[kUtf8String], 8, PropModeReplace,
                           reinterpret_cast<const unsigned char*>(title.data()),
                           static_cast<int>(title.size()));
}

void X11FirstWindow::Note(const XEvent& e) {
    switch (e.type) {
        case Expose:
            if (e.xexpose.count == 0) redraw_ = true;
            break;
        case ConfigureNotify:
            if (e.xconfigure.window == window_) {
                width_ = e.xconfigure.width;
                height_ = e.xconfigure.height;
            }
            break;
        case ClientMessage:
            if (e.xclient.message_type == atoms_[kWmProtocols] && e.xclient.format == 32 &&
                static_cast<::Atom>(e.xclient.data.l[0]) == atoms_[kWmDeleteWindow])
                close_ = true;
            break;
        default:
            break;
    }
}

void X11FirstWindow::ReadEvents() {
    while (x_.XPending(display_) > 0) {
        XEvent e;
        x_.XNextEvent(display_, &e);
        if (e.type == ClientMessage && e.xclient.message_type == atoms_[kWmProtocols] &&
            e.xclient.format == 32 &&
            static_cast<::Atom>(e.xclient.data.l[0]) == atoms_[kNetWmPing]) {
            // Answered here as SDL answers it: the window manager sees the
            // program alive while SDL starts.
            const ::Window root = DefaultRootWindow(display_);
            e.xclient.window = root;
            x_.XSendEvent(display_, root, False, SubstructureNotifyMask | SubstructureRedirectMask,
                          &e);
            continue;
        }
        if (e.type == ClientMessage && e.xclient.message_type == atoms_[kHandOver]) {
            wake_ = true;
            continue;
        }
        Note(e);
        if (queued_.size() < kMaxQueued || e.type != MotionNotify) queued_.push_back(e);
    }
}

void X11FirstWindow::Show(const uint8_t* rgb, int width, int height) {
    if (!presenter_ || width_ <= 0 || height_ <= 0) return;
    if (!presenter_->Put(scaler_, rgb, width, height, width_, height_, 0, height_))
        presenter_.reset();
}

bool X11FirstWindow::TakeRedraw() {
    const bool r = redraw_;
    redraw_ = false;
    return r;
}

bool X11FirstWindow::TakeClose() {
    const bool c = close_;
    close_ = false;
    return c;
}

bool X11FirstWindow::TakeWake() {
    const bool w = wake_;
    wake_ = false;
    return w;
}

void X11FirstWindow::WakeFrom(Display* sdl) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window_;
    e.xclient.message_type = atoms_[kHandOver];
    e.xclient.format = 32;
    // With no event mask it goes to the window's maker: this connection.
    x_.XSendEvent(sdl, window_, False, NoEventMask, &e);
    x_.XFlush(sdl);
}

void X11FirstWindow::HandOver(Display* sdl) {
    long mask = kSdlEventMask;
    XWindowAttributes a{};
    if (x_.XGetWindowAttributes(sdl, window_, &a)) mask |= a.your_event_mask;
    // X gives a press to one client only, so SDL's connection takes every
    // event but the presses first, and a property it changes marks where in
    // this connection's events SDL's own begin.
    x_.XSelectInput(sdl, window_, mask & ~ButtonPressMask);
    const long one = 1;
    x_.XChangeProperty(sdl, window_, atoms_[kHandOver], XA_CARDINAL, 32, PropModeReplace,
                       reinterpret_cast<const unsigned char*>(&one), 1);
    x_.XSync(sdl, False);
    // This connection lets go (a press in the next two requests' time is
    // the only event that reaches nobody) and SDL's takes the presses too.
    presenter_.reset();
    x_.XSelectInput(display_, window_, NoEventMask);
    x_.XSync(display_, False);
    x_.XSelectInput(sdl, window_, mask);
    x_.XDeleteProperty(sdl, window_, atoms_[kHandOver]);
    x_.XFlush(sdl);
    ReadEvents();

    // For SDL: what came before the mark, and after it what only this
    // connection got: the presses, the window manager's messages, and the
    // pointer's events while a press here holds the pointer.
    std::vector<XEvent> given;
    bool after = false;
    unsigned held = 0;  // buttons down since a press this connection got
    for (const XEvent& e : queued_) {
        if (e.type == PropertyNotify && e.xproperty.window == window_ &&
            e.xproperty.atom == atoms_[kHandOver]) {
            if (e.xproperty.state == PropertyNewValue) after = true;
            continue;
        }
        const bool grabbed = held != 0;
        if (e.type == ButtonPress) held |= 1u << (e.xbutton.button & 31);
        if (e.type == ButtonRelease) held &= ~(1u << (e.xbutton.button & 31));
        const bool only_here = e.type == ClientMessage || e.type == ButtonPress ||
                               (grabbed && (e.type == ButtonRelease || e.type == MotionNotify ||
                                            e.type == EnterNotify || e.type == LeaveNotify));
        if (!after || only_here) given.push_back(e);
    }
    // Each goes to the front of the queue: the last first.
    for (auto it = given.rbegin(); it != given.rend(); ++it) {
        XEvent e = *it;
        e.xany.display = sdl;
        x_.XPutBackEvent(sdl, &e);
    }
    queued_ = {};
}

void X11FirstWindow::ForwardMessages(int stop_fd) {
    for (;;) {
        while (x_.XPending(display_) > 0) {
            XEvent e;
            x_.XNextEvent(display_, &e);
            if (e.type != ClientMessage || e.xclient.window != window_) continue;
            // Sent to the clients that selected the structure's events on
            // the window: SDL's connection alone now.
            x_.XSendEvent(display_, window_, False, StructureNotifyMask, &e);
        }
        x_.XFlush(display_);
        pollfd p[2] = {{Fd(), POLLIN, 0}, {stop_fd, POLLIN, 0}};
        if (poll(p, 2, -1) < 0 && errno != EINTR) return;
        if (p[1].revents) return;
    }
}

}  // namespace pc
