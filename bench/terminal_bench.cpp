// The loader's terminal in this process: a screenful of coloured program
// output through the emulator into low memory, and a program that ends at
// once run on its own pseudo-terminal, from the start to its last screen.
#include <benchmark/benchmark.h>

#include <string>

#include "loader/dos_screen.h"
#include "loader/terminal.h"
#include "platform/machine.h"

namespace {

// 25 lines of 80 columns with a colour change every 8 characters and a box
// drawing character at each line's start.
std::string Screenful() {
    std::string s;
    for (int r = 0; r < 25; ++r) {
        s += "\xE2\x94\x82";
        for (int c = 1; c < 80; ++c) {
            if (c % 8 == 1) s += "\x1b[3" + std::to_string(c / 8 % 8) + "m";
            s += static_cast<char>('a' + (r + c) % 26);
        }
        s += "\x1b[0m\r\n";
    }
    return s;
}

void TerminalScreenful(benchmark::State& state) {
    pc::BootTestMachine();
    loader::DosScreen screen;
    const std::string bytes = Screenful();
    for (auto _ : state) {
        screen.Feed(bytes);
        screen.Present();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(TerminalScreenful)->Unit(benchmark::kMicrosecond);

void TerminalRunTrue(benchmark::State& state) {
    pc::BootTestMachine();
    loader::Terminal term;
    loader::HeadlessInput input;
    for (auto _ : state) {
        loader::ProgramEnd end = term.Run("/bin/true", {"true"}, "", input);
        if (!end.started) state.SkipWithError("/bin/true did not start");
    }
}
BENCHMARK(TerminalRunTrue)->Unit(benchmark::kMillisecond);

}  // namespace
