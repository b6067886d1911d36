/*
 * Shows the menu's picture and takes its input over two channels: pixels go into memory shared
 * with the loader, while a socket carries short messages both ways. One picture is under way at a
 * time: Present fills the shared memory and announces it, then holds back until PumpEvents has
 * passed the loader's kFrameShown to Handle. The same object feeds the script, asking for a step
 * in OnWaiting and handling its events until kStepDone. A closed socket found while reading ends
 * the process.
 */
#include "platform/boot/channel_host.h"

#include <poll.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/devices/host_input.h"
#include "platform/host/display_channel.h"
#include "platform/host/monitor_view.h"
#include "platform/script/script.h"

namespace pc {

namespace {

// _exit runs no exit handlers or destructors and flushes no streams, hence the explicit flush
// before it.
[[noreturn]] void ChannelFailed(const char* what) {
    std::fprintf(stderr, "dorvek: %s\n", what);
    std::fflush(stderr);
    _exit(1);
}

class ChannelHost : public Host, public ScriptFeed {
  public:
    ChannelHost(ChannelPicture* picture, int socket) : picture_(picture), socket_(socket) {}

    bool Headless() const override { return picture_->headless != 0; }

    void PumpEvents() override {
        ChannelMessage m;
        std::string text;
        for (;;) {
            const ChannelRead r = ReceiveChannelMessage(socket_, m, text, false);
            if (r == ChannelRead::kNone) return;
            if (r == ChannelRead::kClosed) LoaderGone();
            Handle(m, text);
        }
    }

    void Present() override {
        if (Headless()) return;
        // The loader's answer to the last picture may wait unread while the
        // program waits on the status register rather than polling.
        if (in_flight_) PumpEvents();
        // in_flight_ guards the shared pixels: they are not overwritten until the loader has
        // acknowledged the previous picture.
        if (in_flight_ || !view_.Due(false)) return;
        int w = 0, h = 0;
        if (!view_.TakeInto(picture_->rgb, sizeof picture_->rgb, w, h)) return;
        ChannelMessage m;
        m.kind = ChannelMessage::kFrame;
        m.x = w;
        m.y = h;
        // Sent after TakeInto, so the pixels and their size are in place before the loader hears
        // of them.
        if (!SendChannelMessage(socket_, m)) LoaderGone();
        in_flight_ = true;
    }

    void MovePointer(int x, int y) override {
        float px = 0, py = 0;
        DriverToPicture(x, y, px, py);
        ChannelMessage m;
        m.kind = ChannelMessage::kWarp;
        m.x = static_cast<int32_t>(px);
        m.y = static_cast<int32_t>(py);
        SendChannelMessage(socket_, m);
    }

    void Speaker(double hz) override {
        ChannelMessage m;
        m.kind = ChannelMessage::kSpeaker;
        m.hz = hz;
        SendChannelMessage(socket_, m);
    }

    int PresentDueMs() override { return view_.PendingMs(false); }

    // Only waits; whatever arrives stays in the socket for PumpEvents. A pending picture shortens
    // the sleep: with a timeout of 50 and a picture due in 12 ms, poll gets 12. While a picture is
    // in flight no shortening is needed, since its acknowledgement makes the socket readable.
    void WaitEvents(uint32_t timeout_ms) override {
        int timeout = static_cast<int>(timeout_ms);
        if (!Headless() && !in_flight_) {
            const int pending = view_.PendingMs(true);
            if (pending >= 0 && pending < timeout) timeout = pending;
        }
        pollfd p{socket_, POLLIN, 0};
        poll(&p, 1, timeout);
    }

    // ---- The loader's script ----

    bool Active() override { return picture_->script != 0 && !script_ended_; }

    // What is left of the pause the last step asked for: a step with n = 500 handled at 1000 ms
    // sets wait_until_ to 1500, so at 1200 this returns 300, and from 1500 on 0.
    uint64_t BusyMs() override {
        const uint64_t now = HostMillis();
        return now < wait_until_ ? wait_until_ - now : 0;
    }

