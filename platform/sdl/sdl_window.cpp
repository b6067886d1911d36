// The SDL2 window: one window for the menu alone or for the loader's whole
// session (window.h).
#include <X11/keysym.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/cp437.h"
#include "platform/picture_scale.h"
#include "platform/sdl/sdl_api.h"
#include "platform/sdl/x11_guest.h"
#include "platform/sound_output.h"
#include "platform/us_keyboard.h"
#include "platform/window.h"

namespace pc {

extern const uint8_t kRomFont8x16[4096];

namespace {

const SdlApi* g_sdl = nullptr;

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// The PC set-1 scan code of a physical key, 0 for keys the PC lacks. The
// grey cursor and editing keys share the codes of their keypad twins, and
// the right Ctrl and Alt those of the left ones.
uint8_t PcScanCode(SDL_Scancode s) {
    if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F10)
        return static_cast<uint8_t>(0x3B + (s - SDL_SCANCODE_F1));
    static constexpr uint8_t kLetters[26] = {
        0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
        0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
    };
    if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z) return kLetters[s - SDL_SCANCODE_A];
    // SDL orders the digit row 1 ... 9, 0 as the PC does (02h ... 0Bh).
    if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_0)
        return static_cast<uint8_t>(0x02 + (s - SDL_SCANCODE_1));
    switch (s) {
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER:
            return 0x1C;
        case SDL_SCANCODE_ESCAPE:
            return 0x01;
        case SDL_SCANCODE_BACKSPACE:
            return 0x0E;
        case SDL_SCANCODE_TAB:
            return 0x0F;
        case SDL_SCANCODE_SPACE:
            return 0x39;
        case SDL_SCANCODE_MINUS:
            return 0x0C;
        case SDL_SCANCODE_EQUALS:
            return 0x0D;
        case SDL_SCANCODE_LEFTBRACKET:
            return 0x1A;
        case SDL_SCANCODE_RIGHTBRACKET:
            return 0x1B;
        case SDL_SCANCODE_BACKSLASH:
        case SDL_SCANCODE_NONUSHASH:
            return 0x2B;
        case SDL_SCANCODE_SEMICOLON:
            return 0x27;
        case SDL_SCANCODE_APOSTROPHE:
            return 0x28;
        case SDL_SCANCODE_GRAVE:
            return 0x29;
        case SDL_SCANCODE_COMMA:
            return 0x33;
        case SDL_SCANCODE_PERIOD:
            return 0x34;
        case SDL_SCANCODE_SLASH:
        case SDL_SCANCODE_KP_DIVIDE:
            return 0x35;
        case SDL_SCANCODE_NONUSBACKSLASH:
            return 0x56;
        case SDL_SCANCODE_CAPSLOCK:
            return 0x3A;
        case SDL_SCANCODE_F11:
            return 0x57;
        case SDL_SCANCODE_F12:
            return 0x58;
        case SDL_SCANCODE_LCTRL:
        case SDL_SCANCODE_RCTRL:
            return 0x1D;
        case SDL_SCANCODE_LSHIFT:
            return 0x2A;
        case SDL_SCANCODE_RSHIFT:
            return 0x36;
        case SDL_SCANCODE_LALT:
        case SDL_SCANCODE_RALT:
            return 0x38;
        case SDL_SCANCODE_NUMLOCKCLEAR:
            return 0x45;
        case SDL_SCANCODE_SCROLLLOCK:
            return 0x46;
        case SDL_SCANCODE_KP_MULTIPLY:
        case SDL_SCANCODE_PRINTSCREEN:
            return 0x37;
        case SDL_SCANCODE_KP_MINUS:
            return 0x4A;
        case SDL_SCANCODE_KP_PLUS:
            return 0x4E;
        case SDL_SCANCODE_HOME:
        case SDL_SCANCODE_KP_7:
            return 0x47;
        case SDL_SCANCODE_UP:
        case SDL_SCANCODE_KP_8:
            return 0x48;
        case SDL_SCANCODE_PAGEUP:
        case SDL_SCANCODE_KP_9:
            return 0x49;
        case SDL_SCANCODE_LEFT:
        case SDL_SCANCODE_KP_4:
            return 0x4B;
        case SDL_SCANCODE_KP_5:
            return 0x4C;
        case SDL_SCANCODE_RIGHT:
        case SDL_SCANCODE_KP_6:
            return 0x4D;
        case SDL_SCANCODE_END:
        case SDL_SCANCODE_KP_1:
            return 0x4F;
        case SDL_SCANCODE_DOWN:
        case SDL_SCANCODE_KP_2:
            return 0x50;
        case SDL_SCANCODE_PAGEDOWN:
        case SDL_SCANCODE_KP_3:
            return 0x51;
        case SDL_SCANCODE_INSERT:
        case SDL_SCANCODE_KP_0:
            return 0x52;
        case SDL_SCANCODE_DELETE:
        case SDL_SCANCODE_KP_PERIOD:
            return 0x53;
        default:
            return 0;
    }
}

