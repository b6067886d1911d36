#include "loader/dos_screen.h"

#include <vterm.h>

#include <cstring>
#include <unordered_map>

#include "platform/cp437.h"
#include "platform/lowmem.h"
#include "platform/us_keyboard.h"

namespace loader {

namespace {

constexpr uint16_t kTextSeg = 0xB800;
constexpr uint8_t kDefaultAttr = 0x07;
// Mode 03h's cursor: scan lines 6 and 7 of the 8-line form; CH bit 5 hides it.
constexpr uint16_t kCursorShape = 0x0607;
constexpr uint16_t kCursorHidden = 0x2000;

// ANSI colour order (black, red, green, yellow, blue, magenta, cyan, white)
// to the PC's (black, blue, green, cyan, red, magenta, brown, light grey).
constexpr uint8_t kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The 16 text colours of the standard palette, in PC order.
constexpr uint8_t kTextRgb[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

// Characters the code page has no code for, shown as the nearest one it has.
struct LookAlike {
    char32_t unicode;
    uint8_t cp437;
};
constexpr LookAlike kLookAlikes[] = {
    {0x256D, 0xDA}, {0x256E, 0xBF}, {0x256F, 0xD9}, {0x2570, 0xC0},  // rounded corners
    {0x2501, 0xC4}, {0x2503, 0xB3}, {0x250F, 0xDA}, {0x2513, 0xBF},  // heavy lines
    {0x2517, 0xC0}, {0x251B, 0xD9}, {0x2523, 0xC3}, {0x252B, 0xB4}, {0x2533, 0xC2}, {0x253B, 0xC1},
    {0x254B, 0xC5}, {0x2574, 0xC4}, {0x2576, 0xC4}, {0x2575, 0xB3}, {0x2577, 0xB3}, {0x2010, '-'},
    {0x2011, '-'},  {0x2012, '-'},  {0x2013, '-'},  {0x2014, '-'},  {0x2212, '-'},  {0x2018, '\''},
    {0x2019, '\''}, {0x201A, ','},  {0x201C, '"'},  {0x201D, '"'},  {0x201E, '"'},  {0x2026, '.'},
    {0x00B4, '\''}, {0x2039, '<'},  {0x203A, '>'},  {0x00D7, 'x'},  {0x2713, 0xFB}, {0x25CF, 0x07},
    {0x25B6, 0x10}, {0x25C0, 0x11},
};

uint8_t PcColour(CellColours::Kind kind, uint8_t index, const uint8_t* rgb, uint8_t fallback) {
    switch (kind) {
        case CellColours::kDefault:
            return fallback;
        case CellColours::kIndexed:
            if (index < 16) return static_cast<uint8_t>(kAnsiToPc[index & 7] | (index & 8));
            break;
        case CellColours::kRgb:
            return NearestTextColour(rgb[0], rgb[1], rgb[2]);
    }
    // The xterm palette beyond 16: a 6 x 6 x 6 cube, then 24 greys.
    uint8_t r, g, b;
    if (index < 232) {
        static constexpr uint8_t kLevels[6] = {0, 95, 135, 175, 215, 255};
        int i = index - 16;
        r = kLevels[i / 36];
        g = kLevels[i / 6 % 6];
        b = kLevels[i % 6];
    } else {
        r = g = b = static_cast<uint8_t>(8 + (index - 232) * 10);
    }
    return NearestTextColour(r, g, b);
}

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

char32_t Cp437ToUnicode(uint8_t c) {
    // Below 20h the code page's table has the screen's graphic characters;
    // typed, those codes are the control characters themselves.
    return c < 0x20 ? c : pc::kCp437ToUnicode[c];
}

VTermModifier Modifiers(bool shift, bool ctrl, bool alt) {
    int m = VTERM_MOD_NONE;
    if (shift) m |= VTERM_MOD_SHIFT;
    if (ctrl) m |= VTERM_MOD_CTRL;
    if (alt) m |= VTERM_MOD_ALT;
    return static_cast<VTermModifier>(m);
}

VTermKey FunctionKey(int n) {
    return static_cast<VTermKey>(VTERM_KEY_FUNCTION(n));
}

// The key libvterm names for a scan code of a key with no character.
VTermKey NamedKey(uint8_t scan) {
    namespace s = pc::scan;
    switch (scan) {
        case s::kEnter:
            return VTERM_KEY_ENTER;
        case s::kTab:
            return VTERM_KEY_TAB;
        case s::kBackspace:
            return VTERM_KEY_BACKSPACE;
        case s::kEsc:
            return VTERM_KEY_ESCAPE;
        case s::kUp:
            return VTERM_KEY_UP;
        case s::kDown:
            return VTERM_KEY_DOWN;
        case s::kLeft:
            return VTERM_KEY_LEFT;
        case s::kRight:
            return VTERM_KEY_RIGHT;
        case s::kIns:
            return VTERM_KEY_INS;
        case s::kDel:
            return VTERM_KEY_DEL;
        case s::kHome:
            return VTERM_KEY_HOME;
        case s::kEnd:
            return VTERM_KEY_END;
        case s::kPgUp:
            return VTERM_KEY_PAGEUP;
        case s::kPgDn:
            return VTERM_KEY_PAGEDOWN;
        case 0x57:  // F11
            return FunctionKey(11);
        case 0x58:  // F12
            return FunctionKey(12);
        default:
            break;
    }
    if (scan >= s::kF1 && scan <= s::kF10) return FunctionKey(scan - s::kF1 + 1);
    return VTERM_KEY_NONE;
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
        if (prop == VTERM_PROP_CURSORVISIBLE) {
            self->cursor_visible_ = value->boolean != 0;
            self->changed_ = true;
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

uint8_t NearestTextColour(uint8_t r, uint8_t g, uint8_t b) {
    int best = 0;
    long best_distance = -1;
    for (int i = 0; i < 16; ++i) {
        long dr = r - kTextRgb[i][0], dg = g - kTextRgb[i][1], db = b - kTextRgb[i][2];
        long d = dr * dr + dg * dg + db * db;
        if (best_distance < 0 || d < best_distance) {
            best = i;
            best_distance = d;
        }
    }
    return static_cast<uint8_t>(best);
}

uint8_t TextAttribute(const CellColours& c) {
    uint8_t fg = PcColour(c.fg_kind, c.fg_index, c.fg_rgb, 7);
    uint8_t bg = PcColour(c.bg_kind, c.bg_index, c.bg_rgb, 0);
    if (c.bold) fg |= 8;
    if (c.reverse) {
        uint8_t t = fg;
        fg = bg;
        bg = t;
    }
    return static_cast<uint8_t>((bg & 7) << 4 | fg);
}

uint8_t ScreenCharacter(char32_t u) {
    if (u == 0) return ' ';
    if (u >= 0x20 && u < 0x7F) return static_cast<uint8_t>(u);
    static const std::unordered_map<char32_t, uint8_t> kCodes = [] {
        std::unordered_map<char32_t, uint8_t> codes;
        for (const LookAlike& l : kLookAlikes) codes[l.unicode] = l.cp437;
        for (int i = 1; i < 256; ++i) {
            if (i != 0x20) codes[pc::kCp437ToUnicode[i]] = static_cast<uint8_t>(i);
        }
        return codes;
    }();
    auto it = kCodes.find(u);
    return it == kCodes.end() ? '?' : it->second;
}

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

uint16_t DosScreen::CursorWord() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(state_, &pos);
    int row = pos.row < 0 ? 0 : pos.row >= kRows ? kRows - 1 : pos.row;
    int col = pos.col < 0 ? 0 : pos.col >= kColumns ? kColumns - 1 : pos.col;
    return static_cast<uint16_t>(row << 8 | col);
}

void DosScreen::ReleaseModifiers() {
    shift_ = ctrl_ = alt_ = lshift_ = rshift_ = false;
}

void DosScreen::Key(uint8_t scan, bool pressed, uint8_t character) {
    namespace s = pc::scan;
    switch (scan) {
        case s::kLeftShift:
            lshift_ = pressed;
            shift_ = lshift_ || rshift_;
            return;
        case s::kRightShift:
            rshift_ = pressed;
            shift_ = lshift_ || rshift_;
            return;
        case s::kCtrl:
            ctrl_ = pressed;
            return;
        case s::kAlt:
            alt_ = pressed;
            return;
        default:
            break;
    }
    if (!pressed) return;
    VTermModifier mod = Modifiers(shift_, ctrl_, alt_);
    // The keys a terminal has its own sequences for, whatever character the
    // host's text input gave them (Enter gives 0Dh, Tab 09h).
    VTermKey key = NamedKey(scan);
    if (key != VTERM_KEY_NONE) {
        vterm_keyboard_key(vt_, key, mod);
        return;
    }
    if (character >= 0x20 && character != 0x7F) {
        // The character already carries Shift; Alt is sent as an ESC prefix.
        vterm_keyboard_unichar(vt_, Cp437ToUnicode(character), mod);
        return;
    }
    // With Ctrl or Alt held the host gives no character: the key's own, the
    // lower-case letter for Ctrl (Ctrl+Shift+A is 01h as Ctrl+A is).
    char c = pc::UsCharOfKey(scan, shift_ && !(ctrl_ && pc::UsLetterOfScan(scan)));
    if (c != 0) vterm_keyboard_unichar(vt_, static_cast<unsigned char>(c), mod);
}

std::string DosScreen::TakeOutput() {
    std::string out;
    out.swap(output_);
    return out;
}

}  // namespace loader
