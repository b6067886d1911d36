/*
 * Reads the text of a desktop entry into a DesktopEntry, then answers two questions about it:
 * which argument list starts the program, and whether a given desktop shows it. ParseDesktopEntry
 * has to run first, because DesktopCommand and ShownOnDesktop work on the fields it fills. Exec is
 * decoded in two stages: the string escapes are undone while parsing, the quotes and field codes
 * only when the command is built. The parser and the command builder stop at the first fault and
 * put its reason in `error`.
 */
#include "platform/dos/desktop_entry.h"

#include <algorithm>

namespace pc {

namespace {

constexpr std::string_view kMainGroup = "Desktop Entry";

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    // The carriage return is dropped only at the end, which lets files with CR LF line ends parse
    // like those with LF.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
        s.remove_suffix(1);
    }
    return s;
}

bool IsKeyChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

// The escapes of a string value. A backslash before any other character is
// kept with it: Exec's own quoting uses \" \` \$ inside quotes.
std::string Unescape(std::string_view v) {
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
        // A backslash that ends the value has no partner and is kept as an ordinary character.
        if (v[i] != '\\' || i + 1 == v.size()) {
            out += v[i];
            continue;
        }
        switch (v[i + 1]) {
            case 's':
                out += ' ';
                break;
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case '\\':
                out += '\\';
                break;
            default:
                out += v[i];
                // Continues the for loop, skipping the extra ++i below, so only the backslash is
                // consumed here and the next pass copies the character after it.
                continue;
        }
        ++i;
    }
    return out;
}

// A list value: items separated by ";" (a trailing one is optional), "\;"
// for a semicolon inside an item.
std::vector<std::string> SplitList(std::string_view v) {
    std::vector<std::string> items;
    std::string item;
    for (std::size_t i = 0; i < v.size(); ++i) {
        // Only "\;" is resolved while splitting; other escapes stay in the item until Unescape
        // sees it whole. For example, "a\;b;c" gives the items "a;b" and "c".
        if (v[i] == '\\' && i + 1 < v.size() && v[i + 1] == ';') {
            item += ';';
            ++i;
        } else if (v[i] == ';') {
            items.push_back(Unescape(item));
            item.clear();
        } else {
            item += v[i];
        }
    }
    // An empty rest is no item, so "X;" and "X" both give one item and an empty value gives an
    // empty list. An empty item between two semicolons is kept.
    if (!item.empty()) items.push_back(Unescape(item));
    return items;
}

// Accepts exactly "true" or "false" in lower case. On anything else `out` keeps its value and the
// error names the key.
bool ParseBool(std::string_view key, std::string_view v, bool& out, std::string& error) {
    if (v == "true") {
        out = true;
    } else if (v == "false") {
        out = false;
    } else {
        error = std::string(key) + " is neither true nor false";
        return false;
    }
    return true;
}

// Expects a key without a locale suffix. Keys it does not know are accepted and ignored, so only
// the three boolean keys can make it fail.
bool Store(std::string_view key, std::string_view value, DesktopEntry& e, std::string& error) {
    if (key == "Type") e.type = Unescape(value);
    if (key == "Name") e.name = Unescape(value);
    if (key == "Exec") e.exec = Unescape(value);
    if (key == "TryExec") e.try_exec = Unescape(value);
    if (key == "Path") e.path = Unescape(value);
    if (key == "Icon") e.icon = Unescape(value);
    if (key == "OnlyShowIn") e.only_show_in = SplitList(value);
    if (key == "NotShowIn") e.not_show_in = SplitList(value);
    if (key == "Terminal") return ParseBool(key, value, e.terminal, error);
    if (key == "Hidden") return ParseBool(key, value, e.hidden, error);
    if (key == "NoDisplay") return ParseBool(key, value, e.no_display, error);
    return true;
}

// The characters that must stand inside double quotes in Exec.
bool IsReserved(char c) {
    return std::string_view("\t\n\"'\\><~|&;$*?#()`").find(c) != std::string_view::npos;
}

}  // namespace

