// The cost of waiting: an idle menu polls int 16h function 01h and int 33h
// function 03h in a busy loop. Each poll that finds nothing sleeps about a
// millisecond, so the CPU time per poll must stay a small fraction of its
// real time (the "cpu share" counter), and a key must still reach the
// program within a poll.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>

#include "platform/devices/cpu.h"
#include "platform/devices/host_input.h"
#include "platform/devices/machine.h"

namespace {

double ProcessCpuSeconds() {
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

// One pass of an idle wait loop: check the keyboard, read the mouse.
void IdleWaitLoop(benchmark::State& state) {
    pc::BootTestMachine();
    pc::Registers r;
    r.ax = 0x0000;
    pc::Intr(0x33, r);
    double cpu = 0;
    auto wall = std::chrono::steady_clock::duration::zero();
    for (auto _ : state) {
        double c0 = ProcessCpuSeconds();
        auto w0 = std::chrono::steady_clock::now();
        pc::Registers k;
        k.ax = 0x0100;
        pc::Intr(0x16, k);
        pc::Registers m;
        m.ax = 0x0003;
        pc::Intr(0x33, m);
        wall += std::chrono::steady_clock::now() - w0;
        cpu += ProcessCpuSeconds() - c0;
        benchmark::DoNotOptimize(m.bx);
    }
    double wall_s = std::chrono::duration<double>(wall).count();
    state.counters["cpu share"] = wall_s > 0 ? cpu / wall_s : 0;
}
BENCHMARK(IdleWaitLoop)->UseRealTime()->Unit(benchmark::kMillisecond);

// A key from the host through int 09h to the program's int 16h read.
void KeyToProgram(benchmark::State& state) {
    pc::BootTestMachine();
    for (auto _ : state) {
        pc::HostKey(0x1E, true, 'a');
        pc::HostKey(0x1E, false);
        pc::Registers k;
        k.ax = 0x0000;
        pc::Intr(0x16, k);
        benchmark::DoNotOptimize(k.ax);
        while (!pc::HostInputIdle()) pc::MachinePoll(true);
    }
}
BENCHMARK(KeyToProgram)->Unit(benchmark::kMicrosecond);

}  // namespace
