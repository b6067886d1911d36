// The VGA adapter at register level.
//
// Four bit planes of 64 KiB and four latches; the Graphics Controller, the
// Sequencer, the CRT controller, the attribute controller and the DAC, each a
// plain struct of its registers. The program reaches the adapter only through
// I/O ports (PortIn/PortOut in cpu.h) and the graphics window at A000:0000
// (MemB/SetMemB in lowmem.h), so drawing code written for the hardware gives
// the hardware's pixels.
//
// Rendering the monitor's picture is a pure function of this state
// (RenderIndices); turning indices into RGB through the DAC is a separate step
// (IndicesToRgb). Text modes take their characters from text memory in low
// memory at B800:0000 (B000:0000 for mode 07h) and the glyphs from the ROM font.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pc {

// 3C4h/3C5h.
struct SequencerRegs {
    uint8_t index = 0;
    uint8_t reset = 0x03;        // index 00h
    uint8_t clocking = 0x01;     // index 01h: bit 5 screen off
    uint8_t map_mask = 0x0F;     // index 02h: planes a CPU write reaches
    uint8_t char_map = 0x00;     // index 03h
    uint8_t memory_mode = 0x06;  // index 04h
};

// 3CEh/3CFh.
struct GraphicsRegs {
    uint8_t index = 0;
    uint8_t set_reset = 0;            // index 00h: colour written to planes with set/reset enabled
    uint8_t enable_set_reset = 0;     // index 01h
    uint8_t colour_compare = 0;       // index 02h: read mode 1 compares with this
    uint8_t data_rotate = 0;          // index 03h: bits 0-2 rotate count, bits 3-4 function
    uint8_t read_map = 0;             // index 04h: plane read in read mode 0
    uint8_t mode = 0;                 // index 05h: bits 0-1 write mode, bit 3 read mode
    uint8_t misc = 0x05;              // index 06h: bit 0 graphics mode, bits 2-3 memory map
    uint8_t colour_dont_care = 0x0F;  // index 07h: planes that take part in read mode 1
    uint8_t bit_mask = 0xFF;          // index 08h: bits written from the ALU, others from latches

    uint8_t write_mode() const { return mode & 0x03; }
    uint8_t read_mode() const { return (mode >> 3) & 0x01; }
    uint8_t function() const { return (data_rotate >> 3) & 0x03; }  // 0 replace, 1 AND, 2 OR, 3 XOR
    uint8_t rotate() const { return data_rotate & 0x07; }
};

// 3D4h/3D5h (3B4h/3B5h in monochrome modes).
struct CrtcRegs {
    uint8_t index = 0;
    std::array<uint8_t, 0x19> reg{};  // 00h-18h
    // Named registers used here:
    //   08h preset row scan, 09h maximum scan line, 0Ah cursor start, 0Bh cursor end,
    //   0Ch/0Dh start address high/low, 0Eh/0Fh cursor location high/low,
    //   12h vertical display end (low 8 bits), 13h offset (words per line).
    uint16_t start_address() const { return static_cast<uint16_t>(reg[0x0C] << 8 | reg[0x0D]); }
    uint16_t cursor_location() const { return static_cast<uint16_t>(reg[0x0E] << 8 | reg[0x0F]); }
};

// 3C0h (index and data through one flip-flop, reset by reading 3DAh), 3C1h read.
// Unlike the hardware, palette registers 00h-0Fh take writes whatever the
// palette address source bit, so the video BIOS never blanks the screen to
// change one.
struct AttributeRegs {
    uint8_t index = 0x20;               // bit 5: palette address source; 0 blanks the screen
    bool flip_flop_data = false;        // false: next write to 3C0h is an index
    std::array<uint8_t, 16> palette{};  // 00h-0Fh: colour index -> DAC index (6 bits)
    uint8_t mode_control = 0x01;  // 10h: bit 0 graphics, bit 3 blink enable, bit 7 P5-4 select
    uint8_t overscan = 0;         // 11h
    uint8_t plane_enable = 0x0F;  // 12h: colour plane enable
    uint8_t panning = 0;          // 13h: horizontal pixel panning
    uint8_t colour_select = 0;    // 14h
};

// 3C7h read index, 3C8h write index, 3C9h data (red, green, blue, 6 bits each).
struct DacRegs {
    std::array<std::array<uint8_t, 3>, 256> colour{};
    uint8_t write_index = 0;
    uint8_t read_index = 0;
    uint8_t write_step = 0;  // 0 red, 1 green, 2 blue
    uint8_t read_step = 0;
    uint8_t pending[3] = {};
    uint8_t pel_mask = 0xFF;  // 3C6h
};

class VgaAdapter {
  public:
    static constexpr uint32_t kPlaneSize = 0x10000;

    VgaAdapter();

    // The whole adapter back to power-on state (planes cleared).
    void Reset();

    // CPU access to the graphics window A000:0000-A000:FFFF.
    uint8_t ReadMemory(uint16_t offset);              // loads the four latches
    void WriteMemory(uint16_t offset, uint8_t data);  // combines per write mode
    // A string move inside the graphics window (REP MOVSB with both pointers
    // in A000h): each byte is read, loading the latches, then written to its
    // destination. With source = destination this is the read-then-write of
    // set-and-mask drawing, done for a whole run of bytes.
    void StringMove(uint16_t source, uint16_t destination, uint32_t count);

    // Ports 3C0h-3CFh, 3B4h/3B5h, 3BAh, 3D4h/3D5h, 3DAh.
    uint8_t PortRead(uint16_t port);
    void PortWrite(uint16_t port, uint8_t value);

