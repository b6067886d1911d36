#include "loader/dos_program.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/base/cp437.h"
#include "platform/dos/dos.h"
#include "platform/dos/programs.h"
#include "platform/dos/trusted_dirs.h"
#include "platform/host/display_check.h"

namespace loader {

namespace {

constexpr int kDrives = 26;

char Upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool EndsWithNoCase(std::string_view s, std::string_view end) {
    if (s.size() < end.size()) return false;
    for (std::size_t i = 0; i < end.size(); ++i) {
        if (Upper(s[s.size() - end.size() + i]) != end[i]) return false;
    }
    return true;
}

// A name DOSBox shows as it is: up to eight characters, optionally a dot and
// up to three more, of the characters DOS allows in names. Longer host names
// get generated short names there, which cannot be known here.
bool IsDosName(std::string_view s) {
    std::size_t dot = s.find('.');
    std::string_view name = s.substr(0, dot);
    std::string_view ext = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
    if (name.empty() || name.size() > 8) return false;
    if (dot != std::string_view::npos && (ext.empty() || ext.size() > 3)) return false;
    for (std::string_view part : {name, ext}) {
        for (char c : part) {
            auto b = static_cast<unsigned char>(c);
            bool ok = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') ||
                      b >= 0x80 || std::strchr("!#$&'()-@^_`{}~", c) != nullptr;
            if (!ok || c == '\0') return false;
        }
    }
    return true;
}

// DOSBox runs its command lines as a batch file does, where "%" starts a
// variable; "%%" stands for one "%".
std::string BatchText(std::string_view s) {
    std::string out;
    for (char c : s) {
        out += c;
        if (c == '%') out += '%';
    }
    return out;
}

// Whether DOSBox's command line would redirect or pipe part of the tail
// instead of handing it to the program.
bool TailRedirects(std::string_view tail) {
    bool quoted = false;
    for (char c : tail) {
        if (c == '"') quoted = !quoted;
        if (!quoted && (c == '<' || c == '>' || c == '|')) return true;
    }
    return false;
}

// The first character of the tail below 20h, or -1. DOSBox's command line
// ends at a line break, so a CR or LF would start a command of its own, and
// it has no way to pass the other control characters on.
int FirstControlCharacter(std::string_view tail) {
    for (char c : tail) {
        if (static_cast<unsigned char>(c) < 0x20) return static_cast<unsigned char>(c);
    }
    return -1;
}

std::string ControlCharacterNote(int c) {
    char text[80];
    std::snprintf(text, sizeof text,
                  "  DOSBox cannot take the control character %02Xh (^%c) in the parameter", c,
                  static_cast<char>('@' + c));
    return text;
}

std::vector<std::string> SplitDos(std::string_view path) {
    std::vector<std::string> parts;
    std::size_t i = 0;
    while (i < path.size()) {
        std::size_t end = path.find('\\', i);
        if (end == std::string_view::npos) end = path.size();
        if (end > i) parts.emplace_back(path.substr(i, end - i));
        i = end + 1;
    }
    return parts;
}

DosBoxWindow g_window;

// The settings DOSBox runs with: no MIDI device (which would look for a
// sequencer and complain on the screen when there is none), and headless no
// sound either. Alt+Enter in DOSBox goes to full screen at the desktop's
// size rather than switching the screen's mode. In a window the loader takes
// in, DOSBox scales its picture (an overlay, which any SDL 1.2 can scale) to
// the window's size, each mode at 4:3.
std::string SettingsText(bool headless, const DosBoxWindow& window) {
    std::string text = "[sdl]\nfullresolution=desktop\n";
    if (window.width > 0 && !headless) {
        text += "output=overlay\nwindowresolution=" + std::to_string(window.width) + "x" +
                std::to_string(window.height) + "\n[render]\naspect=true\n";
    } else {
        text += "output=surface\n";
    }
    text += "[midi]\nmpu401=none\nmididevice=none\n";
    if (headless) text += "[mixer]\nnosound=true\n[speaker]\npcspeaker=false\n";
    return text;
}

// Written for each run into a directory made for it alone (mode 0700) in
// the first of $XDG_RUNTIME_DIR, $TMPDIR and /tmp that nobody else can
// change (pc::UntrustedDirectory), so nobody can put other settings (an
// [autoexec] of theirs) in their place; removed after the run.
struct SettingsFiles {
    std::string dir;
    std::string file;
};
SettingsFiles g_settings;

std::string SettingsBase() {
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char* dir = std::getenv(name);
        if (dir && dir[0] == '/' && pc::UntrustedDirectory(dir).empty()) return dir;
    }
    return pc::UntrustedDirectory("/tmp").empty() ? "/tmp" : "";
}

// A new file of this user's alone, never through a link.
bool WriteNewFile(const std::string& file, const void* data, std::size_t size) {
    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool ok = write(fd, data, size) == static_cast<ssize_t>(size);
    close(fd);
    return ok;
}

std::string SettingsFile(bool headless, const DosBoxWindow& window) {
    RemoveDosBoxSettings();
    static bool removed_at_exit = false;
    if (!removed_at_exit) {
        std::atexit(&RemoveDosBoxSettings);
        removed_at_exit = true;
    }
    const std::string base = SettingsBase();
    if (base.empty()) return "/dev/null";
    std::string dir = base + (base.back() == '/' ? "" : "/") + "dorvek-dosbox-XXXXXX";
    if (!mkdtemp(dir.data())) return "/dev/null";
    g_settings.dir = dir;
    std::string file = dir + (headless ? "/headless.conf" : "/window.conf");
    const std::string text = SettingsText(headless, window);
    g_settings.file = file;
    return WriteNewFile(file, text.data(), text.size()) ? file : "/dev/null";
}

// SCREEN.COM, run in DOSBox after the program: in an 80 x 25 text mode
// (mode 0040:0049h up to 3, or 7; columns at 004Ah, rows - 1 at 0084h) it
// writes SCREEN.DAT in the current directory: the mode, the cursor of page
// 0 (column, row, from 0050h) and the 4000 bytes of the screen (B800h, B000h
// in mode 7). Assembled from:
//     push ds / mov ax,40h / mov ds,ax / mov al,[49h] / mov bx,[4Ah]
//     mov cx,[50h] / mov dl,[84h] / pop ds / cmp bx,80 / jne done
//     cmp dl,24 / jne done / cmp al,3 / jbe text / cmp al,7 / jne done
//   text: mov [head],al / mov [head+1],cx
//     mov ah,3Ch / xor cx,cx / mov dx,fname / int 21h / jc done / mov bx,ax
//     mov ah,40h / mov cx,3 / mov dx,head / int 21h
//     mov dx,0B800h / cmp byte [head],7 / jne colour / mov dx,0B000h
//   colour: push ds / mov ds,dx / xor dx,dx / mov cx,4000 / mov ah,40h
//     int 21h / pop ds / mov ah,3Eh / int 21h
//   done: mov ax,4C00h / int 21h
//   head db 0,0,0 / fname db 'SCREEN.DAT',0
constexpr uint8_t kScreenProgram[] = {
    0x1e, 0xb8, 0x40, 0x00, 0x8e, 0xd8, 0xa0, 0x49, 0x00, 0x8b, 0x1e, 0x4a, 0x00, 0x8b, 0x0e,
    0x50, 0x00, 0x8a, 0x16, 0x84, 0x00, 0x1f, 0x83, 0xfb, 0x50, 0x75, 0x49, 0x80, 0xfa, 0x18,
    0x75, 0x44, 0x3c, 0x03, 0x76, 0x04, 0x3c, 0x07, 0x75, 0x3c, 0xa2, 0x69, 0x01, 0x89, 0x0e,
    0x6a, 0x01, 0xb4, 0x3c, 0x31, 0xc9, 0xba, 0x6c, 0x01, 0xcd, 0x21, 0x72, 0x2a, 0x89, 0xc3,
    0xb4, 0x40, 0xb9, 0x03, 0x00, 0xba, 0x69, 0x01, 0xcd, 0x21, 0xba, 0x00, 0xb8, 0x80, 0x3e,
    0x69, 0x01, 0x07, 0x75, 0x03, 0xba, 0x00, 0xb0, 0x1e, 0x8e, 0xda, 0x31, 0xd2, 0xb9, 0xa0,
    0x0f, 0xb4, 0x40, 0xcd, 0x21, 0x1f, 0xb4, 0x3e, 0xcd, 0x21, 0xb8, 0x00, 0x4c, 0xcd, 0x21,
    0x00, 0x00, 0x00, 0x53, 0x43, 0x52, 0x45, 0x45, 0x4e, 0x2e, 0x44, 0x41, 0x54, 0x00,
};
constexpr const char* kScreenProgramName = "SCREEN.COM";
constexpr const char* kScreenFileName = "SCREEN.DAT";
constexpr const char* kBatchName = "RUN.BAT";
constexpr std::size_t kScreenBytes = 3 + 80 * 25 * 2;

// DOSBox 0.74 takes eleven -c commands and drops the rest (the last "exit"
// with them, and it would wait at its prompt): the commands go into a batch
// file, in a directory of their own with SCREEN.COM and the screen it
// writes, one per plan and this user's alone; what a run did not take is
// removed at the end.
std::vector<std::string> g_run_dirs;
constexpr std::size_t kMostCommands = 11;

void RemoveRunDir(const std::string& dir) {
    for (const char* name : {kBatchName, kScreenProgramName, kScreenFileName})
        unlink((dir + "/" + name).c_str());
    rmdir(dir.c_str());
}

void RemoveRunDirs() {
    for (const std::string& dir : g_run_dirs) RemoveRunDir(dir);
}

// A new directory holding the batch file of `lines` and SCREEN.COM, or empty.
std::string MakeRunDir(const std::vector<std::string>& lines) {
    const std::string base = SettingsBase();
    if (base.empty()) return {};
    std::string dir = base + (base.back() == '/' ? "" : "/") + "dorvek-run-XXXXXX";
    if (!mkdtemp(dir.data())) return {};
    if (g_run_dirs.empty()) std::atexit(&RemoveRunDirs);
    g_run_dirs.push_back(dir);
    std::string batch;
    for (const std::string& line : lines) batch += line + "\r\n";
    if (!WriteNewFile(dir + "/" + kBatchName, batch.data(), batch.size()) ||
        !WriteNewFile(dir + "/" + kScreenProgramName, kScreenProgram, sizeof kScreenProgram)) {
        RemoveRunDir(dir);
        g_run_dirs.pop_back();
        return {};
    }
    return dir;
}

// The SGR parameters of a text attribute: the colours in the terminal's
// ANSI order (red is 1 there, 4 on the PC), bright foregrounds as 90-97.
// Bit 7 (blink) is dropped: the terminal's screen keeps no blinking.
std::string AttributeSgr(uint8_t attr) {
    static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    const int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
    std::string sgr = "\x1b[0;" + std::to_string((fg & 8 ? 90 : 30) + kAnsi[fg & 7]) + ";" +
                      std::to_string(40 + kAnsi[bg]);
    return sgr + "m";
}

HostCommand Refused(uint16_t error, std::vector<std::string> notes) {
    HostCommand cmd;
    cmd.error = error;
    cmd.notes = std::move(notes);
    return cmd;
}

}  // namespace

