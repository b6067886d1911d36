/*
 * Turns the text of a script into commands made of steps, and hands those steps out one at a time.
 * The parser reads the lines in order and remembers which modifiers are held, since they change
 * the events of later keys. A runner loads and parses a file first, then looks in low memory for a
 * position that fits it, and otherwise starts at the beginning. Taking a step moves the position
 * on and writes it back, so that a later start can resume there.
 */
#include "platform/script/script.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/base/us_keyboard.h"
#include "platform/devices/lowmem.h"

namespace pc {

namespace {

// ---- Parsing ----

struct NamedKey {
    const char* name;
    uint8_t scan;
    // What the key types without Ctrl or Alt; 0 for keys that give no character.
    uint8_t character;
};
constexpr NamedKey kNamedKeys[] = {
    {"enter", scan::kEnter, 0x0D},
    {"esc", scan::kEsc, 0x1B},
    {"tab", scan::kTab, 0x09},
    {"space", scan::kSpace, 0x20},
    {"backspace", scan::kBackspace, 0x08},
    {"del", scan::kDel, 0},
    {"ins", scan::kIns, 0},
    {"home", scan::kHome, 0},
    {"end", scan::kEnd, 0},
    {"pgup", scan::kPgUp, 0},
    {"pgdn", scan::kPgDn, 0},
    {"up", scan::kUp, 0},
    {"down", scan::kDown, 0},
    {"left", scan::kLeft, 0},
    {"right", scan::kRight, 0},
};

// The keys that `down` and `up` hold and release, and the mouse buttons.
struct HoldName {
    const char* name;
    uint8_t scan;  // 0 for a mouse button
    int button;
};
// Here left and right are mouse buttons, while in kNamedKeys the same words are the arrow keys.
constexpr HoldName kHoldNames[] = {
    {"lshift", scan::kLeftShift, 0},
    {"rshift", scan::kRightShift, 0},
    {"ctrl", scan::kCtrl, 0},
    {"alt", scan::kAlt, 0},
    {"left", 0, 0},
    {"right", 0, 1},
};

// Changes ASCII letters only, independent of the locale; other bytes stay as they are.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Only s is lowered, so the prefix must be given in lower case.
bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && Lower(s.substr(0, prefix.size())) == prefix;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// The words are views into the caller's text and must not outlive it. A blank text gives an empty
// list.
std::vector<std::string_view> Words(std::string_view s) {
    std::vector<std::string_view> words;
    s = Trim(s);
    while (!s.empty()) {
        std::size_t end = 0;
        while (end < s.size() && !IsBlank(s[end])) ++end;
        words.push_back(s.substr(0, end));
        s = Trim(s.substr(end));
    }
    return words;
}

// The whole of s must be decimal digits: a sign, a blank or trailing text fails, and so does a
// number too big for 32 bits. When only the max check fails, out has already been overwritten, so
// callers must go by the result.
bool ParseNumber(std::string_view s, uint32_t max, uint32_t& out) {
    if (s.empty()) return false;
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && ptr == s.data() + s.size() && out <= max;
}

std::string Quoted(std::string_view s) {
    return std::string(1, '\'').append(s).append(1, '\'');
}

// The parser keeps the keys that the script holds with `down`, so that a
// key typed meanwhile has the character a keyboard gives in that state.
struct Held {
    bool shift = false;  // either Shift
    bool ctrl = false;
    bool alt = false;
    // Tracked apart, because with both Shifts down the release of one must leave shift true.
    bool lshift = false, rshift = false;
};

ScriptEvent KeyEvent(uint8_t scan_code, bool pressed, uint8_t character = 0) {
    ScriptEvent e;
    e.kind = ScriptEvent::kKey;
    e.scan = scan_code;
    e.pressed = pressed;
    // A release carries no character, whatever the caller passes.
    e.character = pressed ? character : 0;
    return e;
}

class Parser {
  public:
    Parser(const std::string& base_dir) : base_dir_(base_dir) {}

