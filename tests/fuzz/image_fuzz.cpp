// Run-length images: bytes 0-1 and 2-3 the position (little-endian), byte 4
// the transparent colour, byte 5 the raster operation and which way the image
// is given, the rest the image block. Drawing must read no byte past the block
// and write nothing outside the graphics window; the adapter must be left in
// its default state.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "graphics/draw.h"
#include "graphics/resources.h"
#include "platform/lowmem.h"
#include "platform/machine.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Low memory outside the graphics window, which the adapter holds: drawing
// may not change a byte of it.
const std::vector<uint8_t>& Snapshot() {
    static std::vector<uint8_t> copy(pc::kLowMemorySize);
    std::memcpy(copy.data(), pc::LowMemory(), copy.size());
    return copy;
}

uint8_t GraphicsReg(uint8_t index) {
    pc::PortOut(kGcPort, index);
    return pc::PortIn(kGcPort + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool booted = (fuzz::BootGraphicsMachine(), true);
    (void)booted;
    if (size < 6) return 0;
    const uint16_t x = static_cast<uint16_t>(data[0] | data[1] << 8);
    const uint16_t y = static_cast<uint16_t>(data[2] | data[3] << 8);
    const uint8_t transparent = data[4];
    const uint8_t how = data[5];
    const size_t length = size - 6;

    // An allocation of exactly the block's length, so that the address
    // sanitizer sees any read past its end.
    std::unique_ptr<uint8_t[]> block(new uint8_t[length ? length : 1]);
    if (length) std::memcpy(block.get(), data + 6, length);

    const std::vector<uint8_t>& before = Snapshot();
    SetRasterOp(how & 0x03);
    if (how & 0x04) {
        // The pointer form inside a loaded block: its length is where that
        // block ends. The longest block takes the bytes at an offset.
        constexpr int kBlock = 26;
        uint8_t* target = ResourceBlocks[kBlock];
        const size_t room = BlockSizes[kBlock];
        const size_t at = (how >> 3) * 97 % room;
        const size_t n = std::min(length, room - at);
        std::memcpy(target + at, block.get(), n);
        DrawImage(x, y, transparent, target + at);
    } else {
        DrawImage(x, y, transparent, block.get(), static_cast<uint32_t>(length));
    }
    SetRasterOp(0);

    if (std::memcmp(before.data(), pc::LowMemory(), pc::kLowMemorySize) != 0) {
        fuzz::Fail("drawing changed low memory");
    }
    fuzz::Check(GraphicsReg(kGcMode) == 0 && GraphicsReg(kGcDataRotate) == 0 &&
                    GraphicsReg(kGcEnableSetReset) == 0 && GraphicsReg(kGcBitMask) == 0xFF,
                "the adapter is not left in its default state");
    return 0;
}
