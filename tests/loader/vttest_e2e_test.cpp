// vttest's own screens through a whole headless session: the built loader and
// menu run an entry that starts Debian's vttest, the script types vttest's
// menu choices and the RETURNs it asks for, and each `text` dump is checked
// against the screen xterm shows at that point. The sessions and their
// expected screens are the files in tests/loader/vttest (see its README.md).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/core/spine_support.h"
#include "tests/loader/loader_run.h"

namespace {

using spine_test::ProcessOptions;
using spine_test::ProcessResult;
using spine_test::ReadFile;
using spine_test::TempDir;
using spine_test::WriteFile;

constexpr int kRows = 25;
constexpr const char* kVttest = "/usr/bin/vttest";
// One cell of any character: where code page 437 has no glyph for what xterm
// shows, the terminal draws a stand-in of its own choosing.
constexpr std::string_view kAnyCell = "\u00a4";
// Any run of cells, for what the terminal answers in its own words: the
// features it names, its firmware version, its line speeds.
constexpr std::string_view kAnyRun = "\u2026";

struct Expected {
    std::string name;
    std::string description;
    std::vector<std::string> rows;
};

// A session file: "> COMMAND" lines are script commands, "== NAME | WHAT"
// takes a text dump NAME whose 25 rows follow, "#" lines before are comments.
struct Session {
    std::string script;
    std::vector<Expected> screens;
};

Session ReadSession(const std::string& path) {
    Session s;
    std::istringstream in(ReadFile(path));
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("> ", 0) == 0) {
            s.script += line.substr(2) + "\n";
        } else if (line.rfind("== ", 0) == 0) {
            Expected e;
            std::size_t bar = line.find(" | ");
            e.name = line.substr(3, bar == std::string::npos ? std::string::npos : bar - 3);
            if (bar != std::string::npos) e.description = line.substr(bar + 3);
            for (int i = 0; i < kRows && std::getline(in, line); ++i) e.rows.push_back(line);
            s.script += "text " + e.name + ".txt\n";
            s.screens.push_back(e);
        }
    }
    return s;
}

// The characters of a UTF-8 row, one string each.
std::vector<std::string_view> Cells(std::string_view row) {
    std::vector<std::string_view> cells;
    for (std::size_t i = 0; i < row.size();) {
        std::size_t n = 1;
        const auto lead = static_cast<unsigned char>(row[i]);
        if (lead >= 0xF0) {
            n = 4;
        } else if (lead >= 0xE0) {
            n = 3;
        } else if (lead >= 0xC0) {
            n = 2;
        }
        cells.push_back(row.substr(i, n));
        i += n;
    }
    return cells;
}

// A dumped row as compared: a no-break space is a blank cell, and blanks at
// the end of a row are not part of it.
std::string Normal(std::string row) {
    for (std::size_t at; (at = row.find("\u00a0")) != std::string::npos;) row.replace(at, 2, " ");
    return row.substr(0, row.find_last_not_of(' ') + 1);
}

// Cells of `want` from `w` on match cells of `got` from `g` on: `¤` matches
// one cell, `…` any run of cells (none too).
bool CellsMatch(const std::vector<std::string_view>& want, std::size_t w,
                const std::vector<std::string_view>& got, std::size_t g) {
    for (; w < want.size(); ++w, ++g) {
        if (want[w] == kAnyRun) {
            for (std::size_t from = g; from <= got.size(); ++from) {
                if (CellsMatch(want, w + 1, got, from)) return true;
            }
            return false;
        }
        if (g == got.size() || (want[w] != kAnyCell && want[w] != got[g])) return false;
    }
    return g == got.size();
}

bool RowMatches(const std::string& expected, const std::string& actual) {
    const std::string want_row = Normal(expected), got_row = Normal(actual);
    return CellsMatch(Cells(want_row), 0, Cells(got_row), 0);
}

class VttestE2e : public ::testing::Test {
  protected:
    void SetUp() override {
        loader_test::MakeMenuHome(dir_.path(), {{"Vttest", "D:\\VTTEST"}});
        // vttest is told the screen has no 132-column mode, as its manual
        // advises for a terminal that keeps its width.
        WriteFile(dir_ / "vttest", std::string("#!/bin/sh\nexec ") + kVttest + " 24x80.80\n", 0755);
    }