// The key a terminal needs for a physical key: kChar for the keys that type
// characters, kNone for the modifiers and locks.
KeyName TerminalKeyName(SDL_Scancode s) {
    if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F12)
        return static_cast<KeyName>(static_cast<int>(KeyName::kF1) + (s - SDL_SCANCODE_F1));
    // SDL orders the keypad's digits 1 ... 9, 0.
    if (s >= SDL_SCANCODE_KP_1 && s <= SDL_SCANCODE_KP_9)
        return static_cast<KeyName>(static_cast<int>(KeyName::kKp0) + 1 + (s - SDL_SCANCODE_KP_1));
    switch (s) {
        case SDL_SCANCODE_KP_0:
            return KeyName::kKp0;
        case SDL_SCANCODE_KP_PERIOD:
            return KeyName::kKpPeriod;
        case SDL_SCANCODE_KP_DIVIDE:
            return KeyName::kKpDivide;
        case SDL_SCANCODE_KP_MULTIPLY:
            return KeyName::kKpMultiply;
        case SDL_SCANCODE_KP_MINUS:
            return KeyName::kKpMinus;
        case SDL_SCANCODE_KP_PLUS:
            return KeyName::kKpPlus;
        case SDL_SCANCODE_KP_ENTER:
            return KeyName::kKpEnter;
        case SDL_SCANCODE_RETURN:
            return KeyName::kEnter;
        case SDL_SCANCODE_TAB:
            return KeyName::kTab;
        case SDL_SCANCODE_BACKSPACE:
            return KeyName::kBackspace;
        case SDL_SCANCODE_ESCAPE:
            return KeyName::kEscape;
        case SDL_SCANCODE_UP:
            return KeyName::kUp;
        case SDL_SCANCODE_DOWN:
            return KeyName::kDown;
        case SDL_SCANCODE_LEFT:
            return KeyName::kLeft;
        case SDL_SCANCODE_RIGHT:
            return KeyName::kRight;
        case SDL_SCANCODE_INSERT:
            return KeyName::kInsert;
        case SDL_SCANCODE_DELETE:
            return KeyName::kDelete;
        case SDL_SCANCODE_HOME:
            return KeyName::kHome;
        case SDL_SCANCODE_END:
            return KeyName::kEnd;
        case SDL_SCANCODE_PAGEUP:
            return KeyName::kPageUp;
        case SDL_SCANCODE_PAGEDOWN:
            return KeyName::kPageDown;
        case SDL_SCANCODE_LCTRL:
        case SDL_SCANCODE_RCTRL:
        case SDL_SCANCODE_LSHIFT:
        case SDL_SCANCODE_RSHIFT:
        case SDL_SCANCODE_LALT:
        case SDL_SCANCODE_RALT:
        case SDL_SCANCODE_LGUI:
        case SDL_SCANCODE_RGUI:
        case SDL_SCANCODE_MODE:
        case SDL_SCANCODE_CAPSLOCK:
        case SDL_SCANCODE_NUMLOCKCLEAR:
        case SDL_SCANCODE_SCROLLLOCK:
        case SDL_SCANCODE_APPLICATION:
            return KeyName::kNone;
        default:
            return KeyName::kChar;
    }
}

bool PrintableLatin1(unsigned long c) {
    return (c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c <= 0xFF);
}

// DORVEK_SCALE: a whole factor from 1 to 8, default 2.
int ScaleFromEnvironment() {
    const char* v = std::getenv("DORVEK_SCALE");
    if (!v || !*v) return 2;
    char* end = nullptr;
    const long n = std::strtol(v, &end, 10);
    if (*end || n < 1 || n > 8) {
        std::fprintf(stderr, "dorvek: DORVEK_SCALE=%s is not a whole number from 1 to 8; using 2\n",
                     v);
        return 2;
    }
    return static_cast<int>(n);
}

// The icon: a white "D" of the ROM font, doubled, on the menu's blue.
SDL_Surface* MakeIcon() {
    constexpr int kSize = 32;
    SDL_Surface* s =
        g_sdl->SDL_CreateRGBSurfaceWithFormat(0, kSize, kSize, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) return nullptr;
    auto* px = static_cast<uint32_t*>(s->pixels);
    const uint32_t blue = g_sdl->SDL_MapRGBA(s->format, 0, 0, 170, 255);
    const uint32_t white = g_sdl->SDL_MapRGBA(s->format, 255, 255, 255, 255);
    const uint8_t* glyph = kRomFont8x16 + 'D' * 16;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const int gx = x / 2 - 8, gy = y;  // the glyph's 16 x 32 in the middle
            bool on = false;
            if (gx >= 0 && gx < 8) on = (glyph[gy / 2] >> (7 - gx)) & 1;
            px[y * (s->pitch / 4) + x] = on ? white : blue;
        }
    }
    return s;
}

