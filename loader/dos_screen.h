// The DOS screen: a terminal emulator of 80 x 25 cells (libvterm) and its
// picture as the text screen of mode 03h in low memory (terminal.h has the
// whole contract). It knows no processes: bytes go in through Feed, what
// the terminal sends (answers to queries, keys) comes out through
// TakeOutput.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "loader/cell_map.h"
#include "loader/term_grid.h"
#include "platform/host/window.h"

struct VTerm;
struct VTermState;

namespace loader {

class DosScreen {
  public:
    static constexpr int kColumns = 80;
    static constexpr int kRows = 25;

    DosScreen();
    ~DosScreen();
    DosScreen(const DosScreen&) = delete;
    DosScreen& operator=(const DosScreen&) = delete;

    static constexpr int kHistoryLines = TermGrid::kHistoryLines;

    // Program output (UTF-8 with control sequences). A sequence may be cut
    // anywhere between two calls.
    void Feed(std::string_view bytes);
    // The BIOS data area of mode 03h, then Present.
    void Restore();
    // The screen and the cursor into low memory. Cheap when nothing changed.
    void Present();
    // True when Feed changed something Present has not yet written.
    bool Changed() const { return changed_; }
    // Whether Feed writes runs of plain text into the cells itself, where
    // libvterm would have put each character the same way (the default), or
    // hands every character to libvterm. The screens are the same either
    // way; the second is the reference the tests compare the first with.
    void SetDirectText(bool on) { direct_text_ = on; }

    // A PC key event (terminal.h, Terminal::Key); its bytes queue up for
    // TakeOutput.
    void Key(uint8_t scan, bool pressed, uint8_t character);
    // Keeps the shift state from a PC key event; true for a press of another
    // key, which `key` then is as the host's keyboard would give it.
    bool TrackPcKey(uint8_t scan, bool pressed, uint8_t character, pc::HostKeyEvent& key);
    // A key of the host as xterm sends it (term_keys.h); its bytes queue up
    // for TakeOutput.
    void HostKey(const pc::HostKeyEvent& key);
    // Forgets the held Shift, Ctrl and Alt keys.
    void ReleaseModifiers();
    // The Shift, Ctrl and Alt keys held, as the host reports them now
    // (pc::host_mod bits), instead of those remembered from PC key events.
    void SetModifiers(uint8_t mods);
    uint8_t Modifiers() const;
    // What the terminal has sent since the last call.
    std::string TakeOutput();

    // The cursor as the BIOS data area holds it: row << 8 | column.
    uint16_t CursorWord() const;

    // What the program asked of the terminal, for the input side: whether
    // mouse reports go to it (1000, 1002, 1003) rather than to selection and
    // the scrollback, and whether it is on the alternate screen (which has
    // no scrollback). Whether pastes are bracketed libvterm knows itself.
    struct Modes {
        int mouse = 0;  // 0 none, 1 clicks, 2 clicks and drags, 3 all motion
        bool alt_screen = false;
        bool cursor_visible = true;
        // The program asked for a blinking cursor (DECSCUSR 1, 3, 5 or mode
        // 12); steady otherwise, as xterm's is.
        bool cursor_blink = false;
    };
    Modes CurrentModes() const;

