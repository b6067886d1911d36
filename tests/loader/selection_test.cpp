// Selections as an X terminal makes them: drags, double clicks on words,
// triple clicks on lines, and the text they copy.
#include "loader/selection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using loader::CellPos;
using loader::CellRange;
using loader::Selection;

// Lines -1 (in the scrollback) to 2 of a screen.
std::string Line(int line) {
    static const std::vector<std::string> kLines = {
        "old line in the history",
        "$ ls /usr/share/doc \"quoted word\" (paren)",
        "caf\xc3\xa9 na\xc3\xafve",
        "",
    };
    // Line -1 is index 0. Any line outside the table reads as empty, so a drag may run past the
    // last text.
    const int i = line + 1;
    return i >= 0 && i < static_cast<int>(kLines.size()) ? kLines[i] : "";
}

// One row of the table: a press, a drag, and the range and text that must come out.
struct Gesture {
    const char* name;
    CellPos press;
    int clicks;
    CellPos drag;  // where the pointer ends; the press position for none
    // The end is exclusive: a drag from column 2 to column 5 gives 2 to 6, four cells.
    CellRange range;
    const char* text;
};
constexpr Gesture kGestures[] = {
    {"a click alone selects nothing", {0, 3}, 1, {0, 3}, {{0, 0}, {0, 0}}, ""},
    {"a drag right", {0, 2}, 1, {0, 5}, {{0, 2}, {0, 6}}, "ls /"},
    {"a drag left selects the same cells", {0, 5}, 1, {0, 2}, {{0, 2}, {0, 6}}, "ls /"},
    {"a drag over lines", {0, 39}, 1, {1, 3}, {{0, 39}, {1, 4}}, "n)\ncaf\xc3\xa9"},
    {"a drag up into the history", {0, 1}, 1, {-1, 20}, {{-1, 20}, {0, 2}}, "ory\n$ "},
    {"a drag past the line's end drops its blanks", {1, 8}, 1, {1, 60}, {{1, 8}, {1, 61}}, "ve"},
    {"a drag to the last column ends the line", {2, 0}, 1, {2, 79}, {{2, 0}, {3, 0}}, ""},
    {"a double click on a path", {0, 9}, 2, {0, 9}, {{0, 5}, {0, 19}}, "/usr/share/doc"},
    {"a double click inside quotes", {0, 22}, 2, {0, 22}, {{0, 21}, {0, 27}}, "quoted"},
    {"a double click on a blank", {0, 4}, 2, {0, 4}, {{0, 4}, {0, 5}}, " "},
    {"a double click on a non-ASCII word", {1, 2}, 2, {1, 2}, {{1, 0}, {1, 4}}, "caf\xc3\xa9"},
    {"a double click dragged on takes whole words",
     {0, 2},
     2,
     {0, 23},
     {{0, 2}, {0, 27}},
     "ls /usr/share/doc \"quoted"},
    {"a triple click", {1, 6}, 3, {1, 6}, {{1, 0}, {2, 0}}, "caf\xc3\xa9 na\xc3\xafve"},
    {"a triple click dragged over lines",
     {-1, 3},
     3,
     {0, 0},
     {{-1, 0}, {1, 0}},
     "old line in the history\n$ ls /usr/share/doc \"quoted word\" (paren)"},
};

// Turns a range into text such as "0:2-0:6", so a failed comparison prints readable positions.
std::string Describe(const CellRange& r) {
    return std::to_string(r.start.line) + ":" + std::to_string(r.start.col) + "-" +
           std::to_string(r.end.line) + ":" + std::to_string(r.end.col);
}

TEST(Selection, GesturesSelectWhatAnXTerminalSelects) {
    for (const Gesture& g : kGestures) {
        Selection s;
        s.Press(g.press, g.clicks);
        // Rows without a drag still call this with the press position, which must not turn a
        // single click into a one-cell selection.
        s.Drag(g.drag);
        // Range needs the line reader because word and line limits depend on the text.
        const CellRange r = s.Range(&Line);
        EXPECT_EQ(Describe(r), Describe(g.range)) << g.name;
        EXPECT_EQ(Selection::Text(r, &Line), g.text) << g.name;
    }
}

TEST(Selection, ClearForgetsTheSelectionAndLaterDragsDoNothing) {
    Selection s;
    s.Press({0, 0}, 1);
    s.Drag({0, 4});
    // Shows that there was something to clear; otherwise the last check could pass for no reason.
    EXPECT_FALSE(s.Range(&Line).Empty());
    s.Clear();
    // No new press comes first, so this drag has no starting point to extend from.
    s.Drag({0, 9});
    EXPECT_TRUE(s.Range(&Line).Empty());
}

}  // namespace
