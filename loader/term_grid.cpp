#include "loader/term_grid.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace loader {

CellPool::CellPool(std::size_t count) : bytes_(count * sizeof(GridCell)) {
    void* p = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    madvise(p, bytes_, MADV_DONTFORK);
    cells_ = static_cast<GridCell*>(p);
    std::uninitialized_fill_n(cells_, count, GridCell{});
}

CellPool::~CellPool() {
    munmap(cells_, bytes_);
}

// The whole pool is taken at the start, as xterm takes its saved lines: the
// loader's size stays the same however long the session runs.
TermGrid::TermGrid() : cells_(static_cast<std::size_t>(kHistoryLines + 2 * kRows) * kColumns) {
    line_sizes_.resize(static_cast<std::size_t>(kHistoryLines) + 2 * kRows, kSingleSize);
    history_.resize(kHistoryLines);
    for (int s = 0; s < 2; ++s) {
        for (int r = 0; r < kRows; ++r) rows_[s][r] = NewLine();
    }
}

int TermGrid::NewLine() {
    if (free_lines_.empty()) return lines_used_++;
    const int line = free_lines_.back();
    free_lines_.pop_back();
    return line;
}

void TermGrid::ClearHistory() {
    for (int i = 0; i < history_count_; ++i) {
        free_lines_.push_back(history_[(history_start_ + i) % kHistoryLines]);
    }
    history_start_ = history_count_ = 0;
}

int TermGrid::ToHistory(int line) {
    ++scrolled_off_;
    if (history_count_ < kHistoryLines) {
        history_[(history_start_ + history_count_) % kHistoryLines] = line;
        ++history_count_;
        return NewLine();
    }
    const int oldest = history_[history_start_];
    history_[history_start_] = line;
    history_start_ = (history_start_ + 1) % kHistoryLines;
    return oldest;
}

int TermGrid::PoolLine(int line) const {
    if (line >= 0) return line < kRows ? rows_[alt_][line] : -1;
    const int back = -line - 1;  // 0: the newest
    if (back >= history()) return -1;
    return history_[(history_start_ + history_count_ - 1 - back) % kHistoryLines];
}

const GridCell* TermGrid::Line(int line) const {
    const int pool = PoolLine(line);
    return pool < 0 ? nullptr : Cells(pool);
}

LineSize TermGrid::LineSizeOf(int line) const {
    const int pool = PoolLine(line);
    return pool < 0 ? kSingleSize : line_sizes_[pool];
}

void TermGrid::Erase(const GridRect& rect, const GridCell& blank, uint8_t keep) {
    for (int r = rect.top; r < rect.bottom; ++r) {
        GridCell* row = Row(r);
        for (int c = rect.left; c < rect.right; ++c) {
            if (!(row[c].flags & keep)) row[c] = blank;
        }
    }
}

void TermGrid::Move(const GridRect& dest, const GridRect& src) {
    const int height = src.bottom - src.top;
    const int width = src.right - src.left;
    // Rows in the order that reads each source row before it is overwritten.
    const bool up = dest.top <= src.top;
    for (int i = 0; i < height; ++i) {
        const int k = up ? i : height - 1 - i;
        GridCell* from = Row(src.top + k) + src.left;
        GridCell* to = Row(dest.top + k) + dest.left;
        std::memmove(static_cast<void*>(to), from, static_cast<std::size_t>(width) * sizeof *to);
    }
}

void TermGrid::Blank(GridCell* line, const GridCell& blank) {
    // A flood scrolls once a line: a copy of a blank line costs a fraction
    // of storing the cells one by one.
    if (!(blank_line_[0] == blank)) std::fill_n(blank_line_, kColumns, blank);
    std::memcpy(static_cast<void*>(line), blank_line_, sizeof blank_line_);
}

void TermGrid::Scroll(const GridRect& rect, int downward, int rightward, const GridCell& blank) {
    const int height = rect.bottom - rect.top;
    const int width = rect.right - rect.left;
    for (int r = rect.top; r < rect.bottom; ++r) touched_ |= 1u << r;
    if (rightward == 0 && rect.left == 0 && rect.right == kColumns) {
        // Whole lines: the table of rows turns, only the new lines are
        // written. Lines that scroll off the top of the primary screen's
        // whole height join the scrollback, however many at once.
        int* rows = rows_[alt_];
        const bool keep = !alt_ && rect.top == 0 && rect.bottom == kRows;
        const int count = std::min(std::abs(downward), height);
        for (int n = 0; n < count; ++n) {
            int line;
            if (downward > 0) {
                line = rows[rect.top];
                std::copy(rows + rect.top + 1, rows + rect.bottom, rows + rect.top);
                if (keep) line = ToHistory(line);
                rows[rect.bottom - 1] = line;
            } else {
                line = rows[rect.bottom - 1];
                std::copy_backward(rows + rect.top, rows + rect.bottom - 1, rows + rect.bottom);
                rows[rect.top] = line;
            }
            Blank(Cells(line), blank);
            line_sizes_[line] = kSingleSize;
        }
        return;
    }
    // Part of the width (insert and delete characters, left and right
    // margins): the cells move.
    if (std::abs(downward) >= height || std::abs(rightward) >= width) {
        Erase(rect, blank);
        return;
    }
    GridRect src = rect, dest = rect, vacated = rect;
    if (downward > 0) {
        src.top += downward;
        dest.bottom -= downward;
        vacated.top = rect.bottom - downward;
    } else if (downward < 0) {
        src.bottom += downward;
        dest.top -= downward;
        vacated.bottom = rect.top - downward;
    }
    if (rightward > 0) {
        src.left += rightward;
        dest.right -= rightward;
        vacated.left = rect.right - rightward;
    } else if (rightward < 0) {
        src.right += rightward;
        dest.left -= rightward;
        vacated.right = rect.left - rightward;
    }
    Move(dest, src);
    Erase(vacated, blank);
}

}  // namespace loader