    // Blocks until the whole step has arrived. Its events go through Handle in the order they were
    // sent, so all of them have been applied when this returns; anything but a message ends the
    // process.
    void OnWaiting() override {
        ChannelMessage m;
        m.kind = ChannelMessage::kWaiting;
        if (!SendChannelMessage(socket_, m)) LoaderGone();
        // The loader answers at once with the step's events and kStepDone.
        std::string text;
        for (;;) {
            if (ReceiveChannelMessage(socket_, m, text, true) != ChannelRead::kMessage) {
                LoaderGone();
            }
            if (m.kind != ChannelMessage::kStepDone) {
                Handle(m, text);
                continue;
            }
            if (m.a == 1) {
                // From here on Active is false, so the feed counts as finished even though the
                // picture's script flag stays set.
                script_ended_ = true;
                if (Headless()) ScriptEnded();
            }
            if (m.n > 0) wait_until_ = HostMillis() + m.n;
            return;
        }
    }

  private:
    [[noreturn]] void LoaderGone() { ChannelFailed("the loader is gone; the menu ends"); }

    void Handle(const ChannelMessage& m, const std::string& text) {
        switch (m.kind) {
            case ChannelMessage::kFrameShown:
                in_flight_ = false;
                break;
            case ChannelMessage::kKey:
                HostKey(m.a, m.b != 0, m.c);
                break;
            case ChannelMessage::kPointer: {
                int dx = 0, dy = 0;
                PictureToDriver(m.x, m.y, dx, dy);
                HostMouseAt(dx, dy);
                break;
            }
            case ChannelMessage::kButton:
                HostMouseButton(m.a, m.b != 0);
                break;
            // These coordinates are passed on as they come, unlike those of kPointer, which are in
            // picture pixels and are converted first.
            case ChannelMessage::kMouseAt:
                HostMouseAt(m.x, m.y);
                break;
            case ChannelMessage::kDump: {
                ScriptEvent e;
                e.kind = static_cast<ScriptEvent::Kind>(m.a);
                // The kind arrives as a plain number, so it is checked against the three dump
                // events; any other is dropped and cannot run a different script event.
                if (e.kind != ScriptEvent::kShot && e.kind != ScriptEvent::kVram &&
                    e.kind != ScriptEvent::kText) {
                    break;
                }
                e.path = text;
                RunScriptEvent(e, static_cast<int>(m.n));
                break;
            }
            default:
                break;  // nothing the menu acts on
        }
    }

    ChannelPicture* picture_;
    int socket_;
    MonitorView view_;
    bool in_flight_ = false;
    bool script_ended_ = false;
    uint64_t wait_until_ = 0;
};

}  // namespace

std::unique_ptr<Host> MakeChannelHost(const char* value) {
    int picture_fd = -1, socket = -1;
    if (!ParseChannelEnvironment(value, picture_fd, socket)) {
        ChannelFailed("DORVEK_DISPLAY_FD is not two descriptors PICTURE,SOCKET");
    }
    // MAP_SHARED is what lets the loader see the pixels written here; a private mapping would keep
    // them in this process.
    void* p = mmap(nullptr, kChannelPictureBytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE,
                   picture_fd, 0);
    if (p == MAP_FAILED) ChannelFailed("cannot map the display channel's picture");
    // The mapping outlives its descriptor, so only the socket needs to stay open.
    close(picture_fd);
    auto* picture = static_cast<ChannelPicture*>(p);
    if (picture->magic != kChannelMagic) ChannelFailed("the display channel is not the loader's");
    // A second guard beside the closing socket: the menu ends with the loader.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    auto host = std::make_unique<ChannelHost>(picture, socket);
    // The feed gets a plain pointer while the caller receives ownership, so the host must live as
    // long as the feed is in use. It is registered with or without a script; Active tells which.
    UseScriptFeed(host.get());
    return host;
}

}  // namespace pc
