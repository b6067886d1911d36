/*
 * Turns button presses and pointer motion into a range of screen cells, and such a range into
 * text. Press and Drag only record two positions and the unit of selection. Range works out the
 * ends anew at each call from the lines its caller supplies, so a word selection follows the text
 * as it stands then.
 */
#include "loader/selection.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "platform/base/cp437.h"

namespace loader {

namespace {

// The characters of a line by column, blanks past its end.
std::vector<char32_t> Columns(const std::string& utf8) {
    std::vector<char32_t> out = pc::DecodeUtf8(utf8);
    // Pads short lines and cuts long ones to 80 cells, so a clamped column is a valid index.
    out.resize(Selection::kColumns, U' ');
    return out;
}

bool Before(const CellPos& a, const CellPos& b) {
    return a.line < b.line || (a.line == b.line && a.col < b.col);
}

}  // namespace

bool WordCharacter(char32_t c) {
    static constexpr std::u32string_view kApart = U" \t\"'`()[]{}<>|;,";
    return c != 0 && kApart.find(c) == std::u32string_view::npos;
}

void Selection::Press(CellPos at, int clicks) {
    anchor_ = head_ = at;
    // A fourth quick click still selects lines.
    unit_ = std::clamp(clicks, 1, 3);
    moved_ = false;
}

void Selection::Drag(CellPos to) {
    if (unit_ == 0) return;
    // Stays set when the pointer returns to its start, so a drag can select a single cell.
    if (!(to == head_)) moved_ = true;
    head_ = to;
}

void Selection::Clear() {
    unit_ = 0;
    moved_ = false;
}

CellRange Selection::Range(const LineSource& text) const {
    CellRange r;
    if (unit_ == 0 || (unit_ == 1 && !moved_)) return r;
    CellPos a = anchor_, b = head_;
    // An upward drag gives the same range as the downward one.
    if (Before(b, a)) std::swap(a, b);
    a.col = std::clamp(a.col, 0, kColumns - 1);
    b.col = std::clamp(b.col, 0, kColumns - 1);
    if (unit_ == 3) {
        r.start = {a.line, 0};
        r.end = {b.line + 1, 0};
        return r;
    }
    r.start = a;
    r.end = {b.line, b.col + 1};
    if (unit_ == 2) {
        // A word grows over its characters; a blank alone stays one cell.
        const std::vector<char32_t> first = Columns(text(a.line));
        if (WordCharacter(first[a.col])) {
            while (r.start.col > 0 && WordCharacter(first[r.start.col - 1])) --r.start.col;
        }
        const std::vector<char32_t> last = Columns(text(b.line));
        if (WordCharacter(last[b.col])) {
            while (r.end.col < kColumns && WordCharacter(last[r.end.col])) ++r.end.col;
        }
    }
    if (r.end.col == kColumns) r.end = {r.end.line + 1, 0};
    return r;
}

std::string Selection::Text(const CellRange& range, const LineSource& text) {
    std::string out;
    if (range.Empty()) return out;
    for (int line = range.start.line; line <= range.end.line; ++line) {
        const int from = line == range.start.line ? range.start.col : 0;
        const int to = line == range.end.line ? range.end.col : kColumns;
        if (line == range.end.line && to == 0) break;
        if (line > range.start.line) out += '\n';
        // The blanks past the line's text are no part of it; those inside are.
        const std::vector<char32_t> cols = Columns(text(line));
        int end = kColumns;
        while (end > 0 && cols[end - 1] == U' ') --end;
        for (int c = from; c < to && c < end; ++c) pc::AppendUtf8(out, cols[c]);
    }
    return out;
}

}  // namespace loader