// Settings for SDL's start, for as long as the window is being opened: the
// environment is given back afterwards, so that no program started later
// sees them. Each is set only where the user has not set it.
class StartEnvironment {
  public:
    StartEnvironment() {
        // The window class that desktops group and match windows by; SDL
        // reads it when it starts.
        if (!std::getenv("SDL_VIDEO_X11_WMCLASS")) Set("SDL_VIDEO_X11_WMCLASS", "dorvek");
        // Without a session bus address libdbus starts a bus through
        // dbus-launch; where that is not installed, the attempt can only
        // fail, after a fork and an exec.
        if (!std::getenv("DBUS_SESSION_BUS_ADDRESS") && access("/usr/bin/dbus-launch", X_OK) != 0)
            Set("DBUS_SESSION_BUS_ADDRESS", "disabled:");
        // Xlib reads the locale's compose table, thousands of lines, when SDL
        // opens its input method; given a cache directory it reads the table
        // it compiled there the time before (it keeps none for root).
        if (!std::getenv("XCOMPOSECACHE") && geteuid() != 0) {
            const std::string dir = ComposeCache();
            if (!dir.empty()) Set("XCOMPOSECACHE", dir.c_str());
        }
    }
    ~StartEnvironment() {
        for (const char* name : set_) unsetenv(name);
    }
    StartEnvironment(const StartEnvironment&) = delete;
    StartEnvironment& operator=(const StartEnvironment&) = delete;

  private:
    void Set(const char* name, const char* value) {
        if (setenv(name, value, 0) == 0) set_.push_back(name);
    }

    // $XDG_CACHE_HOME/dorvek/compose (~/.cache without it), made when
    // missing; empty when there is none.
    static std::string ComposeCache() {
        std::string base;
        if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/') {
            base = xdg;
        } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
            base = std::string(home).append("/.cache");
        } else {
            return {};
        }
        std::string dir = base;
        for (const char* part : {"", "/dorvek", "/dorvek/compose"}) {
            dir = base + part;
            if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
        }
        struct stat st;
        if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
            return {};
        return dir;
    }

    std::vector<const char*> set_;
};

class SdlWindow : public Window {
  public:
    ~SdlWindow() override {
        guest_.reset();
        if (audio_) g_sdl->SDL_CloseAudioDevice(audio_);
        if (texture_) g_sdl->SDL_DestroyTexture(texture_);
        if (renderer_) g_sdl->SDL_DestroyRenderer(renderer_);
        if (window_) g_sdl->SDL_DestroyWindow(window_);
        g_sdl->SDL_Quit();
    }

