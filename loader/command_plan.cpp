#include "loader/command_plan.h"

#include <pwd.h>
#include <sys/stat.h>

#include <cstdlib>

#include "loader/desktop_program.h"
#include "loader/dos_program.h"
#include "platform/base/cp437.h"
#include "platform/dos/dos.h"
#include "platform/dos/programs.h"
#include "platform/dos/runtime.h"

namespace loader {

namespace {

std::string UpperAscii(std::string_view s) {
    std::string r(s);
    for (char& c : r) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return r;
}

bool EndsWith(std::string_view s, std::string_view end) {
    return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

std::string HostShell() {
    const char* shell = std::getenv("SHELL");
    return shell && *shell ? shell : "/bin/sh";
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

bool IsCommandProcessor(const std::string& dos_path, const std::string& host_path) {
    std::string upper = UpperAscii(dos_path);
    if (upper == UpperAscii(pc::GetEnv("COMSPEC").View())) return true;
    if (EndsWith(upper, "\\COMMAND.COM") || upper == "COMMAND.COM") return true;
    return !host_path.empty() && SameFile(host_path, HostShell());
}

// The host file of a DOS path, or the DOS code that says why there is none.
// A path that fits several host files of which none can be told to be the
// user's is "file not found", with lines for the DOS screen naming them.
std::string HostFile(const std::string& dos_path, uint16_t& error,
                     std::vector<std::string>* notes = nullptr) {
    std::vector<std::string> look_alikes;
    std::string host = pc::HostPath(dos_path, &look_alikes);
    error = 0;
    if (!look_alikes.empty()) {
        error = 2;
        if (notes) {
            notes->push_back("  " + ToHostText(dos_path) + " fits more than one host file:");
            for (const std::string& a : look_alikes) {
                struct stat st;
                const passwd* pw = lstat(a.c_str(), &st) == 0 ? getpwuid(st.st_uid) : nullptr;
                notes->push_back("    " + a + (pw ? std::string(" (") + pw->pw_name + ")" : ""));
            }
        }
        return {};
    }
    if (host.empty()) {
        error = 3;
        return host;
    }
    struct stat st;
    if (stat(host.c_str(), &st) != 0) error = pc::MissingPathCode(host);
    return host;
}

}  // namespace

std::string ToHostText(std::string_view cp437) {
    std::string out;
    for (char c : cp437) {
        auto b = static_cast<uint8_t>(c);
        if (b < 0x80) {
            out += c;
        } else {
            out += pc::Cp437ToUtf8(b);
        }
    }
    return out;
}

std::vector<std::string> SplitTail(std::string_view tail) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < tail.size()) {
        while (i < tail.size() && tail[i] == ' ') ++i;
        if (i >= tail.size()) break;
        std::string word;
        bool quoted = false;
        for (; i < tail.size(); ++i) {
            char c = tail[i];
            if (c == '"') {
                quoted = !quoted;
            } else if (c == ' ' && !quoted) {
                break;
            } else {
                word += c;
            }
        }
        words.push_back(std::move(word));
    }
    return words;
}

HostCommand PlanCommand(const std::string& dos_path, const std::string& tail) {
    HostCommand cmd;
    // The host ends every argument at its first NUL: a tail with one would
    // start the command with other words than the menu asked for.
    if (tail.find('\0') != std::string::npos) {
        cmd.error = 13;  // invalid data
        return cmd;
    }
    std::vector<std::string> words = SplitTail(tail);
    std::string host = HostFile(dos_path, cmd.error, &cmd.notes);
    if (words.size() >= 2 && UpperAscii(words[0]) == "/C" && IsCommandProcessor(dos_path, host)) {
        cmd.error = 0;
        cmd.notes.clear();
        // The menu writes the batch file's full path unquoted, and a host
        // directory may have blanks in its name: when the first word names no
        // file, take the shortest run of words after /C that does.
        uint16_t first_error = 0;
        HostFile(words[1], first_error);
        for (std::size_t last = 2; first_error != 0 && last < words.size(); ++last) {
            std::string joined = words[1];
            for (std::size_t i = 2; i <= last; ++i) joined += " " + words[i];
            uint16_t joined_error = 0;
            HostFile(joined, joined_error);
            if (joined_error == 0) {
                words[1] = joined;
                words.erase(words.begin() + 2,
                            words.begin() + static_cast<std::ptrdiff_t>(last) + 1);
                break;
            }
        }
        std::string target = HostFile(words[1], cmd.error, &cmd.notes);
        if (cmd.error != 0) return cmd;
        if (EndsWith(UpperAscii(words[1]), ".BAT")) {
            cmd.program = HostShell();
            cmd.args = {cmd.program, target};
        } else {
            cmd.program = target;
            cmd.args = {target};
        }
        for (std::size_t i = 2; i < words.size(); ++i) cmd.args.push_back(ToHostText(words[i]));
        return cmd;
    }
    if (cmd.error != 0) return cmd;
    if (IsDosProgram(host)) return PlanDosBox(dos_path, tail);
    std::vector<std::string> host_words;
    host_words.reserve(words.size());
    for (const std::string& w : words) host_words.push_back(ToHostText(w));
    if (pc::IsDesktopEntryName(host)) return PlanDesktopEntry(host, host_words);
    // A Linux program starts where a terminal or a desktop starts it.
    cmd.program = host;
    cmd.args = {host};
    cmd.args.insert(cmd.args.end(), host_words.begin(), host_words.end());
    cmd.dir = UserHomeDirectory();
    return cmd;
}

std::string UserHomeDirectory() {
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') return {};
    struct stat st;
    return stat(home, &st) == 0 && S_ISDIR(st.st_mode) ? std::string(home) : std::string();
}

}  // namespace loader
