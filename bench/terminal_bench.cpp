// The loader's terminal in this process: a screenful of coloured program
// output through the emulator into low memory, and a program that ends at
// once run on its own pseudo-terminal, from the start to its last screen.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "loader/dos_screen.h"
#include "loader/terminal.h"
#include "platform/devices/machine.h"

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

// What a pseudo-terminal delivers for `seq 1 1500000` (12.4 MB, every line
// ending in CR LF as the terminal's output processing makes it).
const std::string& SeqOutput() {
    static const std::string bytes = [] {
        std::string s;
        s.reserve(13'000'000);
        char line[16];
        for (int i = 1; i <= 1'500'000; ++i) {
            int n = std::snprintf(line, sizeof line, "%d\r\n", i);
            s.append(line, static_cast<std::size_t>(n));
        }
        return s;
    }();
    return bytes;
}

// `cat` of a 10 MB text file: lines of 0 to 119 printable characters, so
// that some wrap, some tabs and a colour now and then.
const std::string& CatOutput() {
    static const std::string bytes = [] {
        std::string s;
        s.reserve(10'600'000);
        uint32_t seed = 1;
        while (s.size() < 10'000'000) {
            seed = seed * 1103515245 + 12345;
            int len = static_cast<int>(seed >> 16) % 120;
            for (int i = 0; i < len; ++i) {
                char c = static_cast<char>('!' + (i * 7 + len) % 94);
                if (i % 13 == 5) c = ' ';
                if (i == 40 && len % 5 == 0) c = '\t';
                s += c;
            }
            if (len % 17 == 0) s += "\x1b[32mgreen\x1b[0m";
            s += "\r\n";
        }
        return s;
    }();
    return bytes;
}

// A flood fed as the terminal reads it (slices of 4 KB), the screen
// presented at the end, as the last picture of the run.
void FeedFlood(benchmark::State& state, const std::string& bytes) {
    pc::BootTestMachine();
    for (auto _ : state) {
        loader::DosScreen screen;
        for (std::size_t at = 0; at < bytes.size(); at += 4096) {
            screen.Feed(std::string_view(bytes).substr(at, 4096));
        }
        screen.Present();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void TerminalFloodSeq(benchmark::State& state) {
    FeedFlood(state, SeqOutput());
}
BENCHMARK(TerminalFloodSeq)->Unit(benchmark::kMillisecond);

void TerminalFloodCat(benchmark::State& state) {
    FeedFlood(state, CatOutput());
}
BENCHMARK(TerminalFloodCat)->Unit(benchmark::kMillisecond);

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

// The floods through the pseudo-terminal, from the start to the last
// screen in low memory (no window).
void TerminalRunFlood(benchmark::State& state, const std::string& command) {
    pc::BootTestMachine();
    loader::Terminal term;
    loader::HeadlessInput input;
    for (auto _ : state) {
        loader::ProgramEnd end = term.Run("/bin/sh", {"sh", "-c", command}, "", input);
        if (!end.started) state.SkipWithError("sh did not start");
    }
}
void TerminalRunSeq(benchmark::State& state) {
    TerminalRunFlood(state, "seq 1 1500000");
}
BENCHMARK(TerminalRunSeq)->Unit(benchmark::kMillisecond)->Iterations(3);
void TerminalRunCat(benchmark::State& state) {
    static const std::string file = [] {
        std::string path = "/tmp/dorvek-bench-cat.txt";
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f) {
            std::fwrite(CatOutput().data(), 1, CatOutput().size(), f);
            std::fclose(f);
        }
        return path;
    }();
    TerminalRunFlood(state, "cat " + file);
}
BENCHMARK(TerminalRunCat)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
