// The script runner: parsing every command form, a fake program driven by a
// script, observations, the end of the script and resumption from low memory.
#include "platform/script/script.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/devices/cpu.h"
#include "platform/devices/lowmem.h"
#include "platform/devices/machine.h"
#include "platform/devices/vga.h"
#include "tests/platform/fake_host.h"

namespace {

namespace fs = std::filesystem;

// ---- Parsing ----

std::string Describe(const pc::ScriptEvent& e) {
    // A key prints as K, its scan code in hex, + or -, then its character in hex: scan 1Eh pressed
    // with 61h is "K1E+61". A zero character adds no digits, so the expected "K53+" for Del also
    // checks that no character comes with it. Paths and pasted text are joined as strings and
    // bypass the buffer, as nothing here bounds their length.
    char buf[64];
    switch (e.kind) {
        case pc::ScriptEvent::kKey:
            if (e.character) {
                std::snprintf(buf, sizeof buf, "K%02X%c%02X", e.scan, e.pressed ? '+' : '-',
                              e.character);
            } else {
                std::snprintf(buf, sizeof buf, "K%02X%c", e.scan, e.pressed ? '+' : '-');
            }
            return buf;
        case pc::ScriptEvent::kButton:
            return std::string(e.button == 0 ? "L" : "R") + (e.pressed ? "+" : "-");
        case pc::ScriptEvent::kMouseAt:
            std::snprintf(buf, sizeof buf, "M%d,%d", static_cast<int>(e.x), static_cast<int>(e.y));
            return buf;
        case pc::ScriptEvent::kWait:
            std::snprintf(buf, sizeof buf, "W%lu", static_cast<unsigned long>(e.ms));
            return buf;
        case pc::ScriptEvent::kShot:
            return "S:" + e.path;
        case pc::ScriptEvent::kVram:
            return "V:" + e.path;
        case pc::ScriptEvent::kText:
            return "T:" + e.path;
        case pc::ScriptEvent::kPaste:
            return "P:" + e.text;
    }
    return "?";
}

// Steps separated by " | ", the events of one step by blanks; commands by " / ".
std::string Describe(const std::vector<pc::ScriptCommand>& commands) {
    // For "key B" the loops write "1:", " K2A+", " | K30+42 K30-" and " | K2A-". The step
    // separators are compared too, so an event moved into a neighbouring step fails the test even
    // when the order of the events stays the same.
    std::string out;
    for (const pc::ScriptCommand& c : commands) {
        if (!out.empty()) out += " / ";
        out += std::to_string(c.line) + ":";
        for (std::size_t s = 0; s < c.steps.size(); ++s) {
            out += s ? " | " : " ";
            for (std::size_t i = 0; i < c.steps[s].size(); ++i) {
                if (i) out += " ";
                out += Describe(c.steps[s][i]);
            }
        }
    }
    return out;
}

// "left" and "right" are cursor keys after `key` but mouse buttons after `down` and `up`. In a
// paste, \n turns into a line feed, a doubled backslash into one, and the unknown \x stays as
// written; blanks at the end are kept. Relative file names are joined to /base, absolute ones stay
// as they are.
TEST(ScriptRunner, ParsesEveryCommandForm) {
    struct Case {
        const char* text;
        const char* steps;
    };
    // A character that needs Shift on the US keyboard brings its own: "@" is Shift down, scan 03h
    // with character 40h, Shift up, in three steps, while the main key's press and release share
    // one. In "shift++" the last plus is the key itself. With Ctrl or Alt the key carries no
    // character.
    const Case cases[] = {
        {"key a", "1: K1E+61 K1E-"},
        {"key 1", "1: K02+31 K02-"},
        {"key B", "1: K2A+ | K30+42 K30- | K2A-"},
        {"key shift+b", "1: K2A+ | K30+42 K30- | K2A-"},
        {"key SHIFT+B", "1: K2A+ | K30+42 K30- | K2A-"},
        {"key @", "1: K2A+ | K03+40 K03- | K2A-"},
        {"key +", "1: K2A+ | K0D+2B K0D- | K2A-"},
        {"key shift++", "1: K2A+ | K0D+2B K0D- | K2A-"},
        {"key shift+1", "1: K2A+ | K02+21 K02- | K2A-"},
        {"key enter", "1: K1C+0D K1C-"},
        {"key Enter", "1: K1C+0D K1C-"},
        {"key esc", "1: K01+1B K01-"},
        {"key tab", "1: K0F+09 K0F-"},
        {"key shift+tab", "1: K2A+ | K0F+09 K0F- | K2A-"},
        {"key space", "1: K39+20 K39-"},
        {"key backspace", "1: K0E+08 K0E-"},
        {"key del", "1: K53+ K53-"},
        {"key ins", "1: K52+ K52-"},
        {"key home", "1: K47+ K47-"},
        {"key end", "1: K4F+ K4F-"},
        {"key pgup", "1: K49+ K49-"},
        {"key pgdn", "1: K51+ K51-"},
        {"key up", "1: K48+ K48-"},
        {"key down", "1: K50+ K50-"},
        {"key left", "1: K4B+ K4B-"},
        {"key right", "1: K4D+ K4D-"},
        {"key f1", "1: K3B+ K3B-"},
        {"key F10", "1: K44+ K44-"},
        {"key ctrl+y", "1: K1D+ | K15+ K15- | K1D-"},
        {"key ctrl+pgdn", "1: K1D+ | K51+ K51- | K1D-"},
        {"key ctrl+2", "1: K1D+ | K03+ K03- | K1D-"},
        {"key alt+e", "1: K38+ | K12+ K12- | K38-"},
        {"key alt+x", "1: K38+ | K2D+ K2D- | K38-"},
        {"key ctrl+alt+del", "1: K1D+ | K38+ | K53+ K53- | K38- | K1D-"},
        {"type Hi!", "1: K2A+ | K23+48 K23- | K2A- | K17+69 K17- | K2A+ | K02+21 K02- | K2A-"},
        {"type a b", "1: K1E+61 K1E- | K39+20 K39- | K30+62 K30-"},
        {"type #", "1: K2A+ | K04+23 K04- | K2A-"},
        {"down lshift", "1: K2A+"},
        {"up lshift", "1: K2A-"},
        {"down rshift", "1: K36+"},
        {"down ctrl", "1: K1D+"},
        {"up alt", "1: K38-"},
        {"down left", "1: L+"},
        {"up right", "1: R-"},
        {"mouse 10 20", "1: M10,20"},
        {"mouse   0\t759 ", "1: M0,759"},
        {"click 5 6", "1: M5,6 | L+ | L-"},
        {"wait 250", "1: W250"},
        {"paste two  words ", "1: P:two  words "},
        {"paste a\\nb\\\\n\\x", "1: P:a\nb\\n\\x"},
        {"shot a.png", "1: S:/base/a.png"},
        {"vram /tmp/x.png", "1: V:/tmp/x.png"},
        {"text sub/out.txt", "1: T:/base/sub/out.txt"},
        {"KEY a", "1: K1E+61 K1E-"},
        // Keys held with `down` give their state to the keys between.
        {"down lshift\nkey a\nkey A\nup lshift",
         "1: K2A+ / 2: K1E+41 K1E- / 3: K1E+41 K1E- / 4: K2A-"},
        {"down ctrl\nkey y\nup ctrl", "1: K1D+ / 2: K15+ K15- / 3: K1D-"},
        // Comments, blank lines, indentation and CR LF line ends.
        {"# a comment\n\n   \n  key a\r\n# key b\n", "4: K1E+61 K1E-"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<pc::ScriptCommand> commands;
        std::string error;
        // A text that does not parse ends the whole test here and prints the parser's message,
        // since comparing its commands would say nothing.
        ASSERT_TRUE(pc::ParseScript(c.text, "/base", commands, error)) << error;
        EXPECT_EQ(Describe(commands), c.steps);
    }
}

TEST(ScriptRunner, BadLinesAreReportedWithTheirNumber) {
    struct Case {
        const char* text;
        const char* error;
    };
    // Several rows fix limits: function keys stop at f10, a wait of 3600001 ms and a coordinate of
    // 40000 are too large, and "5ms" fails because letters follow the number. "paste " fails
    // although blanks at the end of a paste count, as nothing but the separating blank is there.
    const Case cases[] = {
        {"key", "line 1: key needs one key name"},
        {"key a b", "line 1: key needs one key name"},
        {"key foo", "line 1: unknown key 'foo'"},
        {"key ctrl+", "line 1: unknown key 'ctrl+'"},
        {"key f11", "line 1: unknown key 'f11'"},
        {"key f0", "line 1: unknown key 'f0'"},
        {"key \xC3\xA9", "line 1: unknown key"},
        {"type", "line 1: type needs text"},
        {"type \xC3\xA9", "line 1: no key types"},
        {"down shift", "line 1: cannot hold 'shift'"},
        {"up", "line 1: up needs one of"},
        {"mouse 1", "line 1: mouse needs two numbers"},
        {"mouse a b", "line 1: mouse needs two numbers"},
        {"mouse -1 5", "line 1: mouse needs two numbers"},
        {"mouse 40000 1", "line 1: mouse needs two numbers"},
        {"click 1 2 3", "line 1: click needs two numbers"},
        {"paste", "line 1: paste needs text"},
        {"paste ", "line 1: paste needs text"},
        {"wait", "line 1: wait needs milliseconds"},
        {"wait 5ms", "line 1: wait needs milliseconds"},
        {"wait 3600001", "line 1: wait needs milliseconds"},
        {"shot", "line 1: shot needs a file name"},
        {"text   ", "line 1: text needs a file name"},
        {"bogus 1", "line 1: unknown command 'bogus'"},
        {"# comment\n\nkey a\r\nfrobnicate", "line 4: unknown command 'frobnicate'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<pc::ScriptCommand> commands;
        std::string error;
        EXPECT_FALSE(pc::ParseScript(c.text, "/base", commands, error));
        // rfind with position 0 can match only at the start, so this is a prefix test: the table
        // may stop early where a message goes on, as after "unknown key".
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        EXPECT_TRUE(commands.empty());
    }
}

// ---- Running ----

class ScriptFiles {
  public:
    ScriptFiles() {
        // The process id keeps test processes running side by side apart, the counter the objects
        // within one process, so no two share a directory.
        static int counter = 0;
        dir_ = fs::temp_directory_path() /
               ("dorvek-script-" + std::to_string(getpid()) + "-" + std::to_string(++counter));
        fs::create_directories(dir_);
    }
    ~ScriptFiles() {
        // The overload with an error code does not throw when the removal fails; an exception
        // leaving a destructor would end the test program.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string Write(const std::string& name, const std::string& text) {
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its path is returned. Writing a name again replaces the old contents, which the
        // resumption test uses to change a script in place. Binary mode keeps line ends as given.
        std::ofstream(dir_ / name, std::ios::binary) << text;
        return (dir_ / name).string();
    }
    std::string Read(const std::string& name) const {
        // A file that was never written reads as an empty string, so a missing dump shows up in
        // the comparisons of the tests and not as an error here.
        std::ifstream in(dir_ / name, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    fs::path dir() const { return dir_; }

  private:
    fs::path dir_;
};

// What the fake program's int 09h hook saw: the code in port 60h, the polls
// in a row in which the program had found nothing to react to, the flags.
struct Arrival {
    uint8_t code;
    int quiet;
    uint8_t flags;
};
// These are globals because the hook is registered as a plain function and has no object to reach.
// HookKeyboard empties the arrivals, while each call of RunFakeProgram sets the quiet count back
// to 0.
std::vector<Arrival> g_arrivals;
int g_quiet = 0;
pc::FarPtr g_saved_int9;
void RecordingHook(pc::Registers& r) {
    // The earlier handler runs first and on a copy of the registers: the flags byte read
    // afterwards already takes this key into account, and r stays as it came in.
    pc::Registers chained = r;
    pc::CallFar(g_saved_int9, chained);
    g_arrivals.push_back({pc::PortIn(0x60), g_quiet, pc::MemB(0x40, 0x17)});
}

void HookKeyboard() {
    g_arrivals.clear();
    // Call this after the boot, so that the vector saved is the booted machine's. Hooking again
    // while the hook is still installed would save the hook itself, and it would then chain to
    // itself without end; the tests therefore put the old vector back.
    g_saved_int9 = pc::GetIntVector(0x09);
    pc::SetIntVector(0x09, pc::RegisterFarProc(&RecordingHook));
}

// A program in the manner of the menu: it polls the keyboard with int 16h
// 01h, reads a key with 00h and writes its character to the text screen,
// and shows the shift flags whenever they change. It stops when the script
// is done or after max_polls.
std::vector<uint16_t> RunFakeProgram(int max_polls, std::size_t stop_after_words = 0) {
    // Each word is AX as int 16h returns it, scan code above character: 3042h is scan 30h with
    // 'B'. A stop_after_words of 0 sets no limit on the words.
    std::vector<uint16_t> words;
    // Starting from the present flags keeps a Shift that is already held, as after a resumption,
    // from counting as a change in the first round.
    uint8_t last_flags = pc::MemB(0x40, 0x17);
    int col = 0;
    g_quiet = 0;
    for (int i = 0; i < max_polls && pc::ScriptActive(); ++i) {
        pc::Registers r;
        r.ax = 0x0100;
        pc::Intr(0x16, r);
        bool reacted = false;
        // Function 01h only looks and clears the zero flag when a key waits; function 00h then
        // takes it out of the queue. Calling 00h without this check could wait for a key that
        // never comes.
        if (!r.zero) {
            r.ax = 0x0000;
            pc::Intr(0x16, r);
            words.push_back(r.ax);
            // A text cell is a character byte and an attribute byte, so "Ok" goes to offsets 0 and
            // 2. Codes below 20h, such as Enter's 0Dh, are recorded but neither drawn nor given a
            // column.
            if (r.al() >= 0x20) pc::SetMemB(0xB800, static_cast<uint16_t>(2 * col++), r.al());
            reacted = true;
        }
        uint8_t flags = pc::MemB(0x40, 0x17);
        if (flags != last_flags) {
            last_flags = flags;
            // Offset 160 is the start of the second row of 80 cells, clear of the typed text
            // unless that fills the first row. A held left Shift, bit 02h, shows as '2'.
            pc::SetMemB(0xB800, 160, static_cast<uint8_t>('0' + (flags & 0x0F)));
            reacted = true;
        }
        // The count starts over after any reaction, so the hook sees how many polls in a row have
        // passed idle when the next key arrives.
        g_quiet = reacted ? 0 : g_quiet + 1;
        if (stop_after_words && words.size() >= stop_after_words) break;
    }
    return words;
}

// Left Shift, right Shift, Ctrl and Alt as press codes; a release code has to lose bit 7 before it
// is passed in.
bool IsModifier(uint8_t scan) {
    return scan == 0x2A || scan == 0x36 || scan == 0x1D || scan == 0x38;
}

TEST(ScriptRunner, DrivesAProgramOnlyAtItsWaitingMoments) {
    ScriptFiles files;
    std::string path = files.Write("s.txt",
                                   "key shift+b\n"
                                   "type a1\n"
                                   "# the program shows the flags of a held Shift\n"
                                   "down lshift\n"
                                   "up lshift\n"
                                   "key enter\n");
    devices_test::HostRecord host;
    devices_test::BootWithRecordingHost(host, /*headless=*/false);
    // The hook goes in between the boot, which supplies the vector to chain to, and the start of
    // the script, so that no key can arrive unrecorded.
    HookKeyboard();
    ASSERT_TRUE(pc::StartScript(path));
    std::vector<uint16_t> words = RunFakeProgram(100000);
    EXPECT_FALSE(pc::ScriptActive()) << "a window goes on without the script";
    // Four words for twelve keyboard events: releases and the Shift keys queue nothing for int
    // 16h. 0231h is scan 02h with '1', 1C0Dh is Enter.
    EXPECT_EQ(words, (std::vector<uint16_t>{0x3042, 0x1E61, 0x0231, 0x1C0D}));

    const std::vector<uint8_t> codes = {0x2A, 0x30, 0xB0, 0xAA, 0x1E, 0x9E,
                                        0x02, 0x82, 0x2A, 0xAA, 0x1C, 0x9C};
    // The loop below indexes both lists alike, so a wrong number of arrivals has to stop the test
    // here.
    ASSERT_EQ(g_arrivals.size(), codes.size());
    for (std::size_t i = 0; i < codes.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "event " << i);
        EXPECT_EQ(g_arrivals[i].code, codes[i]);
        // Bit 7 marks a release: B0h is the release of 30h. It is skipped below as a plain key's
        // release, while AAh, the release of Shift 2Ah, has to wait for its quiet polls.
        uint8_t scan = codes[i] & 0x7F;
        bool release = codes[i] & 0x80;
        // A key's release comes with its press; everything else starts a
        // step of its own and may come only once the program has polled
        // kQuietPolls times without anything to react to.
        if (!release || IsModifier(scan)) {
            EXPECT_GE(g_arrivals[i].quiet, pc::kQuietPolls);
        }
    }
    EXPECT_EQ(g_arrivals[1].flags & 0x02, 0x02) << "b arrives while Shift is held";
    pc::SetIntVector(0x09, g_saved_int9);
}

// A loop in the manner of the menu's event wait: it shows the Shift state at
// the top of each round, then asks the keyboard once and the mouse three
// times (buttons, position). A look the script takes must show the state
// after the program has come round to it, whichever poll of the round
// delivered the key: the extra polls before the loop move that phase.
TEST(ScriptRunner, LooksWaitForALoopThatReactsAtItsTop) {
    // A round makes one keyboard call and three mouse calls, so starting 0 to 3 polls ahead shifts
    // the script against the loop by each place within a round.
    for (int phase = 0; phase < 4; ++phase) {
        SCOPED_TRACE(testing::Message() << "phase " << phase);
        ScriptFiles files;
        std::string path = files.Write("s.txt",
                                       "down lshift\ntext a.txt\nup lshift\ntext b.txt\n"
                                       "down rshift\ntext c.txt\nup rshift\ntext d.txt\n");
        devices_test::HostRecord host;
        devices_test::BootWithRecordingHost(host, /*headless=*/false);
        pc::Vga().gc.misc &= static_cast<uint8_t>(~0x01);  // text mode for the dumps
        pc::Registers reset;
        // Function 0 of int 33h resets the mouse driver before the loop starts asking it for
        // buttons and position with function 3.
        reset.ax = 0x0000;
        pc::Intr(0x33, reset);
        ASSERT_TRUE(pc::StartScript(path));
        // The cell and `shown` have to agree at the start: the loop writes only on a change, so
        // without this 'U' nothing would be drawn until the first Shift.
        pc::SetMemB(0xB800, 0, 'U');
        bool shown = false;
        for (int i = 0; i < phase; ++i) pc::MachinePoll(false);
        for (int i = 0; i < 100000 && pc::ScriptActive(); ++i) {
            // Bit 0 is the right Shift and bit 1 the left, so the one test serves both halves of
            // the script.
            bool shift = pc::MemB(0x40, 0x17) & 0x03;
            if (shift != shown) {
                shown = shift;
                pc::SetMemB(0xB800, 0, shift ? 'L' : 'U');
            }
            pc::Registers k;
            k.ax = 0x0100;
            pc::Intr(0x16, k);
            for (int poll = 0; poll < 3; ++poll) {
                pc::Registers m;
                m.ax = 0x0003;
                pc::Intr(0x33, m);
            }
        }
        std::string seen;
        for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt"}) {
            // The first character of each dump is the top left cell. A dump taken too early
            // repeats the letter before it, and a missing one shortens the string, so either
            // spoils "LULU".
            seen += files.Read(name).substr(0, 1);
        }
        EXPECT_EQ(seen, "LULU");
    }
}

// The fake program draws "Ok" itself in reaction to the typed keys, so the dump is right only if
// the script waits for that before it takes the text.
TEST(ScriptRunner, WritesTextDumpsAndShotsBesideTheScript) {
    ScriptFiles files;
    std::string path = files.Write("s.txt",
                                   "type Ok\n"
                                   "text out.txt\n"
                                   "shot out.png\n");
    devices_test::HostRecord host;
    devices_test::BootWithRecordingHost(host, /*headless=*/false);
    pc::Vga().gc.misc &= static_cast<uint8_t>(~0x01);  // text mode for the dump
    ASSERT_TRUE(pc::StartScript(path));
    RunFakeProgram(100000);
    std::string dump = files.Read("out.txt");
    EXPECT_EQ(dump.rfind("Ok", 0), 0u) << dump.substr(0, 80);
    std::string png = files.Read("out.png");
    // A PNG file opens with eight signature bytes, whose second to fourth are the letters PNG; the
    // size is checked first because substr throws when it starts past the end.
    ASSERT_GE(png.size(), 8u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
}

TEST(ScriptRunner, HeadlessRunEndsWithStatusThreeWhenTheScriptIsUsedUp) {
    ScriptFiles files;
    std::string path = files.Write("s.txt", "key a\n");
    // The child process keeps the exit away from the other tests. Status 9 means that the script
    // did not start and 8 that the polls ran out with the program still going; only 3 with the
    // message on standard error passes.
    EXPECT_EXIT(
        {
            pc::BootTestMachine();
            if (!pc::StartScript(path)) std::exit(9);
            RunFakeProgram(1000000);
            std::exit(8);  // the script should have ended the run
        },
        testing::ExitedWithCode(3), "script ended");
}

TEST(ScriptRunner, BadScriptEndsTheStartWithStatusTwo) {
    ScriptFiles files;
    std::string path = files.Write("bad.txt", "key a\nkey nothing\n");
    // The good first line must not hide the bad second one. InitScript has to end the child
    // itself: coming back from it leads to status 0, which fails the test.
    EXPECT_EXIT(
        {
            pc::BootTestMachine();
            setenv("DORVEK_SCRIPT", path.c_str(), 1);
            pc::InitScript();
            std::exit(0);
        },
        testing::ExitedWithCode(2), "line 2: unknown key 'nothing'");
    pc::BootTestMachine();
    // StartScript reports a missing file to its caller by returning false, where InitScript ended
    // the process for a bad script.
    EXPECT_FALSE(pc::StartScript((files.dir() / "missing.txt").string()));
    EXPECT_FALSE(pc::ScriptActive());
}

TEST(ScriptRunner, ResumesFromLowMemoryOnlyForTheSameScript) {
    ScriptFiles files;
    std::string path = files.Write("s.txt", "key a\nkey b\nkey c\n");
    pc::BootTestMachine();
    ASSERT_TRUE(pc::StartScript(path));
    EXPECT_EQ(pc::ScriptLine(), 1);
    // Stopping after one word leaves the script between commands: "key a" is used up, so the line
    // is 2 and "key b" is next.
    EXPECT_EQ(RunFakeProgram(100000, 1), (std::vector<uint16_t>{0x1E61}));
    EXPECT_EQ(pc::ScriptLine(), 2);

    // The menu starts again over the same low memory, as under the loader.
    pc::StopScript();
    ASSERT_TRUE(pc::StartScript(path));
    EXPECT_EQ(pc::ScriptLine(), 2);
    devices_test::HostRecord host;
    // The machine was booted headless, where the end of a script ends the process. A host that is
    // not headless lets this run use up the script and return its words.
    pc::UseHost(std::make_unique<devices_test::RecordingHost>(&host, false));
    EXPECT_EQ(RunFakeProgram(100000), (std::vector<uint16_t>{0x3062, 0x2E63}));

    // A different script of the same size starts from its first line.
    std::string other = files.Write("s.txt", "key a\nkey b\nkey d\n");
    // The name and the 18 bytes of length are those of the first script and only the last letter
    // differs, so the saved place has to be tied to the contents.
    ASSERT_TRUE(pc::StartScript(other));
    EXPECT_EQ(pc::ScriptLine(), 1);
    // So does the same script on a fresh machine.
    files.Write("s.txt", "key a\nkey b\nkey c\n");
    // The boot renews low memory and the saved place goes with it, so the same contents are no
    // reason to resume.
    pc::BootTestMachine();
    ASSERT_TRUE(pc::StartScript(path));
    EXPECT_EQ(pc::ScriptLine(), 1);
}

TEST(ScriptRunner, LaterStartsFindARelativeScriptFromAnotherDirectory) {
    ScriptFiles files;
    files.Write("s.txt", "key a\nkey b\n");
    fs::path elsewhere = files.dir() / "elsewhere";
    fs::create_directories(elsewhere);
    // In a child: the test changes the working directory and the environment.
    EXPECT_EXIT(
        {
            fs::current_path(files.dir());
            setenv("DORVEK_SCRIPT", "s.txt", 1);
            pc::BootTestMachine();
            pc::InitScript();
            if (RunFakeProgram(100000, 1) != std::vector<uint16_t>{0x1E61}) std::exit(4);
            // The loader starts the menu again in the directory it made current.
            fs::current_path(elsewhere);
            pc::StopScript();
            pc::InitScript();
            std::exit(pc::ScriptLine() == 2 ? 0 : 5);
        },
        testing::ExitedWithCode(0), "");
}

TEST(ScriptRunner, ResumesInsideACommandOfSeveralSteps) {
    ScriptFiles files;
    std::string path = files.Write("s.txt", "key B\n");
    pc::BootTestMachine();
    HookKeyboard();
    ASSERT_TRUE(pc::StartScript(path));
    // Wait until the Shift press has arrived, then start again.
    for (int i = 0; i < 1000 && g_arrivals.empty(); ++i) RunFakeProgram(1);
    // Polling one round at a time stops the program right after the first of the three steps of
    // "key B". The words dropped by that loop are no loss, as a Shift press queues none.
    ASSERT_EQ(g_arrivals.size(), 1u);
    EXPECT_EQ(g_arrivals[0].code, 0x2A);
    pc::StopScript();
    ASSERT_TRUE(pc::StartScript(path));
    // The line is still 1 because its command is unfinished; the arrivals below show that the step
    // within it was kept as well.
    EXPECT_EQ(pc::ScriptLine(), 1);
    devices_test::HostRecord host;
    pc::UseHost(std::make_unique<devices_test::RecordingHost>(&host, false));
    EXPECT_EQ(RunFakeProgram(100000), (std::vector<uint16_t>{0x3042}));
    // Shift down, b down, b up, Shift up make four. Starting the command over would press Shift
    // again and make five. The hook is still in place because the machine was not booted in
    // between.
    ASSERT_EQ(g_arrivals.size(), 4u) << "no second Shift press after the restart";
    EXPECT_EQ(g_arrivals[1].code, 0x30);
    EXPECT_EQ(g_arrivals[3].code, 0xAA);
    pc::SetIntVector(0x09, g_saved_int9);
}

TEST(ScriptRunner, WaitLetsTimePassWithoutTakingCommands) {
    ScriptFiles files;
    std::string path = files.Write("s.txt", "wait 40\nkey a\n");
    devices_test::HostRecord host;
    devices_test::BootWithRecordingHost(host, /*headless=*/false);
    ASSERT_TRUE(pc::StartScript(path));
    // The clock is read before the program's first poll, so the whole wait falls inside the
    // measured time.
    uint64_t start = pc::HostMillis();
    std::vector<uint16_t> words = RunFakeProgram(100000, 1);
    EXPECT_EQ(words, (std::vector<uint16_t>{0x1E61}));
    // Only the lower bound is checked, as a busy computer may take any amount longer.
    EXPECT_GE(pc::HostMillis() - start, 40u);
}

}  // namespace
