// Times what a person sees of a program's window on an X server, the same
// way for Dorvek and for the launchers it is compared with: a window is found
// by its class, and its picture is sampled as four rows across it (at 1/8,
// 3/8, 5/8 and 7/8 of its height), read back every half millisecond.
//
//   x11_probe first CLASS CMD ARGS...   start CMD; ms until a window of CLASS
//                                       is mapped and shows something not black,
//                                       and the process id of CMD, which runs on
//   x11_probe key CLASS KEY N           N times: press and release KEY (an X key
//                                       name) in the window of CLASS; ms until
//                                       the picture changed and came back to
//                                       what it was before the key, in that
//                                       window or a new one of the same class
//   x11_probe shift CLASS N             N times: Shift down, ms until the
//                                       picture changed; Shift up, ms until it
//                                       came back
//   x11_probe last CLASS DONE           the wall-clock time (seconds since the
//                                       epoch) of the window's last new picture,
//                                       once the file DONE exists and nothing
//                                       new has been shown for a second
//   x11_probe echo CLASS KEY N          N times: type KEY (a key with a glyph)
//                                       into the window of CLASS; ms until the
//                                       picture shows something new in the
//                                       cell the key's character lands in and
//                                       the next one (found by a first press)
//
// "New" in `last` and `echo` is a picture other than the few last seen, so a
// blinking cursor (two pictures in turn) is no change. One figure a line on
// standard output; exit status 1 when a picture did not come within 10 s (for
// `last`, within 10 minutes).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

Display* g_display = nullptr;

int IgnoreErrors(Display*, XErrorEvent*) {
    return 0;
}

double MsSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

bool HasClass(Window w, const char* cls) {
    XClassHint hint{};
    if (!XGetClassHint(g_display, w, &hint)) return false;
    const bool match = (hint.res_class && std::strcmp(hint.res_class, cls) == 0) ||
                       (hint.res_name && std::strcmp(hint.res_name, cls) == 0);
    if (hint.res_class) XFree(hint.res_class);
    if (hint.res_name) XFree(hint.res_name);
    return match;
}

// A viewable window of the class among the root's children (and theirs, for
// a window manager's frames); 0 when there is none.
Window FindWindow(Window parent, const char* cls, int depth = 0) {
    Window root = 0, up = 0, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(g_display, parent, &root, &up, &kids, &n)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < n && !found; ++i) {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(g_display, kids[i], &a) || a.map_state != IsViewable) continue;
        if (HasClass(kids[i], cls)) {
            found = kids[i];
        } else if (depth < 2) {
            found = FindWindow(kids[i], cls, depth + 1);
        }
    }
    if (kids) XFree(kids);
    return found;
}

// The four sample rows of the window's picture; empty when it cannot be read.
std::vector<unsigned long> Sample(Window w) {
    std::vector<unsigned long> px;
    XWindowAttributes a{};
    if (!XGetWindowAttributes(g_display, w, &a) || a.width <= 0 || a.height <= 0) return px;
    for (int k = 1; k < 8; k += 2) {
        XImage* img = XGetImage(g_display, w, 0, a.height * k / 8, static_cast<unsigned>(a.width),
                                1, AllPlanes, ZPixmap);
        if (!img) return {};
        for (int x = 0; x < a.width; ++x) px.push_back(XGetPixel(img, x, 0) & 0xFFFFFF);
        XDestroyImage(img);
    }
    return px;
}

bool NotBlack(const std::vector<unsigned long>& px) {
    for (unsigned long p : px)
        if (p != 0) return true;
    return false;
}

void Nap() {
    std::this_thread::sleep_for(std::chrono::microseconds(500));
}

int First(const char* cls, char** cmd) {
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();  // its own group, so that the bench can end it as a whole
        // Its output must not hold the pipe of whoever reads the figure.
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, 1);
        execvp(cmd[0], cmd);
        _exit(127);
    }
    while (MsSince(start) < 10000) {
        Window w = FindWindow(DefaultRootWindow(g_display), cls);
        if (w && NotBlack(Sample(w))) {
            std::printf("%.2f %d\n", MsSince(start), static_cast<int>(pid));
            return 0;
        }
        Nap();
    }
    kill(pid, SIGTERM);
    return 1;
}

void Key(KeyCode code, bool down) {
    XTestFakeKeyEvent(g_display, code, down ? True : False, CurrentTime);
    XFlush(g_display);
}

