// The main screen in this process, with the resource blocks of the shipped
// DORVEK.OVL: a full redraw (DrawMainScreen and DrawMenuNames, goal under
// 2 ms) and a switch of halves from the Shift key to the presented picture
// (goal under one display frame, 16.7 ms).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "actions/entries.h"
#include "actions/settings.h"
#include "core/startup.h"
#include "graphics/draw.h"
#include "graphics/font.h"
#include "graphics/resources.h"
#include "graphics/zones.h"
#include "platform/devices/cpu.h"
#include "platform/devices/devices.h"
#include "platform/devices/frame_clock.h"
#include "platform/devices/host_input.h"
#include "platform/devices/lowmem.h"
#include "platform/devices/machine.h"
#include "platform/devices/vga.h"
#include "platform/devices/video_bios.h"
#include "screens/main_screen.h"
#include "state/globals.h"
#include "widgets/halves.h"

namespace {

std::vector<uint8_t>& ShippedFile() {
    static std::vector<uint8_t> bytes = [] {
        std::ifstream in(std::string(DORVEK_DIST_DIR) + "/DORVEK.OVL", std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }();
    return bytes;
}

// Mode 12h, the shipped blocks 0 to 23 in place, every entry named, the mouse
// driver reset: the state the program is in when it draws its main screen.
bool SetUpMainScreen(benchmark::State& state) {
    std::vector<uint8_t>& file = ShippedFile();
    if (file.size() < BlockOffset(24)) {
        state.SkipWithError("DORVEK.OVL is missing or short; build the resources first");
        return false;
    }
    pc::BootTestMachine();
    pc::Registers r;
    r.ax = 0x0012;
    pc::Intr(0x10, r);
    r.ax = 0x0000;
    pc::Intr(0x33, r);
    for (int k = 0; k < 24; ++k) ResourceBlocks[k] = file.data() + BlockOffset(k);
    ScreenFont.InitGlyphs(ResourceBlocks[0], 19);
    SettingsBlock = {1, 0, 1, 1};
    CurrentMenu = 1;
    LowerHalfShown = 0;
    LowerHalfWanted = 0;
    ShiftHeld = 0;
    RightButtonHeld = 0;
    DisplayStartX = DisplayStartY = 0;
    for (int slot = 1; slot <= kEntrySlots; ++slot) {
        EntryTable[slot].MenuName = std::string_view("Program name " + std::to_string(slot));
    }
    ZoneList.Done();
    ZoneList.Init();
    return true;
}

void TearDownMainScreen() {
    ZoneList.Done();
    for (int k = 0; k < 24; ++k) ResourceBlocks[k] = nullptr;
    for (MenuEntry& e : EntryTable) e = MenuEntry{};
}

void MainScreenRedraw(benchmark::State& state) {
    if (!SetUpMainScreen(state)) return;
    for (auto _ : state) {
        DrawMainScreen();
        DrawMenuNames();
        benchmark::DoNotOptimize(pc::Vga().plane(0)[0]);
        state.PauseTiming();
        ZoneList.Done();
        ZoneList.Init();
        state.ResumeTiming();
    }
    TearDownMainScreen();
}
BENCHMARK(MainScreenRedraw)->Unit(benchmark::kMillisecond);

// The moment the new start address reaches the CRTC, seen from the program's
// retrace waits: the frame clock as the platform runs it, plus a look at the
// start address on every read of the status register.
std::chrono::steady_clock::time_point g_start_written;
uint16_t g_start_before = 0;
void WatchStartAddress() {
    pc::FrameClockAt(pc::HostMillis());
    const uint16_t now = pc::Vga().crtc.start_address();
    if (now != g_start_before) {
        g_start_before = now;
        g_start_written = std::chrono::steady_clock::now();
    }
}

// One switch: the Shift press or release from the host, the polls that take
// it to the keyboard hook, the half brought in step with it, and the frame
// the monitor then shows, through the DAC.
void HalfSwitch(benchmark::State& state) {
    if (!SetUpMainScreen(state)) return;
    DrawMainScreen();
    DrawMenuNames();
    ApplyPointerLimits();
    SelectPointerShape();
    SavedKeyboardVector = pc::GetIntVector(0x09);
    InstallInputHooks();
    bool down = false;
    int wrong = 0;
    std::chrono::steady_clock::duration switching{}, rest{}, to_start{};
    g_start_before = pc::Vga().crtc.start_address();
    pc::Vga().SetStatusReadHook(&WatchStartAddress);
    for (auto _ : state) {
        down = !down;
        const auto t0 = std::chrono::steady_clock::now();
        pc::HostKey(0x2A, down);
        // The keyboard hook runs inside a poll; the wait loop polls until
        // it has seen the change, as the event wait does between its rounds.
        for (int polls = 0; polls < 100 && LowerHalfWanted != (down ? 1 : 0); ++polls) {
            pc::Registers k;
            k.ax = 0x0100;
            pc::Intr(0x16, k);
        }
        const auto t1 = std::chrono::steady_clock::now();
        SyncMenuHalf(true, true);
        const auto t2 = std::chrono::steady_clock::now();
        const pc::MonitorPicture pic = pc::RenderMonitor(pc::Vga(), pc::LowMemory(), true, true);
        auto rgb = pc::IndicesToRgb(pc::Vga(), pic);
        benchmark::DoNotOptimize(rgb.data());
        wrong += LowerHalfShown != (down ? 1 : 0);
        const auto t3 = std::chrono::steady_clock::now();
        switching += t2 - t1;
        rest += (t1 - t0) + (t3 - t2);
        to_start += g_start_written - t0;
        // The window shows the new start at the first read of the status
        // register after it is written (the host presents there), so the
        // picture changes when the start is written and the frame rendered.
        state.SetIterationTime(
            std::chrono::duration<double>((g_start_written - t0) + (t3 - t2)).count());
    }
    // The switch itself waits for the emulated 60 Hz retrace three times (a
    // retrace's start, its end, the next start); the rest is the work.
    const double n = static_cast<double>(state.iterations());
    state.counters["switch ms"] = std::chrono::duration<double, std::milli>(switching).count() / n;
    state.counters["rest ms"] = std::chrono::duration<double, std::milli>(rest).count() / n;
    // A VGA monitor shows the new start from the retrace after this write,
    // which is the one the switch waits for last.
    state.counters["to start ms"] = std::chrono::duration<double, std::milli>(to_start).count() / n;
    pc::Vga().SetStatusReadHook(&pc::FrameClockUpdate);
    RemoveInputHooks();
    SavedKeyboardVector = pc::FarPtr{};
    if (wrong) state.SkipWithError("the half did not follow the Shift key");
    TearDownMainScreen();
}
BENCHMARK(HalfSwitch)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