// Starts from a fresh DesktopEntry, so nothing of an earlier parse survives. After a failure the
// entry may hold the keys stored before the bad line, so use it only when the result is true.
bool ParseDesktopEntry(std::string_view text, DesktopEntry& entry, std::string& error) {
    entry = DesktopEntry{};
    std::vector<std::string> seen;
    bool in_group = false, in_main = false, main_seen = false, has_type = false, has_name = false;
    int number = 0;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = Trim(text.substr(0, end));
        // Without a final newline `end` is npos: the substr above then takes the whole rest and
        // this empties the text, which ends the loop. Lines are counted before blanks and comments
        // are skipped, so error messages match the numbers an editor shows.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++number;
        const std::string at = "line " + std::to_string(number);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            if (line.back() != ']' || line.size() < 3) {
                error = at + " is no group header";
                return false;
            }
            std::string_view group = line.substr(1, line.size() - 2);
            if (group.find_first_of("[]") != std::string_view::npos) {
                error = at + " is no group header";
                return false;
            }
            // Only blank lines and comments may precede the main group. Once it has been seen,
            // other groups may follow, and of these a repeated name is not an error.
            if (!in_group && group != kMainGroup) {
                error = "the file does not begin with [Desktop Entry]";
                return false;
            }
            if (group == kMainGroup && main_seen) {
                error = "[Desktop Entry] stands twice";
                return false;
            }
            in_group = true;
            in_main = group == kMainGroup;
            main_seen = main_seen || in_main;
            continue;
        }
        std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            error = at + " is neither a key nor a group";
            return false;
        }
        std::string_view key = Trim(line.substr(0, eq));
        std::string_view value = Trim(line.substr(eq + 1));
        std::string_view base = key.substr(0, key.find('['));
        const bool localized = base.size() != key.size();
        // A localized key needs at least one character between the brackets: for "Name[de]" the
        // base has 4 characters and the key 8, at least the 7 required, while "Name[]" has 6 and
        // is refused.
        if (base.empty() || !std::all_of(base.begin(), base.end(), IsKeyChar) ||
            (localized && (key.back() != ']' || key.size() < base.size() + 3))) {
            error = at + " has no valid key";
            return false;
        }
        if (!in_group) {
            error = at + " stands before any group";
            return false;
        }
        // Keys of other groups are checked for form only; they are neither stored nor compared for
        // duplicates.
        if (!in_main) continue;
        // Compares the full key with its suffix, so Name and Name[de] may stand together but a
        // second Name[de] may not.
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) {
            error = std::string(key) + " stands twice";
            return false;
        }
        seen.emplace_back(key);
        // Translations are checked but not stored. Leaving before has_name is set means that
        // Name[de] alone does not satisfy the need for a Name.
        if (localized) continue;
        if (!Store(key, value, entry, error)) return false;
        has_type = has_type || key == "Type";
        has_name = has_name || key == "Name";
    }
    if (!main_seen) {
        error = "the file has no [Desktop Entry]";
        return false;
    }
    // Asks for the keys to be present, not for their values to be filled: "Name=" passes.
    if (!has_type || !has_name) {
        error = has_type ? "the entry has no Name" : "the entry has no Type";
        return false;
    }
    return true;
}