// Waits until the window of the class shows `want` (or, with want empty,
// anything other than `before`); ms, or -1 after 10 s.
double WaitPicture(const char* cls, const std::vector<unsigned long>& before,
                   const std::vector<unsigned long>* want, Clock::time_point start) {
    bool changed = false;
    while (MsSince(start) < 10000) {
        Window w = FindWindow(DefaultRootWindow(g_display), cls);
        std::vector<unsigned long> now = w ? Sample(w) : std::vector<unsigned long>{};
        if (now != before) changed = true;
        if (!want && changed && !now.empty()) return MsSince(start);
        if (want && changed && now == *want) return MsSince(start);
        Nap();
    }
    return -1;
}

Window WaitWindow(const char* cls) {
    for (int i = 0; i < 20000; ++i) {
        if (Window w = FindWindow(DefaultRootWindow(g_display), cls)) return w;
        Nap();
    }
    return 0;
}

int KeyRounds(const char* cls, const char* key, int n) {
    const KeyCode code = XKeysymToKeycode(g_display, XStringToKeysym(key));
    if (!code) return 1;
    for (int i = 0; i < n; ++i) {
        Window w = WaitWindow(cls);
        if (!w) return 1;
        // The picture as it stands, once it has stood still for 200 ms.
        std::vector<unsigned long> base = Sample(w);
        for (auto still = Clock::now(); MsSince(still) < 200;) {
            Nap();
            std::vector<unsigned long> now = Sample(WaitWindow(cls));
            if (now != base) {
                base = now;
                still = Clock::now();
            }
        }
        XSetInputFocus(g_display, w, RevertToParent, CurrentTime);
        const auto start = Clock::now();
        Key(code, true);
        Key(code, false);
        const double ms = WaitPicture(cls, base, &base, start);
        if (ms < 0) return 1;
        std::printf("%.2f\n", ms);
        std::fflush(stdout);
    }
    return 0;
}

int ShiftRounds(const char* cls, int n) {
    const KeyCode shift = XKeysymToKeycode(g_display, XStringToKeysym("Shift_L"));
    Window w = WaitWindow(cls);
    if (!w) return 1;
    XSetInputFocus(g_display, w, RevertToParent, CurrentTime);
    for (int i = 0; i < n; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        std::vector<unsigned long> upper = Sample(w);
        auto start = Clock::now();
        Key(shift, true);
        const double down = WaitPicture(cls, upper, nullptr, start);
        if (down < 0) return 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        std::vector<unsigned long> lower = Sample(w);
        start = Clock::now();
        Key(shift, false);
        const double up = WaitPicture(cls, lower, nullptr, start);
        if (up < 0) return 1;
        std::printf("%.2f\n%.2f\n", down, up);
        std::fflush(stdout);
    }
    return 0;
}

double WallSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The rectangle x, y, width x h of the window's picture as the X server sends
// it (no pixel is converted, which keeps a read short); empty when it cannot
// be read.
std::vector<char> RawRows(Window w, int x, int y, int width, int h) {
    std::vector<char> bytes;
    XImage* img = XGetImage(g_display, w, x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(h), AllPlanes, ZPixmap);
    if (!img) return bytes;
    bytes.assign(img->data, img->data + static_cast<std::ptrdiff_t>(img->bytes_per_line) * h);
    XDestroyImage(img);
    return bytes;
}

// The last few distinct pictures: one that is among them is nothing new.
template <typename Picture>
class RecentPictures {
  public:
    // True when px is new; it then becomes one of the recent pictures.
    bool Add(const Picture& px) {
        for (const auto& seen : seen_)
            if (seen == px) return false;
        if (seen_.size() == kKept) seen_.erase(seen_.begin());
        seen_.push_back(px);
        return true;
    }

  private:
    static constexpr std::size_t kKept = 3;
    std::vector<Picture> seen_;
};

