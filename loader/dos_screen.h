// The DOS screen: a terminal emulator of 80 x 25 cells (libvterm) and its
// picture as the text screen of mode 03h in low memory (terminal.h has the
// whole contract). It knows no processes: bytes go in through Feed, what
// the terminal sends (answers to queries, keys) comes out through
// TakeOutput.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;
struct VTermState;

namespace loader {

// The attribute byte of mode 03h for one cell's colours. Colours are
// libvterm's: indexed (0-15 in ANSI order, 16-255 of the xterm palette) or
// RGB, or the default, which is light grey on black (07h). Colours other
// than the first 16 take the nearest of the 16 text colours; bold makes the
// foreground bright; reverse swaps foreground and background after that.
// Bit 7 blinks in mode 03h, so a bright background is shown dark.
struct CellColours {
    enum Kind : uint8_t { kDefault, kIndexed, kRgb };
    Kind fg_kind = kDefault, bg_kind = kDefault;
    uint8_t fg_index = 0, bg_index = 0;
    uint8_t fg_rgb[3] = {0, 0, 0}, bg_rgb[3] = {0, 0, 0};
    bool bold = false, reverse = false;
};
uint8_t TextAttribute(const CellColours& c);

// The text colour (0-15) nearest to an RGB colour.
uint8_t NearestTextColour(uint8_t r, uint8_t g, uint8_t b);

// The code page 437 byte that shows a Unicode character on the text screen:
// its own code, a graphic character below 20h, or a near look-alike (rounded
// and heavy box corners as light ones, typographic quotes and dashes as
// ASCII); '?' for one the screen cannot show, blank for 0.
uint8_t ScreenCharacter(char32_t u);

class DosScreen {
  public:
    static constexpr int kColumns = 80;
    static constexpr int kRows = 25;

    DosScreen();
    ~DosScreen();
    DosScreen(const DosScreen&) = delete;
    DosScreen& operator=(const DosScreen&) = delete;

    // Program output (UTF-8 with control sequences).
    void Feed(std::string_view bytes);
    // The BIOS data area of mode 03h, then Present.
    void Restore();
    // The screen and the cursor into low memory. Cheap when nothing changed.
    void Present();
    // True when Feed changed something Present has not yet written.
    bool Changed() const { return changed_; }

    // A PC key event (terminal.h, Terminal::Key); its bytes queue up for
    // TakeOutput.
    void Key(uint8_t scan, bool pressed, uint8_t character);
    // Forgets the held Shift, Ctrl and Alt keys.
    void ReleaseModifiers();
    // What the terminal has sent since the last call.
    std::string TakeOutput();

    // The cursor as the BIOS data area holds it: row << 8 | column.
    uint16_t CursorWord() const;

  private:
    friend struct DosScreenCallbacks;

    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    VTermState* state_ = nullptr;
    std::string output_;
    bool changed_ = true;
    bool cursor_visible_ = true;
    bool shift_ = false, ctrl_ = false, alt_ = false;
    bool lshift_ = false, rshift_ = false;
};

}  // namespace loader