    // Parses one line and appends at most one command. Blank lines and # comments succeed without
    // adding any, so a command's place in the list is not its line number; cmd.line keeps that.
    bool Line(int number, std::string_view raw, std::vector<ScriptCommand>& out) {
        // A file with CRLF line ends would otherwise leave the CR in typed text and file names.
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        std::string_view body = raw;
        while (!body.empty() && IsBlank(body.front())) body.remove_prefix(1);
        if (body.empty() || body.front() == '#') return true;
        std::size_t end = 0;
        while (end < body.size() && !IsBlank(body[end])) ++end;
        std::string keyword = Lower(body.substr(0, end));
        // The rest still begins with the blank after the keyword, or is empty. Type and Paste rely
        // on this when they drop exactly one character.
        std::string_view rest = body.substr(end);
        ScriptCommand cmd;
        cmd.line = number;
        line_ = number;
        bool ok;
        if (keyword == "key") {
            ok = Key(rest, cmd);
        } else if (keyword == "type") {
            ok = Type(rest, cmd);
        } else if (keyword == "down" || keyword == "up") {
            ok = Hold(rest, keyword == "down", cmd);
        } else if (keyword == "mouse" || keyword == "click") {
            ok = Mouse(rest, keyword == "click", cmd);
        } else if (keyword == "paste") {
            ok = Paste(rest, cmd);
        } else if (keyword == "wait") {
            ok = Wait(rest, cmd);
        } else if (keyword == "shot" || keyword == "vram" || keyword == "text") {
            ok = Dump(rest, keyword, cmd);
        } else {
            ok = Fail("unknown command " + Quoted(body.substr(0, end)));
        }
        // Every handler that succeeds has added at least one step. TakeStep depends on it, as it
        // indexes the steps of a command without checking for an empty list.
        if (ok) out.push_back(std::move(cmd));
        return ok;
    }

    const std::string& error() const { return error_; }

  private:
    // Returns false so that a handler can report and give up in one statement.
    bool Fail(const std::string& what) {
        error_ = "line " + std::to_string(line_) + ": " + what;
        return false;
    }

    bool Key(std::string_view rest, ScriptCommand& cmd) {
        std::vector<std::string_view> words = Words(rest);
        if (words.size() != 1) return Fail("key needs one key name, as in 'key a' or 'key ctrl+y'");
        return KeySteps(words[0], cmd);
    }

    // The steps of one key with its prefixes: each modifier that is not yet
    // held goes down at its own moment, then the key is pressed and
    // released, then the modifiers come up in reverse order.
    bool KeySteps(std::string_view name, ScriptCommand& cmd) {
        bool want_shift = false, want_ctrl = false, want_alt = false;
        // The modifiers in the order they are to be pressed. The want flags keep a repeated
        // prefix, as in shift+shift+a, from being entered twice.
        std::vector<uint8_t> order;
        std::string_view key = name;
        for (;;) {
            // The size test demands something after the prefix, so the key is never empty. It also
            // lets 'ctrl++' work: the prefix goes and the key is the plus sign.
            if (key.size() > 6 && StartsWithNoCase(key, "shift+")) {
                if (!want_shift) order.push_back(scan::kLeftShift);
                want_shift = true;
                key.remove_prefix(6);
            } else if (key.size() > 5 && StartsWithNoCase(key, "ctrl+")) {
                if (!want_ctrl) order.push_back(scan::kCtrl);
                want_ctrl = true;
                key.remove_prefix(5);
            } else if (key.size() > 4 && StartsWithNoCase(key, "alt+")) {
                if (!want_alt) order.push_back(scan::kAlt);
                want_alt = true;
                key.remove_prefix(4);
            } else {
                break;
            }
        }
        uint8_t scan_code = 0;
        // One character is looked up by what it types, longer text by name. So 'f' is the letter,
        // and 'f1' the function key.
        bool printable = key.size() == 1;
        uint8_t named_character = 0;
        if (printable) {
            UsKey us;
            if (!UsKeyForChar(key[0], us)) return Fail("no key types " + Quoted(key));
            scan_code = us.scan;
            // A character such as 'B' brings its own Shift, as if the script had said shift+b. It
            // comes after the written prefixes, so 'ctrl++' presses Ctrl and then Shift.
            if (us.shift && !want_shift) order.push_back(scan::kLeftShift);
            want_shift = want_shift || us.shift;
        } else {
            std::string lower = Lower(key);
            for (const NamedKey& k : kNamedKeys) {
                if (lower == k.name) {
                    scan_code = k.scan;
                    named_character = k.character;
                }
            }
            if (lower.size() >= 2 && lower[0] == 'f') {
                uint32_t n = 0;
                // Accepts f1 to f10, whose scan codes follow one another: f10 gives kF1 + 9. With
                // f11 the scan code stays 0 and the key is reported as unknown.
                if (ParseNumber(std::string_view(lower).substr(1), 10, n) && n >= 1) {
                    scan_code = static_cast<uint8_t>(scan::kF1 + n - 1);
                }
            }
            if (scan_code == 0) return Fail("unknown key " + Quoted(key));
        }

        // Modifiers the script already holds need no press of their own.
        std::vector<uint8_t> press;
        for (uint8_t m : order) {
            // held_.shift covers both Shifts, so with rshift held no left Shift is pressed.
            // Modifiers left out here are not released below either and stay down for the script's
            // own 'up'.
            bool held = (m == scan::kLeftShift && held_.shift) ||
                        (m == scan::kCtrl && held_.ctrl) || (m == scan::kAlt && held_.alt);
            if (!held) press.push_back(m);
        }
        for (uint8_t m : press) cmd.steps.push_back({KeyEvent(m, true)});
        // The character depends on what is down at the moment of the press, whether by prefix or
        // by an earlier 'down'. After 'down lshift', 'key a' therefore gives 'A'.
        bool shift = want_shift || held_.shift;
        bool ctrl = want_ctrl || held_.ctrl;
        bool alt = want_alt || held_.alt;
        // With Ctrl or Alt down the host's text input gives no character;
        // the keyboard BIOS makes up the code from the scan code.
        uint8_t character = (ctrl || alt) ? 0
                            : printable   ? static_cast<uint8_t>(UsCharOfKey(scan_code, shift))
                                          : named_character;
        // Press and release share a step, so both are given at one waiting moment. 'key ctrl+y'
        // with nothing held makes three steps: Ctrl down, y pressed and released, Ctrl up.
        cmd.steps.push_back({KeyEvent(scan_code, true, character), KeyEvent(scan_code, false)});
        for (auto it = press.rbegin(); it != press.rend(); ++it) {
            cmd.steps.push_back({KeyEvent(*it, false)});
        }
        return true;
    }