int LastPicture(const char* cls, const char* done) {
    Window w = WaitWindow(cls);
    if (!w) return 1;
    RecentPictures<std::vector<unsigned long>> recent;
    recent.Add(Sample(w));
    double last = WallSeconds();
    auto changed = Clock::now();
    const auto start = Clock::now();
    while (MsSince(start) < 600000) {
        if (recent.Add(Sample(w))) {
            last = WallSeconds();
            changed = Clock::now();
        } else if (MsSince(changed) > 1000 && access(done, F_OK) == 0) {
            std::printf("%.6f\n", last);
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return 1;
}

int EchoRounds(const char* cls, const char* key, int n) {
    const KeyCode code = XKeysymToKeycode(g_display, XStringToKeysym(key));
    Window w = WaitWindow(cls);
    XWindowAttributes a{};
    if (!code || !w || !XGetWindowAttributes(g_display, w, &a)) return 1;
    XSetInputFocus(g_display, w, RevertToParent, CurrentTime);
    // A first press shows which rows of the picture an echo changes; the
    // rounds then read only there, which keeps each sample short.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::vector<char> before = RawRows(w, 0, 0, a.width, a.height);
    Key(code, true);
    Key(code, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::vector<char> after = RawRows(w, 0, 0, a.width, a.height);
    if (before.empty() || after.size() != before.size()) return 1;
    const std::size_t line = before.size() / static_cast<std::size_t>(a.height);
    int top = -1, bottom = -1;
    for (int y = 0; y < a.height; ++y) {
        const auto row = static_cast<std::ptrdiff_t>(y) * static_cast<std::ptrdiff_t>(line);
        if (!std::equal(before.begin() + row,
                        before.begin() + row + static_cast<std::ptrdiff_t>(line),
                        after.begin() + row)) {
            if (top < 0) top = y;
            bottom = y;
        }
    }
    if (top < 0) return 1;
    // ...and which columns: the echoed character's cell and the cell the
    // cursor moved to, two cells side by side. Each round's key lands one
    // cell further right, and only those two cells are read: a read costs
    // the same in a small window and a large one, and so does the wait for
    // the read that first sees the echo.
    // A pixel of a 24-bit window comes in 32 bits.
    constexpr std::ptrdiff_t kPixelBytes = 4;
    int left = a.width, right = -1;
    for (int y = top; y <= bottom; ++y) {
        const auto row = static_cast<std::ptrdiff_t>(y) * static_cast<std::ptrdiff_t>(line);
        for (int x = 0; x < a.width; ++x) {
            const auto at = row + static_cast<std::ptrdiff_t>(x) * kPixelBytes;
            if (!std::equal(before.begin() + at, before.begin() + at + kPixelBytes,
                            after.begin() + at)) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    const int cell = std::max(1, (right - left + 1) / 2);
    auto box = [&](int round) {
        const int x = std::min(left + (round + 1) * cell, a.width - 1);
        return RawRows(w, x, top, std::min(2 * cell, a.width - x), bottom - top + 1);
    };
    for (int i = 0; i < n; ++i) {
        auto band = [&] { return box(i); };
        // Every picture the cells show while they stand still (a blinking
        // cursor shows two), until nothing new has come for 300 ms.
        RecentPictures<std::vector<char>> recent;
        for (auto still = Clock::now(); MsSince(still) < 300;) {
            if (recent.Add(band())) still = Clock::now();
            Nap();
        }
        const auto start = Clock::now();
        Key(code, true);
        Key(code, false);
        double ms = -1;
        while (MsSince(start) < 10000) {
            if (recent.Add(band())) {
                ms = MsSince(start);
                break;
            }
            // Finer than Nap: the figures compared are below a millisecond.
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        if (ms < 0) return 1;
        std::printf("%.3f\n", ms);
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: x11_probe first CLASS CMD... | key CLASS KEY N | shift CLASS N |\n"
                     "       last CLASS DONE | echo CLASS KEY N\n");
        return 2;
    }
    g_display = XOpenDisplay(nullptr);
    if (!g_display) {
        std::fprintf(stderr, "x11_probe: no X display\n");
        return 2;
    }
    XSetErrorHandler(&IgnoreErrors);
    const std::string mode = argv[1];
    if (mode == "first" && argc >= 4) return First(argv[2], argv + 3);
    if (mode == "key" && argc == 5) return KeyRounds(argv[2], argv[3], std::atoi(argv[4]));
    if (mode == "shift" && argc == 4) return ShiftRounds(argv[2], std::atoi(argv[3]));
    if (mode == "last" && argc == 4) return LastPicture(argv[2], argv[3]);
    if (mode == "echo" && argc == 5) return EchoRounds(argv[2], argv[3], std::atoi(argv[4]));
    std::fprintf(stderr, "x11_probe: bad arguments\n");
    return 2;
}
