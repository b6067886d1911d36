// The start of the machine: which host shows it and where its script comes
// from. The top floor of platform/: it wires the machine, the display channel
// and the script player, which do not know each other.
#include <csignal>
#include <cstdlib>
#include <memory>
#include <utility>

#include "platform/boot/channel_host.h"
#include "platform/devices/cpu.h"
#include "platform/devices/devices.h"
#include "platform/devices/lowmem.h"
#include "platform/devices/machine.h"
#include "platform/devices/vga.h"
#include "platform/dos/dos.h"
#include "platform/dos/runtime.h"
#include "platform/host/display_check.h"
#include "platform/host/menu_go.h"
#include "platform/host/scrollback.h"
#include "platform/script/script.h"

namespace pc {

void ResetMachine() {
    ResetPoll();
    InstallVideoBios();
    InstallKeyboardBios();
    InstallMouseDriver();
    InstallTimer();
    InstallDiskBios();
    InstallDosServices();
    InitDos();
}

void InstallHostShutdown() {
    AtHalt([] { UseHost(nullptr); });
}

void BootMachine(int argc, char** argv, HostFactory window_factory) {
    // Under the loader: its display, its script. The channel's picture is
    // mapped before a go (menu_go.h) comes, as it holds nothing of the guest's.
    const char* channel = std::getenv("DORVEK_DISPLAY_FD");
    std::unique_ptr<Host> channel_host = channel && *channel ? MakeChannelHost(channel) : nullptr;
    AwaitMenuGo(argc, argv);
    SetCommandLine(argc, argv);
    // A write past a file-size limit fails with a DOS code the program
    // reports (101, as for a full disk) instead of ending it.
    std::signal(SIGXFSZ, SIG_IGN);
    AttachLowMemory();
    AttachScrollback();
    ResetMachine();
    if (channel_host) {
        UseHost(std::move(channel_host));
        InstallHostShutdown();
        return;
    }
    std::unique_ptr<Host> host;
    if (!HeadlessWanted() && window_factory) {
        ExitIfNoDisplay();
        host = window_factory();
    }
    UseHost(std::move(host));
    InstallHostShutdown();
    InitScript();
}

void BootTestMachine() {
    StopScript();
    AttachLowMemoryFd(-1);
    AttachScrollbackFd(-1);
    Vga().Reset();
    EnableInterrupts();
    ResetMachine();
    UseHost(nullptr);
}

}  // namespace pc