void RemoveDosBoxSettings() {
    if (!g_settings.file.empty()) unlink(g_settings.file.c_str());
    if (!g_settings.dir.empty()) rmdir(g_settings.dir.c_str());
    g_settings = {};
}

void SetDosBoxWindow(const DosBoxWindow& window) {
    g_window = window;
}

bool IsDosProgram(const std::string& host_path) {
    // Not blocking, so that a pipe under a program's name cannot hold the loader.
    int fd = open(host_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return false;
    }
    unsigned char head[4] = {};
    ssize_t n = read(fd, head, sizeof head);
    close(fd);
    if (n < 0) return false;
    if (n >= 4 && std::memcmp(head,
                              "\x7f"
                              "ELF",
                              4) == 0)
        return false;
    if (n >= 2 && head[0] == '#' && head[1] == '!') return false;
    if (n >= 2 && ((head[0] == 'M' && head[1] == 'Z') || (head[0] == 'Z' && head[1] == 'M'))) {
        return true;
    }
    return EndsWithNoCase(host_path, ".COM");
}

std::string TakeDosBoxScreen(const std::string& screen_file) {
    std::string dump;
    int fd = open(screen_file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
        char buf[kScreenBytes + 1];
        ssize_t n = 0;
        while (dump.size() <= kScreenBytes && (n = read(fd, buf, sizeof buf)) > 0)
            dump.append(buf, static_cast<std::size_t>(n));
        close(fd);
    }
    const std::size_t slash = screen_file.find_last_of('/');
    if (slash != std::string::npos) {
        const std::string dir = screen_file.substr(0, slash);
        RemoveRunDir(dir);
        std::erase(g_run_dirs, dir);
    }
    if (dump.size() != kScreenBytes) return {};
    const auto* cells = reinterpret_cast<const uint8_t*>(dump.data()) + 3;
    // A blank shows nothing unless its background has a colour.
    auto shown = [&](int row, int col) {
        const uint8_t ch = cells[(row * 80 + col) * 2], attr = cells[(row * 80 + col) * 2 + 1];
        return (ch != ' ' && ch != 0) || (attr & 0x70) != 0;
    };
    auto blank_row = [&](int row) {
        for (int col = 0; col < 80; ++col) {
            if (shown(row, col)) return false;
        }
        return true;
    };
    int rows = 25;
    while (rows > 0 && blank_row(rows - 1)) --rows;
    // The rows go on as a program's output would, below what the terminal
    // showed: a screen-filling program's picture fills it, a few lines of
    // output stand under their command line.
    std::string text;
    for (int row = 0; row < rows; ++row) {
        int end_col = 80;
        while (end_col > 0 && !shown(row, end_col - 1)) --end_col;
        int last_attr = -1;
        for (int col = 0; col < end_col; ++col) {
            const uint8_t ch = cells[(row * 80 + col) * 2], attr = cells[(row * 80 + col) * 2 + 1];
            if (attr != last_attr) text += AttributeSgr(attr);
            last_attr = attr;
            text += pc::Cp437ToUtf8(ch);
        }
        text += "\x1b[0m\n";
    }
    return text;
}

