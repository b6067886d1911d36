// The DOS screen through a whole session: the built loader and menu, headless
// with a script, run an entry whose program prints in colour and moves the
// cursor; afterwards View OS Screen (F5) shows that program's screen.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "formats/entry_record.h"
#include "tests/core/spine_support.h"
#include "tests/e2e/shot_text.h"
#include "tests/loader/text_screen.h"

namespace pc {
extern const uint8_t kRomFont8x16[4096];
}

namespace {

using spine_test::ProcessOptions;
using spine_test::ProcessResult;
using spine_test::ReadFile;
using spine_test::TempDir;
using spine_test::WriteFile;

constexpr std::size_t kRecord = formats::kRecordSize;
constexpr int kSlots = formats::kEntrySlots;

using text_screen::Lines;

// Pixels of one colour in the 8 x 16 cell at row, column of a text-mode shot.
int CellPixels(const shot_text::Picture& pic, int row, int col, uint32_t colour) {
    int n = 0;
    for (int y = row * 16; y < row * 16 + 16; ++y) {
        for (int x = col * 8; x < col * 8 + 8; ++x) n += pic.At(x, y) == colour;
    }
    return n;
}

class TerminalE2e : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* f : {"DV0594.EXE", "DORVEK.OVL", "dorvek"}) {
            spine_test::CopyFile(std::string(DORVEK_DIST_DIR) + "/" + f, dir_ / f);
        }
    }
    // Entry a runs `file` (a DOS path) with `parameter`.
    void Entry(const std::string& name, const std::string& file, const std::string& parameter) {
        std::string dat(kSlots * kRecord, '\0');
        auto put = [&](std::size_t at, const std::string& s) {
            dat[at] = static_cast<char>(s.size());
            dat.replace(at + 1, s.size(), s);
        };
        put(0, name);
        put(21, file);
        put(92, parameter);
        WriteFile(dir_ / "DORVEK.DAT", dat);
    }
    ProcessResult Run(const std::string& script) {
        WriteFile(dir_ / "script.txt", script);
        ProcessOptions opt;
        opt.cwd = dir_.path();
        opt.timeout_ms = 30000;
        opt.env = {{"DORVEK_VIDEO", "headless"},       {"DORVEK_SCRIPT", dir_ / "script.txt"},
                   {"DORVEK_LOWMEM_FD", std::nullopt}, {"DORVEK_DRIVE_C", std::nullopt},
                   {"DORVEK_DRIVE_D", dir_.path()},    {"LANG", "C.UTF-8"}};
        return spine_test::RunProcess({dir_ / "dorvek"}, opt);
    }
    // Runs entry a, then View OS Screen (F5) writes dos.txt and dos.png. The
    // first start shows the intro, which takes a key; the main screen
    // swallows Enter; with Verify on, "y" answers the question before the run.
    ProcessResult RunFirstEntryAndViewOsScreen() {
        return Run(
            "key enter\n"
            "key a\n"
            "key y\n"
            "key f5\n"
            "text dos.txt\n"
            "shot dos.png\n"
            "key x\n"
            "key alt+x\n"
            "key y\n");
    }
    TempDir dir_;
};

TEST_F(TerminalE2e, ViewOsScreenShowsWhatTheProgramPrinted) {
    WriteFile(dir_ / "show",
              "#!/bin/sh\n"
              "printf 'plain \\033[1;33myellow\\033[0m \\033[44mon blue\\033[0m %s\\n' \"$1\"\n"
              "printf '\\342\\224\\214\\342\\224\\200\\342\\224\\220 caf\\303\\251\\n'\n"
              "printf '\\033[20;41Hat 20,41'\n"
              "exit 7\n",
              0755);
    Entry("Show", "D:\\SHOW", "word");
    ProcessResult r = RunFirstEntryAndViewOsScreen();
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> rows = Lines(ReadFile(dir_ / "dos.txt"));
    ASSERT_EQ(rows.size(), 25u) << ReadFile(dir_ / "dos.txt");
    std::string all = ReadFile(dir_ / "dos.txt");
    EXPECT_EQ(rows[0], "Dorvek loader") << all;
    // The command line as a DOS prompt shows it, then the program's lines.
    int prompt = -1;
    for (int i = 0; i < 25; ++i) {
        if (rows[i].find(">D:\\SHOW.EXE word") != std::string::npos) prompt = i;
    }
    ASSERT_GE(prompt, 0) << all;
    EXPECT_EQ(rows[prompt], "D:\\>D:\\SHOW.EXE word") << "the current directory before '>'";
    EXPECT_EQ(rows[prompt + 1], "plain yellow on blue word") << all;
    EXPECT_EQ(rows[prompt + 2], "┌─┐ café") << all;
    EXPECT_EQ(rows[19], std::string(40, ' ') + "at 20,41") << all;
    EXPECT_EQ(rows[20], "ended with exit status 7") << all;

    shot_text::Picture pic = shot_text::Load(dir_ / "dos.png");
    ASSERT_EQ(pic.width, 640);
    ASSERT_EQ(pic.height, 400);
    const int line = prompt + 1;
    EXPECT_GT(CellPixels(pic, line, 0, 0xAAAAAA), 10) << "'p' in light grey";
    EXPECT_GT(CellPixels(pic, line, 6, 0xFFFF55), 10) << "'y' in bright yellow";
    EXPECT_EQ(CellPixels(pic, line, 6, 0xAAAAAA), 0);
    EXPECT_GT(CellPixels(pic, line, 13, 0x0000AA), 40) << "'o' on blue";
    EXPECT_GT(CellPixels(pic, line, 13, 0xAAAAAA), 10);
}

