#include "platform/devices/vga.h"

#include <algorithm>
#include <cstring>

namespace pc {

VgaAdapter::VgaAdapter() {
    for (auto& p : planes_) p.assign(kPlaneSize, 0);
    Reset();
}

void VgaAdapter::Reset() {
    for (auto& p : planes_) std::fill(p.begin(), p.end(), 0);
    seq = SequencerRegs{};
    gc = GraphicsRegs{};
    crtc = CrtcRegs{};
    attr = AttributeRegs{};
    for (int i = 0; i < 16; ++i) attr.palette[i] = static_cast<uint8_t>(i);
    dac = DacRegs{};
    misc_output = 0x63;
    for (auto& l : latches_) l = 0;
    crtc.reg[0x13] = 40;
    ++version_;
}

uint8_t VgaAdapter::PixelAt(uint32_t byte_offset, int bit) const {
    uint16_t o = static_cast<uint16_t>(byte_offset);
    uint8_t v = 0;
    for (int p = 0; p < 4; ++p) v |= ((planes_[p][o] >> bit) & 1) << p;
    return v;
}

// ---------------------------------------------------------------------------
// Memory: reads load the latches, writes combine data, set/reset, latches and
// bit mask according to the write mode (Graphics Controller index 05h).

uint8_t VgaAdapter::ReadMemory(uint16_t offset) {
    // Loaded into locals first: a store to a latch byte could alias the
    // planes' storage for all the compiler knows, which would keep it from
    // loading the four planes at once.
    const uint8_t l0 = planes_[0][offset], l1 = planes_[1][offset], l2 = planes_[2][offset],
                  l3 = planes_[3][offset];
    latches_[0] = l0;
    latches_[1] = l1;
    latches_[2] = l2;
    latches_[3] = l3;
    if (gc.read_mode() == 0) return latches_[gc.read_map & 0x03];
    // Read mode 1: a 1 bit for every pixel whose colour matches the colour
    // compare register in the planes selected by colour don't care.
    uint8_t differ = 0;
    for (int p = 0; p < 4; ++p) {
        if (!(gc.colour_dont_care & (1 << p))) continue;
        uint8_t want = (gc.colour_compare & (1 << p)) ? 0xFF : 0x00;
        differ |= latches_[p] ^ want;
    }
    return static_cast<uint8_t>(~differ);
}

namespace {

// The four planes side by side in one word, plane p in byte p, so that the
// combining logic, which is the same for every plane, runs once for all four.
constexpr uint32_t kEveryPlane = 0x01010101u;

constexpr std::array<uint32_t, 16> MakePlaneBytes() {
    std::array<uint32_t, 16> t{};
    for (int bits = 0; bits < 16; ++bits) {
        for (int p = 0; p < 4; ++p) {
            if (bits & (1 << p)) t[bits] |= 0xFFu << (8 * p);
        }
    }
    return t;
}
// Each of the four low bits as a whole byte of its plane: how set/reset and
// write mode 2 turn one bit per plane into eight pixels.
constexpr std::array<uint32_t, 16> kPlaneBytes = MakePlaneBytes();

}  // namespace

uint32_t VgaAdapter::Alu(uint32_t value, uint32_t latch) const {
    switch (gc.function()) {
        case 1:
            return value & latch;
        case 2:
            return value | latch;
        case 3:
            return value ^ latch;
        default:
            return value;
    }
}

void VgaAdapter::WriteMemory(uint16_t offset, uint8_t data) {
    const uint8_t rot = gc.rotate();
    const uint8_t rotated = rot ? static_cast<uint8_t>((data >> rot) | (data << (8 - rot))) : data;
    const uint32_t latch = static_cast<uint32_t>(latches_[0]) | latches_[1] << 8 |
                           latches_[2] << 16 | static_cast<uint32_t>(latches_[3]) << 24;
    const uint32_t sr = kPlaneBytes[gc.set_reset & 0x0F];
    const uint32_t bit_mask = gc.bit_mask * kEveryPlane;
    uint32_t result;
    switch (gc.write_mode()) {
        case 0: {
            const uint32_t esr = kPlaneBytes[gc.enable_set_reset & 0x0F];
            const uint32_t value = (sr & esr) | (rotated * kEveryPlane & ~esr);
            result = (Alu(value, latch) & bit_mask) | (latch & ~bit_mask);
            break;
        }
        case 1:
            result = latch;
            break;
        case 2:
            result = (Alu(kPlaneBytes[data & 0x0F], latch) & bit_mask) | (latch & ~bit_mask);
            break;
        default: {  // write mode 3: rotated data ANDed with the bit mask selects
            const uint32_t mask = static_cast<uint8_t>(rotated & gc.bit_mask) * kEveryPlane;
            result = (Alu(sr, latch) & mask) | (latch & ~mask);
            break;
        }
    }
    // Planes left out by the map mask keep their bytes.
    const uint8_t map_mask = seq.map_mask;
    uint8_t differ = 0;
    if (map_mask == 0x0F) {
        // The usual case in drawing: all four planes written.
        uint8_t* const p0 = planes_[0].data() + offset;
        uint8_t* const p1 = planes_[1].data() + offset;
        uint8_t* const p2 = planes_[2].data() + offset;
        uint8_t* const p3 = planes_[3].data() + offset;
        const uint32_t before =
            static_cast<uint32_t>(*p0) | *p1 << 8 | *p2 << 16 | static_cast<uint32_t>(*p3) << 24;
        *p0 = static_cast<uint8_t>(result);
        *p1 = static_cast<uint8_t>(result >> 8);
        *p2 = static_cast<uint8_t>(result >> 16);
        *p3 = static_cast<uint8_t>(result >> 24);
        if (before != result) ++version_;
        return;
    }
    for (int p = 0; p < 4; ++p) {
        if (map_mask & (1 << p)) {
            uint8_t& cell = planes_[p][offset];
            const auto byte = static_cast<uint8_t>(result >> (8 * p));
            differ |= static_cast<uint8_t>(cell ^ byte);
            cell = byte;
        }
    }
    if (differ) ++version_;
}

namespace {

template <int Function, typename Word>
Word Combine(Word sr, Word old, Word mask) {
    Word value = sr;
    if constexpr (Function == 1) value = sr & old;
    if constexpr (Function == 2) value = sr | old;
    if constexpr (Function == 3) value = sr ^ old;
    return static_cast<Word>((value & mask) | (old & ~mask));
}

// Eight bytes at a time where the run allows: the rule is the same for every
// bit, so a 64-bit word takes eight bytes of one plane at once.
template <int Function>
uint8_t SetAndMaskRunOf(uint8_t* bytes, uint32_t n, uint8_t sr, uint8_t mask) {
    constexpr uint64_t kEveryByte = 0x0101010101010101ull;
    const uint64_t sr64 = sr * kEveryByte, mask64 = mask * kEveryByte;
    uint64_t differ64 = 0;
    uint32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t old;
        std::memcpy(&old, bytes + i, 8);
        const uint64_t now = Combine<Function>(sr64, old, mask64);
        differ64 |= now ^ old;
        std::memcpy(bytes + i, &now, 8);
    }
    uint8_t differ = 0;
    for (int k = 0; k < 8; ++k) differ |= static_cast<uint8_t>(differ64 >> (8 * k));
    for (; i < n; ++i) {
        const uint8_t old = bytes[i];
        const uint8_t now = Combine<Function, uint8_t>(sr, old, mask);
        differ |= static_cast<uint8_t>(now ^ old);
        bytes[i] = now;
    }
    return differ;
}

// One plane's bytes of a set-and-mask run; returns the bits that changed.
uint8_t SetAndMaskRun(uint8_t* bytes, uint32_t n, uint8_t sr, uint8_t mask, uint8_t function) {
    switch (function) {
        case 1:
            return SetAndMaskRunOf<1>(bytes, n, sr, mask);
        case 2:
            return SetAndMaskRunOf<2>(bytes, n, sr, mask);
        case 3:
            return SetAndMaskRunOf<3>(bytes, n, sr, mask);
        default:
            return SetAndMaskRunOf<0>(bytes, n, sr, mask);
    }
}

}  // namespace

