// The monitor's picture as a pure function of the adapter state.
#include <algorithm>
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

// Draws the cells of text mode into a picture of 640 x 400.
class TextDrawer {
  public:
    TextDrawer(const VgaAdapter& vga, const uint8_t* low, bool blink_phase, bool cursor_phase)
        : low_(low), blink_phase_(blink_phase), cursor_phase_(cursor_phase) {
        // Miscellaneous output bit 0 clear: monochrome addressing, text at B000h.
        mono_ = !(vga.misc_output & 0x01);
        // The CRTC start address counts cells (words) in text modes; the
        // window of text memory is 32 KiB.
        base_ = mono_ ? 0xB0000 : 0xB8000;
        start_ = vga.crtc.start_address();
        // The ROM font: int 10h function 1130h points at it; it lies at C000:0000.
        font_ = low + Linear(kVideoRomSeg, 0);
        // Attribute mode control bit 3: attribute bit 7 blinks instead of
        // selecting a bright background.
        blink_enabled_ = vga.attr.mode_control & 0x08;
        cursor_ = static_cast<uint16_t>(vga.crtc.cursor_location() - start_);
        // CRTC 0Ah bit 5 switches the cursor off; a start below the end, or a
        // start past the cell, shows none.
        cursor_start_ = vga.crtc.reg[0x0A] & 0x1F;
        cursor_end_ = vga.crtc.reg[0x0B] & 0x1F;
        cursor_off_ = vga.crtc.reg[0x0A] & 0x20;
        // Monochrome attribute 01h (and 09h) underlines on the scan line of CRTC 14h.
        underline_row_ = vga.crtc.reg[0x14] & 0x1F;
        map_ = ColourMap(vga.attr, vga.attr.plane_enable);
    }

    void Cell(int cell, MonitorPicture& pic) const {
        static const SpreadBits spread;
        const uint32_t at_ofs = base_ + ((start_ + cell) * 2u & 0x7FFF);
        const uint8_t ch = low_[at_ofs];
        const uint8_t at = low_[at_ofs + 1];
        uint8_t fg = at & 0x0F;
        uint8_t bg = at >> 4;
        bool hide = false;
        if (blink_enabled_) {
            bg &= 0x07;
            if ((at & 0x80) && !blink_phase_) hide = true;
        }
        const bool underline = mono_ && (at & 0x77) == 0x01;
        // Eight pixels at once: the glyph row's bits spread into byte masks.
        const uint64_t fg_dac = map_[fg] * 0x0101010101010101ULL;
        const uint64_t bg_dac = map_[bg] * 0x0101010101010101ULL;
        const int cx = (cell % 80) * 8, cy = (cell / 80) * 16;
        for (int r = 0; r < 16; ++r) {
            uint8_t bits = hide ? 0 : font_[ch * 16 + r];
            if (underline && !hide && r == underline_row_) bits = 0xFF;
            if (cell == cursor_ && cursor_phase_ && !cursor_off_ && r >= cursor_start_ &&
                r <= cursor_end_)
                bits = 0xFF;
            const uint64_t on = spread.table[bits] * 0xFF;
            const uint64_t pixels = (fg_dac & on) | (bg_dac & ~on);
            std::memcpy(&pic.dac_index[static_cast<size_t>(cy + r) * 640 + cx], &pixels, 8);
        }
    }

  private:
    const uint8_t* low_;
    bool blink_phase_, cursor_phase_;
    bool mono_ = false;
    uint32_t base_ = 0;
    uint16_t start_ = 0;
    const uint8_t* font_ = nullptr;
    bool blink_enabled_ = false;
    uint16_t cursor_ = 0;
    int cursor_start_ = 0, cursor_end_ = 0;
    bool cursor_off_ = false;
    int underline_row_ = 0;
    std::array<uint8_t, 16> map_{};
};

void RenderText(const VgaAdapter& vga, const uint8_t* low, MonitorPicture& pic, bool blink_phase,
                bool cursor_phase) {
    pic.width = 640;
    pic.height = 400;
    pic.dac_index.resize(640 * 400);
    const TextDrawer drawer(vga, low, blink_phase, cursor_phase);
    for (int cell = 0; cell < 80 * 25; ++cell) drawer.Cell(cell, pic);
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

void TextCells::Add(int cell) {
    if (cell < 0 || cell >= kColumns * kRows) return;
    Span& s = rows[static_cast<size_t>(cell / kColumns)];
    const auto col = static_cast<uint8_t>(cell % kColumns);
    if (s.first >= s.last) {
        s = Span{col, static_cast<uint8_t>(col + 1)};
        return;
    }
    s.first = std::min(s.first, col);
    s.last = std::max(s.last, static_cast<uint8_t>(col + 1));
}

void TextCells::AddAll() {
    for (int r = 0; r < kRows; ++r) AddRow(r);
}

bool TextCells::empty() const {
    return std::all_of(rows.begin(), rows.end(), [](Span s) { return s.first >= s.last; });
}

void RenderTextCells(const VgaAdapter& vga, const uint8_t* low_memory, bool blink_phase,
                     bool cursor_phase, const TextCells& cells, MonitorPicture& into) {
    if (into.width != 640 || into.height != 400 || into.dac_index.size() != 640u * 400u) {
        RenderText(vga, low_memory, into, blink_phase, cursor_phase);
        return;
    }
    const TextDrawer drawer(vga, low_memory, blink_phase, cursor_phase);
    for (int r = 0; r < TextCells::kRows; ++r) {
        const TextCells::Span s = cells.rows[static_cast<size_t>(r)];
        for (int c = s.first; c < s.last && c < TextCells::kColumns; ++c)
            drawer.Cell(r * TextCells::kColumns + c, into);
    }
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

namespace {
// The DAC scales 6-bit components to the full output range.
std::array<std::array<uint8_t, 3>, 256> DacTriplets(const VgaAdapter& vga) {
    std::array<std::array<uint8_t, 3>, 256> lut{};
    for (int i = 0; i < 256; ++i) {
        const auto& c = vga.dac.colour[i & vga.dac.pel_mask];
        for (int k = 0; k < 3; ++k) lut[i][k] = static_cast<uint8_t>((c[k] & 0x3F) * 255 / 63);
    }
    return lut;
}

void Triplets(const std::array<std::array<uint8_t, 3>, 256>& lut, const uint8_t* index, size_t n,
              uint8_t* out) {
    for (size_t i = 0; i < n; ++i) {
        const auto& c = lut[index[i]];
        *out++ = c[0];
        *out++ = c[1];
        *out++ = c[2];
    }
}
}  // namespace

void IndicesToRgb(const VgaAdapter& vga, const MonitorPicture& picture, uint8_t* out) {
    Triplets(DacTriplets(vga), picture.dac_index.data(), picture.dac_index.size(), out);
}

void IndicesToRgb(const VgaAdapter& vga, const MonitorPicture& picture, uint8_t* out, int x, int y,
                  int w, int h) {
    x = std::clamp(x, 0, picture.width);
    y = std::clamp(y, 0, picture.height);
    w = std::clamp(w, 0, picture.width - x);
    h = std::clamp(h, 0, picture.height - y);
    if (w == 0 || h == 0) return;
    const auto lut = DacTriplets(vga);
    for (int row = y; row < y + h; ++row) {
        const size_t at = static_cast<size_t>(row) * picture.width + x;
        Triplets(lut, &picture.dac_index[at], static_cast<size_t>(w), out + at * 3);
    }
}

}  // namespace pc