    bool Type(std::string_view rest, ScriptCommand& cmd) {
        // The text is the rest of the line after one blank, blanks included.
        if (rest.empty() || rest.size() == 1) return Fail("type needs text after one blank");
        std::string_view text = rest.substr(1);
        // Each character is treated as a key of its own: 'type aB' makes four steps, one for a and
        // three for B with its Shift. Since one character is no prefix or key name, a plus sign in
        // the text is typed as it stands.
        for (char c : text) {
            if (!KeySteps(std::string_view(&c, 1), cmd)) return false;
        }
        return true;
    }

    bool Hold(std::string_view rest, bool down, ScriptCommand& cmd) {
        std::vector<std::string_view> words = Words(rest);
        const char* verb = down ? "down" : "up";
        if (words.size() != 1) {
            return Fail(std::string(verb) + " needs one of lshift, rshift, ctrl, alt, left, right");
        }
        std::string lower = Lower(words[0]);
        for (const HoldName& h : kHoldNames) {
            if (lower != h.name) continue;
            ScriptEvent e;
            // A scan code of 0 marks a mouse button, which leaves the held modifiers as they are.
            if (h.scan) {
                e = KeyEvent(h.scan, down);
                if (h.scan == scan::kLeftShift) held_.lshift = down;
                if (h.scan == scan::kRightShift) held_.rshift = down;
                if (h.scan == scan::kCtrl) held_.ctrl = down;
                if (h.scan == scan::kAlt) held_.alt = down;
                held_.shift = held_.lshift || held_.rshift;
            } else {
                e.kind = ScriptEvent::kButton;
                e.button = h.button;
                e.pressed = down;
            }
            cmd.steps.push_back({e});
            return true;
        }
        return Fail("cannot hold " + Quoted(words[0]) +
                    ": use lshift, rshift, ctrl, alt, left or right");
    }

    bool Mouse(std::string_view rest, bool click, ScriptCommand& cmd) {
        std::vector<std::string_view> words = Words(rest);
        uint32_t x = 0, y = 0;
        const char* verb = click ? "click" : "mouse";
        if (words.size() != 2 || !ParseNumber(words[0], 32767, x) ||
            !ParseNumber(words[1], 32767, y)) {
            return Fail(std::string(verb) + " needs two numbers X Y from 0 to 32767");
        }
        ScriptEvent move;
        move.kind = ScriptEvent::kMouseAt;
        move.x = static_cast<int>(x);
        move.y = static_cast<int>(y);
        // Move, press and release are separate steps, so a click takes three waiting moments and
        // the program can see the position before the button goes down.
        cmd.steps.push_back({move});
        if (click) {
            ScriptEvent b;
            b.kind = ScriptEvent::kButton;
            b.button = 0;
            b.pressed = true;
            cmd.steps.push_back({b});
            b.pressed = false;
            cmd.steps.push_back({b});
        }
        return true;
    }