void VgaAdapter::StringMove(uint16_t source, uint16_t destination, uint32_t count) {
    if (count == 0) return;
    // Set-and-mask drawing moves bytes onto themselves in write mode 0 with
    // set/reset enabled for all four planes: the data written is ignored and
    // each plane byte becomes (set/reset OP old) under the bit mask. The same
    // result as byte by byte, taken in one pass over each plane.
    if (source == destination && gc.write_mode() == 0 && (gc.enable_set_reset & 0x0F) == 0x0F &&
        seq.map_mask == 0x0F && count <= kPlaneSize) {
        const uint16_t last = static_cast<uint16_t>(source + count - 1);
        for (int p = 0; p < 4; ++p) latches_[p] = planes_[p][last];
        // The run may pass the end of the plane and go on at its start.
        const uint32_t first_span = std::min<uint32_t>(count, kPlaneSize - source);
        uint8_t differ = 0;
        for (int p = 0; p < 4; ++p) {
            const uint8_t sr = (gc.set_reset & (1 << p)) ? 0xFF : 0x00;
            uint8_t* const plane = planes_[p].data();
            differ |= SetAndMaskRun(plane + source, first_span, sr, gc.bit_mask, gc.function());
            differ |= SetAndMaskRun(plane, count - first_span, sr, gc.bit_mask, gc.function());
        }
        if (differ) ++version_;
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t data = ReadMemory(static_cast<uint16_t>(source + i));
        WriteMemory(static_cast<uint16_t>(destination + i), data);
    }
}