    // Runs the session of tests/loader/vttest/FILE and checks every dump.
    void Check(const std::string& file) {
        ASSERT_EQ(access(kVttest, X_OK), 0)
            << kVttest << " is missing: tools/dev.sh setup installs it";
        const Session session =
            ReadSession(std::string(DORVEK_SOURCE_DIR) + "/tests/loader/vttest/" + file);
        ASSERT_FALSE(session.screens.empty()) << file;
        for (const Expected& e : session.screens) {
            ASSERT_EQ(e.rows.size(), static_cast<std::size_t>(kRows))
                << file << " " << e.name << ": an expected screen has 25 rows";
        }
        // The intro takes a key, the main screen swallows Enter, Verify asks
        // before the run; vttest is given time to draw its menu. At the end
        // "0" leaves vttest and Alt-X Y the menu.
        WriteFile(dir_ / "script.txt", "key enter\nkey a\nkey y\nwait 1500\n" + session.script +
                                           "type 0\nkey enter\nkey alt+x\nkey y\n");
        ProcessOptions opt;
        opt.cwd = dir_.path();
        opt.timeout_ms = 120000;
        opt.env = {{"DORVEK_VIDEO", "headless"},       {"DORVEK_SCRIPT", dir_ / "script.txt"},
                   {"DORVEK_LOWMEM_FD", std::nullopt}, {"DORVEK_DRIVE_C", std::nullopt},
                   {"DORVEK_DRIVE_D", dir_.path()},    {"LANG", "C.UTF-8"}};
        const ProcessResult r = spine_test::RunProcess({dir_ / "dorvek"}, opt);
        ASSERT_FALSE(r.timed_out) << r.err;

        for (const Expected& e : session.screens) {
            const std::string dump = ReadFile(dir_ / (e.name + ".txt"));
            std::vector<std::string> rows;
            std::istringstream in(dump);
            for (std::string row; std::getline(in, row);) rows.push_back(row);
            if (rows.size() != static_cast<std::size_t>(kRows)) {
                ADD_FAILURE() << file << " " << e.name << ": no 25-row dump\n" << r.err;
                continue;
            }
            std::ostringstream diff;
            for (int i = 0; i < kRows; ++i) {
                if (!RowMatches(e.rows[i], rows[i])) {
                    diff << "  row " << i + 1 << " xterm:  |" << Normal(e.rows[i]) << "|\n"
                         << "  row " << i + 1 << " ours:   |" << Normal(rows[i]) << "|\n";
                }
            }
            if (!diff.str().empty()) {
                ADD_FAILURE() << file << " " << e.name << " (" << e.description << ")\n"
                              << diff.str();
            }
        }
        EXPECT_EQ(r.exit_code, 0) << "vttest and the menu did not end as the script says: "
                                  << r.err;
    }
    TempDir dir_;
};

TEST_F(VttestE2e, Screen1CursorMovements) {
    Check("01-cursor-movements.txt");
}

TEST_F(VttestE2e, Screen2ScreenFeatures) {
    Check("02-screen-features.txt");
}

// The DEC special graphics set, its '_' (0x5F) a blank as in xterm and on a
// VT100.
TEST_F(VttestE2e, Screen3Vt100CharacterSets) {
    Check("03-character-sets.txt");
}

// ISO Latin-1 in G1 shifted in by SO, and in G2 and G3 for one character by
// SS2 and SS3. To a VT220 vttest designates it as ESC ) A and ESC * A, which
// xterm shows as Latin-1 unless NRC mode is on.
TEST_F(VttestE2e, Screen3Latin1ShiftedInAndSingleShifts) {
    Check("03-latin1-shifts.txt");
}

// Double-width and double-height lines: each row's characters, 40 a row;
// how they are drawn TerminalE2e checks in a shot.
TEST_F(VttestE2e, Screen4DoubleSizedCharacters) {
    Check("04-double-size.txt");
}

TEST_F(VttestE2e, Screen6AnswerbackAndStatusReports) {
    Check("06-terminal-reports.txt");
}

// With newline mode set (CSI 20 h) RETURN sends CR LF, as xterm does.
TEST_F(VttestE2e, Screen6NewlineMode) {
    Check("06-newline-mode.txt");
}

TEST_F(VttestE2e, Screen6DeviceAttributesAndTerminalParameters) {
    Check("06-device-attributes.txt");
}

TEST_F(VttestE2e, Screen8Vt102InsertDelete) {
    Check("08-vt102-insert-delete.txt");
}

// ECH's gaps, and DECSCA's box that the selective erases keep.
TEST_F(VttestE2e, Screen11Vt220EraseCharAndProtectedCharacters) {
    Check("11-vt220-screen-display.txt");
}

TEST_F(VttestE2e, Screen11IsoCursorMovement) {
    Check("11-iso6429-cursor-movement.txt");
}

// A guarded area (SPA to EPA) outlasts every erase.
TEST_F(VttestE2e, Screen11IsoProtectedAreas) {
    Check("11-iso6429-protected-areas.txt");
}

TEST_F(VttestE2e, Screen11IsoScrollUpAndDown) {
    Check("11-iso6429-scroll-up-down.txt");
}

// REP right after a REP repeats nothing (2 +'s a row, not 12), and SL and SR
// move the columns of the scroll region.
TEST_F(VttestE2e, Screen11IsoRepeatAndScrollSideways) {
    Check("11-iso6429-repeat-scroll-sideways.txt");
}

}  // namespace
