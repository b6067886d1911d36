// Run-length images: bytes 0-1 and 2-3 the position (little-endian), byte 4
// the transparent colour, byte 5 the raster operation and which way the image
// is given, the rest the image block. Drawing must read no byte past the block
// and write nothing outside the graphics window; the adapter must be left in
// its default state. With the replace operation every pixel must come out as
// the runs say, worked out here from the image rules.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "graphics/draw.h"
#include "graphics/resources.h"
#include "platform/devices/lowmem.h"
#include "platform/devices/machine.h"
#include "platform/devices/vga.h"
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

using Planes = std::array<std::vector<uint8_t>, 4>;

Planes CopyPlanes() {
    Planes p;
    for (int i = 0; i < 4; ++i) {
        p[i].assign(pc::Vga().plane(i), pc::Vga().plane(i) + pc::VgaAdapter::kPlaneSize);
    }
    return p;
}

// The picture the image gives over `planes`: rows of runs from the top left
// corner at (x, y); a run of colour c and length n covers n pixels to the
// right in video memory unless c is the transparent colour; a row ends once
// its runs reach the width. Offsets wrap at 64 KiB.
void Paint(Planes& planes, uint16_t x, uint16_t y, uint8_t transparent, const uint8_t* image,
           uint32_t length) {
    if (length < 4) return;
    const uint32_t width = image[0] << 8 | image[1];
    const uint32_t height = image[2] << 8 | image[3];
    uint32_t column = 0, row = 0;
    for (uint32_t pos = 4; row < height && pos + 2 <= length; pos += 2) {
        const uint16_t run = static_cast<uint16_t>(image[pos] << 8 | image[pos + 1]);
        const uint8_t c = static_cast<uint8_t>(run >> 12);
        const uint32_t n = run & 0x0FFF;
        if (c != transparent) {
            const uint16_t px = static_cast<uint16_t>(x + column);
            const uint16_t py = static_cast<uint16_t>(y + row);
            const uint16_t start = static_cast<uint16_t>(py * 80 + px / 8);
            for (uint32_t i = 0; i < n; ++i) {
                const uint32_t bit = px % 8 + i;
                const uint16_t at = static_cast<uint16_t>(start + bit / 8);
                const uint8_t mask = static_cast<uint8_t>(0x80 >> (bit % 8));
                for (int p = 0; p < 4; ++p) {
                    if (c >> p & 1) {
                        planes[p][at] |= mask;
                    } else {
                        planes[p][at] &= static_cast<uint8_t>(~mask);
                    }
                }
            }
        }
        column += n;
        if (column >= width) {
            column = 0;
            ++row;
        }
    }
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
    const bool replace = (how & 0x03) == 0;
    Planes expected;
    if (replace) expected = CopyPlanes();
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
        if (replace)
            Paint(expected, x, y, transparent, target + at, static_cast<uint32_t>(room - at));
        DrawImage(x, y, transparent, target + at);
    } else {
        if (replace) Paint(expected, x, y, transparent, block.get(), static_cast<uint32_t>(length));
        DrawImage(x, y, transparent, block.get(), static_cast<uint32_t>(length));
    }
    if (replace) {
        for (int p = 0; p < 4; ++p) {
            if (std::memcmp(expected[p].data(), pc::Vga().plane(p), expected[p].size()) != 0) {
                fuzz::Fail("the image is not drawn as its runs say, plane", std::to_string(p));
            }
        }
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
