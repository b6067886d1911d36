// The monitor's picture as a pure function of the adapter state.
#include <cstring>

#include "platform/lowmem.h"
#include "platform/vga.h"

namespace pc {

namespace {

// Attribute controller output for a 4-bit colour: palette register, then
// colour select bits, giving the DAC index.
uint8_t AttributeToDac(const AttributeRegs& a, uint8_t colour) {
    // The palette register gives six bits, and colour select bits 2 and 3 become bits 6 and 7 of
    // the DAC index.
    uint8_t pal = a.palette[colour & 0x0F];
    uint8_t high = static_cast<uint8_t>((a.colour_select & 0x0C) << 4);
    // With mode control bit 7 set, index bits 4 and 5 come from colour select bits 0 and 1 instead
    // of the palette register. For palette value 0x3A and colour select 0x05 the result is 0x5A
    // with the bit set and 0x7A without it.
    if (a.mode_control & 0x80)
        return static_cast<uint8_t>(high | ((a.colour_select & 0x03) << 4) | (pal & 0x0F));
    return static_cast<uint8_t>(high | (pal & 0x3F));
}

void RenderGraphics(const VgaAdapter& vga, MonitorPicture& pic, uint16_t start, int lines,
                    uint8_t plane_enable, int panning) {
    pic.width = 640;
    pic.height = lines;
    pic.dac_index.assign(static_cast<size_t>(640 * lines), 0);
    // The CRTC offset register counts in words, so 40 means 80 bytes per row; zero falls back to
    // 80.
    const int stride = vga.crtc.reg[0x13] ? vga.crtc.reg[0x13] * 2 : 80;
    const uint8_t* planes[4] = {vga.plane(0), vga.plane(1), vga.plane(2), vga.plane(3)};
    for (int y = 0; y < lines; ++y) {
        uint32_t row = start + static_cast<uint32_t>(y) * stride;
        uint8_t* out = &pic.dac_index[static_cast<size_t>(y) * 640];
        for (int x = 0; x < 640; ++x) {
            // Panning of up to 7 pixels makes a row read into an 81st byte.
            int px = x + panning;
            // The cast wraps the offset at 65536, so a picture that runs past the end continues at
            // offset 0 of the planes.
            uint16_t o = static_cast<uint16_t>(row + px / 8);
            int bit = 7 - (px & 7);
            uint8_t c = 0;
            for (int p = 0; p < 4; ++p) c |= ((planes[p][o] >> bit) & 1) << p;
            // A disabled plane contributes a 0 bit before the palette lookup, so the pixel changes
            // colour rather than vanishing.
            out[x] = AttributeToDac(vga.attr, c & plane_enable);
        }
    }
}

void RenderText(const VgaAdapter& vga, const uint8_t* low, MonitorPicture& pic, bool blink_phase,
                bool cursor_phase) {
    pic.width = 640;
    pic.height = 400;
    pic.dac_index.assign(640 * 400, 0);
    const bool mono = !(vga.misc_output & 0x01);
    // The start address counts cells of two bytes, character then attribute.
    const uint8_t* text = low + (mono ? 0xB0000 : 0xB8000) + vga.crtc.start_address() * 2;
    // The ROM font: int 10h function 1130h points at it; it lies at C000:0000.
    const uint8_t* font = low + Linear(kVideoRomSeg, 0);
    const bool blink_enabled = vga.attr.mode_control & 0x08;
    // Position relative to the first cell shown. The 16-bit wrap keeps a cursor above the screen
    // out of sight: location 10 with start 80 gives 65466, beyond the 2000 cells.
    const uint16_t cursor = vga.crtc.cursor_location() - vga.crtc.start_address();
    const int cursor_start = vga.crtc.reg[0x0A] & 0x1F;
    const int cursor_end = vga.crtc.reg[0x0B] & 0x1F;
    const bool cursor_off = vga.crtc.reg[0x0A] & 0x20;
    for (int cell = 0; cell < 80 * 25; ++cell) {
        uint8_t ch = text[cell * 2];
        uint8_t at = text[cell * 2 + 1];
        uint8_t fg = at & 0x0F;
        uint8_t bg = at >> 4;
        bool hide = false;
        // With blinking on, attribute bit 7 no longer brightens the background: 0x9E gives
        // background 1, not 9, and the character vanishes in the off phase.
        if (blink_enabled) {
            bg &= 0x07;
            if ((at & 0x80) && !blink_phase) hide = true;
        }
        uint8_t fg_dac = AttributeToDac(vga.attr, fg & vga.attr.plane_enable);
        uint8_t bg_dac = AttributeToDac(vga.attr, bg & vga.attr.plane_enable);
        int cx = (cell % 80) * 8, cy = (cell / 80) * 16;
        for (int r = 0; r < 16; ++r) {
            uint8_t bits = hide ? 0 : font[ch * 16 + r];
            // Tested after hiding, so the cursor stays visible over a blinked-out character. A
            // start line greater than the end line matches no row.
            if (cell == cursor && cursor_phase && !cursor_off && r >= cursor_start &&
                r <= cursor_end)
                bits = 0xFF;
            uint8_t* out = &pic.dac_index[static_cast<size_t>(cy + r) * 640 + cx];
            for (int b = 0; b < 8; ++b) out[b] = (bits & (0x80 >> b)) ? fg_dac : bg_dac;
        }
    }
}

}  // namespace

MonitorPicture RenderMonitor(const VgaAdapter& vga, const uint8_t* low_memory, bool blink_phase,
                             bool cursor_phase) {
    MonitorPicture pic;
    // Palette address source clear: the attribute controller drives the
    // overscan colour, the screen shows nothing.
    if (!(vga.attr.index & 0x20)) {
        // The blank picture keeps the height of the current mode, and overscan is used directly as
        // a DAC index.
        pic.dac_index.assign(640 * (vga.graphics_mode() ? 480 : 400), vga.attr.overscan);
        pic.height = vga.graphics_mode() ? 480 : 400;
        return pic;
    }
    if (vga.graphics_mode())
        RenderGraphics(vga, pic, vga.crtc.start_address(), 480, vga.attr.plane_enable,
                       vga.attr.panning & 7);
    else
        RenderText(vga, low_memory, pic, blink_phase, cursor_phase);
    return pic;
}

// Ignores start address, panning and plane enable, but still takes the row stride and palette from
// the adapter.
MonitorPicture RenderVirtualScreen(const VgaAdapter& vga, int lines) {
    MonitorPicture pic;
    RenderGraphics(vga, pic, 0, lines, 0x0F, 0);
    return pic;
}

std::vector<uint8_t> IndicesToRgb(const VgaAdapter& vga, const MonitorPicture& picture) {
    std::vector<uint8_t> rgb(picture.dac_index.size() * 3);
    for (size_t i = 0; i < picture.dac_index.size(); ++i) {
        const auto& c = vga.dac.colour[picture.dac_index[i] & vga.dac.pel_mask];
        // Scales the DAC's 6-bit components to 8 bits: 63 becomes 255 and 32 becomes 129.
        for (int k = 0; k < 3; ++k) rgb[i * 3 + k] = static_cast<uint8_t>((c[k] & 0x3F) * 255 / 63);
    }
    return rgb;
}

}  // namespace pc