    // False with a message when no window can be made.
    bool Open() {
        // The program must end on SIGINT and SIGTERM as any program does (the
        // loader relies on it), not turn them into a window close.
        g_sdl->SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        g_sdl->SDL_SetHint(SDL_HINT_APP_NAME, "Dorvek");
        // A click that comes just after the window got the focus is a click
        // like any other: SDL drops it otherwise (a press within 10 ms of the
        // focus, and with it the release), and the first click in a fresh
        // window often comes that early.
        g_sdl->SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
        // Software rendering unless another driver is asked for: an OpenGL
        // context costs tens of megabytes, threads and a second window.
        const char* asked = std::getenv("DORVEK_RENDERER");
        g_sdl->SDL_SetHint(SDL_HINT_RENDER_DRIVER, asked && *asked ? asked : "software");
        // SDL's environment variable stands above the hint.
        const char* driver = std::getenv("SDL_RENDER_DRIVER");
        if (!driver || !*driver) driver = asked && *asked ? asked : "software";
        const bool software = std::strcmp(driver, "software") == 0;
        if (software) g_sdl->SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        StartEnvironment start;
        if (g_sdl->SDL_Init(SDL_INIT_VIDEO) != 0) return Fail("SDL cannot start");
        int scale = ScaleFromEnvironment();
        SDL_DisplayMode desktop;
        if (g_sdl->SDL_GetDesktopDisplayMode(0, &desktop) == 0)
            while (scale > 1 && (kWidth * scale > desktop.w || kHeight * scale > desktop.h))
                --scale;
        window_ = g_sdl->SDL_CreateWindow("Dorvek", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          kWidth * scale, kHeight * scale, SDL_WINDOW_RESIZABLE);
        if (!window_) return Fail("SDL cannot open a window");
        if (SDL_Surface* icon = MakeIcon()) {
            g_sdl->SDL_SetWindowIcon(window_, icon);
            g_sdl->SDL_FreeSurface(icon);
        }
        // In software the picture is scaled straight into the window's
        // framebuffer; a renderer would convert and stretch it in two more
        // passes of its own.
        if (!software || !FramebufferUsable()) {
            g_sdl->SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
            renderer_ = g_sdl->SDL_CreateRenderer(window_, -1, 0);
            if (!renderer_) return Fail("SDL cannot draw in the window");
            texture_ = g_sdl->SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24,
                                                SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight);
            if (!texture_) return Fail("SDL cannot make the picture texture");
        }
        g_sdl->SDL_ShowCursor(SDL_DISABLE);
        g_sdl->SDL_StartTextInput();
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (g_sdl->SDL_GetWindowWMInfo(window_, &info) && info.subsystem == SDL_SYSWM_X11) {
            event_fd_ = ConnectionNumber(info.info.x11.display);
            id_ = info.info.x11.window;
            // X's key events come as they are too, just before SDL's own:
            // they tell a layout's AltGr from Alt, which SDL does not.
            if (g_sdl->XLookupKeysym) g_sdl->SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
            if (g_sdl->x11_guest && g_sdl->XLookupKeysym)
                guest_ = std::make_unique<X11Guest>(g_sdl->x11, info.info.x11.display,
                                                    info.info.x11.window);
        }
        return true;
    }

    void Pump(InputSink& sink) override {
        SDL_Event e;
        while (g_sdl->SDL_PollEvent(&e)) Handle(e, sink);
        FlushPendingKey(sink);
    }

    void Show(const uint8_t* rgb, int width, int height) override {
        changes_known_ = false;
        ShowPicture(rgb, width, height, {});
    }

    void ShowChanged(const uint8_t* rgb, int width, int height,
                     std::span<const PixelRect> changed) override {
        // A picture changed all over is compared row by row, as any other.
        const bool whole = changed.size() == 1 && changed[0].x == 0 && changed[0].y == 0 &&
                           changed[0].w == width && changed[0].h == height;
        const bool known = changes_known_ && !whole && width == shown_w_ && height == shown_h_;
        changes_known_ = true;
        if (!known) {
            ShowPicture(rgb, width, height, {});
            return;
        }
        if (changed.empty() && !draw_all_) return;
        ShowPicture(rgb, width, height, changed);
    }

    bool TakeRedraw() override {
        const bool r = redraw_;
        redraw_ = false;
        return r;
    }

    void SetTitle(const std::string& title) override {
        g_sdl->SDL_SetWindowTitle(window_, title.c_str());
    }

    void WarpPointer(float x, float y) override {
        if (!(g_sdl->SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS)) return;
        const SDL_Rect d = Destination();
        int ww = 0, wh = 0, ow = 0, oh = 0;
        g_sdl->SDL_GetWindowSize(window_, &ww, &wh);
        OutputSize(ow, oh);
        const float fx = ow ? static_cast<float>(ww) / ow : 1.0f;
        const float fy = oh ? static_cast<float>(wh) / oh : 1.0f;
        const int wx = static_cast<int>((d.x + x * d.w / kWidth) * fx);
        const int wy = static_cast<int>((d.y + y * d.h / kHeight) * fy);
        g_sdl->SDL_WarpMouseInWindow(window_, wx, wy);
    }

    void Speaker(double hz) override {
        // Above what a listener hears (and what the sample rate can carry),
        // the speaker is as good as silent.
        hz_.store(hz > 0 && hz < 20000 ? hz : 0.0);
        // Sound starts with the first tone: a machine without sound then
        // complains only when there is something to play.
        if (hz > 0 && !audio_tried_) {
            audio_tried_ = true;
            OpenAudio();
        }
        if (audio_ && hz > 0 && audio_paused_) {
            g_sdl->SDL_PauseAudioDevice(audio_, 0);
            audio_paused_ = false;
        }
    }

    int EventFd() override { return event_fd_; }

    void WaitEvents(int timeout_ms) override {
        if (timeout_ms <= 0) return;
        g_sdl->SDL_PumpEvents();
        if (g_sdl->SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
            return;
        if (event_fd_ >= 0) {
            pollfd p{event_fd_, POLLIN, 0};
            poll(&p, 1, timeout_ms);
            return;
        }
        g_sdl->SDL_WaitEventTimeout(nullptr, timeout_ms);
    }

    bool EventsQueued() override {
        g_sdl->SDL_PumpEvents();
        return g_sdl->SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0;
    }

    uint64_t Id() override { return id_; }

    uint8_t HeldModifiers() override { return Modifiers(g_sdl->SDL_GetModState()); }

    void SetSelection(std::string_view text, bool clipboard) override {
        const std::string copy(text);
        if (clipboard) {
            g_sdl->SDL_SetClipboardText(copy.c_str());
        } else if (g_sdl->SDL_SetPrimarySelectionText) {
            g_sdl->SDL_SetPrimarySelectionText(copy.c_str());
        }
    }

    std::string GetSelection(bool clipboard) override {
        char* got = clipboard                            ? g_sdl->SDL_GetClipboardText()
                    : g_sdl->SDL_GetPrimarySelectionText ? g_sdl->SDL_GetPrimarySelectionText()
                                                         : nullptr;
        if (!got) return {};
        std::string text(got);
        g_sdl->SDL_free(got);
        return text;
    }

    bool GuestArea(int& width, int& height) override {
        const PixelRect r = WindowPictureArea();
        width = guest_ ? r.w : 0;
        height = guest_ ? r.h : 0;
        return guest_ != nullptr;
    }

    void BeginGuest(const std::string& window_class) override {
        if (guest_) guest_->Begin(window_class, WindowPictureArea());
    }

    void EndGuest() override {
        if (!guest_ || !guest_->Active()) return;
        guest_->End();
        redraw_ = true;
        draw_all_ = true;
    }

  private:
    // The modifiers in a terminal's sense: a layout's AltGr, held, is no Alt.
    uint8_t Modifiers(SDL_Keymod m) const {
        uint8_t mods = 0;
        if (m & KMOD_SHIFT) mods |= host_mod::kShift;
        if (m & KMOD_CTRL) mods |= host_mod::kCtrl;
        if ((m & KMOD_LALT) || ((m & KMOD_RALT) && !altgr_held_)) mods |= host_mod::kAlt;
        if (m & KMOD_NUM) mods |= host_mod::kNumLock;
        return mods;
    }

    // The picture's area in the window's own pixels (which X's are).
    PixelRect WindowPictureArea() {
        int w = 0, h = 0;
        g_sdl->SDL_GetWindowSize(window_, &w, &h);
        return PictureArea(w, h);
    }

    bool Fail(const char* what) {
        std::fprintf(stderr, "dorvek: %s (%s); running without a window\n", what,
                     g_sdl->SDL_GetError());
        return false;
    }

    // Shows a picture; with `changed` given (ShowChanged), only those
    // rectangles of it differ from the picture shown.
    void ShowPicture(const uint8_t* rgb, int width, int height,
                     std::span<const PixelRect> changed) {
        shown_w_ = width;
        shown_h_ = height;
        if (!renderer_) {
            ShowInFramebuffer(rgb, width, height, changed);
            return;
        }
        if (changed.empty()) {
            const SDL_Rect area{0, 0, width, height};
            g_sdl->SDL_UpdateTexture(texture_, &area, rgb, width * 3);
        } else {
            for (const PixelRect& r : changed) {
                const SDL_Rect area{r.x, r.y, r.w, r.h};
                g_sdl->SDL_UpdateTexture(
                    texture_, &area, rgb + (static_cast<size_t>(r.y) * width + r.x) * 3, width * 3);
            }
        }
        Draw();
    }

    // Scales the picture into the framebuffer and shows it. After the first
    // picture only what changed is scaled and sent (a typed character, a
    // button that flashes, the pointer that moves): the rectangles given, or
    // else the rows that differ from the picture before, unless the window
    // must be drawn anew.
    void ShowInFramebuffer(const uint8_t* rgb, int width, int height,
                           std::span<const PixelRect> changed) {
        // A resize makes SDL give a new framebuffer here.
        SDL_Surface* s = g_sdl->SDL_GetWindowSurface(window_);
        if (!s || s->format->BytesPerPixel != 4) return;
        const PixelShifts shifts{s->format->Rshift, s->format->Gshift, s->format->Bshift};
        auto* out = static_cast<uint32_t*>(s->pixels);
        const size_t bytes = static_cast<size_t>(width) * height * 3;
        const size_t row = static_cast<size_t>(width) * 3;
        const bool same_place = !draw_all_ && s == last_surface_ && s->w == last_out_w_ &&
                                s->h == last_out_h_ && width == last_w_ && height == last_h_ &&
                                last_rgb_.size() == bytes;
        last_surface_ = s;
        last_out_w_ = s->w;
        last_out_h_ = s->h;
        last_w_ = width;
        last_h_ = height;
        draw_all_ = false;
        if (!same_place) {
            scaler_.Scale(rgb, width, height, out, s->pitch / 4, s->w, s->h, shifts);
            g_sdl->SDL_UpdateWindowSurface(window_);
            last_rgb_.assign(rgb, rgb + bytes);
            return;
        }
        if (!changed.empty()) {
            ShowRects(rgb, width, height, changed, s, shifts);
            return;
        }
        int first = 0, last = height;
        while (first < last && std::memcmp(&last_rgb_[first * row], rgb + first * row, row) == 0)
            ++first;
        while (last > first &&
               std::memcmp(&last_rgb_[(last - 1) * row], rgb + (last - 1) * row, row) == 0)
            --last;
        if (first == last) return;  // the picture shown already
        const PixelRect r = scaler_.ScaleRows(rgb, width, height, first, last, out, s->pitch / 4,
                                              s->w, s->h, shifts);
        std::memcpy(&last_rgb_[first * row], rgb + first * row, (last - first) * row);
        if (r.h <= 0) return;
        const SDL_Rect band{r.x, r.y, r.w, r.h};
        g_sdl->SDL_UpdateWindowSurfaceRects(window_, &band, 1);
    }

    // Only the rectangles of the picture that changed: scaled into the
    // framebuffer and sent, and kept in last_rgb_ for a later comparison.
    void ShowRects(const uint8_t* rgb, int width, int height, std::span<const PixelRect> changed,
                   SDL_Surface* s, PixelShifts shifts) {
        auto* out = static_cast<uint32_t*>(s->pixels);
        std::vector<SDL_Rect>& sent = sent_rects_;
        sent.clear();
        for (const PixelRect& c : changed) {
            const PixelRect r =
                scaler_.ScaleRect(rgb, width, height, c, out, s->pitch / 4, s->w, s->h, shifts);
            if (r.w > 0 && r.h > 0) sent.push_back(SDL_Rect{r.x, r.y, r.w, r.h});
            const int x = std::clamp(c.x, 0, width), w = std::clamp(c.w, 0, width - x);
            for (int y = std::max(c.y, 0); y < std::min(c.y + c.h, height); ++y) {
                const size_t at = (static_cast<size_t>(y) * width + x) * 3;
                std::memcpy(&last_rgb_[at], rgb + at, static_cast<size_t>(w) * 3);
            }
        }
        if (!sent.empty())
            g_sdl->SDL_UpdateWindowSurfaceRects(window_, sent.data(),
                                                static_cast<int>(sent.size()));
    }

    // A 32-bit framebuffer that the picture can be scaled into.
    bool FramebufferUsable() {
        SDL_Surface* s = g_sdl->SDL_GetWindowSurface(window_);
        return s && s->format->BytesPerPixel == 4;
    }

    // The pixels drawn into: the renderer's output or the framebuffer.
    void OutputSize(int& w, int& h) {
        w = kWidth;
        h = kHeight;
        if (renderer_) {
            g_sdl->SDL_GetRendererOutputSize(renderer_, &w, &h);
        } else if (SDL_Surface* s = g_sdl->SDL_GetWindowSurface(window_)) {
            w = s->w;
            h = s->h;
        }
    }

    // Where the picture stands in the output (picture_scale.h).
    SDL_Rect Destination() {
        int ow = kWidth, oh = kHeight;
        OutputSize(ow, oh);
        const PixelRect r = PictureArea(ow, oh);
        return SDL_Rect{r.x, r.y, r.w, r.h};
    }

    void Draw() {
        g_sdl->SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        g_sdl->SDL_RenderClear(renderer_);
        const SDL_Rect area{0, 0, shown_w_, shown_h_};
        const SDL_Rect dest = Destination();
        g_sdl->SDL_RenderCopy(renderer_, texture_, &area, &dest);
        g_sdl->SDL_RenderPresent(renderer_);
    }

    void OpenAudio() {
        if (!SoundOutputLikely() || g_sdl->SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
        SDL_AudioSpec want{};
        want.freq = 44100;
        want.format = AUDIO_S16SYS;
        want.channels = 1;
        want.samples = 512;
        want.callback = &SdlWindow::AudioCallback;
        want.userdata = this;
        SDL_AudioSpec have{};
        audio_ = g_sdl->SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (audio_) sample_rate_ = have.freq;
    }

    // Runs on SDL's audio thread: only the atomic frequency is shared.
    static void AudioCallback(void* user, Uint8* stream, int len) {
        auto* self = static_cast<SdlWindow*>(user);
        auto* out = reinterpret_cast<int16_t*>(stream);
        const int n = len / 2;
        const double hz = self->hz_.load();
        if (hz <= 0) {
            std::memset(stream, 0, static_cast<size_t>(len));
            return;
        }
        const double step = hz / self->sample_rate_;
        for (int i = 0; i < n; ++i) {
            out[i] = self->wave_phase_ < 0.5 ? 4000 : -4000;
            self->wave_phase_ += step;
            if (self->wave_phase_ >= 1.0) self->wave_phase_ -= 1.0;
        }
    }

    // A key press waits for the text input that SDL sends right after it,
    // so that the press carries its character.
    void FlushPendingKey(InputSink& sink) {
        if (term_pending_) {
            term_pending_ = false;
            sink.TerminalKey(pending_term_);
        }
        if (!pending_scan_) return;
        sink.Key(pending_scan_, true, 0);
        pending_scan_ = 0;
    }

    // The character a key types with Shift as held and Ctrl and Alt
    // ignored: the layout's, from the X event, where it is a Latin one;
    // else the US key's, so that Ctrl and Alt combinations of a Cyrillic or
    // Greek layout are those of the keys' places.
    char32_t KeyCharacter(const SDL_KeyboardEvent& k) const {
        const bool shift = k.keysym.mod & KMOD_SHIFT;
        const unsigned long x = shift && x_key_shifted_ ? x_key_shifted_ : x_key_base_;
        if (PrintableLatin1(x)) return static_cast<char32_t>(x);
        const SDL_Keycode sym = k.keysym.sym;
        if (sym >= 0x20 && sym < 0x7F) {
            if (shift && sym >= 'a' && sym <= 'z') return static_cast<char32_t>(sym - 'a' + 'A');
            if (!shift) return static_cast<char32_t>(sym);
        }
        return static_cast<unsigned char>(UsCharOfKey(PcScanCode(k.keysym.scancode), shift));
    }

    void KeyDown(const SDL_KeyboardEvent& k, InputSink& sink) {
        const SDL_Scancode s = k.keysym.scancode;
        // Key events of SDL's own making (on focus) follow no X event.
        const bool level3 = std::exchange(x_key_level3_, false);
        if ((s == SDL_SCANCODE_RETURN || s == SDL_SCANCODE_KP_ENTER) && (k.keysym.mod & KMOD_ALT)) {
            // Alt+Enter is the host's: full screen on or off.
            if (!k.repeat) {
                const bool full =
                    g_sdl->SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
                g_sdl->SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
                swallowed_.insert(s);
                redraw_ = true;
                draw_all_ = true;
            }
            return;
        }
        // A layout's AltGr (the right Alt key of most layouts but the US
        // one) only chooses the characters of the keys pressed with it,
        // which come as text: it is no Alt, or a DOS program and a terminal
        // would take AltGr+Q for Alt+Q rather than the "@" it types.
        if (level3) {
            swallowed_.insert(s);
            altgr_held_ = true;
            altgr_scan_ = s;
            return;
        }
        FlushPendingKey(sink);
        const KeyName name = TerminalKeyName(s);
        if (name != KeyName::kNone) {
            pending_term_ = HostKeyEvent{};
            pending_term_.key = name;
            pending_term_.mods = Modifiers(static_cast<SDL_Keymod>(k.keysym.mod));
            if (name == KeyName::kChar) pending_term_.ch = KeyCharacter(k);
            term_pending_ = true;
        }
        x_key_base_ = x_key_shifted_ = 0;
        const uint8_t scan = PcScanCode(s);
        if (!scan) return;
        held_.insert(scan);
        pending_scan_ = scan;
    }

    // The X event behind the next key event: whether its key is the
    // layout's level-three shift (AltGr) or mode switch.
    void XKeyEvent(const SDL_SysWMmsg* msg) {
        if (!msg || msg->subsystem != SDL_SYSWM_X11) return;
        XEvent ev = msg->msg.x11.event;
        if (ev.type != KeyPress && ev.type != KeyRelease) return;
        const KeySym sym = g_sdl->XLookupKeysym(&ev.xkey, 0);
        x_key_level3_ = sym == XK_ISO_Level3_Shift || sym == XK_Mode_switch;
        x_key_base_ = sym;
        x_key_shifted_ = g_sdl->XLookupKeysym(&ev.xkey, 1);
    }

    void KeyUp(const SDL_KeyboardEvent& k, InputSink& sink) {
        const SDL_Scancode s = k.keysym.scancode;
        x_key_level3_ = false;
        x_key_base_ = x_key_shifted_ = 0;
        if (swallowed_.erase(s)) {
            if (altgr_held_ && s == altgr_scan_) altgr_held_ = false;
            return;
        }
        const uint8_t scan = PcScanCode(s);
        if (!scan) return;
        FlushPendingKey(sink);
        held_.erase(scan);
        sink.Key(scan, false, 0);
    }

    void TextInput(const char* text, InputSink& sink) {
        // The terminal takes the text as it came, with the key it belongs to.
        if (term_pending_) {
            pending_term_.text += text;
            term_pending_ = false;
            sink.TerminalKey(pending_term_);
        } else {
            HostKeyEvent alone;
            alone.mods = HeldModifiers();
            alone.text = text;
            sink.TerminalKey(alone);
        }
        for (char32_t u : DecodeUtf8(text)) {
            const int c = UnicodeToCp437(u);
            // A character outside code page 437 is dropped; its key still
            // goes down, with no character.
            if (c <= 0) continue;
            if (pending_scan_) {
                sink.Key(pending_scan_, true, static_cast<uint8_t>(c));
                pending_scan_ = 0;
            } else {
                // Text with no key of its own (an input method, a compose
                // sequence): a press and release without a scan code.
                sink.Key(0, true, static_cast<uint8_t>(c));
                sink.Key(0, false, 0);
            }
        }
    }

    // A window position in picture pixels, inside the picture.
    void PointerAt(int wx, int wy, InputSink& sink) {
        int x = 0, y = 0;
        PicturePosition(wx, wy, x, y);
        sink.PointerAt(x, y);
    }

    void PicturePosition(int wx, int wy, int& px, int& py) {
        const SDL_Rect d = Destination();
        int ww = 0, wh = 0, ow = 0, oh = 0;
        g_sdl->SDL_GetWindowSize(window_, &ww, &wh);
        OutputSize(ow, oh);
        const int ox = ww ? wx * ow / ww : wx, oy = wh ? wy * oh / wh : wy;
        int x = d.w ? (ox - d.x) * kWidth / d.w : 0;
        int y = d.h ? (oy - d.y) * kHeight / d.h : 0;
        px = std::clamp(x, 0, kWidth - 1);
        py = std::clamp(y, 0, kHeight - 1);
    }

    // Keys and buttons held when the window loses the keyboard would stay
    // down for ever (a stuck Shift shows the lower menu half): let them go.
    void ReleaseAll(InputSink& sink) {
        FlushPendingKey(sink);
        for (uint8_t scan : held_) sink.Key(scan, false, 0);
        held_.clear();
        for (int b = 0; b < 2; ++b)
            if (buttons_[b]) {
                sink.Button(b, false);
                buttons_[b] = false;
            }
    }

    void Handle(const SDL_Event& e, InputSink& sink) {
        switch (e.type) {
            case SDL_QUIT:
                FlushPendingKey(sink);
                sink.Close();
                break;
            case SDL_WINDOWEVENT:
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                        ReleaseAll(sink);
                        // AltGr's release goes elsewhere now.
                        altgr_held_ = false;
                        break;
                    case SDL_WINDOWEVENT_FOCUS_GAINED:
                        sink.Focus(HeldModifiers());
                        if (guest_) guest_->FocusGained();
                        break;
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                        if (guest_ && guest_->Active()) guest_->Place(WindowPictureArea());
                        redraw_ = true;
                        draw_all_ = true;
                        break;
                    case SDL_WINDOWEVENT_EXPOSED:
                    case SDL_WINDOWEVENT_RESTORED:
                        redraw_ = true;
                        draw_all_ = true;
                        break;
                }
                break;
            case SDL_SYSWMEVENT:
                XKeyEvent(e.syswm.msg);
                if (guest_ && guest_->Active() && e.syswm.msg &&
                    e.syswm.msg->subsystem == SDL_SYSWM_X11)
                    guest_->Event(e.syswm.msg->msg.x11.event);
                break;
            case SDL_KEYDOWN:
                KeyDown(e.key, sink);
                break;
            case SDL_KEYUP:
                KeyUp(e.key, sink);
                break;
            case SDL_TEXTINPUT:
                TextInput(e.text.text, sink);
                break;
            case SDL_MOUSEMOTION:
                PointerAt(e.motion.x, e.motion.y, sink);
                PicturePosition(e.motion.x, e.motion.y, pointer_x_, pointer_y_);
                // SDL's button masks are left, middle, right in bits 0 to 2.
                sink.TerminalMotion(pointer_x_, pointer_y_, HeldModifiers(),
                                    static_cast<int>(e.motion.state & 7));
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                const bool down = e.type == SDL_MOUSEBUTTONDOWN;
                PicturePosition(e.button.x, e.button.y, pointer_x_, pointer_y_);
                if (e.button.button >= SDL_BUTTON_LEFT && e.button.button <= SDL_BUTTON_RIGHT)
                    sink.TerminalButton(e.button.button, down, pointer_x_, pointer_y_,
                                        HeldModifiers(), e.button.clicks);
                const int b = e.button.button == SDL_BUTTON_LEFT    ? 0
                              : e.button.button == SDL_BUTTON_RIGHT ? 1
                                                                    : -1;
                if (b < 0) break;
                PointerAt(e.button.x, e.button.y, sink);
                buttons_[b] = down;
                sink.Button(b, down);
                break;
            }
            case SDL_MOUSEWHEEL: {
                int notches = e.wheel.y;
                if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
                // A fast spin is a few notches, not a page of them.
                notches = std::clamp(notches, -5, 5);
                for (; notches > 0; --notches)
                    sink.TerminalButton(4, true, pointer_x_, pointer_y_, HeldModifiers(), 1);
                for (; notches < 0; ++notches)
                    sink.TerminalButton(5, true, pointer_x_, pointer_y_, HeldModifiers(), 1);
                break;
            }
        }
    }

    SDL_Window* window_ = nullptr;
    // Another program's window inside this one (X11 only).
    std::unique_ptr<X11Guest> guest_;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    PictureScaler scaler_;
    // The picture in the framebuffer, and the sizes it was scaled at.
    std::vector<uint8_t> last_rgb_;
    SDL_Surface* last_surface_ = nullptr;
    int last_out_w_ = 0, last_out_h_ = 0, last_w_ = 0, last_h_ = 0;
    bool draw_all_ = true;
    int event_fd_ = -1;
    uint64_t id_ = 0;
    int shown_w_ = kWidth, shown_h_ = kHeight;
    bool redraw_ = true;
    // The last picture came through ShowChanged: the next one's rectangles
    // say where it differs.
    bool changes_known_ = false;
    std::vector<SDL_Rect> sent_rects_;

    SDL_AudioDeviceID audio_ = 0;
    bool audio_paused_ = true;
    bool audio_tried_ = false;
    int sample_rate_ = 44100;
    std::atomic<double> hz_{0.0};
    double wave_phase_ = 0;  // audio thread only

    uint8_t pending_scan_ = 0;
    std::set<uint8_t> held_;
    // Keys down that the PC was not told of (Alt+Enter's Enter, AltGr),
    // whose release it is not told of either.
    std::set<SDL_Scancode> swallowed_;
    bool x_key_level3_ = false;
    // The X key event's keysyms without and with Shift, for the terminal.
    unsigned long x_key_base_ = 0, x_key_shifted_ = 0;
    bool altgr_held_ = false;
    SDL_Scancode altgr_scan_ = SDL_SCANCODE_UNKNOWN;
    HostKeyEvent pending_term_;
    bool term_pending_ = false;
    int pointer_x_ = 0, pointer_y_ = 0;
    bool buttons_[2] = {false, false};
};

}  // namespace

std::unique_ptr<Window> OpenWindow() {
    g_sdl = LoadSdl();
    if (!g_sdl) return nullptr;
    auto w = std::make_unique<SdlWindow>();
    if (!w->Open()) return nullptr;
    return w;
}

}  // namespace pc
