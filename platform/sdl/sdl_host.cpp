// The menu's own window when it runs alone: the machine shown in a window
// (window.h), its input handed to the devices.
#include "platform/sdl/sdl_host.h"

#include "platform/host/monitor_view.h"
#include "platform/host/window.h"

namespace pc {

namespace {

class SdlHost : public Host {
  public:
    explicit SdlHost(std::unique_ptr<Window> window) : window_(std::move(window)) {}

    bool Headless() const override { return false; }

    void PumpEvents() override { window_->Pump(DeviceInput()); }

    void Present() override {
        if (!view_.Due(window_->TakeRedraw())) return;
        int w = 0, h = 0;
        const std::vector<uint8_t>& rgb = view_.Take(w, h);
        window_->ShowChanged(rgb.data(), w, h, view_.Changed());
    }

    void MovePointer(int x, int y) override {
        float px = 0, py = 0;
        DriverToPicture(x, y, px, py);
        window_->WarpPointer(px, py);
    }

    void Speaker(double hz) override { window_->Speaker(hz); }

    int PresentDueMs() override { return view_.PendingMs(false); }

    void WaitEvents(uint32_t timeout_ms) override {
        // A change that the frame limit held back is shown when its frame comes.
        const int pending = view_.PendingMs(true);
        int timeout = static_cast<int>(timeout_ms);
        if (pending >= 0 && pending < timeout) timeout = pending;
        window_->WaitEvents(timeout);
    }

  private:
    std::unique_ptr<Window> window_;
    MonitorView view_;
};

}  // namespace

std::unique_ptr<Host> MakeSdlHost() {
    std::unique_ptr<Window> window = OpenWindow();
    if (!window) return nullptr;
    return std::make_unique<SdlHost>(std::move(window));
}

}  // namespace pc