// ---------------------------------------------------------------------------
// Ports.

uint8_t VgaAdapter::PortRead(uint16_t port) {
    switch (port) {
        case 0x3C0:
            return attr.index;
        case 0x3C1: {
            uint8_t i = attr.index & 0x1F;
            if (i < 0x10) return attr.palette[i];
            switch (i) {
                case 0x10:
                    return attr.mode_control;
                case 0x11:
                    return attr.overscan;
                case 0x12:
                    return attr.plane_enable;
                case 0x13:
                    return attr.panning;
                case 0x14:
                    return attr.colour_select;
            }
            return 0;
        }
        case 0x3C4:
            return seq.index;
        case 0x3C5:
            switch (seq.index) {
                case 0:
                    return seq.reset;
                case 1:
                    return seq.clocking;
                case 2:
                    return seq.map_mask;
                case 3:
                    return seq.char_map;
                case 4:
                    return seq.memory_mode;
            }
            return 0;
        case 0x3C6:
            return dac.pel_mask;
        case 0x3C7:
            return dac.read_step == 0 ? 0x00 : 0x03;
        case 0x3C8:
            return dac.write_index;
        case 0x3C9: {
            uint8_t v = dac.colour[dac.read_index][dac.read_step];
            if (++dac.read_step == 3) {
                dac.read_step = 0;
                ++dac.read_index;
            }
            return v;
        }
        case 0x3CC:
            return misc_output;
        case 0x3CE:
            return gc.index;
        case 0x3CF:
            switch (gc.index) {
                case 0:
                    return gc.set_reset;
                case 1:
                    return gc.enable_set_reset;
                case 2:
                    return gc.colour_compare;
                case 3:
                    return gc.data_rotate;
                case 4:
                    return gc.read_map;
                case 5:
                    return gc.mode;
                case 6:
                    return gc.misc;
                case 7:
                    return gc.colour_dont_care;
                case 8:
                    return gc.bit_mask;
            }
            return 0;
        case 0x3B4:
        case 0x3D4:
            return crtc.index;
        case 0x3B5:
        case 0x3D5:
            return crtc.index < crtc.reg.size() ? crtc.reg[crtc.index] : 0;
        case 0x3BA:
        case 0x3DA:
            // Input status 1: reading it also resets the attribute flip-flop.
            if (status_hook_) status_hook_();
            attr.flip_flop_data = false;
            return static_cast<uint8_t>((retrace_ ? 0x08 : 0x00) | (retrace_ ? 0x01 : 0x00));
    }
    return 0xFF;
}