    // Scrollback. Lines are numbered from the top row of the live screen
    // (0) down to kRows - 1 and up into the history (-1 is the newest line
    // that scrolled off, -HistoryLines() the oldest). The view shows kRows
    // lines starting ViewOffset() lines above the live screen; Present
    // writes the view, not the live screen, into low memory. Lines join the
    // history when they scroll off the top of the primary screen's whole
    // height, up to kHistoryLines; ED 3 (CSI 3 J) empties it.
    int HistoryLines() const;
    int ViewOffset() const;
    // Lines that ever scrolled off into the history, those dropped since
    // counted too: line L before n more lines scrolled off is line L - n
    // after (for a selection that follows its text). New output while the
    // view is back in the history keeps the view on the same lines.
    int64_t LinesScrolledOff() const { return grid_.scrolled_off(); }
    // Moves the view by delta lines (positive: back into the history),
    // clamped to what is there.
    void ScrollView(int delta);
    void ScrollViewToBottom();
    // The text of one line from column `from` to `to` (exclusive), UTF-8,
    // trailing blanks dropped (for selections).
    std::string LineText(int line, int from = 0, int to = kColumns) const;
    // The cells of history line `line` (-1 the newest, -HistoryLines() the
    // oldest) as the text screen would hold them: kColumns pairs of code
    // page 437 character and attribute byte into cells[2 * kColumns]. False,
    // with the cells untouched, for a line that is not in the history (for
    // View OS Screen's scrollback, which the loader hands to the menu).
    bool HistoryCells(int line, uint8_t* cells) const;
    // Cells from (start_line, start_col) up to but not including
    // (end_line, end_col) are shown reversed (a selection); an empty range
    // shows none.
    void SetHighlight(int start_line, int start_col, int end_line, int end_col);
    // One byte per cell of the view, row by row: 1 where the cell is
    // underlined (the text screen of mode 03h cannot show it, the display
    // draws it). As of the last Present.
    const uint8_t* UnderlineMap() const;
    // One byte per row of the view: its LineSize (term_grid.h), which the
    // display draws: a double-width row holds kColumns / 2 characters in
    // its first cells. As of the last Present.
    const uint8_t* LineSizes() const;

    // Mouse input in cells of the screen (0-based), for a program that asked
    // for reports: libvterm encodes them as the program chose (X10, UTF-8,
    // SGR). Buttons 1-3, 4/5 for the wheel. mods: VTermModifier bits.
    void MouseMove(int row, int col, int mods);
    void MouseButton(int button, bool pressed, int mods);
    // Pasted text, UTF-8, bracketed when the program asked (2004). Line
    // ends go as carriage returns, as a terminal's Enter; ESC and NUL are
    // dropped, so that a paste cannot end its own bracket or type a
    // sequence of its own.
    void Paste(std::string_view utf8);

  private:
    friend struct DosScreenCallbacks;

    // The character sets: G0-G3, each the final of its designation ("B"
    // ASCII, "0" DEC special graphics, "A" British or ISO Latin-1) and
    // whether it was designated as a 96-character set, and the one shifted
    // into GL (SI 0, SO 1, LS2 2, LS3 3). Kept here, not in libvterm, which
    // knows neither 96-character sets nor single shifts, and does not save
    // the sets with the cursor: libvterm's G0 is always the set that the
    // text passed on is in.
    struct Charsets {
        std::array<std::string, 4> g = {"B", "B", "B", "B"};
        std::array<bool, 4> g96 = {};
        int gl = 0;
    };
    // Where Feed is in a control sequence it may answer itself.
    enum class Scan : uint8_t {
        kGround,
        kEsc,
        kEscIntermediate,
        kCsi,
        kCsiPassed,  // too long to hold: passed on up to its final byte
        kOsc,
        kOscHeld,       // an OSC 10 or 11, held up to its terminator
        kString,        // a string (OSC, DCS, APC, PM, SOS), held to its end
        kStringPassed,  // one too long to hold, passed on as it comes
        kStringEsc,
    };

    // Bytes for libvterm as they are.
    void Pass(std::string_view bytes);
    // Text without ESC, SO or SI, for libvterm: long runs of printable ASCII
    // are written into the grid here instead (dos_screen_text.cpp).
    void PassText(std::string_view text);
    // Whether libvterm's last character in the bytes just passed was `ch`,
    // put where plain text goes: one cell, no insert, no double-width line,
    // nothing changed after it and the cursor just right of it. Sets the
    // cursor's row and column.
    bool PutAsPlainText(uint32_t puts_before, char ch, int& row, int& col) const;
    // A callback changed cells other than by PutGlyph.
    void Edited(bool horizontal_scroll = false) {
        ++edits_;
        hscrolled_ = horizontal_scroll;
    }
    void Mode(int mode, bool set);
    // A complete sequence held back by Feed: answered here or passed on.
    void Csi(const std::string& seq);
    void Osc(const std::string& seq, bool bel);
    void EscFinal(const std::string& seq);
    // Text (no escapes, SO or SI) passed on in the sets in use, a single
    // shift taking its first graphic character.
    void Text(std::string_view text);
    void PassIn(int set, std::string_view text);
    // libvterm's G0 designated as `final`, unless it already is.
    void VtermCharset(const char* final);
    void SaveCharsets();
    void RestoreCharsets();
    void SetCharsets(const Charsets& sets);
    // Whether libvterm's cursor is in origin mode, and its scroll region:
    // rows [top, bottom) and columns [left, right), asked of libvterm itself.
    struct Region {
        bool origin = false;
        int top = 0, bottom = kRows, left = 0, right = kColumns;
    };
    Region ScrollRegion();
    void UpdatePen();
    bool Highlighted(int line, int col) const;