    // Bit 3 of input status 1 (3DAh): the platform's 60 Hz frame clock sets it.
    void SetRetrace(bool in_retrace) { retrace_ = in_retrace; }
    bool in_retrace() const { return retrace_; }
    // Called before every read of input status 1, so that a program spinning
    // on the retrace bit sees the frame clock move. Null: no hook.
    using StatusReadHook = void (*)();
    void SetStatusReadHook(StatusReadHook hook) { status_hook_ = hook; }

    // The text-mode phases of the frame clock: blinking characters are shown
    // while blink_phase is on (16 frames on, 16 off), the cursor while
    // cursor_phase is on (8 frames on, 8 off). They are not changes of the
    // adapter's state and do not move version().
    void SetFramePhases(bool blink_on, bool cursor_on) {
        blink_phase_ = blink_on;
        cursor_phase_ = cursor_on;
    }
    bool blink_phase() const { return blink_phase_; }
    bool cursor_phase() const { return cursor_phase_; }

    // Every change to video memory or to a register that holds a value counts
    // here; a presenter redraws when it moves, the script runner waits until it
    // stands still. Rewriting a value that is already there, reads, and the
    // index registers and the attribute flip-flop (which select a register
    // but show nothing) do not count.
    uint64_t version() const { return version_; }
    void NoteChange() { ++version_; }

    // Direct views for rendering, tests and the video BIOS.
    uint8_t* plane(int p) { return planes_[p].data(); }
    const uint8_t* plane(int p) const { return planes_[p].data(); }
    const uint8_t* latches() const { return latches_; }

    SequencerRegs seq;
    GraphicsRegs gc;
    CrtcRegs crtc;
    AttributeRegs attr;
    DacRegs dac;
    uint8_t misc_output = 0x63;  // 3C2h write / 3CCh read: bit 0 colour (3Dxh) addressing

    bool graphics_mode() const { return gc.misc & 0x01; }
    // The monitor shows one colour all over: graphics with every colour plane
    // disabled, or the attribute controller's palette source off.
    bool blanked() const {
        return (graphics_mode() && (attr.plane_enable & 0x0F) == 0) || !(attr.index & 0x20);
    }
    // The pixel value (0-15) at a linear pixel address of the planes.
    uint8_t PixelAt(uint32_t byte_offset, int bit) const;

  private:
    // The function select of 3CEh index 03h on the four planes at once.
    uint32_t Alu(uint32_t value, uint32_t latch) const;
    std::array<std::vector<uint8_t>, 4> planes_;
    uint8_t latches_[4] = {};
    bool retrace_ = false;
    bool blink_phase_ = true;
    bool cursor_phase_ = true;
    StatusReadHook status_hook_ = nullptr;
    uint64_t version_ = 0;
};

// The adapter of the machine.
VgaAdapter& Vga();

// What the monitor shows. Graphics modes: width x height colour indices
// (already through colour plane enable and attribute palette: each value is a
// DAC index), from the CRTC start address, `lines` lines of 80 bytes. Text
// modes: 80 x 25 cells of 8 x 16 pixels from text memory with the ROM font,
// blinking by blink_phase, the cursor drawn when cursor_phase is on.
struct MonitorPicture {
    int width = 640;
    int height = 480;
    std::vector<uint8_t> dac_index;  // width * height
};
MonitorPicture RenderMonitor(const VgaAdapter& vga, const uint8_t* low_memory, bool blink_phase,
                             bool cursor_phase);
// The same into a picture whose memory is used again.
void RenderMonitor(const VgaAdapter& vga, const uint8_t* low_memory, bool blink_phase,
                   bool cursor_phase, MonitorPicture& into);
// All 760 lines of the 640-pixel virtual screen from offset 0, through the
// attribute palette, whatever the display start and the plane enable.
MonitorPicture RenderVirtualScreen(const VgaAdapter& vga, int lines = 760);
// Cells of the 80 x 25 text picture, row by row: columns [first, last) of
// each row, none where first >= last.
struct TextCells {
    static constexpr int kColumns = 80;
    static constexpr int kRows = 25;
    struct Span {
        uint8_t first = 0, last = 0;
    };
    std::array<Span, kRows> rows{};

    // Adds the cell of a row-major index (row * kColumns + column).
    void Add(int cell);
    void AddRow(int row) { rows[static_cast<std::size_t>(row)] = Span{0, kColumns}; }
    void AddAll();
    bool empty() const;
};
// Redraws only `cells` of a text picture (RenderMonitor's, in text mode with
// the screen shown) that `into` already holds as drawn before; the rest of
// `into` is left as it is.
void RenderTextCells(const VgaAdapter& vga, const uint8_t* low_memory, bool blink_phase,
                     bool cursor_phase, const TextCells& cells, MonitorPicture& into);
// The DAC index that a 4-bit text colour of an attribute byte shows as in
// text modes (through colour plane enable, the palette registers and colour
// select), as RenderMonitor draws it.
uint8_t TextColourDac(const VgaAdapter& vga, uint8_t colour);
// DAC indices to 8-bit RGB triplets (6-bit DAC values scaled to 0-255).
std::vector<uint8_t> IndicesToRgb(const VgaAdapter& vga, const MonitorPicture& picture);
void IndicesToRgb(const VgaAdapter& vga, const MonitorPicture& picture, std::vector<uint8_t>& into);
// The same into `out`, which holds width * height * 3 bytes.
void IndicesToRgb(const VgaAdapter& vga, const MonitorPicture& picture, uint8_t* out);
// Only the pixels of the rectangle at (x, y) of w x h into `out`, which holds
// the whole picture (width * height * 3 bytes) and keeps the rest.
void IndicesToRgb(const VgaAdapter& vga, const MonitorPicture& picture, uint8_t* out, int x, int y,
                  int w, int h);

}  // namespace pc
