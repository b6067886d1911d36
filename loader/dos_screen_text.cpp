// Plain text straight into the grid. libvterm puts a character at a time,
// through a callback each; a program that floods the terminal with text
// spends most of its time there. A run of printable ASCII in the ground state
// goes into the cells here instead, as libvterm would have put it: libvterm
// still gets the run's first character, which tells where the run goes and
// with which pen, and the last one, after a cursor movement over the cells
// written here, so that its cursor, its pending wrap and the character a
// later REP or combining mark refers to are what they would have been.
#include <vterm.h>

#include <algorithm>
#include <cstdio>

#include "loader/dos_screen.h"

namespace loader {

namespace {

bool Plain(char c) {
    return c >= 0x20 && c <= 0x7E;
}

// Runs shorter than this cost libvterm less than the cursor movement after a
// direct write does.
constexpr std::size_t kShortestDirect = 8;

// Whether every byte from 80h up is part of a whole, well-formed UTF-8
// sequence of a character from U+00A0 on. libvterm decodes anything else
// (a cut sequence, stray bytes, C1 controls) by where its writes begin and
// end, which the direct writes change.
bool WholeUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        std::size_t len = 0;
        unsigned char lo = 0x80, hi = 0xBF;  // the second byte's range
        if (b == 0xC2) {
            len = 2, lo = 0xA0;
        } else if (b > 0xC2 && b <= 0xDF) {
            len = 2;
        } else if (b == 0xE0) {
            len = 3, lo = 0xA0;
        } else if (b == 0xED) {
            len = 3, hi = 0x9F;
        } else if (b >= 0xE1 && b <= 0xEF) {
            len = 3;
        } else if (b == 0xF0) {
            len = 4, lo = 0x90;
        } else if (b >= 0xF1 && b <= 0xF3) {
            len = 4;
        } else if (b == 0xF4) {
            len = 4, hi = 0x8F;
        } else {
            return false;
        }
        if (n - i < len || p[i + 1] < lo || p[i + 1] > hi) return false;
        for (std::size_t k = 2; k < len; ++k) {
            if (p[i + k] < 0x80 || p[i + k] > 0xBF) return false;
        }
        i += len;
    }
    return true;
}

}  // namespace

bool DosScreen::PutAsPlainText(uint32_t puts_before, char ch, int& row, int& col) const {
    const LastPut& put = last_put_;
    if (puts_ == puts_before || put.edits != edits_ || put.inserted || put.width != 1 ||
        put.ch != static_cast<unsigned char>(ch)) {
        return false;
    }
    VTermPos pos{};
    vterm_state_get_cursorpos(state_, &pos);
    if (pos.row != put.row || pos.col != put.col + 1 || pos.row < 0 || pos.row >= kRows) {
        return false;
    }
    // A double-width line wraps at half the width.
    const VTermLineInfo* info = vterm_state_get_lineinfo(state_, pos.row);
    if (info && (info->doublewidth || info->doubleheight)) return false;
    row = pos.row;
    col = pos.col;
    return true;
}

void DosScreen::PassText(std::string_view text) {
    // Only without margins of their own does a line wrap at the screen's
    // edge. (Text comes here only in the ASCII set: PassIn.)
    // In origin mode libvterm keeps the cursor in the scroll region after
    // any CSI, the cursor movement after a direct write too, where a
    // character does not.
    const bool after_cut = utf8_cut_;
    const bool whole = WholeUtf8(text);
    utf8_cut_ = !text.empty() ? (text.back() & 0x80) && !whole : after_cut;
    if (!direct_text_ || lr_margins_ || origin_maybe_ || text.size() < kShortestDirect + 2 ||
        after_cut || !whole) {
        Pass(text);
        return;
    }
    const char* p = text.data();
    const std::size_t n = text.size();
    std::size_t from = 0;  // what libvterm has yet to get, from here
    bool cursor_behind = false;
    // libvterm gets [from, to), after the cursor movement over the cells
    // written since.
    const auto pass_to = [&](std::size_t to) {
        if (cursor_behind) {
            text_buf_.append(p + from, to - from);
            Pass(text_buf_);
            cursor_behind = false;
        } else {
            Pass(std::string_view(p + from, to - from));
        }
        from = to;
    };
    std::size_t i = 0;
    std::size_t run_end = 0;
    bool at_edge = false;  // the run's last look was at the right edge
    while (i < n) {
        if (i >= run_end) {
            while (i < n && !Plain(p[i])) ++i;
            run_end = i;
            while (run_end < n && Plain(p[run_end])) ++run_end;
            at_edge = false;
        }
        // Room for the character that looks, a direct write and the run's
        // last character.
        if (run_end - i < kShortestDirect + 2) {
            i = run_end;
            continue;
        }
        const uint32_t puts = puts_;
        pass_to(++i);
        int row = 0, col = 0;
        if (!PutAsPlainText(puts, p[i - 1], row, col)) {
            // At the right edge the next character wraps (with autowrap) and
            // looks again; anything else (insert mode, a double-width line)
            // holds for the rest of the run.
            if (!at_edge && last_put_.col == kColumns - 1) {
                at_edge = true;
            } else {
                i = run_end;
            }
            continue;
        }
        at_edge = false;
        // Up to the cell before the last column: a character there would
        // leave libvterm a wrap pending.
        const auto room = static_cast<std::size_t>(kColumns - 1 - col);
        const std::size_t count = std::min(room, run_end - i - 1);
        if (count < kShortestDirect) {
            // Near the edge, the characters up to it go through libvterm and
            // the one after it, on the next line, looks again.
            i = count == room ? std::min(run_end, i + room + 1) : run_end;
            continue;
        }
        GridCell* cells = grid_.Row(row);
        GridCell cell = cells[col - 1];  // as libvterm put the one that looked
        for (std::size_t k = 0; k < count; ++k) {
            cell.ch = static_cast<unsigned char>(p[i + k]);
            cells[col + static_cast<int>(k)] = cell;
        }
        changed_ = true;
        char move[16];
        const int len = std::snprintf(move, sizeof move, "\x1b[%zuC", count);
        text_buf_.assign(move, static_cast<std::size_t>(len));
        cursor_behind = true;
        i += count;
        from = i;
    }
    pass_to(n);
}

}  // namespace loader
