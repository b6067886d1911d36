/*
 * Gives the program its heap, command line, environment, output and exit. GetMem records each
 * block's length in Blocks, which FreeMem checks before it releases anything; both report misuse
 * or exhaustion through RunError, which prints and then goes through Halt. SetCommandLine has to
 * run before the parameters are read.
 */
#include "platform/dos/runtime.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/dos/dos.h"

namespace pc {

namespace {
// The heap of a DOS program is what conventional memory leaves it.
constexpr uint32_t kHeapLimit = 400 * 1024;
uint32_t g_heap_in_use = 0;
// Built on first use, so it is ready even for a call made during static initialisation.
std::map<void*, uint16_t>& Blocks() {
    static std::map<void*, uint16_t> blocks;
    return blocks;
}
std::vector<void (*)()>& HaltHooks() {
    static std::vector<void (*)()> hooks;
    return hooks;
}
std::vector<std::string> g_args;
}  // namespace

void* GetMem(uint16_t size) {
    // The sum may reach the limit exactly: with 400000 bytes in use, 9600 more fit and 9601 do
    // not.
    if (g_heap_in_use + size > kHeapLimit) RunError(203);
    // Blocks start zeroed. A size of 0 still gets its own address, counts as 0 bytes and must be
    // released with size 0.
    void* p = std::calloc(size ? size : 1, 1);
    if (!p) RunError(203);
    Blocks()[p] = size;
    g_heap_in_use += size;
    return p;
}

void FreeMem(void* block, uint16_t size) {
    if (!block) return;
    auto it = Blocks().find(block);
    // A block released twice is no longer in the map and ends here too. RunError does not return,
    // so the iterator below is valid.
    if (it == Blocks().end() || it->second != size) RunError(204);
    g_heap_in_use -= size;
    Blocks().erase(it);
    std::free(block);
}

uint32_t HeapInUse() {
    return g_heap_in_use;
}

void RunError(uint16_t code) {
    WriteStdout("Runtime error " + std::to_string(code) + "\r\n");
    Halt(code);
}

void AtHalt(void (*fn)()) {
    HaltHooks().push_back(fn);
}

void Halt(uint16_t code) {
    std::fflush(stdout);
    // Runs a copy, last registered first, so a hook that calls AtHalt cannot invalidate the
    // iterators.
    auto hooks = HaltHooks();
    for (auto it = hooks.rbegin(); it != hooks.rend(); ++it) (*it)();
    std::exit(code);
}

void SetCommandLine(int argc, char** argv) {
    g_args.assign(argv, argv + argc);
}

uint16_t ParamCount() {
    return g_args.empty() ? 0 : static_cast<uint16_t>(g_args.size() - 1);
}

namespace {

std::string Param(uint16_t n) {
    if (n == 0) {
        char buf[4096];
        // readlink adds no terminating NUL, so the string is built from the length.
        ssize_t len = readlink("/proc/self/exe", buf, sizeof buf - 1);
        if (len <= 0) return g_args.empty() ? "" : g_args[0];
        return DosPathOfHost(std::string(buf, static_cast<size_t>(len)));
    }
    if (n >= g_args.size()) return {};
    return g_args[n];
}

}  // namespace

ShortString ParamStr(uint16_t n) {
    return ShortString(Param(n));
}

std::size_t ParamLength(uint16_t n) {
    return Param(n).size();
}

ShortString GetEnv(std::string_view name) {
    std::string key(name);
    if (key == "COMSPEC") {
        if (const char* v = std::getenv("COMSPEC"); v && *v) return ShortString(v);
        const char* shell = std::getenv("SHELL");
        std::string host = shell && *shell ? shell : "/bin/sh";
        return ShortString(DosPathOfHost(host));
    }
    const char* v = std::getenv(key.c_str());
    return ShortString(v ? v : "");
}

void WriteStdout(std::string_view bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

}  // namespace pc
