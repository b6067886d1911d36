// The SDL2 window host: shows what the monitor shows, turns the host's keys,
// text and mouse into the emulated devices' input, and plays the speaker.
#include "platform/sdl/sdl_host.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/host_input.h"
#include "platform/lowmem.h"
#include "platform/machine.h"
#include "platform/sound_output.h"
#include "platform/vga.h"

namespace pc {

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr uint8_t kAltScan = 0x38;
constexpr uint8_t kXScan = 0x2D;
// A frame of the 60 Hz display, rounded down so that a frame is never skipped.
constexpr uint64_t kFrameMs = 16;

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

// The code points of a UTF-8 string; malformed bytes are skipped.
std::vector<char32_t> DecodeUtf8(const char* s) {
    std::vector<char32_t> out;
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    while (*p) {
        char32_t c = *p;
        int extra = c < 0x80           ? 0
                    : (c >> 5) == 0x06 ? 1
                    : (c >> 4) == 0x0E ? 2
                    : (c >> 3) == 0x1E ? 3
                                       : -1;
        if (extra < 0) {
            ++p;
            continue;
        }
        if (extra) c &= 0x3F >> extra;
        ++p;
        bool ok = true;
        for (int i = 0; i < extra; ++i, ++p) {
            if ((*p & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            c = c << 6 | (*p & 0x3F);
        }
        if (ok) out.push_back(c);
    }
    return out;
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

class SdlHost : public Host {
  public:
    ~SdlHost() override {
        if (audio_) SDL_CloseAudioDevice(audio_);
        if (texture_) SDL_DestroyTexture(texture_);
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
        SDL_Quit();
    }

    // False with a message when no window can be made.
    bool Open() {
        // The menu must end on SIGINT and SIGTERM as any program does (the
        // loader relies on it), not turn them into a window close.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_Init(SDL_INIT_VIDEO) != 0) return Fail("SDL cannot start");
        int scale = ScaleFromEnvironment();
        SDL_DisplayMode desktop;
        if (SDL_GetDesktopDisplayMode(0, &desktop) == 0)
            while (scale > 1 && (kWidth * scale > desktop.w || kHeight * scale > desktop.h))
                --scale;
        window_ = SDL_CreateWindow("Dorvek", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                   kWidth * scale, kHeight * scale, SDL_WINDOW_RESIZABLE);
        if (!window_) return Fail("SDL cannot open a window");
        renderer_ = SDL_CreateRenderer(window_, -1, 0);
        if (!renderer_) return Fail("SDL cannot draw in the window");
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
        // A logical size keeps the 4:3 picture whole and its aspect in any
        // window or full screen, and gives mouse events in its pixels.
        SDL_RenderSetLogicalSize(renderer_, kWidth, kHeight);
        SDL_RenderSetIntegerScale(renderer_, SDL_FALSE);
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                     kWidth, kHeight);
        if (!texture_) return Fail("SDL cannot make the picture texture");
        SDL_ShowCursor(SDL_DISABLE);
        SDL_StartTextInput();
        return true;
    }

    bool Headless() const override { return false; }

    void PumpEvents() override {
        SDL_Event e;
        while (SDL_PollEvent(&e)) Handle(e);
        FlushPendingKey();
    }

    void Present() override {
        VgaAdapter& vga = Vga();
        const bool text = !vga.graphics_mode();
        const uint64_t version = VideoVersion();
        const int phases = text ? (vga.blink_phase() ? 1 : 0) | (vga.cursor_phase() ? 2 : 0) : 0;
        if (!dirty_ && version == shown_version_ && phases == shown_phases_) return;
        const uint64_t now = HostMillis();
        if (presented_once_ && now - presented_at_ < kFrameMs) return;
        const MonitorPicture pic =
            RenderMonitor(vga, LowMemory(), vga.blink_phase(), vga.cursor_phase());
        const std::vector<uint8_t> rgb = IndicesToRgb(vga, pic);
        const SDL_Rect area{0, 0, pic.width, pic.height};
        SDL_UpdateTexture(texture_, &area, rgb.data(), pic.width * 3);
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        // A text picture of 400 lines fills the same screen as 480 lines
        // would, as on a VGA monitor.
        SDL_RenderCopy(renderer_, texture_, &area, nullptr);
        SDL_RenderPresent(renderer_);
        shown_version_ = version;
        shown_phases_ = phases;
        dirty_ = false;
        presented_once_ = true;
        presented_at_ = now;
    }

    void MovePointer(int x, int y) override {
        if (!(SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS)) return;
        float lx = static_cast<float>(x), ly;
        if (Vga().graphics_mode()) {
            ly = static_cast<float>(y - DisplayStartLine());
        } else {
            // Driver rows are 8 units apart; aim at the middle of the cell.
            const int text_y = (y / 8) * 16 + 8;
            ly = static_cast<float>(text_y) * kHeight / 400.0f;
            lx = static_cast<float>((x / 8) * 8 + 4);
        }
        int wx = 0, wy = 0;
        SDL_RenderLogicalToWindow(renderer_, lx, ly, &wx, &wy);
        SDL_WarpMouseInWindow(window_, wx, wy);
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
            SDL_PauseAudioDevice(audio_, 0);
            audio_paused_ = false;
        }
    }

  private:
    bool Fail(const char* what) {
        std::fprintf(stderr, "dorvek: %s (%s); running without a window\n", what, SDL_GetError());
        return false;
    }

    void OpenAudio() {
        if (!SoundOutputLikely() || SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
        SDL_AudioSpec want{};
        want.freq = 44100;
        want.format = AUDIO_S16SYS;
        want.channels = 1;
        want.samples = 512;
        want.callback = &SdlHost::AudioCallback;
        want.userdata = this;
        SDL_AudioSpec have{};
        audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (audio_) sample_rate_ = have.freq;
    }

    // Runs on SDL's audio thread: only the atomic frequency is shared.
    static void AudioCallback(void* user, Uint8* stream, int len) {
        auto* self = static_cast<SdlHost*>(user);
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
    void FlushPendingKey() {
        if (!pending_scan_) return;
        HostKey(pending_scan_, true, 0);
        pending_scan_ = 0;
    }

    void KeyDown(const SDL_KeyboardEvent& k) {
        const SDL_Scancode s = k.keysym.scancode;
        if ((s == SDL_SCANCODE_RETURN || s == SDL_SCANCODE_KP_ENTER) && (k.keysym.mod & KMOD_ALT)) {
            // Alt+Enter is the host's: full screen on or off.
            if (!k.repeat) {
                const bool full = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
                SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
                swallowed_.insert(s);
                dirty_ = true;
            }
            return;
        }
        const uint8_t scan = PcScanCode(s);
        if (!scan) return;
        FlushPendingKey();
        held_.insert(scan);
        pending_scan_ = scan;
    }

    void KeyUp(const SDL_KeyboardEvent& k) {
        const SDL_Scancode s = k.keysym.scancode;
        if (swallowed_.erase(s)) return;
        const uint8_t scan = PcScanCode(s);
        if (!scan) return;
        FlushPendingKey();
        held_.erase(scan);
        HostKey(scan, false, 0);
    }

    void TextInput(const char* text) {
        for (char32_t u : DecodeUtf8(text)) {
            const int c = UnicodeToCp437(u);
            // A character outside code page 437 is dropped; its key still
            // goes down, with no character.
            if (c <= 0) continue;
            if (pending_scan_) {
                HostKey(pending_scan_, true, static_cast<uint8_t>(c));
                pending_scan_ = 0;
            } else {
                // Text with no key of its own (an input method, a compose
                // sequence): a press and release without a scan code.
                HostKey(0, true, static_cast<uint8_t>(c));
                HostKey(0, false, 0);
            }
        }
    }

    // Driver coordinates of a point in the 640 x 480 picture.
    void MouseAt(int x, int y) {
        x = x < 0 ? 0 : x >= kWidth ? kWidth - 1 : x;
        y = y < 0 ? 0 : y >= kHeight ? kHeight - 1 : y;
        if (Vga().graphics_mode()) {
            HostMouseAt(x, y + DisplayStartLine());
        } else {
            // Text mode: the driver's 640 x 200 grid of 8 x 8 cells over the
            // 400 lines shown.
            const int text_y = y * 400 / kHeight;
            HostMouseAt((x / 8) * 8, (text_y / 16) * 8);
        }
    }

    // Keys and buttons held when the window loses the keyboard would stay
    // down for ever (a stuck Shift shows the lower menu half): let them go.
    void ReleaseAll() {
        FlushPendingKey();
        for (uint8_t scan : held_) HostKey(scan, false, 0);
        held_.clear();
        for (int b = 0; b < 2; ++b)
            if (buttons_[b]) {
                HostMouseButton(b, false);
                buttons_[b] = false;
            }
    }

    void TypeAltX() {
        FlushPendingKey();
        HostKey(kAltScan, true, 0);
        HostKey(kXScan, true, 0);
        HostKey(kXScan, false, 0);
        HostKey(kAltScan, false, 0);
    }

    void Handle(const SDL_Event& e) {
        switch (e.type) {
            case SDL_QUIT:
                TypeAltX();
                break;
            case SDL_WINDOWEVENT:
                switch (e.window.event) {
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                        ReleaseAll();
                        break;
                    case SDL_WINDOWEVENT_EXPOSED:
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                    case SDL_WINDOWEVENT_RESTORED:
                        dirty_ = true;
                        break;
                }
                break;
            case SDL_KEYDOWN:
                KeyDown(e.key);
                break;
            case SDL_KEYUP:
                KeyUp(e.key);
                break;
            case SDL_TEXTINPUT:
                TextInput(e.text.text);
                break;
            case SDL_MOUSEMOTION:
                MouseAt(e.motion.x, e.motion.y);
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: {
                const int b = e.button.button == SDL_BUTTON_LEFT    ? 0
                              : e.button.button == SDL_BUTTON_RIGHT ? 1
                                                                    : -1;
                if (b < 0) break;
                const bool down = e.type == SDL_MOUSEBUTTONDOWN;
                MouseAt(e.button.x, e.button.y);
                buttons_[b] = down;
                HostMouseButton(b, down);
                break;
            }
        }
    }

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    SDL_AudioDeviceID audio_ = 0;
    bool audio_paused_ = true;
    bool audio_tried_ = false;
    int sample_rate_ = 44100;
    std::atomic<double> hz_{0.0};
    double wave_phase_ = 0;  // audio thread only

    uint8_t pending_scan_ = 0;
    std::set<uint8_t> held_;
    std::set<SDL_Scancode> swallowed_;
    bool buttons_[2] = {false, false};

    bool dirty_ = true;
    bool presented_once_ = false;
    uint64_t presented_at_ = 0;
    uint64_t shown_version_ = 0;
    int shown_phases_ = -1;
};

}  // namespace

std::unique_ptr<Host> MakeSdlHost() {
    auto host = std::make_unique<SdlHost>();
    if (!host->Open()) return nullptr;
    return host;
}

}  // namespace pc
