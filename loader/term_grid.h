// The cells of the terminal's two screens and of the primary screen's
// scrollback. Rows are lines of a pool addressed through a table per screen,
// so scrolling a region turns that table (a few integers a line) instead of
// moving cells; a line scrolled off the top of the primary screen's whole
// height joins the scrollback, a ring that hands its oldest line back for
// reuse once it holds kHistoryLines. Memory: (kHistoryLines + 2 * kRows)
// lines of kColumns cells of 8 bytes, 6.4 MB, taken at the start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace loader {

struct GridCell;

// The pool's cells, mapped on their own and left out of every fork: the
// keeper of a program's session is a fork of the loader that never reads
// them, and a fork would copy an entry of its page tables for each of their
// 1,600 pages and count them in the keeper's size.
class CellPool {
  public:
    explicit CellPool(std::size_t count);
    ~CellPool();
    CellPool(const CellPool&) = delete;
    CellPool& operator=(const CellPool&) = delete;
    GridCell* data() const { return cells_; }

  private:
    GridCell* cells_ = nullptr;
    std::size_t bytes_ = 0;
};

struct GridCell {
    static constexpr uint8_t kUnderline = 1;
    // The right half of a double-width character: no character of its own.
    static constexpr uint8_t kWideRight = 2;
    // Kept by a selective erase (DECSCA).
    static constexpr uint8_t kProtected = 4;
    // In a guarded area (SPA to EPA): kept by every erase.
    static constexpr uint8_t kGuarded = 8;

    char32_t ch = 0;      // 0: blank
    uint8_t attr = 0x07;  // the attribute byte of mode 03h
    uint8_t flags = 0;

    bool operator==(const GridCell&) const = default;
};

// How a line is drawn (DECDWL, DECDHL): each of its characters twice as
// wide (the line holds half as many), and at double height the top or the
// bottom half of a twice-tall character.
enum LineSize : uint8_t {
    kSingleSize = 0,
    kDoubleWidth = 1,
    kDoubleHeightTop = 2,
    kDoubleHeightBottom = 3,
};

// Rows [top, bottom) and columns [left, right) of the live screen.
struct GridRect {
    int top, bottom, left, right;
};

class TermGrid {
  public:
    static constexpr int kColumns = 80;
    static constexpr int kRows = 25;
    static constexpr int kHistoryLines = 10000;

    TermGrid();

    // Which screen the live rows are: the primary or the alternate one. The
    // other keeps its cells; the alternate screen has no scrollback.
    void SetAlternate(bool on) {
        if (on != alt_) touched_ = kAllRows;
        alt_ = on;
    }
    bool alternate() const { return alt_; }

    // A live row of the current screen (0 .. kRows - 1), kColumns cells.
    GridCell* Row(int row) {
        touched_ |= 1u << row;
        return Cells(rows_[alt_][row]);
    }
    // A line of the current screen as DosScreen numbers them: 0 .. kRows - 1
    // the live rows, -1 the newest line of the scrollback, -history() the
    // oldest (none on the alternate screen). Null outside.
    const GridCell* Line(int line) const;
    int history() const { return alt_ ? 0 : history_count_; }
    // The size of a live row, and of a line numbered as Line numbers them
    // (kSingleSize outside). It goes with the line: into the scrollback,
    // and along when a scroll turns the rows; a new line is single size.
    void SetLineSize(int row, LineSize size) {
        touched_ |= 1u << row;
        line_sizes_[rows_[alt_][row]] = size;
    }
    LineSize LineSizeOf(int line) const;
    // The live rows whose cells or size may have changed since the last
    // call (bit r: row r; every row at the start and after a change of
    // screen); the record starts again empty.
    uint32_t TakeTouchedRows() {
        const uint32_t rows = touched_;
        touched_ = 0;
        return rows;
    }
    static constexpr uint32_t kAllRows = (1u << kRows) - 1;

    // Lines that ever joined the scrollback (lines scrolled off the top of
    // the primary screen), also counting those dropped since.
    int64_t scrolled_off() const { return scrolled_off_; }

    // The scrollback emptied (ED 3, as `clear` asks); its lines are used
    // again.
    void ClearHistory();
    // Cells of `rect` set to `blank`, but for those with any of the flags
    // `keep` (kProtected for a selective erase, kGuarded for any a program
    // asks for).
    void Erase(const GridRect& rect, const GridCell& blank, uint8_t keep = 0);
    // The contents of `rect` moved up by `downward` rows (down when negative)
    // and left by `rightward` columns (right when negative), the cells left
    // behind set to `blank`, as a terminal scrolls a region.
    void Scroll(const GridRect& rect, int downward, int rightward, const GridCell& blank);
    // The cells of `src` copied to `dest`, of the same size.
    void Move(const GridRect& dest, const GridRect& src);

  private:
    GridCell* Cells(int line) { return cells_.data() + static_cast<std::size_t>(line) * kColumns; }
    const GridCell* Cells(int line) const {
        return cells_.data() + static_cast<std::size_t>(line) * kColumns;
    }
    int NewLine();
    // The pool line of a line numbered as Line numbers them; -1 outside.
    int PoolLine(int line) const;
    // A whole line set to `blank`.
    void Blank(GridCell* line, const GridCell& blank);
    // `line` joins the scrollback; returns a line to use in its place.
    int ToHistory(int line);

    CellPool cells_;
    std::vector<LineSize> line_sizes_;  // one per pool line
    int lines_used_ = 0;                // of the pool, handed out in order
    std::vector<int> free_lines_;       // of the pool, given back by ClearHistory
    int rows_[2][kRows];                // pool line of each live row, primary and alternate
    bool alt_ = false;
    uint32_t touched_ = kAllRows;
    std::vector<int> history_;  // pool lines, a ring from history_start_
    int history_start_ = 0;
    int history_count_ = 0;
    int64_t scrolled_off_ = 0;
    GridCell blank_line_[kColumns];  // the last blank a scroll filled with
};

}  // namespace loader