    VTerm* vt_ = nullptr;
    VTermState* state_ = nullptr;
    TermGrid grid_;
    std::string output_;
    bool changed_ = true;
    bool cursor_visible_ = true;
    bool cursor_blink_ = false;
    bool reverse_screen_ = false;
    int mouse_mode_ = 0;
    bool alt_screen_ = false;
    int view_offset_ = 0;
    int highlight_[4] = {0, 0, 0, 0};  // start line, column, end line, column
    uint8_t underline_[kRows * kColumns] = {};
    uint8_t line_sizes_[kRows] = {};
    // The text screen as the last Present wrote it, and what every one of
    // its rows depends on besides its own line: the view, the highlight and
    // the reverse screen. Present builds again only the rows of lines that
    // changed, all of them when one of those did or after a Restore.
    uint8_t text_[kRows * kColumns * 2] = {};
    bool text_whole_ = true;
    int text_view_offset_ = 0;
    int text_highlight_[4] = {0, 0, 0, 0};
    bool text_reverse_ = false;
    CellColours pen_;
    bool pen_dirty_ = true;
    GridCell pen_cell_, erase_cell_;
    // What libvterm's last PutGlyph did, for PutAsPlainText: the callbacks
    // that change cells other than PutGlyph count in edits_; a horizontal
    // scroll just before a glyph is insert mode's.
    struct LastPut {
        int row = 0, col = 0, width = 0;
        char32_t ch = 0;
        bool inserted = false;
        uint32_t edits = 0;
    };
    LastPut last_put_;
    uint32_t puts_ = 0, edits_ = 0;
    bool hscrolled_ = false;  // the last callback was a horizontal scroll
    bool direct_text_ = true;
    // Left and right margins may be on (DECLRMM): text wraps at a margin
    // PassText does not know.
    bool lr_margins_ = false;
    // Origin mode may be on: set by DECOM, or by a restored cursor that was
    // saved while it may have been on (per screen, as the character sets).
    bool origin_maybe_ = false;
    bool saved_origin_maybe_[2] = {false, false};
    // The last text for libvterm may have ended inside a UTF-8 sequence.
    bool utf8_cut_ = false;
    std::string text_buf_;  // PassText's bytes for libvterm, reused
    // A program asked for origin mode since the last full reset: only then
    // is libvterm asked where the scroll region starts.
    bool origin_asked_ = false;
    // The last byte passed on was a graphic character (for REP), and so was
    // the one before the sequence being read.
    bool last_graphic_ = false, graphic_before_ = false;
    Scan scan_ = Scan::kGround;
    std::string held_;
    Charsets charsets_;
    int single_ = 0;        // 2 or 3 after SS2 or SS3, until the next character
    bool nrc_ = false;      // DECNRCM: a set designated `A` is British
    bool guarded_ = false;  // between SPA and EPA: characters are guarded
    std::string vterm_charset_ = "B";
    std::string utf8_held_;       // the start of a UTF-8 character cut by the read
    Charsets saved_charsets_[2];  // per screen, as DECSC saves the cursor
    bool shift_ = false, ctrl_ = false, alt_ = false;
    bool lshift_ = false, rshift_ = false;
};

}  // namespace loader
