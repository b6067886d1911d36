// The SDL2 window: one window for the menu alone or for the loader's whole
// session (window.h).
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/host/picture_scale.h"
#include "platform/host/sound_output.h"
#include "platform/host/window.h"
#include "platform/sdl/key_translator.h"
#include "platform/sdl/sdl_api.h"
#include "platform/sdl/x11_first.h"
#include "platform/sdl/x11_guest.h"

namespace pc {

extern const uint8_t kRomFont8x16[4096];

namespace {

const SdlApi* g_sdl = nullptr;

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// DORVEK_SCALE: a whole factor from 1 to 8, default 2. Read once: the
// window made before SDL and SDL's own, when that one could not be made,
// both ask, and a bad value is told of once.
int ScaleFromEnvironment() {
    static const int scale = [] {
        const char* v = std::getenv("DORVEK_SCALE");
        if (!v || !*v) return 2;
        char* end = nullptr;
        const long n = std::strtol(v, &end, 10);
        if (*end || n < 1 || n > 8) {
            std::fprintf(stderr,
                         "dorvek: DORVEK_SCALE=%s is not a whole number from 1 to 8; using 2\n", v);
            return 2;
        }
        return static_cast<int>(n);
    }();
    return scale;
}

// The icon: a white "D" of the ROM font, doubled, on the menu's blue; 32 x 32
// pixels, 0xAARRGGBB.
std::vector<uint32_t> IconPixels() {
    constexpr int kSize = 32;
    constexpr uint32_t kBlue = 0xFF0000AA, kWhite = 0xFFFFFFFF;
    std::vector<uint32_t> px(kSize * kSize);
    const uint8_t* glyph = kRomFont8x16 + 'D' * 16;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const int gx = x / 2 - 8, gy = y;  // the glyph's 16 x 32 in the middle
            bool on = false;
            if (gx >= 0 && gx < 8) on = (glyph[gy / 2] >> (7 - gx)) & 1;
            px[y * kSize + x] = on ? kWhite : kBlue;
        }
    }
    return px;
}

SDL_Surface* MakeIcon() {
    constexpr int kSize = 32;
    SDL_Surface* s =
        g_sdl->SDL_CreateRGBSurfaceWithFormat(0, kSize, kSize, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!s) return nullptr;
    const std::vector<uint32_t> px = IconPixels();
    for (int y = 0; y < kSize; ++y)
        std::memcpy(static_cast<uint8_t*>(s->pixels) + y * s->pitch, &px[y * kSize], kSize * 4);
    return s;
}