namespace {
// Stores a register value and tells whether it differed.
bool Store(uint8_t& reg, uint8_t value) {
    if (reg == value) return false;
    reg = value;
    return true;
}
}  // namespace

void VgaAdapter::PortWrite(uint16_t port, uint8_t value) {
    bool changed = false;
    switch (port) {
        case 0x3C0:
            if (!attr.flip_flop_data) {
                // Bit 5 of the index (palette address source) decides whether
                // the screen shows anything, so only that bit is a visible change.
                const uint8_t index = value & 0x3F;
                changed = ((attr.index ^ index) & 0x20) != 0;
                attr.index = index;
            } else {
                const uint8_t i = attr.index & 0x1F;
                if (i < 0x10) {
                    changed = Store(attr.palette[i], value & 0x3F);
                } else {
                    switch (i) {
                        case 0x10:
                            changed = Store(attr.mode_control, value);
                            break;
                        case 0x11:
                            changed = Store(attr.overscan, value);
                            break;
                        case 0x12:
                            changed = Store(attr.plane_enable, value & 0x0F);
                            break;
                        case 0x13:
                            changed = Store(attr.panning, value & 0x0F);
                            break;
                        case 0x14:
                            changed = Store(attr.colour_select, value & 0x0F);
                            break;
                    }
                }
            }
            attr.flip_flop_data = !attr.flip_flop_data;
            break;
        case 0x3C2:
            changed = Store(misc_output, value);
            break;
        case 0x3C4:
            seq.index = value & 0x07;
            break;
        case 0x3C5:
            switch (seq.index) {
                case 0:
                    changed = Store(seq.reset, value);
                    break;
                case 1:
                    changed = Store(seq.clocking, value);
                    break;
                case 2:
                    changed = Store(seq.map_mask, value & 0x0F);
                    break;
                case 3:
                    changed = Store(seq.char_map, value);
                    break;
                case 4:
                    changed = Store(seq.memory_mode, value);
                    break;
            }
            break;
        case 0x3C6:
            changed = Store(dac.pel_mask, value);
            break;
        case 0x3C7:
            dac.read_index = value;
            dac.read_step = 0;
            break;
        case 0x3C8:
            dac.write_index = value;
            dac.write_step = 0;
            break;
        case 0x3C9:
            // The DAC takes a colour when its third component arrives.
            dac.pending[dac.write_step] = value & 0x3F;
            if (++dac.write_step == 3) {
                auto& c = dac.colour[dac.write_index];
                for (int k = 0; k < 3; ++k) changed |= Store(c[k], dac.pending[k]);
                dac.write_step = 0;
                ++dac.write_index;
            }
            break;
        case 0x3CE:
            gc.index = value & 0x0F;
            break;
        case 0x3CF:
            switch (gc.index) {
                case 0:
                    changed = Store(gc.set_reset, value & 0x0F);
                    break;
                case 1:
                    changed = Store(gc.enable_set_reset, value & 0x0F);
                    break;
                case 2:
                    changed = Store(gc.colour_compare, value & 0x0F);
                    break;
                case 3:
                    changed = Store(gc.data_rotate, value & 0x1F);
                    break;
                case 4:
                    changed = Store(gc.read_map, value & 0x03);
                    break;
                case 5:
                    changed = Store(gc.mode, value & 0x7B);
                    break;
                case 6:
                    changed = Store(gc.misc, value & 0x0F);
                    break;
                case 7:
                    changed = Store(gc.colour_dont_care, value & 0x0F);
                    break;
                case 8:
                    changed = Store(gc.bit_mask, value);
                    break;
            }
            break;
        case 0x3B4:
        case 0x3D4:
            crtc.index = value;
            break;
        case 0x3B5:
        case 0x3D5:
            if (crtc.index < crtc.reg.size()) changed = Store(crtc.reg[crtc.index], value);
            break;
        default:
            return;
    }
    if (changed) ++version_;
}

}  // namespace pc
