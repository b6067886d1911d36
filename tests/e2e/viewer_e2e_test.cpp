// The documentation viewer and the task screen in the built menu, run
// headless with a script; the text screen is read back from `text` dumps.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "actions/entries.h"
#include "tests/core/spine_support.h"

namespace {

using spine_test::ProcessOptions;
using spine_test::ProcessResult;
using spine_test::ReadFile;
using spine_test::TempDir;
using spine_test::WriteFile;

// The rows of a text dump, each as UTF-8.
std::vector<std::string> Rows(const std::string& path) {
    std::vector<std::string> rows;
    std::istringstream in(ReadFile(path));
    for (std::string line; std::getline(in, line);) rows.push_back(line);
    return rows;
}

// The lines of the shipped manual, without their CR LF.
std::vector<std::string> ManualLines() {
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(std::string(DORVEK_DIST_DIR) + "/DORVEK.DOC"));
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The code points of a UTF-8 row of a text dump: one per screen column.
std::vector<uint32_t> Columns(const std::string& row) {
    std::vector<uint32_t> cps;
    for (std::size_t i = 0; i < row.size();) {
        unsigned char c = static_cast<unsigned char>(row[i]);
        int n = c < 0x80 ? 1 : (c < 0xE0 ? 2 : (c < 0xF0 ? 3 : 4));
        uint32_t cp = n == 1 ? c : (c & (0x3F >> (n - 1)));
        for (int k = 1; k < n && i + k < row.size(); ++k) {
            cp = cp << 6 | (static_cast<unsigned char>(row[i + k]) & 0x3F);
        }
        cps.push_back(cp);
        i += n;
    }
    return cps;
}

// The text of page row r (1 to 18), columns 8 to 76, trailing blanks removed.
std::string PageText(const std::vector<std::string>& rows, int pageRow) {
    if (static_cast<int>(rows.size()) < pageRow + 4) return "<no row>";
    std::vector<uint32_t> cols = Columns(rows[pageRow + 3]);
    if (cols.size() < 76) return "<short row>";
    std::string text;
    for (int c = 8; c <= 76; ++c) {
        uint32_t cp = cols[c - 1];
        text += cp < 0x80 ? static_cast<char>(cp) : '?';
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// Width and height of a PNG file from its header: 640 x 400 is the text
// mode's monitor picture, 640 x 480 mode 12h.
std::pair<int, int> PngSize(const std::string& path) {
    std::string b = ReadFile(path);
    if (b.size() < 24) return {0, 0};
    auto be = [&](std::size_t at) {
        return static_cast<int>(
            static_cast<unsigned char>(b[at]) << 24 | static_cast<unsigned char>(b[at + 1]) << 16 |
            static_cast<unsigned char>(b[at + 2]) << 8 | static_cast<unsigned char>(b[at + 3]));
    };
    return {be(16), be(20)};
}

class ViewerE2e : public testing::Test {
  protected:
    void SetUp() override {
        for (const char* f : {"DV0594.EXE", "DORVEK.OVL", "DORVEK.DOC"}) {
            std::string from = std::string(DORVEK_DIST_DIR) + "/" + f;
            ASSERT_TRUE(spine_test::Exists(from)) << from;
            spine_test::CopyFile(from, dir_ / f);
        }
    }

    // Runs the menu on a script; `quits` when the script ends the program.
    ProcessResult Run(const std::string& script, bool quits = false,
                      std::optional<rlim_t> address_space = std::nullopt) {
        WriteFile(dir_ / "script.txt", script);
        ProcessOptions opt;
        opt.address_space = address_space;
        opt.cwd = dir_.path();
        opt.timeout_ms = 60000;
        opt.env["DORVEK_VIDEO"] = "headless";
        opt.env["DORVEK_SCRIPT"] = dir_ / "script.txt";
        opt.env["DORVEK_LOWMEM_FD"] = std::nullopt;
        ProcessResult r = spine_test::RunProcess({dir_ / "DV0594.EXE", "0"}, opt);
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_code, quits ? 0 : 3) << r.err;
        return r;
    }

    TempDir dir_;
};

TEST_F(ViewerE2e, F8ShowsTheManualWithFrameClockAndStatusLine) {
    // The clock is written at the first timer tick after the viewer opens.
    Run("key f8\n"
        "wait 200\n"
        "text open.txt\n"
        "key end\n"
        "text end.txt\n"
        "key esc\n"
        "shot back.png\n");
    std::vector<std::string> open = Rows(dir_ / "open.txt");
    ASSERT_EQ(open.size(), 25u);
    EXPECT_NE(open[0].find("Dorvek Documentation File"), std::string::npos) << open[0];
    EXPECT_NE(open[0].find("  Dorvek  "), std::string::npos) << open[0];
    // The clock, written at the first tick: " HH:MM " at columns 69 to 75.
    EXPECT_TRUE(std::regex_search(open[0], std::regex("Dorvek   {6}[0-2][0-9]:[0-5][0-9] ")))
        << open[0];
    EXPECT_EQ(open[24].rfind("  RETURN  \u2502  \u2191\u2191  \u2502  \u2193\u2193  \u2502  "
                             "\u2191  \u2502  \u2193  \u2502",
                             0),
              0u)
        << open[24];
    EXPECT_NE(open[3].find("\u2580\u2580\u2580"), std::string::npos) << "the half-block line";

    std::vector<std::string> manual = ManualLines();
    ASSERT_GE(manual.size(), 25u);
    auto trimmed = [](std::string s) {
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    };
    EXPECT_EQ(PageText(open, 1), trimmed(manual[0]));
    EXPECT_EQ(PageText(open, 18), trimmed(manual[17]));
    std::vector<std::string> end = Rows(dir_ / "end.txt");
    EXPECT_EQ(PageText(end, 18), trimmed(manual.back()));
    EXPECT_EQ(PageText(end, 1), trimmed(manual[manual.size() - 18]));
    EXPECT_EQ(PngSize(dir_ / "back.png"), std::make_pair(640, 480)) << "back in graphics mode";
}

// A manual of 6 GB (the shipped one, then a sparse tail of NULs without a
// line end) under a 3 GB address space: the viewer reads no further than it
// can show, so it opens, its last line is the start of the tail, and the
// menu goes on: an entry edited afterwards is saved with F2.
TEST_F(ViewerE2e, AManualOfGigabytesOpensInLittleMemoryAndTheMenuGoesOn) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
    ASSERT_EQ(truncate((dir_ / "DORVEK.DOC").c_str(), 6LL << 30), 0);
    Run("key f8\n"
        "text open.txt\n"
        "key end\n"
        "text end.txt\n"
        "key esc\n"
        "key alt+e\nkey e\ntype Mine\nkey ins\n"
        "key f2\n",
        false, rlim_t{3} << 30);
    std::vector<std::string> manual = ManualLines();
    std::vector<std::string> open = Rows(dir_ / "open.txt");
    ASSERT_EQ(open.size(), 25u);
    EXPECT_NE(open[0].find("Dorvek Documentation File"), std::string::npos) << open[0];
    EXPECT_EQ(PageText(open, 1), manual[0]);
    std::vector<std::string> end = Rows(dir_ / "end.txt");
    ASSERT_EQ(end.size(), 25u);
    EXPECT_EQ(PageText(end, 17), manual.back()) << "the manual's own last line";
    EXPECT_EQ(PageText(end, 18), "") << "then the start of the tail, a line of NULs";
    const std::string dat = ReadFile(dir_ / "DORVEK.DAT");
    ASSERT_EQ(dat.size(), 85 * sizeof(MenuEntry));
    EXPECT_EQ(dat.substr(4 * sizeof(MenuEntry), 5), "\x04Mine");
}

TEST_F(ViewerE2e, ClickOnReturnLeavesAndTheClickDoesNotReachTheTaskScreen) {
    // F8 from the task screen by its button; RETURN of the viewer is the
    // cell at column 5 of row 25 (driver x 32, y 196 in text mode). Were the
    // press passed on, its release over the F8 button would open it again.
    Run("key alt+t\n"
        "click 483 142\n"
        "wait 100\n"
        "text viewer.txt\n"
        "click 32 196\n"
        "wait 100\n"
        "shot tasks.png\n"
        "key f8\n"
        "text again.txt\n"
        "key enter\n"
        "key esc\n");
    std::vector<std::string> viewer = Rows(dir_ / "viewer.txt");
    ASSERT_EQ(viewer.size(), 25u);
    EXPECT_NE(viewer[0].find("Dorvek Documentation File"), std::string::npos);
    EXPECT_EQ(PngSize(dir_ / "tasks.png"), std::make_pair(640, 480)) << "the task screen, once";
    std::vector<std::string> again = Rows(dir_ / "again.txt");
    ASSERT_EQ(again.size(), 25u);
    EXPECT_NE(again[0].find("Dorvek Documentation File"), std::string::npos);
}

TEST_F(ViewerE2e, HoldingTheDownArrowScrollsUntilTheButtonComesUp) {
    // The down arrow of the status line is column 34 of row 25 (driver x
    // 264, y 196). While it is held the viewer repeats Down and relights the
    // arrow, so its screen never stands still; the release must still come.
    Run("key f8\n"
        "mouse 264 196\n"
        "down left\n"
        "wait 500\n"
        "up left\n"
        "text held.txt\n"
        "key down\n"
        "text after.txt\n"
        "key esc\n");
    std::vector<std::string> held = Rows(dir_ / "held.txt");
    std::vector<std::string> after = Rows(dir_ / "after.txt");
    ASSERT_EQ(held.size(), 25u);
    ASSERT_EQ(after.size(), 25u);
    std::vector<std::string> manual = ManualLines();
    ASSERT_GE(manual.size(), 40u);
    auto trimmed = [](std::string s) {
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    };
    // The page scrolled past its first line, and stopped with the release:
    // one more Down moves it by exactly one line (or not at all at the end).
    EXPECT_NE(PageText(held, 1), trimmed(manual[0])) << "the held arrow scrolled";
    int top = -1;
    for (std::size_t t = 0; top < 0 && t + 18 <= manual.size(); ++t) {
        bool all = true;
        for (int r = 1; r <= 18 && all; ++r) all = PageText(held, r) == trimmed(manual[t + r - 1]);
        if (all) top = static_cast<int>(t);
    }
    ASSERT_GT(top, 0) << PageText(held, 1);
    const std::size_t next = std::min<std::size_t>(top + 1, manual.size() - 18);
    EXPECT_EQ(PageText(after, 1), trimmed(manual[next]));
}

TEST_F(ViewerE2e, MissingOrShortManualGivesTheBoxInGraphicsMode) {
    struct Case {
        const char* name;
        std::string contents;  // empty: no file
    };
    std::string shortDoc;
    for (int i = 0; i < 24; ++i) shortDoc += "line\r\n";
    const Case cases[] = {{"no file", ""}, {"24 lines", shortDoc}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove((dir_ / "DORVEK.DOC").c_str());
        if (!c.contents.empty()) WriteFile(dir_ / "DORVEK.DOC", c.contents);
        Run("key f8\n"
            "shot box.png\n"
            "key enter\n"
            "shot back.png\n");
        EXPECT_EQ(PngSize(dir_ / "box.png"), std::make_pair(640, 480)) << "still graphics";
        EXPECT_EQ(PngSize(dir_ / "back.png"), std::make_pair(640, 480));
    }
}

TEST_F(ViewerE2e, VerifyToggledOnTheTaskScreenIsStoredInTheExecutable) {
    std::string exe = ReadFile(dir_ / "DV0594.EXE");
    std::size_t marker = exe.find("TIRVOX");
    ASSERT_NE(marker, std::string::npos);
    ASSERT_EQ(exe[marker + 8], 1) << "Verify is on as shipped";
    // Alt-P switches Verify off; Alt-X then quits without asking.
    Run("key alt+t\n"
        "key alt+p\n"
        "key alt+x\n",
        true);
    exe = ReadFile(dir_ / "DV0594.EXE");
    EXPECT_EQ(exe[marker + 6], 1) << "Intro unchanged";
    EXPECT_EQ(exe[marker + 7], 0) << "Arrow Mouse unchanged";
    EXPECT_EQ(exe[marker + 8], 0) << "Verify stored off";
    // The next start reads it: Alt-X on the main screen quits at once.
    Run("key alt+x\n", true);
}

}  // namespace