    // The text is the rest of the line after one blank; \n stands for a
    // line end and \\ for a backslash.
    bool Paste(std::string_view rest, ScriptCommand& cmd) {
        if (rest.size() < 2) return Fail("paste needs text after one blank");
        ScriptEvent e;
        e.kind = ScriptEvent::kPaste;
        // Starts at 1 to skip the blank after the keyword. A backslash before any other character,
        // or at the end of the line, is kept as it is.
        for (std::size_t i = 1; i < rest.size(); ++i) {
            if (rest[i] == '\\' && i + 1 < rest.size() &&
                (rest[i + 1] == 'n' || rest[i + 1] == '\\')) {
                // The index moves on to the second character, so that it is not read again: two
                // backslashes and an n give one backslash and an n, not a line end.
                e.text += rest[++i] == 'n' ? '\n' : '\\';
            } else {
                e.text += rest[i];
            }
        }
        cmd.steps.push_back({e});
        return true;
    }

    bool Wait(std::string_view rest, ScriptCommand& cmd) {
        std::vector<std::string_view> words = Words(rest);
        uint32_t ms = 0;
        // An hour is far more than any test needs; a bigger number is a typing error.
        if (words.size() != 1 || !ParseNumber(words[0], 3600000, ms)) {
            return Fail("wait needs milliseconds from 0 to 3600000");
        }
        ScriptEvent e;
        e.kind = ScriptEvent::kWait;
        e.ms = ms;
        cmd.steps.push_back({e});
        return true;
    }

    bool Dump(std::string_view rest, const std::string& keyword, ScriptCommand& cmd) {
        // Only the ends are trimmed, so a file name may contain blanks.
        std::string_view name = Trim(rest);
        if (name.empty()) return Fail(keyword + " needs a file name");
        ScriptEvent e;
        e.kind = keyword == "shot"   ? ScriptEvent::kShot
                 : keyword == "vram" ? ScriptEvent::kVram
                                     : ScriptEvent::kText;
        std::filesystem::path p{std::string(name)};
        e.path = p.is_absolute() ? p.string() : (std::filesystem::path(base_dir_) / p).string();
        cmd.steps.push_back({e});
        return true;
    }

    std::string base_dir_;
    std::string error_;
    int line_ = 0;
    Held held_;
};

// ---- The position ----

// The position kept in low memory at kScriptStateSeg:0000, so that the next
// start of the menu under the loader goes on from it.
// The script's name is kept as well: the loader starts the menu again in the
// directory the menu made current, where a relative DORVEK_SCRIPT would name
// another file (or none), so a later start takes the file the first one found.
struct SavedPosition {
    char magic[4];
    uint64_t hash;
    uint32_t size;
    uint32_t command;
    uint32_t step;
    uint32_t line;
    char given[256];  // DORVEK_SCRIPT as the first start saw it
    char path[1024];  // the file it named then, as an absolute path
};
constexpr char kMagic[4] = {'D', 'V', 'S', '1'};

uint64_t Fnv1a(const std::string& bytes) {
    uint64_t h = 0xCBF29CE484222325ull;
    // The bytes are taken as unsigned: a negative char would be sign-extended and alter the upper
    // bits of the hash.
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 0x100000001B3ull;
    }
    return h;
}

}  // namespace

bool ParseScript(std::string_view text, const std::string& base_dir,
                 std::vector<ScriptCommand>& commands, std::string& error) {
    commands.clear();
    // One parser serves the whole text, since a 'down' on one line affects the keys on later
    // lines.
    Parser parser(base_dir);
    int number = 0;
    // An empty text still goes round once and gives no commands. A line end after the last line
    // does not start another one.
    while (!text.empty() || number == 0) {
        ++number;
        std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        if (!parser.Line(number, line, commands)) {
            error = parser.error();
            // The commands before the bad line are dropped too, so a script is taken whole or not
            // at all.
            commands.clear();
            return false;
        }
        if (text.empty()) break;
    }
    return true;
}

void ScriptRunner::SavePosition() const {
    // Cleared first, so the names copied below end in a zero byte, and names that are not kept
    // read as empty.
    SavedPosition s{};
    std::copy(std::begin(kMagic), std::end(kMagic), s.magic);
    s.hash = hash_;
    s.size = size_;
    s.command = command_;
    s.step = step_;
    s.line = static_cast<uint32_t>(Line());
    // Names too long for the record are not kept; a later start then looks
    // the script up by its given name again.
    if (given_.size() < sizeof s.given && path_.size() < sizeof s.path) {
        std::copy(given_.begin(), given_.end(), s.given);
        std::copy(path_.begin(), path_.end(), s.path);
    }
    CopyToLow(kScriptStateSeg, 0, &s, sizeof s);
}

