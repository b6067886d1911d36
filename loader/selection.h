// A selection on the terminal's screen as an X terminal makes it: a drag
// selects the cells from where the button went down to where it is now, a
// double click the words under it (and a drag on from there whole words), a
// triple click whole lines. Lines are numbered as DosScreen numbers them
// (0 the live screen's top row, negative into the scrollback). Knows no
// screen: the text of a line comes from the caller.
#pragma once

#include <functional>
#include <string>

namespace loader {

struct CellPos {
    int line = 0;
    int col = 0;
    bool operator==(const CellPos&) const = default;
};

// From `start` up to but not including `end`; empty when they are equal.
struct CellRange {
    CellPos start, end;
    bool Empty() const { return start == end; }
};

// The text of a line (UTF-8, a character per column, trailing blanks dropped).
using LineSource = std::function<std::string(int line)>;

class Selection {
  public:
    static constexpr int kColumns = 80;

    // The button went down at `at`: 1 for a click, 2 double, 3 triple.
    void Press(CellPos at, int clicks);
    // The pointer moved with the button down.
    void Drag(CellPos to);
    // No selection any more.
    void Clear();
    // The cells selected now: nothing after a mere click.
    CellRange Range(const LineSource& text) const;
    // The text of a range: its lines joined with "\n", without the blanks
    // past the end of a line's text.
    static std::string Text(const CellRange& range, const LineSource& text);

  private:
    CellPos anchor_, head_;
    int unit_ = 0;  // 0 none, 1 characters, 2 words, 3 lines
    bool moved_ = false;
};

// Whether a character belongs to a word for a double click: anything but
// blanks and the quotes, brackets and separators around words in a shell
// line (so a path or an address is one word).
bool WordCharacter(char32_t c);

}  // namespace loader