TEST_F(TerminalE2e, LineDrawingAndStandInsShowAsTheirNearestGlyphs) {
    // A box in the DEC special graphics set, as curses draws one; then €,
    // ◆, β and a double-width 日; then default text on a light grey of the
    // 256 colours.
    WriteFile(dir_ / "draw",
              "#!/bin/sh\n"
              "printf '\\033(0lqqk\\nx  x\\nmqqj\\033(B\\n'\n"
              "printf '12 \\342\\202\\254 \\342\\227\\206 \\316\\262 \\346\\227\\245x\\n'\n"
              "printf '\\033[48;5;250mgrey\\033[0m\\n'\n",
              0755);
    Entry("Draw", "D:\\DRAW", "");
    ProcessResult r = RunFirstEntryAndViewOsScreen();
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::string all = ReadFile(dir_ / "dos.txt");
    std::vector<std::string> rows = Lines(all);
    ASSERT_EQ(rows.size(), 25u) << all;
    int top = -1;
    for (int i = 0; i < 25; ++i) {
        if (rows[i] == "┌──┐") top = i;
    }
    ASSERT_GE(top, 0) << all;
    ASSERT_LT(top + 4, 25) << all;
    EXPECT_EQ(rows[top + 1], "│  │") << all;
    EXPECT_EQ(rows[top + 2], "└──┘") << all;
    EXPECT_EQ(rows[top + 3], "12 E ♦ ß ■ x") << all;
    EXPECT_EQ(rows[top + 4], "grey") << all;

    // 'g' on light grey: the text dark grey, not light grey on light grey.
    shot_text::Picture pic = shot_text::Load(dir_ / "dos.png");
    ASSERT_EQ(pic.height, 400);
    EXPECT_GT(CellPixels(pic, top + 4, 0, 0x555555), 10);
    EXPECT_GT(CellPixels(pic, top + 4, 0, 0xAAAAAA), 40);
}

TEST_F(TerminalE2e, AProgramThatCannotStartLeavesALineSayingWhy) {
    WriteFile(dir_ / "DATA.EXE", "not a program", 0644);
    Entry("Data", "D:\\DATA.EXE", "");
    ProcessResult r =
        Run("key enter\n"
            "key a\n"
            "key y\n"
            "key space\n"  // the DOS screen that says why
            "key enter\n"  // the menu's box with the DOS error
            "key f5\n"
            "text dos.txt\n"
            "key x\n"
            "key alt+x\n"
            "key y\n");
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::string all = ReadFile(dir_ / "dos.txt");
    std::vector<std::string> rows = Lines(all);
    ASSERT_EQ(rows.size(), 25u) << all;
    EXPECT_EQ(rows[3], "D:\\>D:\\DATA.EXE") << all;
    EXPECT_EQ(rows[4], "not started, DOS error 5 (access denied)") << all;
    EXPECT_EQ(rows[5], "Press any key to return to Dorvek . . .") << all;
}

// A program that prints 200 numbered lines: afterwards View OS Screen opens
// on its last screen, Shift+PgUp goes back to the first of them and
// Shift+PgDn forward to the last screen again.
TEST_F(TerminalE2e, ViewOsScreenScrollsBackToTheFirstOf200Lines) {
    WriteFile(dir_ / "count",
              "#!/bin/sh\n"
              "i=1\n"
              "while [ $i -le 200 ]; do echo \"number $i\"; i=$((i + 1)); done\n",
              0755);
    Entry("Count", "D:\\COUNT", "");
    std::string script = "key enter\nkey a\nkey y\nkey f5\ntext last.txt\n";
    for (int i = 0; i < 9; ++i) script += "key shift+pgup\n";
    script += "text first.txt\n";
    for (int i = 0; i < 9; ++i) script += "key shift+pgdn\n";
    script += "text again.txt\nkey x\nkey alt+x\nkey y\n";
    ProcessResult r = Run(script);
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.err;

    auto row_of = [](const std::vector<std::string>& rows, const std::string& line) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i] == line) return static_cast<int>(i);
        }
        return -1;
    };
    const std::string last = ReadFile(dir_ / "last.txt");
    const std::vector<std::string> last_rows = Lines(last);
    ASSERT_EQ(last_rows.size(), 25u) << last;
    EXPECT_GE(row_of(last_rows, "number 200"), 0) << last;
    EXPECT_GE(row_of(last_rows, "ended with exit status 0"), 0) << last;
    EXPECT_LT(row_of(last_rows, "number 100"), 0) << last;

    // Nine pages reach past the oldest row: the session's first lines.
    const std::string first = ReadFile(dir_ / "first.txt");
    const std::vector<std::string> first_rows = Lines(first);
    ASSERT_EQ(first_rows.size(), 25u) << first;
    EXPECT_EQ(first_rows[0], "Dorvek loader") << first;
    const int one = row_of(first_rows, "number 1");
    ASSERT_GE(one, 0) << first;
    ASSERT_LT(one, 20) << first;
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(first_rows[one + i], "number " + std::to_string(1 + i));

    EXPECT_EQ(ReadFile(dir_ / "again.txt"), last) << "Shift+PgDn comes back to the last screen";
}

