// Plain text written straight into the grid (dos_screen_text.cpp) against
// libvterm putting every character itself: random streams of text mixed
// with what changes where text goes and how it looks (wrap, insert mode,
// character sets and shifts, double-width lines, REP, protected cells,
// margins, the alternate screen, long sequences that are passed on unread)
// must leave the same screen, cursor, answers and history, fed in the same
// random pieces.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "loader/dos_screen.h"
#include "platform/devices/lowmem.h"
#include "platform/devices/machine.h"
#include "tests/loader/text_screen.h"

namespace {

using loader::DosScreen;

using text_screen::Printable;

// What a user and the program can tell of a screen.
struct Shot {
    std::vector<uint8_t> cells;  // the text screen: characters, attributes
    std::vector<uint8_t> underlines;
    uint16_t cursor = 0;
    std::string output;  // answers to the program
    bool operator==(const Shot&) const = default;
};

Shot Take(DosScreen& s) {
    Shot shot;
    s.Restore();  // writes the screen whether it changed or not
    const uint8_t* low = pc::LowMemory() + 0xB8000;
    shot.cells.assign(low, low + DosScreen::kRows * DosScreen::kColumns * 2);
    const uint8_t* u = s.UnderlineMap();
    shot.underlines.assign(u, u + DosScreen::kRows * DosScreen::kColumns);
    shot.cursor = s.CursorWord();
    shot.output = s.TakeOutput();
    return shot;
}

std::string Rows(const Shot& shot) {
    std::string out;
    for (int r = 0; r < DosScreen::kRows; ++r) {
        std::string row;
        for (int c = 0; c < DosScreen::kColumns; ++c) {
            row += static_cast<char>(shot.cells[(r * DosScreen::kColumns + c) * 2]);
        }
        out += Printable(row) + "\n";
    }
    char cursor[32];
    std::snprintf(cursor, sizeof cursor, "cursor %d,%d\n", shot.cursor >> 8, shot.cursor & 0xFF);
    return out + cursor;
}

// What a stream is made of besides text, in groups.
struct Group {
    const char* what;
    std::vector<std::string> pieces;
};
const Group kGroups[] = {
    {"controls", {"\r\n", "\n", "\r", "\b", "\t", "\x07", "\x7f"}},
    // A combining mark, a wide character, bytes that are not UTF-8, a cut
    // sequence.
    {"other text", {"\xc3\xa9", "\xe4\xb8\xad", "e\xcc\x81", "\xff", "\xc3"}},
    {"pen", {"\x1b[1;31m", "\x1b[0m", "\x1b[44m", "\x1b[7m", "\x1b[4m", "\x1b[5m"}},
    {"insert mode", {"\x1b[4h", "\x1b[4l"}},
    {"G0, G1, shifts", {"\x1b(0", "\x1b(B", "\x1b)0", "\x1b)B", "\x1b(A", "\x0e", "\x0f"}},
    {"G2, G3", {"\x1b*0", "\x1b+A", "\x1bn", "\x1bo"}},
    {"autowrap", {"\x1b[?7l", "\x1b[?7h"}},
    {"line sizes, DECALN", {"\x1b#6", "\x1b#3", "\x1b#4", "\x1b#5", "\x1b#8"}},
    // After a character of its own: after a mark or bytes that are not
    // UTF-8 libvterm 0.1.4 repeats for ever.
    {"REP", {"x\x1b[3b", "y\x1b[b"}},
    {"protected cells", {"\x1b[1\"q", "\x1b[0\"q", "\x1b[?K", "\x1b[?2J"}},
    {"region, origin", {"\x1b[5;20r", "\x1b[r", "\x1b[?6h", "\x1b[?6l"}},
    {"editing", {"\x1b[2@", "\x1b[3P", "\x1b[2K", "\x1b[J", "\x1b[2L", "\x1b[M"}},
    // CUF, CUB, DECSC, DECRC, RI, IND, NEL.
    {"moves", {"\x1b[3C", "\x1b[2D", "\x1b\x37", "\x1b\x38", "\x1bM", "\x1b\x44", "\x1b\x45"}},
    {"left, right margins", {"\x1b[?69h\x1b[5;40s", "\x1b[?69l"}},
    {"screens, resets", {"\x1b[?1049h", "\x1b[?1049l", "\x1b[!p", "\x1b[3J"}},
    {"answers", {"\x1b[6n", "\x1b[c"}},
    // Passed on unread: a CSI too long to hold, a long string.
    {"long",
     {"\x1b[" + std::string(300, '1') + "4h", "\x1b]0;" + std::string(5000, 'x') + "\x07",
      "\x1bPtext\x1b\\"}},
};

// One piece of a stream: mostly text, made up as it is drawn.
std::string Piece(std::mt19937& rng) {
    std::uniform_int_distribution<int> kind(0, 99);
    const int k = kind(rng);
    if (k < 45) {
        // Printable ASCII, mostly short, sometimes longer than a line.
        std::uniform_int_distribution<int> len(1, k < 5 ? 400 : 90);
        std::uniform_int_distribution<int> ch(0x20, 0x7E);
        std::string text(static_cast<std::size_t>(len(rng)), ' ');
        for (char& c : text) c = static_cast<char>(ch(rng));
        return text;
    }
    if (k < 52) {
        // Near the right edge more often than anywhere else.
        std::uniform_int_distribution<int> row(1, 25), col(70, 81), any(1, 80);
        char seq[24];
        std::snprintf(seq, sizeof seq, "\x1b[%d;%dH", row(rng), k < 49 ? col(rng) : any(rng));
        return seq;
    }
    if (k == 52) return "\x1b\x63";  // now and then a full reset
    std::uniform_int_distribution<std::size_t> group(0, std::size(kGroups) - 1);
    const std::vector<std::string>& pieces = kGroups[group(rng)].pieces;
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    return pieces[pick(rng)];
}

class DosScreenTextTest : public ::testing::Test {
  protected:
    void SetUp() override { pc::BootTestMachine(); }
};

TEST_F(DosScreenTextTest, DirectTextLeavesTheScreenLibvtermWould) {
    for (unsigned seed = 1; seed <= 60; ++seed) {
        std::mt19937 rng(seed);
        DosScreen direct, reference;
        reference.SetDirectText(false);
        std::string stream;
        for (int p = 0; p < 300; ++p) stream += Piece(rng);
        // Fed in pieces cut anywhere, the same for both.
        std::uniform_int_distribution<std::size_t> cut(1, 700);
        for (std::size_t at = 0, n = 0; at < stream.size(); ++n) {
            const std::size_t len = std::min(cut(rng), stream.size() - at);
            direct.Feed(std::string_view(stream).substr(at, len));
            reference.Feed(std::string_view(stream).substr(at, len));
            at += len;
            const Shot got = Take(direct), want = Take(reference);
            if (got != want) {
                const std::size_t from = at > 300 ? at - 300 : 0;
                ADD_FAILURE() << "seed " << seed << ", piece " << n << ", after ..."
                              << Printable(stream.substr(from, at - from)) << "\ndirect:\n"
                              << Rows(got) << "libvterm:\n"
                              << Rows(want) << "answers " << Printable(got.output) << " / "
                              << Printable(want.output);
                return;
            }
        }
        ASSERT_EQ(direct.HistoryLines(), reference.HistoryLines()) << "seed " << seed;
        for (int line = -direct.HistoryLines(); line < 0; ++line) {
            uint8_t a[DosScreen::kColumns * 2], b[DosScreen::kColumns * 2];
            ASSERT_TRUE(direct.HistoryCells(line, a));
            ASSERT_TRUE(reference.HistoryCells(line, b));
            ASSERT_TRUE(std::equal(a, a + sizeof a, b)) << "seed " << seed << ", line " << line;
        }
    }
}

}  // namespace
