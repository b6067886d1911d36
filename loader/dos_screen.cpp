/*
 * Turns what libvterm reports about the terminal into the picture of a mode 03h text screen. Bytes
 * handed to Pass make libvterm run the static callbacks, which change the cell grid, the pen and
 * the mode flags and set changed_. Present later rebuilds the rows affected as character and
 * attribute pairs, copies them to low memory and sets the cursor there. The view offset and the
 * highlight belong to this side alone: they alter what Present draws, not the grid. Cells take
 * their look from a cached pen, so UpdatePen has to run before pen_cell_ or erase_cell_ is used.
 */
#include "loader/dos_screen.h"

#include <vterm.h>

#include <algorithm>
#include <cstring>

#include "platform/base/cp437.h"
#include "platform/devices/lowmem.h"

namespace loader {

namespace {

// Colour text memory. Present writes at offset 0, which is page 0, the page Restore marks as
// active.
constexpr uint16_t kTextSeg = 0xB800;
// Mode 03h's cursor: scan lines 6 and 7 of the 8-line form; CH bit 5 hides it.
constexpr uint16_t kCursorShape = 0x0607;
constexpr uint16_t kCursorHidden = 0x2000;

// Splits a libvterm colour into a kind and the value that goes with it. The default test comes
// first because libvterm marks a default colour with an extra flag on a value that is also indexed
// or RGB; tested later, it would pass for an explicit colour. Outputs that the kind does not use
// keep their old contents.
void Colours(const VTermColor& c, CellColours::Kind& kind, uint8_t& index, uint8_t* rgb,
             bool is_fg) {
    if (is_fg ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) {
        kind = CellColours::kDefault;
    } else if (VTERM_COLOR_IS_INDEXED(&c)) {
        kind = CellColours::kIndexed;
        index = c.indexed.idx;
    } else {
        kind = CellColours::kRgb;
        rgb[0] = c.rgb.red;
        rgb[1] = c.rgb.green;
        rgb[2] = c.rgb.blue;
    }
}

// Foreground and background of an attribute byte swapped (a selection, the
// reverse screen); the blink bit stays.
uint8_t Reversed(uint8_t attr) {
    // Bit 3, the bright foreground, has no place in a three-bit background and is dropped: 1Fh
    // (bright white on blue) becomes 71h (blue on light grey). Reversing twice therefore does not
    // bring the brightness back.
    return static_cast<uint8_t>((attr & 0x80) | (attr & 0x07) << 4 | (attr >> 4 & 0x07));
}

// Both kinds of rectangle are half-open: the end row and the end column are the first ones
// outside.
GridRect Rect(const VTermRect& r) {
    return GridRect{r.start_row, r.end_row, r.start_col, r.end_col};
}

// Appends one code point in its shortest form, six bits to each continuation byte. U+00E9 gives C3
// A9, and U+2500 gives E2 94 80.
void AppendUtf8(std::string& out, char32_t u) {
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | u >> 6);
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        out += static_cast<char>(0xE0 | u >> 12);
        out += static_cast<char>(0x80 | (u >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | u >> 18);
        out += static_cast<char>(0x80 | (u >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (u >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

}  // namespace

// libvterm's state layer tells what happens to the screen; the cells are
// ours (TermGrid).
struct DosScreenCallbacks {
    // `user` is the `this` that the constructor registered with libvterm.
    static DosScreen& Self(void* user) { return *static_cast<DosScreen*>(user); }

    static int PutGlyph(VTermGlyphInfo* info, VTermPos pos, void* user) {
        DosScreen& s = Self(user);
        ++s.puts_;
        // Recorded before the bounds check, so puts_ and last_put_ cover each glyph reported.
        // Keeping edits_ as it is now lets PutAsPlainText see whether cells were changed after
        // this glyph. The scroll flag is used up here, so it counts for one glyph only.
        s.last_put_ = DosScreen::LastPut{pos.row,        pos.col,      info->width,
                                         info->chars[0], s.hscrolled_, s.edits_};
        s.hscrolled_ = false;
        if (pos.row < 0 || pos.row >= DosScreen::kRows || pos.col < 0 ||
            pos.col >= DosScreen::kColumns) {
            return 1;
        }
        s.UpdatePen();
        GridCell cell = s.pen_cell_;
        // Only the base character is kept; combining marks in the later entries of chars have no
        // place in a cell.
        cell.ch = info->chars[0];
        if (info->protected_cell) cell.flags |= GridCell::kProtected;
        if (s.guarded_) cell.flags |= GridCell::kGuarded;
        GridCell* row = s.grid_.Row(pos.row);
        row[pos.col] = cell;
        // The right half of a wide character is a cell of its own without a character, so that
        // columns keep their count. In the last column there is no room for it and the left half
        // stands alone.
        if (info->width == 2 && pos.col + 1 < DosScreen::kColumns) {
            cell.ch = 0;
            cell.flags |= GridCell::kWideRight;
            row[pos.col + 1] = cell;
        }
        s.changed_ = true;
        return 1;
    }
    static int MoveCursor(VTermPos, VTermPos, int visible, void* user) {
        DosScreen& s = Self(user);
        // The position is not stored here: CursorWord asks libvterm for it when it is needed.
        s.cursor_visible_ = visible != 0;
        s.changed_ = true;
        return 1;
    }
    static int ScrollRect(VTermRect rect, int downward, int rightward, void* user) {
        DosScreen& s = Self(user);
        s.Edited(rightward != 0);
        s.UpdatePen();
        const int64_t before = s.grid_.scrolled_off();
        s.grid_.Scroll(Rect(rect), downward, rightward, s.erase_cell_);
        // A view back in the history stays on the lines it shows.
        if (s.view_offset_ > 0) {
            // With the view 5 lines back and 2 lines newly scrolled off, the offset becomes 7.
            // Once it reaches the length of the history it can grow no further, and the view moves
            // on as the oldest lines go.
            s.view_offset_ = static_cast<int>(std::min<int64_t>(
                s.view_offset_ + (s.grid_.scrolled_off() - before), s.grid_.history()));
        }
        s.changed_ = true;
        // 1 tells libvterm that the scroll is done. After a 0 it would carry it out itself through
        // MoveRect and Erase, and no line would reach the history that way.
        return 1;
    }
    static int MoveRect(VTermRect dest, VTermRect src, void* user) {
        DosScreen& s = Self(user);
        s.Edited();
        s.grid_.Move(Rect(dest), Rect(src));
        s.changed_ = true;
        return 1;
    }
    static int Erase(VTermRect rect, int selective, void* user) {
        DosScreen& s = Self(user);
        s.Edited();
        s.UpdatePen();
        // ED, EL, ECH and the selective DECSED, DECSEL: guarded areas stay,
        // as in xterm, and protected cells in a selective one.
        s.grid_.Erase(Rect(rect), s.erase_cell_,
                      GridCell::kGuarded | (selective ? GridCell::kProtected : 0));
        s.changed_ = true;
        return 1;
    }
    static int InitPen(void* user) {
        DosScreen& s = Self(user);
        s.pen_ = CellColours{};
        // The cells made from the pen are rebuilt at the next use, so a run of attribute changes
        // costs one rebuild.
        s.pen_dirty_ = true;
        return 1;
    }
    static int SetPenAttr(VTermAttr attr, VTermValue* value, void* user) {
        DosScreen& s = Self(user);
        CellColours& pen = s.pen_;
        switch (attr) {
            case VTERM_ATTR_BOLD:
                pen.bold = value->boolean != 0;
                break;
            case VTERM_ATTR_UNDERLINE:
                // The value is a number because libvterm tells single, double and curly underlines
                // apart; here they all become one.
                pen.underline = value->number != 0;
                break;
            case VTERM_ATTR_BLINK:
                pen.blink = value->boolean != 0;
                break;
            case VTERM_ATTR_REVERSE:
                pen.reverse = value->boolean != 0;
                break;
            case VTERM_ATTR_FOREGROUND:
                Colours(value->color, pen.fg_kind, pen.fg_index, pen.fg_rgb, true);
                break;
            case VTERM_ATTR_BACKGROUND:
                Colours(value->color, pen.bg_kind, pen.bg_index, pen.bg_rgb, false);
                break;
            default:
                return 1;  // italic, strike-through, fonts: not on this screen
        }
        s.pen_dirty_ = true;
        return 1;
    }
    static int SetTermProp(VTermProp prop, VTermValue* value, void* user) {
        DosScreen& s = Self(user);
        switch (prop) {
            case VTERM_PROP_CURSORVISIBLE:
                s.cursor_visible_ = value->boolean != 0;
                s.changed_ = true;
                break;
            case VTERM_PROP_CURSORBLINK:
                // Neither this nor the mouse mode sets changed_, as Present writes nothing that
                // depends on them; CurrentModes hands them out.
                s.cursor_blink_ = value->boolean != 0;
                break;
            case VTERM_PROP_MOUSE:
                s.mouse_mode_ = value->number;
                break;
            case VTERM_PROP_ALTSCREEN:
                // Counts as an edit because the last glyph may now be on the screen that is not
                // shown.
                s.Edited();
                s.alt_screen_ = value->boolean != 0;
                s.grid_.SetAlternate(s.alt_screen_);
                s.view_offset_ = 0;
                s.changed_ = true;
                break;
            case VTERM_PROP_REVERSE:
                s.reverse_screen_ = value->boolean != 0;
                s.changed_ = true;
                break;
            default:
                break;
        }
        return 1;
    }
    static int SetLineInfo(int row, const VTermLineInfo* info, const VTermLineInfo* old,
                           void* user) {
        DosScreen& s = Self(user);
        s.Edited();
        if (row < 0 || row >= DosScreen::kRows) return 1;
        s.grid_.SetLineSize(row, !info->doublewidth        ? kSingleSize
                                 : info->doubleheight == 1 ? kDoubleHeightTop
                                 : info->doubleheight == 2 ? kDoubleHeightBottom
                                                           : kDoubleWidth);
        // The right half of a line made double width is lost, as in xterm.
        if (info->doublewidth && !old->doublewidth) {
            s.UpdatePen();
            s.grid_.Erase(GridRect{row, row + 1, DosScreen::kColumns / 2, DosScreen::kColumns},
                          s.erase_cell_);
        }
        s.changed_ = true;
        return 1;
    }
    // The size is fixed at 25 x 80, so there is nothing to adapt.
    static int Resize(int, int, VTermPos*, void*) { return 1; }
    static void Output(const char* s, std::size_t len, void* user) {
        // The replies join the same queue as the answers given by Csi and Osc, which keeps them in
        // the order of the requests.
        Self(user).output_.append(s, len);
    }
};

namespace {
// Filled by position, so the order must be that of libvterm's struct. libvterm keeps the pointer,
// not a copy, which is why the table is static.
const VTermStateCallbacks kStateCallbacks = {
    &DosScreenCallbacks::PutGlyph,
    &DosScreenCallbacks::MoveCursor,
    &DosScreenCallbacks::ScrollRect,
    &DosScreenCallbacks::MoveRect,
    &DosScreenCallbacks::Erase,
    &DosScreenCallbacks::InitPen,
    &DosScreenCallbacks::SetPenAttr,
    &DosScreenCallbacks::SetTermProp,
    nullptr,  // bell
    &DosScreenCallbacks::Resize,
    &DosScreenCallbacks::SetLineInfo,
};
}  // namespace

DosScreen::DosScreen() {
    vt_ = vterm_new(kRows, kColumns);
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, &DosScreenCallbacks::Output, this);
    state_ = vterm_obtain_state(vt_);
    vterm_state_set_callbacks(state_, &kStateCallbacks, this);
    // Comes after the callbacks are set, so that the initial pen and terminal properties arrive
    // through them. It also reports a blinking cursor, hence the assignment that follows it.
    vterm_state_reset(state_, 1);
    // xterm's cursor is steady until a program asks for a blinking one.
    cursor_blink_ = false;
}

DosScreen::~DosScreen() {
    vterm_free(vt_);
}

void DosScreen::Pass(std::string_view bytes) {
    // libvterm runs the callbacks before this returns, so callers can read the grid, the modes and
    // output_ straight afterwards. ScrollRegion relies on that to collect its replies.
    if (!bytes.empty()) vterm_input_write(vt_, bytes.data(), bytes.size());
}

void DosScreen::UpdatePen() {
    if (!pen_dirty_) return;
    pen_dirty_ = false;
    pen_cell_ = GridCell{};
    pen_cell_.attr = TextAttribute(pen_);
    if (pen_.underline) pen_cell_.flags = GridCell::kUnderline;
    // An erase leaves the pen's colours, not its rendition, as xterm does.
    CellColours colours;
    colours.fg_kind = pen_.fg_kind;
    colours.fg_index = pen_.fg_index;
    std::memcpy(colours.fg_rgb, pen_.fg_rgb, sizeof colours.fg_rgb);
    colours.bg_kind = pen_.bg_kind;
    colours.bg_index = pen_.bg_index;
    std::memcpy(colours.bg_rgb, pen_.bg_rgb, sizeof colours.bg_rgb);
    // Built from the colours alone: after bold underlined red on blue, an erased cell is plain red
    // on blue without the underline.
    erase_cell_ = GridCell{};
    erase_cell_.attr = TextAttribute(colours);
}

void DosScreen::Restore() {
    // The BIOS data area of colour text mode 03h, 80 x 25 with the 8 x 16 font.
    pc::SetMemB(pc::kBiosDataSeg, pc::kVideoModeOfs, 0x03);
    pc::SetMemW(pc::kBiosDataSeg, pc::kColumnsOfs, kColumns);
    pc::SetMemB(pc::kBiosDataSeg, pc::kActivePageOfs, 0);
    pc::SetMemW(pc::kBiosDataSeg, pc::kCrtcPortOfs, 0x3D4);
    // The BIOS keeps the number of the last row here, 24, not the count.
    pc::SetMemB(pc::kBiosDataSeg, pc::kRowsOfs, kRows - 1);
    pc::SetMemW(pc::kBiosDataSeg, pc::kCharHeightOfs, 16);
    changed_ = true;
    // Both flags are needed: without changed_ Present would return at once, and without
    // text_whole_ it would rebuild just the touched rows.
    text_whole_ = true;
    Present();
}

bool DosScreen::Highlighted(int line, int col) const {
    const auto before = [](int l1, int c1, int l2, int c2) {
        return l1 < l2 || (l1 == l2 && c1 < c2);
    };
    return !before(line, col, highlight_[0], highlight_[1]) &&
           before(line, col, highlight_[2], highlight_[3]);
}

void DosScreen::Present() {
    if (!changed_) return;
    changed_ = false;
    uint32_t rows = grid_.TakeTouchedRows();
    // A view back in the history moves with every line that scrolls off.
    if (text_whole_ || view_offset_ != 0 || view_offset_ != text_view_offset_ ||
        reverse_screen_ != text_reverse_ ||
        !std::equal(highlight_, highlight_ + 4, text_highlight_)) {
        // Touched rows are those of the live screen, which match the rows of the view only at
        // offset 0. The values drawn with are remembered, so that a return to offset 0 or a
        // cleared highlight also rebuilds everything once.
        rows = TermGrid::kAllRows;
        text_whole_ = false;
        text_view_offset_ = view_offset_;
        text_reverse_ = reverse_screen_;
        std::copy(highlight_, highlight_ + 4, text_highlight_);
    }
    // The start lies inside its own range unless the range is empty, so one test spares the
    // comparison for each cell when nothing is selected.
    const bool any_highlight = Highlighted(highlight_[0], highlight_[1]);
    for (int r = 0; r < kRows; ++r) {
        if (!(rows & 1u << r)) continue;
        // At offset 3, row 0 shows history line -3 and row 3 shows the top line of the live
        // screen.
        const int line = r - view_offset_;
        const GridCell* row = grid_.Line(line);
        line_sizes_[r] = grid_.LineSizeOf(line);
        for (int c = 0; c < kColumns; ++c) {
            const GridCell& g = row[c];
            uint8_t* out = text_ + (r * kColumns + c) * 2;
            out[0] = ScreenCharacter(g.flags & GridCell::kWideRight ? 0 : g.ch);
            const bool reversed = any_highlight && Highlighted(line, c);
            // The two reversals cancel out: on a reverse screen a selected cell appears in its
            // plain attribute.
            out[1] = reversed != reverse_screen_ ? Reversed(g.attr) : g.attr;
            underline_[r * kColumns + c] = g.flags & GridCell::kUnderline ? 1 : 0;
        }
    }
    // All of it: text memory holds the whole screen whoever wrote there last.
    pc::CopyToLow(kTextSeg, 0, text_, sizeof text_);
    // The cursor is on the live screen: shown where the view has that row.
    const uint16_t cursor = CursorWord();
    // With the cursor on live row 20 and the view 3 lines back, it appears on row 23. From row 24
    // it would land on 27, below the view: it is hidden then, and the row stored is held at 24.
    const int row = (cursor >> 8) + view_offset_;
    const bool shown = cursor_visible_ && row < kRows;
    pc::SetMemW(pc::kBiosDataSeg, pc::kCursorPosOfs,
                static_cast<uint16_t>((row < kRows ? row : kRows - 1) << 8 | (cursor & 0xFF)));
    pc::SetMemW(pc::kBiosDataSeg, pc::kCursorTypeOfs,
                shown ? kCursorShape : kCursorShape | kCursorHidden);
}

DosScreen::Modes DosScreen::CurrentModes() const {
    Modes m;
    m.mouse = mouse_mode_;
    m.alt_screen = alt_screen_;
    m.cursor_visible = cursor_visible_;
    m.cursor_blink = cursor_blink_;
    return m;
}

uint16_t DosScreen::CursorWord() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(state_, &pos);
    // Clamped so that both values fit the screen and their bytes: the bottom right corner is
    // 184Fh. This is the live position; Present adds the view offset.
    int row = pos.row < 0 ? 0 : pos.row >= kRows ? kRows - 1 : pos.row;
    int col = pos.col < 0 ? 0 : pos.col >= kColumns ? kColumns - 1 : pos.col;
    return static_cast<uint16_t>(row << 8 | col);
}

std::string DosScreen::TakeOutput() {
    std::string out;
    // The swap leaves the queue empty, so each byte is handed out once.
    out.swap(output_);
    return out;
}

bool DosScreen::HistoryCells(int line, uint8_t* cells) const {
    // Rejected before anything is written, which keeps the caller's cells untouched. Live lines,
    // from 0 on, are refused as well.
    if (line >= 0 || line < -grid_.history()) return false;
    const GridCell* row = grid_.Line(line);
    if (!row) return false;
    for (int c = 0; c < kColumns; ++c) {
        const GridCell& g = row[c];
        cells[c * 2] = ScreenCharacter(g.flags & GridCell::kWideRight ? 0 : g.ch);
        // Follows the reverse screen as Present does, but leaves out the highlight.
        cells[c * 2 + 1] = reverse_screen_ ? Reversed(g.attr) : g.attr;
    }
    return true;
}

int DosScreen::HistoryLines() const {
    return grid_.history();
}

int DosScreen::ViewOffset() const {
    return view_offset_;
}

void DosScreen::ScrollView(int delta) {
    const int offset = std::clamp(view_offset_ + delta, 0, grid_.history());
    // At either end of the history a further scroll changes nothing and causes no redraw.
    if (offset == view_offset_) return;
    view_offset_ = offset;
    changed_ = true;
}

void DosScreen::ScrollViewToBottom() {
    ScrollView(-view_offset_);
}

std::string DosScreen::LineText(int line, int from, int to) const {
    const GridCell* row = grid_.Line(line);
    if (!row) return "";
    from = std::clamp(from, 0, kColumns);
    // `from` is the lower bound, so a `to` left of it gives an empty range.
    to = std::clamp(to, from, kColumns);
    std::string text;
    for (int c = from; c < to; ++c) {
        if (row[c].flags & GridCell::kWideRight) continue;
        // An empty cell becomes a blank, so text after a gap keeps its distance; the right halves
        // skipped above would otherwise add a blank after each wide character.
        AppendUtf8(text, row[c].ch ? row[c].ch : U' ');
    }
    // For a line of blanks the search returns npos, and adding 1 wraps to 0, so the whole text is
    // erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

void DosScreen::SetHighlight(int start_line, int start_col, int end_line, int end_col) {
    // A selection dragged backwards is turned round here, since Highlighted expects the start
    // first.
    if (end_line < start_line || (end_line == start_line && end_col < start_col)) {
        std::swap(start_line, end_line);
        std::swap(start_col, end_col);
    }
    const int range[4] = {start_line, start_col, end_line, end_col};
    // Setting the same range again must not mark a change, or Present would rebuild all rows for
    // nothing.
    if (std::equal(range, range + 4, highlight_)) return;
    std::copy(range, range + 4, highlight_);
    changed_ = true;
}

// Points into this object: the address stays the same, while Present overwrites the contents.
const uint8_t* DosScreen::UnderlineMap() const {
    return underline_;
}

const uint8_t* DosScreen::LineSizes() const {
    return line_sizes_;
}

}  // namespace loader
