// The monitor's picture as a pure function of the adapter state.
#include <array>
#include <cstring>

#include "platform/devices/lowmem.h"
#include "platform/devices/vga.h"

namespace pc {

namespace {

// Attribute controller output for a 4-bit colour: palette register, then
// colour select bits, giving the DAC index. With mode control bit 7 (P5-4
// select) set, bits 5-4 come from colour select bits 1-0 instead of the
// palette register; bits 7-6 always come from colour select bits 3-2.
uint8_t AttributeToDac(const AttributeRegs& a, uint8_t colour) {
    uint8_t pal = a.palette[colour & 0x0F];
    uint8_t high = static_cast<uint8_t>((a.colour_select & 0x0C) << 4);
    if (a.mode_control & 0x80)
        return static_cast<uint8_t>(high | ((a.colour_select & 0x03) << 4) | (pal & 0x0F));
    return static_cast<uint8_t>(high | (pal & 0x3F));
}

// The DAC index for each of the 16 plane values, after colour plane enable.
std::array<uint8_t, 16> ColourMap(const AttributeRegs& a, uint8_t plane_enable) {
    std::array<uint8_t, 16> map{};
    for (int c = 0; c < 16; ++c) map[c] = AttributeToDac(a, static_cast<uint8_t>(c & plane_enable));
    return map;
}

// Each bit of a plane byte spread into a byte of its own, the leftmost pixel
// (bit 7) first in memory.
struct SpreadBits {
    std::array<uint64_t, 256> table{};
    SpreadBits() {
        for (int v = 0; v < 256; ++v) {
            uint8_t bytes[8];
            for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>((v >> (7 - i)) & 1);
            std::memcpy(&table[static_cast<size_t>(v)], bytes, 8);
        }
    }
};

void RenderGraphics(const VgaAdapter& vga, MonitorPicture& pic, uint16_t start, int lines,
                    uint8_t plane_enable, int panning) {
    pic.width = 640;
    pic.height = lines;
    pic.dac_index.assign(static_cast<size_t>(640) * lines, 0);
    // CRTC 13h counts words per line in the byte addressing of mode 12h.
    const int stride = vga.crtc.reg[0x13] ? vga.crtc.reg[0x13] * 2 : 80;
    const uint8_t* planes[4] = {vga.plane(0), vga.plane(1), vga.plane(2), vga.plane(3)};
    const auto map = ColourMap(vga.attr, plane_enable);
    static const SpreadBits spread;
    // With pixel panning the line starts `panning` pixels into its first byte
    // and takes its last pixels from the byte after the 80th.
    uint8_t line[81 * 8];
    const int bytes = panning ? 81 : 80;
    for (int y = 0; y < lines; ++y) {
        const uint32_t row = start + static_cast<uint32_t>(y) * stride;
        for (int b = 0; b < bytes; ++b) {
            // Addresses wrap inside the 64 KiB of each plane.
            const uint16_t o = static_cast<uint16_t>(row + b);
            // Eight 4-bit colours at once, one byte each.
            const uint64_t colours = spread.table[planes[0][o]] | spread.table[planes[1][o]] << 1 |
                                     spread.table[planes[2][o]] << 2 |
                                     spread.table[planes[3][o]] << 3;
            uint8_t c[8];
            std::memcpy(c, &colours, 8);
            uint8_t* out = &line[b * 8];
            for (int i = 0; i < 8; ++i) out[i] = map[c[i]];
        }
        std::memcpy(&pic.dac_index[static_cast<size_t>(y) * 640], line + panning, 640);
    }
}

void RenderText(const VgaAdapter& vga, const uint8_t* low, MonitorPicture& pic, bool blink_phase,
                bool cursor_phase) {
    pic.width = 640;
    pic.height = 400;
    pic.dac_index.assign(640 * 400, 0);
    // Miscellaneous output bit 0 clear: monochrome addressing, text at B000h.
    const bool mono = !(vga.misc_output & 0x01);
    // The CRTC start address counts cells (words) in text modes; the window
    // of text memory is 32 KiB.
    const uint32_t base = mono ? 0xB0000 : 0xB8000;
    const uint16_t start = vga.crtc.start_address();
    // The ROM font: int 10h function 1130h points at it; it lies at C000:0000.
    const uint8_t* font = low + Linear(kVideoRomSeg, 0);
    // Attribute mode control bit 3: attribute bit 7 blinks instead of
    // selecting a bright background.
    const bool blink_enabled = vga.attr.mode_control & 0x08;
    const uint16_t cursor = static_cast<uint16_t>(vga.crtc.cursor_location() - start);
    // CRTC 0Ah bit 5 switches the cursor off; a start below the end, or a
    // start past the cell, shows none.
    const int cursor_start = vga.crtc.reg[0x0A] & 0x1F;
    const int cursor_end = vga.crtc.reg[0x0B] & 0x1F;
    const bool cursor_off = vga.crtc.reg[0x0A] & 0x20;
    // Monochrome attribute 01h (and 09h) underlines on the scan line of CRTC 14h.
    const int underline_row = vga.crtc.reg[0x14] & 0x1F;
    const auto map = ColourMap(vga.attr, vga.attr.plane_enable);
    static const SpreadBits spread;
    for (int cell = 0; cell < 80 * 25; ++cell) {
        const uint32_t at_ofs = base + ((start + cell) * 2u & 0x7FFF);
        const uint8_t ch = low[at_ofs];
        const uint8_t at = low[at_ofs + 1];
        uint8_t fg = at & 0x0F;
        uint8_t bg = at >> 4;
        bool hide = false;
        if (blink_enabled) {
            bg &= 0x07;
            if ((at & 0x80) && !blink_phase) hide = true;
        }
        const bool underline = mono && (at & 0x77) == 0x01;
        // Eight pixels at once: the glyph row's bits spread into byte masks.
        const uint64_t fg_dac = map[fg] * 0x0101010101010101ULL;
        const uint64_t bg_dac = map[bg] * 0x0101010101010101ULL;
        const int cx = (cell % 80) * 8, cy = (cell / 80) * 16;
        for (int r = 0; r < 16; ++r) {
            uint8_t bits = hide ? 0 : font[ch * 16 + r];
            if (underline && !hide && r == underline_row) bits = 0xFF;
            if (cell == cursor && cursor_phase && !cursor_off && r >= cursor_start &&
                r <= cursor_end)
                bits = 0xFF;
            const uint64_t on = spread.table[bits] * 0xFF;
            const uint64_t pixels = (fg_dac & on) | (bg_dac & ~on);
            std::memcpy(&pic.dac_index[static_cast<size_t>(cy + r) * 640 + cx], &pixels, 8);
        }
    }
}

}  // namespace

MonitorPicture RenderMonitor(const VgaAdapter& vga, const uint8_t* low_memory, bool blink_phase,
                             bool cursor_phase) {
    MonitorPicture pic;
    RenderMonitor(vga, low_memory, blink_phase, cursor_phase, pic);
    return pic;
}

void RenderMonitor(const VgaAdapter& vga, const uint8_t* low_memory, bool blink_phase,
                   bool cursor_phase, MonitorPicture& pic) {
    // Palette address source clear: the attribute controller drives the
    // overscan colour, the screen shows nothing.
    if (!(vga.attr.index & 0x20)) {
        pic.height = vga.graphics_mode() ? 480 : 400;
        pic.width = 640;
        pic.dac_index.assign(static_cast<size_t>(640) * pic.height, vga.attr.overscan);
        return;
    }
    if (vga.graphics_mode())
        RenderGraphics(vga, pic, vga.crtc.start_address(), 480, vga.attr.plane_enable,
                       vga.attr.panning & 7);
    else
        RenderText(vga, low_memory, pic, blink_phase, cursor_phase);
}

uint8_t TextColourDac(const VgaAdapter& vga, uint8_t colour) {
    return AttributeToDac(vga.attr, static_cast<uint8_t>(colour & vga.attr.plane_enable));
}

MonitorPicture RenderVirtualScreen(const VgaAdapter& vga, int lines) {
    MonitorPicture pic;
    RenderGraphics(vga, pic, 0, lines, 0x0F, 0);
    return pic;
}

std::vector<uint8_t> IndicesToRgb(const VgaAdapter& vga, const MonitorPicture& picture) {
    std::vector<uint8_t> rgb;
    IndicesToRgb(vga, picture, rgb);
    return rgb;
}

void IndicesToRgb(const VgaAdapter& vga, const MonitorPicture& picture, std::vector<uint8_t>& rgb) {
    rgb.resize(picture.dac_index.size() * 3);
    IndicesToRgb(vga, picture, rgb.data());
}

void IndicesToRgb(const VgaAdapter& vga, const MonitorPicture& picture, uint8_t* out) {
    // The DAC scales 6-bit components to the full output range.
    std::array<std::array<uint8_t, 3>, 256> lut{};
    for (int i = 0; i < 256; ++i) {
        const auto& c = vga.dac.colour[i & vga.dac.pel_mask];
        for (int k = 0; k < 3; ++k) lut[i][k] = static_cast<uint8_t>((c[k] & 0x3F) * 255 / 63);
    }
    for (uint8_t index : picture.dac_index) {
        const auto& c = lut[index];
        *out++ = c[0];
        *out++ = c[1];
        *out++ = c[2];
    }
}

}  // namespace pc
