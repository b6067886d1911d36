// The cost of one presented frame: the monitor's picture from the adapter
// state, then through the DAC to RGB, in mode 12h and in text mode.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "platform/devices/cpu.h"
#include "platform/devices/lowmem.h"
#include "platform/devices/machine.h"
#include "platform/devices/vga.h"

namespace {

void SetMode(uint8_t mode) {
    pc::Registers r;
    r.ax = mode;
    pc::Intr(0x10, r);
}

void GraphicsFrame(benchmark::State& state) {
    pc::BootTestMachine();
    SetMode(0x12);
    // A busy picture: every byte of every plane differs from its neighbours.
    for (int p = 0; p < 4; ++p)
        for (uint32_t i = 0; i < pc::VgaAdapter::kPlaneSize; ++i)
            pc::Vga().plane(p)[i] = static_cast<uint8_t>(i * (p + 3) + (i >> 7));
    for (auto _ : state) {
        const pc::MonitorPicture pic = pc::RenderMonitor(pc::Vga(), pc::LowMemory(), true, true);
        auto rgb = pc::IndicesToRgb(pc::Vga(), pic);
        benchmark::DoNotOptimize(rgb.data());
    }
}
BENCHMARK(GraphicsFrame)->Unit(benchmark::kMillisecond);

void TextFrame(benchmark::State& state) {
    pc::BootTestMachine();
    for (uint16_t cell = 0; cell < 2000; ++cell) {
        pc::SetMemB(0xB800, static_cast<uint16_t>(cell * 2), static_cast<uint8_t>(cell * 7));
        pc::SetMemB(0xB800, static_cast<uint16_t>(cell * 2 + 1), static_cast<uint8_t>(cell));
    }
    for (auto _ : state) {
        const pc::MonitorPicture pic = pc::RenderMonitor(pc::Vga(), pc::LowMemory(), true, true);
        auto rgb = pc::IndicesToRgb(pc::Vga(), pic);
        benchmark::DoNotOptimize(rgb.data());
    }
}
BENCHMARK(TextFrame)->Unit(benchmark::kMillisecond);

}  // namespace