namespace {

// Appends to `argv` and judges the program name by its first element, so the caller must pass it
// in empty. On failure it may leave the arguments gathered so far.
bool SplitExec(const DesktopEntry& entry, std::string_view location,
               const std::vector<std::string>& files, std::vector<std::string>& argv,
               std::string& error) {
    if (entry.type != "Application") {
        error = "the entry is of Type " + entry.type + ", no application";
        return false;
    }
    if (entry.hidden) {
        error = "the entry is Hidden: it counts as deleted";
        return false;
    }
    if (entry.exec.empty()) {
        error = "the entry has no Exec";
        return false;
    }
    const std::string& line = entry.exec;
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ') {
            ++i;
            continue;
        }
        std::string word;
        // A word made only of field codes that give nothing is no argument.
        bool literal = false;
        // %F, %U and %i push straight into argv; comparing with this size after the word tells
        // whether they did.
        const std::size_t word_start = argv.size();
        for (; i < line.size() && line[i] != ' '; ++i) {
            const char c = line[i];
            if (c == '"') {
                literal = true;
                // Quoted text joins whatever touches it: a"b c"d becomes the single argument "ab
                // cd". The loop stops on the closing quote, which the outer loop's ++i then steps
                // over.
                for (++i;; ++i) {
                    if (i >= line.size()) {
                        error = "Exec has a quote that is not closed";
                        return false;
                    }
                    if (line[i] == '"') break;
                    // Works on text that Unescape has already reduced: four backslashes in the
                    // file arrive here as two and give one in the argument, whereas \$ arrives
                    // unchanged and gives $.
                    if (line[i] == '\\') {
                        if (i + 1 >= line.size() || std::string_view("\"`$\\").find(line[i + 1]) ==
                                                        std::string_view::npos) {
                            error = "Exec has a backslash inside quotes that escapes nothing";
                            return false;
                        }
                        ++i;
                    } else if (line[i] == '$' || line[i] == '`') {
                        error = std::string("Exec has '") + line[i] + "' inside quotes unescaped";
                        return false;
                    } else if (line[i] == '%') {
                        if (i + 1 >= line.size() || line[i + 1] != '%') {
                            error = "Exec has a field code inside quotes";
                            return false;
                        }
                        ++i;
                    }
                    word += line[i];
                }
                continue;
            }
            if (c == '%') {
                const char code = i + 1 < line.size() ? line[i + 1] : '\0';
                // Moves onto the code letter; the loop's own ++i then leaves it behind.
                ++i;
                switch (code) {
                    case '%':
                        word += '%';
                        literal = true;
                        break;
                    case 'f':
                    case 'u':
                        // Takes the first file only, and nothing when there is none. Inserted text
                        // is not scanned again, so a file name with spaces, quotes or percent
                        // signs stays within one argument.
                        if (!files.empty()) word += files.front();
                        break;
                    case 'c':
                        word += entry.name;
                        break;
                    case 'k':
                        word += location;
                        break;
                    case 'F':
                    case 'U':
                    case 'i': {
                        // These codes can give several arguments or none, so they must be a whole
                        // word: "--open=%F" and "%Fx" are both refused.
                        const bool alone = word.empty() && !literal &&
                                           (i + 1 >= line.size() || line[i + 1] == ' ');
                        if (!alone) {
                            error = std::string("Exec has %") + code + " inside a word";
                            return false;
                        }
                        if (code == 'i') {
                            if (!entry.icon.empty()) {
                                argv.push_back("--icon");
                                argv.push_back(entry.icon);
                            }
                        } else {
                            argv.insert(argv.end(), files.begin(), files.end());
                        }
                        break;
                    }
                    // Accepted without effect, so an entry that still carries one of these codes
                    // can be started.
                    case 'd':
                    case 'D':
                    case 'n':
                    case 'N':
                    case 'v':
                    case 'm':
                        break;
                    default:
                        error = code ? std::string("Exec has the unknown field code %") + code
                                     : std::string("Exec ends in a lone %");
                        return false;
                }
                continue;
            }
            // Quotes and percent signs were handled above. A tab or line end can get here because
            // Unescape turns \t and \n into the real characters; only a space separates words.
            if (IsReserved(c)) {
                error = std::string("Exec has ") +
                        (c == '\t'   ? "a tab"
                         : c == '\n' ? "a line end"
                                     : std::string("'") + c + "'") +
                        " outside quotes";
                return false;
            }
            word += c;
        }
        // An empty word counts only if something literal produced it: "" gives an empty argument,
        // while %f without files gives none.
        if (argv.size() == word_start && (literal || !word.empty())) argv.push_back(word);
    }
    // The second test catches a command whose first word is "", which would otherwise leave an
    // empty program name.
    if (argv.empty() || argv.front().empty()) {
        error = "Exec names no program";
        return false;
    }
    return true;
}

}  // namespace

// Wraps SplitExec so that `argv` is empty on every failure and never holds half a command. It is
// cleared before `files` is read, so the two must not be the same vector.
bool DesktopCommand(const DesktopEntry& entry, std::string_view location,
                    const std::vector<std::string>& files, std::vector<std::string>& argv,
                    std::string& error) {
    argv.clear();
    if (SplitExec(entry, location, files, argv, error)) return true;
    argv.clear();
    return false;
}

// `current` is a list of desktop names separated by colons, compared with case. With an empty
// list, an entry that has OnlyShowIn stays hidden and NotShowIn hides nothing.
bool ShownOnDesktop(const DesktopEntry& entry, std::string_view current) {
    if (entry.type != "Application" || entry.hidden || entry.no_display) return false;
    std::vector<std::string_view> desktops;
    while (!current.empty()) {
        std::size_t colon = current.find(':');
        // Skips empty pieces, as in "A::B", so that they cannot match an empty item in either
        // list.
        if (colon != 0) desktops.push_back(current.substr(0, colon));
        current.remove_prefix(colon == std::string_view::npos ? current.size() : colon + 1);
    }
    auto named = [&](const std::vector<std::string>& list) {
        return std::any_of(desktops.begin(), desktops.end(), [&](std::string_view d) {
            return std::find(list.begin(), list.end(), d) != list.end();
        });
    };
    if (!entry.only_show_in.empty() && !named(entry.only_show_in)) return false;
    // Applies even after OnlyShowIn matched, so a desktop named in both lists does not show the
    // entry.
    return !named(entry.not_show_in);
}

}  // namespace pc