// Double-width and double-height rows as xterm draws them: each character
// twice as wide (the row holds 40), in double height the top or the bottom
// half of a character twice as tall. The shot is taken while the program
// runs, as the window shows it.
TEST_F(TerminalE2e, DoubleSizeRowsShowTheirCharactersTwiceAsLarge) {
    WriteFile(dir_ / "big",
              "#!/bin/sh\n"
              "printf '\\033[2J\\033[H\\033#6Wide\\r\\n\\033#3Tall\\r\\n\\033#4Tall\\r\\n'\n"
              "printf '\\033#6%045d' 0\n"
              "read line\n",
              0755);
    Entry("Big", "D:\\BIG", "");
    ProcessResult r =
        Run("key enter\nkey a\nkey y\n"
            "text big.txt\nshot big.png\n"
            "mouse 20 8\ndown left\nmouse 40 8\nup left\nshot selected.png\n"
            "key enter\n"
            "key alt+x\nkey y\n");
    ASSERT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::string all = ReadFile(dir_ / "big.txt");
    std::vector<std::string> rows = Lines(all);
    ASSERT_EQ(rows.size(), 25u) << all;
    // The text of each row is its characters; 45 digits wrap after 40.
    EXPECT_EQ(rows[0], "Wide") << all;
    EXPECT_EQ(rows[1], "Tall") << all;
    EXPECT_EQ(rows[2], "Tall") << all;
    EXPECT_EQ(rows[3], std::string(40, '0')) << all;
    EXPECT_EQ(rows[4], "00000") << all;

    shot_text::Picture pic = shot_text::Load(dir_ / "big.png");
    ASSERT_EQ(pic.width, 640);
    ASSERT_EQ(pic.height, 400);
    // Pixel (x, y) of a row: the ROM font's bit of its character at column
    // x / 2 of the doubled cell, scan line y of a double-width row, y / 2 in
    // the top half of double height, 8 + y / 2 in the bottom half.
    struct Row {
        int row;
        const char* text;
        int first_line;
        bool tall;
    };
    const Row kRows[] = {{0, "Wide", 0, false},
                         {1, "Tall", 0, true},
                         {2, "Tall", 8, true},
                         {3, "0000000000000000000000000000000000000000", 0, false}};
    for (const Row& row : kRows) {
        int wrong = 0;
        for (int y = 0; y < 16; ++y) {
            const int line = row.tall ? row.first_line + y / 2 : y;
            for (int x = 0; x < 640; ++x) {
                const std::size_t c = static_cast<std::size_t>(x / 16);
                const uint8_t ch =
                    c < std::strlen(row.text) ? static_cast<uint8_t>(row.text[c]) : ' ';
                const bool lit = pc::kRomFont8x16[ch * 16 + line] & (0x80 >> (x % 16 / 2));
                wrong += pic.At(x, row.row * 16 + y) != (lit ? 0xAAAAAAu : 0x000000u);
            }
        }
        EXPECT_EQ(wrong, 0) << "row " << row.row << " " << row.text;
    }
    EXPECT_GT(CellPixels(pic, 4, 0, 0xAAAAAA), 10) << "the wrapped digits at single size";
    EXPECT_EQ(CellPixels(pic, 4, 6, 0xAAAAAA), 0);

    // A drag from the pixel over "i" to the one over "d" selects "id",
    // shown reversed where they are drawn.
    shot_text::Picture selected = shot_text::Load(dir_ / "selected.png");
    ASSERT_EQ(selected.height, 400);
    auto grey = [&](int from_x, int to_x) {
        int n = 0;
        for (int y = 0; y < 16; ++y) {
            for (int x = from_x; x < to_x; ++x) n += selected.At(x, y) == 0xAAAAAA;
        }
        return n;
    };
    EXPECT_GT(grey(16, 48), 32 * 16 / 2) << "'id' on light grey";
    EXPECT_LT(grey(0, 16), 16 * 16 / 2) << "'W' not selected";
    EXPECT_LT(grey(48, 64), 16 * 16 / 2) << "'e' not selected";
}

}  // namespace