// The renderer asked for (DORVEK_RENDERER, or SDL's own variable above it);
// software unless one is.
bool SoftwareRendering() {
    const char* asked = std::getenv("DORVEK_RENDERER");
    const char* driver = std::getenv("SDL_RENDER_DRIVER");
    if (!driver || !*driver) driver = asked && *asked ? asked : "software";
    return std::strcmp(driver, "software") == 0;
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
        presenter_.reset();
        if (audio_) g_sdl->SDL_CloseAudioDevice(audio_);
        if (texture_) g_sdl->SDL_DestroyTexture(texture_);
        if (renderer_) g_sdl->SDL_DestroyRenderer(renderer_);
        if (window_) g_sdl->SDL_DestroyWindow(window_);
        g_sdl->SDL_Quit();
    }

    // False with a message when no window can be made. The environment is
    // the one StartEnvironment sets. With `adopt`, the X window made before
    // SDL started (x11_first.h) becomes SDL's.
    bool Open(::Window adopt) {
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
        const bool software = SoftwareRendering();
        if (software) g_sdl->SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        adopting_ = adopt != 0;
        if (g_sdl->SDL_Init(SDL_INIT_VIDEO) != 0) return Fail("SDL cannot start");
        if (adopt) {
            // Its size, title and icon are set already.
            // NOLINTNEXTLINE(performance-no-int-to-ptr): SDL takes the X window's id as a pointer.
            window_ = g_sdl->SDL_CreateWindowFrom(reinterpret_cast<const void*>(adopt));
            if (!window_) return Fail("SDL cannot take the window");
            adopted_ = true;
        } else {
            int scale = ScaleFromEnvironment();
            SDL_DisplayMode desktop;
            if (g_sdl->SDL_GetDesktopDisplayMode(0, &desktop) == 0)
                while (scale > 1 && (kWidth * scale > desktop.w || kHeight * scale > desktop.h))
                    --scale;
            window_ =
                g_sdl->SDL_CreateWindow("Dorvek", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        kWidth * scale, kHeight * scale, SDL_WINDOW_RESIZABLE);
            if (!window_) return Fail("SDL cannot open a window");
            if (SDL_Surface* icon = MakeIcon()) {
                g_sdl->SDL_SetWindowIcon(window_, icon);
                g_sdl->SDL_FreeSurface(icon);
            }
        }
        // In software the picture is scaled straight into the window: on
        // X11 band by band into shared memory the server copies from
        // (x11_present.h), elsewhere into the window's framebuffer. A renderer
        // would convert and stretch it in two more passes of its own.
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        const bool x11 =
            g_sdl->SDL_GetWindowWMInfo(window_, &info) && info.subsystem == SDL_SYSWM_X11;
        if (software && x11) {
            if (const XlibPresentApi* present = LoadXlibPresent())
                presenter_ =
                    X11Presenter::Create(*present, info.info.x11.display, info.info.x11.window);
        }
        if (!software || (!presenter_ && !FramebufferUsable())) {
            g_sdl->SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
            renderer_ = g_sdl->SDL_CreateRenderer(window_, -1, 0);
            if (!renderer_) return Fail("SDL cannot draw in the window");
            texture_ = g_sdl->SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24,
                                                SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight);
            if (!texture_) return Fail("SDL cannot make the picture texture");
        }
        g_sdl->SDL_ShowCursor(SDL_DISABLE);
        g_sdl->SDL_StartTextInput();
        if (x11) {
            x_display_ = info.info.x11.display;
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
        keys_.Flush(sink);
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

    // SDL's connection to the X server; null elsewhere.
    Display* XDisplay() const { return x_display_; }

    uint8_t HeldModifiers() override { return keys_.Modifiers(g_sdl->SDL_GetModState()); }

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
    // The picture's area in the window's own pixels (which X's are).
    PixelRect WindowPictureArea() {
        int w = 0, h = 0;
        g_sdl->SDL_GetWindowSize(window_, &w, &h);
        return PictureArea(w, h);
    }

    bool Fail(const char* what) {
        // A window made before SDL started stays: it shows the pictures and
        // closes, but nothing reads keys or the mouse in it.
        std::fprintf(stderr, "dorvek: %s (%s); %s\n", what, g_sdl->SDL_GetError(),
                     adopting_ ? "the window shows the pictures but takes no keys or clicks"
                               : "running without a window");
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
        Framebuffer f;
        if (!CurrentFramebuffer(f)) return;
        const size_t bytes = static_cast<size_t>(width) * height * 3;
        const size_t row = static_cast<size_t>(width) * 3;
        const bool same_place = !draw_all_ && f.surface == last_surface_ && f.w == last_out_w_ &&
                                f.h == last_out_h_ && width == last_w_ && height == last_h_ &&
                                last_rgb_.size() == bytes;
        last_surface_ = f.surface;
        last_out_w_ = f.w;
        last_out_h_ = f.h;
        last_w_ = width;
        last_h_ = height;
        draw_all_ = false;
        if (!same_place) {
            PutAll(f, rgb, width, height);
            last_rgb_.assign(rgb, rgb + bytes);
            return;
        }
        if (!changed.empty()) {
            ShowRects(f, rgb, width, height, changed);
            return;
        }
        int first = 0, last = height;
        while (first < last && std::memcmp(&last_rgb_[first * row], rgb + first * row, row) == 0)
            ++first;
        while (last > first &&
               std::memcmp(&last_rgb_[(last - 1) * row], rgb + (last - 1) * row, row) == 0)
            --last;
        if (first >= last) return;  // the picture shown already
        PutRows(f, rgb, width, height, first, last);
        std::memcpy(&last_rgb_[first * row], rgb + first * row, (last - first) * row);
    }

    // Where the framebuffer path draws: SDL's window surface, or the window
    // itself through the presenter (surface null), and the size in pixels.
    struct Framebuffer {
        SDL_Surface* surface = nullptr;
        int w = 0, h = 0;
    };
    bool CurrentFramebuffer(Framebuffer& f) {
        if (presenter_) {
            g_sdl->SDL_GetWindowSize(window_, &f.w, &f.h);
            return f.w > 0 && f.h > 0;
        }
        // A resize makes SDL give a new framebuffer here.
        f.surface = g_sdl->SDL_GetWindowSurface(window_);
        if (!f.surface || f.surface->format->BytesPerPixel != 4) return false;
        f.w = f.surface->w;
        f.h = f.surface->h;
        return true;
    }

    // The whole picture, the black around it included.
    void PutAll(const Framebuffer& f, const uint8_t* rgb, int width, int height) {
        if (!f.surface) {
            if (!presenter_->Put(scaler_, rgb, width, height, f.w, f.h, 0, f.h)) LosePresenter();
            return;
        }
        const SDL_PixelFormat* p = f.surface->format;
        scaler_.Scale(rgb, width, height, static_cast<uint32_t*>(f.surface->pixels),
                      f.surface->pitch / 4, f.w, f.h, PixelShifts{p->Rshift, p->Gshift, p->Bshift});
        g_sdl->SDL_UpdateWindowSurface(window_);
    }

    // Source rows [first, last) of a picture whose other rows are shown.
    void PutRows(const Framebuffer& f, const uint8_t* rgb, int width, int height, int first,
                 int last) {
        if (!f.surface) {
            const PixelRect r = PictureScaler::OutputRows(width, height, first, last, f.w, f.h);
            if (r.h > 0 && !presenter_->Put(scaler_, rgb, width, height, f.w, f.h, r.y, r.y + r.h))
                LosePresenter();
            return;
        }
        const SDL_PixelFormat* p = f.surface->format;
        const PixelRect r = scaler_.ScaleRows(
            rgb, width, height, first, last, static_cast<uint32_t*>(f.surface->pixels),
            f.surface->pitch / 4, f.w, f.h, PixelShifts{p->Rshift, p->Gshift, p->Bshift});
        if (r.h <= 0) return;
        const SDL_Rect band{r.x, r.y, r.w, r.h};
        g_sdl->SDL_UpdateWindowSurfaceRects(window_, &band, 1);
    }

    // The server took no band of the window's new width: SDL's framebuffer
    // from now on, the whole picture drawn anew.
    void LosePresenter() {
        presenter_.reset();
        redraw_ = true;
        draw_all_ = true;
    }

    // Only the rectangles of the picture that changed: scaled into the
    // framebuffer and sent, or sent through the presenter, and kept in
    // last_rgb_ for a later comparison.
    void ShowRects(const Framebuffer& f, const uint8_t* rgb, int width, int height,
                   std::span<const PixelRect> changed) {
        for (const PixelRect& c : changed) {
            const int x = std::clamp(c.x, 0, width), w = std::clamp(c.w, 0, width - x);
            for (int y = std::max(c.y, 0); y < std::min(c.y + c.h, height); ++y) {
                const size_t at = (static_cast<size_t>(y) * width + x) * 3;
                std::memcpy(&last_rgb_[at], rgb + at, static_cast<size_t>(w) * 3);
            }
        }
        SDL_Surface* s = f.surface;
        if (!s) {
            if (!presenter_->PutRects(scaler_, rgb, width, height, f.w, f.h, changed))
                LosePresenter();
            return;
        }
        const PixelShifts shifts{s->format->Rshift, s->format->Gshift, s->format->Bshift};
        auto* out = static_cast<uint32_t*>(s->pixels);
        std::vector<SDL_Rect>& sent = sent_rects_;
        sent.clear();
        for (const PixelRect& c : changed) {
            const PixelRect r =
                scaler_.ScaleRect(rgb, width, height, c, out, s->pitch / 4, s->w, s->h, shifts);
            if (r.w > 0 && r.h > 0) sent.push_back(SDL_Rect{r.x, r.y, r.w, r.h});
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
        } else if (presenter_) {
            g_sdl->SDL_GetWindowSize(window_, &w, &h);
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

    // Alt+Enter: full screen on or off.
    void ToggleFullScreen() {
        const Uint32 flags = g_sdl->SDL_GetWindowFlags(window_);
        // SDL counts a window it adopted as one of a fixed size, and would
        // pin the size it comes back to from full screen. Told here, when
        // it has long known where the window stands, it only changes the
        // size hints.
        if (adopted_ && !(flags & SDL_WINDOW_RESIZABLE))
            g_sdl->SDL_SetWindowResizable(window_, SDL_TRUE);
        const bool full = flags & SDL_WINDOW_FULLSCREEN_DESKTOP;
        g_sdl->SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        redraw_ = true;
        draw_all_ = true;
    }

    static KeyboardEvent Plain(const SDL_KeyboardEvent& k) {
        return KeyboardEvent{k.keysym.scancode, k.keysym.sym, k.keysym.mod, k.repeat != 0};
    }

    // The X event behind the next key event, for the keys' translation.
    void XKeyEvent(const SDL_SysWMmsg* msg) {
        if (!msg || msg->subsystem != SDL_SYSWM_X11) return;
        XEvent ev = msg->msg.x11.event;
        if (ev.type != KeyPress && ev.type != KeyRelease) return;
        keys_.XKey(g_sdl->XLookupKeysym(&ev.xkey, 0), g_sdl->XLookupKeysym(&ev.xkey, 1));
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
        keys_.FocusLost(sink);
        for (int b = 0; b < 2; ++b)
            if (buttons_[b]) {
                sink.Button(b, false);
                buttons_[b] = false;
            }
    }

    void Handle(const SDL_Event& e, InputSink& sink) {
        switch (e.type) {
            case SDL_QUIT:
                keys_.Flush(sink);
                sink.Close();
                break;
            case SDL_WINDOWEVENT:
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                        ReleaseAll(sink);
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
                if (keys_.KeyDown(Plain(e.key), sink) ==
                    KeyTranslator::WindowAction::kToggleFullScreen)
                    ToggleFullScreen();
                break;
            case SDL_KEYUP:
                keys_.KeyUp(Plain(e.key), sink);
                break;
            case SDL_TEXTINPUT:
                keys_.Text(e.text.text, g_sdl->SDL_GetModState(), sink);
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
    // The picture's way to the X server in software (null: SDL's framebuffer).
    std::unique_ptr<X11Presenter> presenter_;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    PictureScaler scaler_;
    // The picture in the framebuffer, and the sizes it was scaled at.
    std::vector<uint8_t> last_rgb_;
    SDL_Surface* last_surface_ = nullptr;
    int last_out_w_ = 0, last_out_h_ = 0, last_w_ = 0, last_h_ = 0;
    bool draw_all_ = true;
    int event_fd_ = -1;
    Display* x_display_ = nullptr;
    uint64_t id_ = 0;
    // The window was made before SDL started (x11_first.h).
    bool adopted_ = false;
    bool adopting_ = false;  // SDL was asked to take a window made before it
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

    KeyTranslator keys_;
    int pointer_x_ = 0, pointer_y_ = 0;
    bool buttons_[2] = {false, false};
};

}  // namespace

namespace {

std::unique_ptr<SdlWindow> OpenInStartEnvironment(::Window adopt) {
    g_sdl = LoadSdl();
    if (!g_sdl) return nullptr;
    auto w = std::make_unique<SdlWindow>();
    if (!w->Open(adopt)) return nullptr;
    return w;
}

// On X11 the window is made and shows its first pictures before SDL starts
// (x11_first.h), unless SDL is asked for another video driver or another
// renderer, which draw without the presenter.
bool FirstWindowWanted() {
    const char* display = std::getenv("DISPLAY");
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    return display && *display && (!driver || !*driver || std::strcmp(driver, "x11") == 0) &&
           SoftwareRendering();
}

// What the opening thread and the window it opened share.
struct Opening {
    std::mutex m;
    std::condition_variable cv;
    // The bare window was made or could not be; `first` is null then.
    bool first_done = false;
    std::unique_ptr<X11FirstWindow> first;
    // SDL has started: `sdl` is its window, or null when it failed.
    std::atomic<bool> sdl_done{false};
    std::unique_ptr<SdlWindow> sdl;
    // The window passed to SDL, or the thread is to end.
    bool handed_over = false, stop = false;
    int stop_fd = -1;

    Opening() : stop_fd(eventfd(0, EFD_CLOEXEC)) {}
    ~Opening() {
        if (stop_fd >= 0) close(stop_fd);
    }
    Opening(const Opening&) = delete;
    Opening& operator=(const Opening&) = delete;

    // Ends the thread, once SDL has started, and waits for it.
    void Stop(std::thread& thread) {
        {
            std::lock_guard<std::mutex> lock(m);
            stop = true;
        }
        cv.notify_all();
        const uint64_t one = 1;
        // Only a full counter fails to take it, and it is readable then.
        if (stop_fd >= 0) (void)!write(stop_fd, &one, sizeof one);
        if (thread.joinable()) thread.join();
    }
};

// The thread's work: the bare window, SDL adopting it, and then, until the
// window goes, the window manager's messages passed on to SDL.
void OpenOnThread(Opening& s) {
    X11FirstWindow* first = nullptr;
    {
        std::unique_ptr<X11FirstWindow> made;
        if (FirstWindowWanted() && s.stop_fd >= 0) {
            FirstWindowLook look;
            look.width = kWidth;
            look.height = kHeight;
            look.scale = ScaleFromEnvironment();
            if (const char* cls = std::getenv("SDL_VIDEO_X11_WMCLASS"); cls && *cls)
                look.window_class = cls;
            look.icon = IconPixels();
            made = X11FirstWindow::Open(look);
        }
        first = made.get();
        std::lock_guard<std::mutex> lock(s.m);
        s.first = std::move(made);
        s.first_done = true;
    }
    s.cv.notify_all();
    std::unique_ptr<SdlWindow> w = OpenInStartEnvironment(first ? first->Id() : 0);
    // What SDL keeps for this thread (its error text) goes with it, as it
    // does for the threads SDL starts itself.
    if (g_sdl) g_sdl->SDL_TLSCleanup();
    // Wakes the window's user, which may be waiting for X events alone.
    if (first && w && w->XDisplay()) first->WakeFrom(w->XDisplay());
    {
        std::lock_guard<std::mutex> lock(s.m);
        s.sdl = std::move(w);
        s.sdl_done = true;
    }
    s.cv.notify_all();
    if (!first) return;
    {
        std::unique_lock<std::mutex> lock(s.m);
        s.cv.wait(lock, [&s] { return s.handed_over || s.stop; });
        if (!s.handed_over) return;
    }
    first->ForwardMessages(s.stop_fd);
}

// The window while SDL starts: the pictures go through the bare X window,
// and what comes from the server waits for SDL. Once SDL has started it
// takes the window over at the next call, and every call goes to it.
class FirstPictureWindow : public Window {
  public:
    FirstPictureWindow(std::shared_ptr<Opening> state, std::thread thread,
                       std::unique_ptr<StartEnvironment> environment)
        : state_(std::move(state)),
          thread_(std::move(thread)),
          environment_(std::move(environment)),
          first_(state_->first.get()) {}
    ~FirstPictureWindow() override {
        // SDL lets go of the window before the connection that made it goes.
        sdl_.reset();
        state_->Stop(thread_);
        state_->sdl.reset();
        state_->first.reset();
    }
    FirstPictureWindow(const FirstPictureWindow&) = delete;
    FirstPictureWindow& operator=(const FirstPictureWindow&) = delete;

    void Pump(InputSink& sink) override {
        if (SdlWindow* w = Sdl()) return w->Pump(sink);
        first_->ReadEvents();
        if (SdlWindow* w = Sdl()) return w->Pump(sink);
        if (sdl_failed_ && first_->TakeClose()) sink.Close();
    }
    void Show(const uint8_t* rgb, int width, int height) override {
        if (SdlWindow* w = Sdl()) return w->Show(rgb, width, height);
        first_->Show(rgb, width, height);
    }
    void ShowChanged(const uint8_t* rgb, int width, int height,
                     std::span<const PixelRect> changed) override {
        if (SdlWindow* w = Sdl()) return w->ShowChanged(rgb, width, height, changed);
        first_->Show(rgb, width, height);
    }
    bool TakeRedraw() override {
        if (SdlWindow* w = Sdl()) return w->TakeRedraw();
        return first_->TakeRedraw();
    }
    void WarpPointer(float x, float y) override {
        if (SdlWindow* w = Sdl()) w->WarpPointer(x, y);
    }
    void Speaker(double hz) override {
        if (SdlWindow* w = Sdl()) return w->Speaker(hz);
        hz_ = hz;
    }
    int EventFd() override {
        if (SdlWindow* w = Sdl()) return w->EventFd();
        return first_->Fd();
    }
    void WaitEvents(int timeout_ms) override {
        if (SdlWindow* w = Sdl()) return w->WaitEvents(timeout_ms);
        if (timeout_ms <= 0) return;
        pollfd p{first_->Fd(), POLLIN, 0};
        poll(&p, 1, timeout_ms);
    }
    bool EventsQueued() override {
        if (SdlWindow* w = Sdl()) return w->EventsQueued();
        first_->ReadEvents();
        if (SdlWindow* w = Sdl()) return w->EventsQueued();
        return first_->RedrawDue() || (sdl_failed_ && first_->CloseDue());
    }
    uint64_t Id() override { return first_->Id(); }
    void SetTitle(const std::string& title) override {
        if (SdlWindow* w = Sdl()) return w->SetTitle(title);
        first_->SetTitle(title);
        title_ = title;
    }
    uint8_t HeldModifiers() override {
        SdlWindow* w = Sdl();
        return w ? w->HeldModifiers() : 0;
    }
    // What needs SDL waits for it: nobody asks for these in the first
    // milliseconds but a script.
    void SetSelection(std::string_view text, bool clipboard) override {
        if (SdlWindow* w = SdlNow()) w->SetSelection(text, clipboard);
    }
    std::string GetSelection(bool clipboard) override {
        SdlWindow* w = SdlNow();
        return w ? w->GetSelection(clipboard) : std::string();
    }
    bool GuestArea(int& width, int& height) override {
        if (SdlWindow* w = SdlNow()) return w->GuestArea(width, height);
        return Window::GuestArea(width, height);
    }
    void BeginGuest(const std::string& window_class) override {
        if (SdlWindow* w = SdlNow()) w->BeginGuest(window_class);
    }
    void EndGuest() override {
        if (SdlWindow* w = SdlNow()) w->EndGuest();
    }

  private:
    // SDL's window once it has taken the window over; null before, or when
    // SDL could not start (the pictures go on showing then, and the window
    // manager's close closes).
    SdlWindow* Sdl() {
        if (!sdl_ && !sdl_failed_ && (state_->sdl_done.load() || first_->TakeWake())) HandOver();
        return sdl_.get();
    }
    SdlWindow* SdlNow() {
        if (!sdl_ && !sdl_failed_) {
            std::unique_lock<std::mutex> lock(state_->m);
            state_->cv.wait(lock, [this] { return state_->sdl_done.load(); });
        }
        return Sdl();
    }
    void HandOver() {
        std::unique_ptr<SdlWindow> w;
        {
            // The wake comes just before SDL's window is there.
            std::unique_lock<std::mutex> lock(state_->m);
            state_->cv.wait(lock, [this] { return state_->sdl_done.load(); });
            w = std::move(state_->sdl);
        }
        // SDL has read what it reads of the environment.
        environment_.reset();
        if (!w || !w->XDisplay()) {
            sdl_failed_ = true;
            state_->sdl = std::move(w);
            return;
        }
        first_->HandOver(w->XDisplay());
        {
            std::lock_guard<std::mutex> lock(state_->m);
            state_->handed_over = true;
        }
        state_->cv.notify_all();
        sdl_ = std::move(w);
        if (!title_.empty()) sdl_->SetTitle(title_);
        if (hz_ > 0) sdl_->Speaker(hz_);
    }

    std::shared_ptr<Opening> state_;
    std::thread thread_;
    std::unique_ptr<StartEnvironment> environment_;
    X11FirstWindow* first_;
    std::unique_ptr<SdlWindow> sdl_;
    bool sdl_failed_ = false;
    std::string title_;
    double hz_ = 0;
};

class SdlWindowOpening : public WindowOpening {
  public:
    SdlWindowOpening() {
        // The thread and the threads SDL starts from it inherit this mask.
        sigset_t all, before;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &before);
        thread_ = std::thread([s = state_] { OpenOnThread(*s); });
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    ~SdlWindowOpening() override {
        // Taken by the window, the thread ends with it.
        if (!thread_.joinable()) return;
        state_->Stop(thread_);
        state_->sdl.reset();
        state_->first.reset();
    }
    SdlWindowOpening(const SdlWindowOpening&) = delete;
    SdlWindowOpening& operator=(const SdlWindowOpening&) = delete;

    std::unique_ptr<Window> Take() override {
        {
            std::unique_lock<std::mutex> lock(state_->m);
            state_->cv.wait(lock, [this] { return state_->first_done; });
            if (state_->first)
                return std::make_unique<FirstPictureWindow>(state_, std::move(thread_),
                                                            std::move(environment_));
        }
        if (thread_.joinable()) thread_.join();
        environment_.reset();
        return std::move(state_->sdl);
    }

  private:
    std::unique_ptr<StartEnvironment> environment_ = std::make_unique<StartEnvironment>();
    std::shared_ptr<Opening> state_ = std::make_shared<Opening>();
    std::thread thread_;
};

}  // namespace

std::unique_ptr<Window> OpenWindow() {
    StartEnvironment environment;
    return OpenInStartEnvironment(0);
}

std::unique_ptr<WindowOpening> StartOpeningWindow() {
    return std::make_unique<SdlWindowOpening>();
}

}  // namespace pc
