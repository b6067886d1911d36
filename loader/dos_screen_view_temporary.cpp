// Temporary: the view's calls over the live screen alone, without a
// scrollback, until the screen keeps one. Dropped when it does.
#include <vterm.h>

#include "loader/dos_screen.h"

namespace loader {

int DosScreen::HistoryLines() const {
    return 0;
}
int DosScreen::ViewOffset() const {
    return 0;
}
void DosScreen::ScrollView(int) {}
void DosScreen::ScrollViewToBottom() {}

// A line outside the screen gives an empty string, and columns past the right edge are cut off.
std::string DosScreen::LineText(int line, int from, int to) const {
    std::string out;
    if (line < 0 || line >= kRows) return out;
    for (int c = from; c < to && c < kColumns; ++c) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(screen_, VTermPos{line, c}, &cell);
        // libvterm marks the right half of a double-width character with this value; skipping it
        // keeps the character from being followed by a stray blank.
        if (cell.chars[0] == 0xFFFFFFFFu) continue;
        char32_t u = cell.chars[0] ? cell.chars[0] : U' ';
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            // U+00E9 goes out as C3 A9: 0xC0 | 3, then 0x80 | 0x29.
            out += static_cast<char>(0xC0 | u >> 6);
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else if (u < 0x10000) {
            out += static_cast<char>(0xE0 | u >> 12);
            out += static_cast<char>(0x80 | (u >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    // On a blank line find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole string
    // goes.
    out.erase(out.find_last_not_of(' ') + 1);
    return out;
}

void DosScreen::SetHighlight(int, int, int, int) {}

const uint8_t* DosScreen::UnderlineMap() const {
    // Static, so the pointer stays valid after the return.
    static const uint8_t kNone[kRows * kColumns] = {};
    return kNone;
}

}  // namespace loader
