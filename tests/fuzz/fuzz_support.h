// Shared set-up of the fuzz targets: a private home directory, the machine in
// mode 12h with the shipped resource blocks, and a check that stops the run
// with a message when an invariant fails (libFuzzer reports the abort as a
// crash and keeps the input).
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "core/startup.h"
#include "graphics/font.h"
#include "graphics/resources.h"
#include "graphics/zones.h"
#include "platform/devices/machine.h"
#include "platform/dos/dos.h"
#include "state/globals.h"
#include "textmode/video.h"
#include "widgets/halves.h"

namespace fuzz {

[[noreturn]] inline void Fail(const char* what, const std::string& detail = "") {
    std::fprintf(stderr, "fuzz invariant broken: %s %s\n", what, detail.c_str());
    std::fflush(stderr);
    std::abort();
}

inline void Check(bool ok, const char* what, const std::string& detail = "") {
    if (!ok) Fail(what, detail);
}

// A directory of this process under the system's temporary directory,
// removed at exit.
inline const std::string& HomeDir() {
    static const std::string dir = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "dorvek-fuzz-XXXXXX").string();
        if (!mkdtemp(tmpl.data())) Fail("cannot make a temporary directory");
        return tmpl;
    }();
    static const bool registered = [] {
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(HomeDir(), ec);
        });
        return true;
    }();
    (void)registered;
    return dir;
}

inline void WriteHomeFile(const std::string& name, const uint8_t* data, size_t size) {
    std::ofstream f(HomeDir() + "/" + name, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!f) Fail("cannot write", name);
}

// HomeDirectory as the program keeps it: the DOS form with a trailing '\'.
inline void UseHomeDirectory() {
    HomeDirectory = ShortString(pc::DosPathOfHost(HomeDir()) + "\\");
}

// Every block of the DORVEK.OVL the build ships, read as the program reads it.
inline void LoadShippedResources() {
    std::string dos = pc::DosPathOfHost(std::string(DORVEK_DIST_DIR) + "/DORVEK.OVL");
    if (pc::FileReset(ResourceFile, dos, 1) != 0) Fail("cannot open", dos);
    for (int k = 0; k < kResourceBlockCount; ++k) {
        if (LoadBlock(k) != 0) Fail("cannot read a block of", dos);
    }
    pc::FileClose(ResourceFile);
}

// A fresh machine in mode 12h with the resources, the screen font, the mouse
// and an empty zone list, as the program has them on its main screen.
inline void BootGraphicsMachine() {
    for (int k = 0; k < kResourceBlockCount; ++k) ReleaseBlock(k);
    pc::BootTestMachine();
    UseHomeDirectory();
    SetVideoMode(0x12);
    LoadShippedResources();
    ScreenFont.InitGlyphs(ResourceBlocks[0], 19);
    ZoneList.Done();
    ZoneList.Init();
    Mouse.Init();
    ApplyPointerLimits();
    SelectPointerShape();
}

}  // namespace fuzz
