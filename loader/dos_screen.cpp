#include "loader/dos_screen.h"

#include <vterm.h>

#include <cstring>

#include "platform/cp437.h"
#include "platform/lowmem.h"

namespace loader {

namespace {

constexpr uint16_t kTextSeg = 0xB800;
constexpr uint8_t kDefaultAttr = 0x07;
// Mode 03h's cursor: scan lines 6 and 7 of the 8-line form; CH bit 5 hides it.
constexpr uint16_t kCursorShape = 0x0607;
constexpr uint16_t kCursorHidden = 0x2000;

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

}  // namespace

struct DosScreenCallbacks {
    static int Damage(VTermRect, void* user) {
        static_cast<DosScreen*>(user)->changed_ = true;
        return 1;
    }
    static int MoveRect(VTermRect, VTermRect, void* user) {
        static_cast<DosScreen*>(user)->changed_ = true;
        return 1;
    }
    static int MoveCursor(VTermPos, VTermPos, int visible, void* user) {
        auto* self = static_cast<DosScreen*>(user);
        self->cursor_visible_ = visible != 0;
        self->changed_ = true;
        return 1;
    }
    static int SetTermProp(VTermProp prop, VTermValue* value, void* user) {
        auto* self = static_cast<DosScreen*>(user);
        switch (prop) {
            case VTERM_PROP_CURSORVISIBLE:
                self->cursor_visible_ = value->boolean != 0;
                self->changed_ = true;
                break;
            case VTERM_PROP_MOUSE:
                self->mouse_mode_ = value->number;
                break;
            case VTERM_PROP_ALTSCREEN:
                self->alt_screen_ = value->boolean != 0;
                break;
            default:
                break;
        }
        return 1;
    }
    static void Output(const char* s, std::size_t len, void* user) {
        static_cast<DosScreen*>(user)->output_.append(s, len);
    }
};

namespace {
const VTermScreenCallbacks kScreenCallbacks = {
    &DosScreenCallbacks::Damage,
    &DosScreenCallbacks::MoveRect,
    &DosScreenCallbacks::MoveCursor,
    &DosScreenCallbacks::SetTermProp,
    nullptr,  // bell
    nullptr,  // resize
    nullptr,  // sb_pushline: rows scrolled off the top are gone, as on DOS
    nullptr,  // sb_popline
};
}  // namespace

DosScreen::DosScreen() {
    vt_ = vterm_new(kRows, kColumns);
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, &DosScreenCallbacks::Output, this);
    state_ = vterm_obtain_state(vt_);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_set_callbacks(screen_, &kScreenCallbacks, this);
    // Full-screen programs (an editor, a pager) draw on the alternate screen
    // and, when they end, the screen they started on comes back.
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
}

DosScreen::~DosScreen() {
    vterm_free(vt_);
}

void DosScreen::Feed(std::string_view bytes) {
    if (bytes.empty()) return;
    vterm_input_write(vt_, bytes.data(), bytes.size());
    vterm_screen_flush_damage(screen_);
}

void DosScreen::Restore() {
    // The BIOS data area of colour text mode 03h, 80 x 25 with the 8 x 16 font.
    pc::SetMemB(pc::kBiosDataSeg, pc::kVideoModeOfs, 0x03);
    pc::SetMemW(pc::kBiosDataSeg, pc::kColumnsOfs, kColumns);
    pc::SetMemB(pc::kBiosDataSeg, pc::kActivePageOfs, 0);
    pc::SetMemW(pc::kBiosDataSeg, pc::kCrtcPortOfs, 0x3D4);
    pc::SetMemB(pc::kBiosDataSeg, pc::kRowsOfs, kRows - 1);
    pc::SetMemW(pc::kBiosDataSeg, pc::kCharHeightOfs, 16);
    changed_ = true;
    Present();
}

void DosScreen::Present() {
    if (!changed_) return;
    changed_ = false;
    uint8_t cells[kRows * kColumns * 2];
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            VTermScreenCell cell{};
            vterm_screen_get_cell(screen_, VTermPos{r, c}, &cell);
            CellColours colours;
            Colours(cell.fg, colours.fg_kind, colours.fg_index, colours.fg_rgb, true);
            Colours(cell.bg, colours.bg_kind, colours.bg_index, colours.bg_rgb, false);
            colours.bold = cell.attrs.bold;
            colours.reverse = cell.attrs.reverse;
            // The right half of a double-width character holds no character
            // of its own (its first code is all ones).
            char32_t u = cell.chars[0] == 0xFFFFFFFFu ? 0 : cell.chars[0];
            uint8_t* out = cells + (r * kColumns + c) * 2;
            out[0] = ScreenCharacter(u);
            out[1] = TextAttribute(colours);
        }
    }
    pc::CopyToLow(kTextSeg, 0, cells, sizeof cells);
    pc::SetMemW(pc::kBiosDataSeg, pc::kCursorPosOfs, CursorWord());
    pc::SetMemW(pc::kBiosDataSeg, pc::kCursorTypeOfs,
                cursor_visible_ ? kCursorShape : kCursorShape | kCursorHidden);
}

DosScreen::Modes DosScreen::CurrentModes() const {
    Modes m;
    m.mouse = mouse_mode_;
    m.alt_screen = alt_screen_;
    m.cursor_visible = cursor_visible_;
    return m;
}

uint16_t DosScreen::CursorWord() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(state_, &pos);
    int row = pos.row < 0 ? 0 : pos.row >= kRows ? kRows - 1 : pos.row;
    int col = pos.col < 0 ? 0 : pos.col >= kColumns ? kColumns - 1 : pos.col;
    return static_cast<uint16_t>(row << 8 | col);
}

std::string DosScreen::TakeOutput() {
    std::string out;
    out.swap(output_);
    return out;
}

bool DosScreen::HistoryCells(int, uint8_t*) const {
    // Rows scrolled off the top are not kept yet (see kScreenCallbacks).
    return false;
}

}  // namespace loader