std::string FindOnPath(std::string_view name) {
    return pc::FindHostProgram(std::string(name));
}

HostCommand PlanDosBox(const std::string& dos_path, std::string_view tail) {
    std::string dosbox = FindOnPath("dosbox");
    if (dosbox.empty()) {
        return Refused(11, {"  DOSBox is needed to run DOS programs. Install it with:",
                            "    sudo apt-get install dosbox"});
    }
    std::string full = pc::FExpand(dos_path).Str();
    std::vector<std::string> parts = SplitDos(full.substr(2));
    if (parts.empty()) return Refused(2, {});
    if (!IsDosName(parts.back())) {
        return Refused(2, {"  DOSBox shows only names of up to 8.3 characters as they are, not " +
                           parts.back()});
    }
    if (TailRedirects(tail)) {
        return Refused(13, {"  DOSBox would take < > | in the parameter as redirection"});
    }
    if (int c = FirstControlCharacter(tail); c >= 0) return Refused(13, {ControlCharacterNote(c)});

    // DOSBox's own drive Z: holds its commands; no DOS drive is mounted there.
    const uint8_t drive = static_cast<uint8_t>(full[0] - 'A');
    std::vector<std::string> lines = {"@echo off"};
    // What mount says (and its warning for the host's root) goes nowhere.
    auto mount = [&](uint8_t d, const std::string& root) {
        lines.push_back(
            BatchText("mount " + std::string(1, static_cast<char>('a' + d)) + " \"" + root + "\"") +
            " > nul");
    };
    bool taken[kDrives] = {};
    for (uint8_t d = 2; d + 1 < kDrives; ++d) {
        std::string root = pc::DriveRoot(d);
        // A host directory with a double quote in its name cannot be written
        // in DOSBox's mount command.
        if (root.empty() || root.find('"') != std::string::npos) continue;
        taken[d] = true;
        mount(d, root);
    }
    bool exact = taken[drive];
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) exact = exact && IsDosName(parts[i]);
    std::string dir, drive_line;
    uint8_t own = kDrives;
    if (exact) {
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) dir += "\\" + parts[i];
        drive_line = std::string(1, full[0]) + ":";
    } else {
        // DOSBox shows a longer name under a short one of its own making,
        // which cannot be known here: the program's directory becomes a drive
        // of its own, the last letter that no DOS drive uses.
        std::string host = pc::HostPath(full.substr(0, full.find_last_of('\\')));
        own = kDrives - 2;
        while (own >= 2 && taken[own]) --own;
        if (own < 2 || host.empty() || host.find('"') != std::string::npos) {
            return Refused(3, {"  DOSBox cannot reach the directory of " + full});
        }
        mount(own, host);
        drive_line = std::string(1, static_cast<char>('A' + own)) + ":";
    }
    // DOSBox's banner would stay on the screen under the program's output.
    lines.push_back("cls");
    lines.push_back(drive_line);
    lines.push_back(BatchText("cd " + (dir.empty() ? std::string("\\") : dir)));
    lines.push_back(BatchText(parts.back() + (tail.empty() ? "" : " " + std::string(tail))));
    // The program's last text screen, for the DOS screen: SCREEN.COM runs
    // from the batch file's directory, on the last letter still free.
    uint8_t letter = kDrives - 2;
    while (letter >= 2 && (taken[letter] || letter == own)) --letter;
    const std::string drive_of_batch(1, static_cast<char>('A' + letter));
    std::vector<std::string> batch = lines;
    batch.push_back(drive_of_batch + ":");
    batch.push_back(kScreenProgramName);
    batch.push_back("exit");
    const std::string run_dir = letter >= 2 ? MakeRunDir(batch) : std::string();
    if (run_dir.empty()) {
        lines.push_back("exit");
        if (lines.size() > kMostCommands) {
            return Refused(4, {"  DOSBox cannot take the program: no drive letter is left"});
        }
    } else {
        lines = {"@echo off"};
        mount(letter, run_dir);
        lines.push_back(drive_of_batch + ":\\" + kBatchName);
    }

    HostCommand cmd;
    cmd.show_output = false;
    if (!run_dir.empty()) cmd.screen_file = run_dir + "/" + kScreenFileName;
    const bool headless = pc::HeadlessWanted();
    if (headless) {
        // DOSBox is an SDL program: the dummy drivers keep it off the screen
        // and the sound card. env(1) sets them without a shell.
        cmd.program = "/usr/bin/env";
        cmd.args = {cmd.program, "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", dosbox};
    } else if (g_window.width > 0) {
        // The class names the window the loader's takes in; SDL 1.2 would
        // draw elsewhere or move its window for these of the user's.
        cmd.program = "/usr/bin/env";
        cmd.args = {cmd.program,
                    "-u",
                    "SDL_WINDOWID",
                    "-u",
                    "SDL_VIDEO_WINDOW_POS",
                    "-u",
                    "SDL_VIDEO_CENTERED",
                    "SDL_VIDEO_X11_WMCLASS=" + g_window.window_class,
                    dosbox};
        cmd.guest_class = g_window.window_class;
    } else {
        cmd.program = dosbox;
        cmd.args = {dosbox};
        cmd.notes = {"  DOSBox shows the program in a window of its own, outside Dorvek's"};
    }
    cmd.args.push_back("-conf");
    cmd.args.push_back(SettingsFile(headless, g_window));
    for (const std::string& line : lines) {
        cmd.args.push_back("-c");
        cmd.args.push_back(line);
    }
    return cmd;
}

}  // namespace loader