// Takes over the kept position if it belongs to this script; otherwise changes nothing and returns
// false. The hash, size and commands must be set before, as the record is checked against them.
bool ScriptRunner::LoadPosition() {
    SavedPosition s{};
    CopyFromLow(&s, kScriptStateSeg, 0, sizeof s);
    if (!std::equal(std::begin(kMagic), std::end(kMagic), s.magic)) return false;
    if (s.hash != hash_ || s.size != size_) return false;
    // A command equal to the count is valid and means the script was used up, with step 0. A
    // position inside the script must name an existing step, because TakeStep uses both numbers as
    // indexes.
    if (s.command > commands_.size()) return false;
    if (s.command < commands_.size() && s.step >= commands_[s.command].steps.size()) return false;
    if (s.command == commands_.size() && s.step != 0) return false;
    command_ = s.command;
    step_ = s.step;
    return true;
}

// Gives the file to load for a script name: the absolute path kept by an earlier start if that
// start was given the same name, else the name itself.
std::string ScriptFileFor(const std::string& given) {
    SavedPosition s{};
    CopyFromLow(&s, kScriptStateSeg, 0, sizeof s);
    if (!std::equal(std::begin(kMagic), std::end(kMagic), s.magic)) return given;
    // The record comes from memory that may hold anything, so both names are ended by force before
    // they are read as strings.
    s.given[sizeof s.given - 1] = 0;
    s.path[sizeof s.path - 1] = 0;
    if (given != s.given || s.path[0] == 0) return given;
    return s.path;
}

// Replaces whatever was loaded. The runner is reset first and loaded_ is set last, so after a
// failure it holds no script and TakeStep returns false.
bool ScriptRunner::Load(const std::string& path, const std::string& given) {
    *this = ScriptRunner{};
    // A directory would read as an empty script and a FIFO would wait for ever.
    std::error_code missing;
    std::filesystem::file_status st = std::filesystem::status(path, missing);
    if (!missing && st.type() != std::filesystem::file_type::regular) {
        std::fprintf(stderr, "dorvek: the script %s is not a regular file\n", path.c_str());
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "dorvek: cannot read the script %s\n", path.c_str());
        return false;
    }
    std::ostringstream buf;
    buf << in.rdbuf();
    std::string text = buf.str();
    std::error_code ec;
    // Made absolute now, while the current directory is still the one the name refers to. Its
    // directory is also the base for the file names in the script.
    std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec) absolute = path;
    std::filesystem::path dir = absolute.parent_path();
    std::string error;
    std::vector<ScriptCommand> commands;
    if (!ParseScript(text, dir.empty() ? "." : dir.string(), commands, error)) {
        std::fprintf(stderr, "dorvek: script %s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    // These members must be filled before LoadPosition compares with them and SavePosition writes
    // them.
    given_ = given;
    path_ = absolute.string();
    commands_ = std::move(commands);
    // Taken over the raw text, so an edit to a comment or a line end also makes the script start
    // afresh.
    hash_ = Fnv1a(text);
    size_ = static_cast<uint32_t>(text.size());
    if (!LoadPosition()) {
        command_ = 0;
        step_ = 0;
        SavePosition();
    }
    loaded_ = true;
    return true;
}

// Gives the next step and the line of its command. False when nothing is loaded or the script is
// used up; step and line are then untouched.
bool ScriptRunner::TakeStep(ScriptStep& step, int& line) {
    if (!loaded_ || command_ >= commands_.size()) return false;
    const ScriptCommand& cmd = commands_[command_];
    step = cmd.steps[step_];
    line = cmd.line;
    // After the last step of a command the position moves to step 0 of the next. After the last
    // command it equals the count, the used-up state that LoadPosition accepts.
    if (++step_ >= cmd.steps.size()) {
        ++command_;
        step_ = 0;
    }
    // Saved before the caller acts on the step, so a start that ends while carrying it out is
    // followed by one that goes on with the next step.
    SavePosition();
    return true;
}

int ScriptRunner::Line() const {
    if (!loaded_ || command_ >= commands_.size()) return 0;
    return commands_[command_].line;
}

}  // namespace pc
