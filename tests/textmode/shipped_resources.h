// Resource blocks 0 to 23 from the DORVEK.OVL the build ships, for in-process
// tests of screens that draw pictures (boxes, the task screen).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "graphics/font.h"
#include "graphics/resources.h"
#include "platform/dos/dos.h"
#include "widgets/halves.h"

namespace shipped {

inline bool LoadResources() {
    std::string dos = pc::DosPathOfHost(std::string(DORVEK_DIST_DIR) + "/DORVEK.OVL");
    if (pc::FileReset(ResourceFile, dos, 1) != 0) {
        ADD_FAILURE() << "cannot open the shipped DORVEK.OVL as " << dos;
        return false;
    }
    bool ok = true;
    for (int k = 0; k < 24; ++k) ok = LoadBlock(k) == 0 && ok;
    pc::FileClose(ResourceFile);
    EXPECT_TRUE(ok) << "reading blocks 0 to 23";
    return ok;
}

// As the program's exit does, the font and the pointer stop pointing at the
// blocks before they go, so that no later test draws from released memory.
inline void ReleaseResources() {
    ScreenFont.InitRom();
    Mouse.SetPointerImage(nullptr);
    for (int k = 0; k < kResourceBlockCount; ++k) ReleaseBlock(k);
}

}  // namespace shipped
