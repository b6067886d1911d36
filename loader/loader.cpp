#include "loader/loader.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <span>
#include <string>
#include <utility>

#include "formats/handoff.h"
#include "loader/children.h"
#include "loader/command_plan.h"
#include "loader/desktop_program.h"
#include "loader/display.h"
#include "loader/dos_program.h"
#include "loader/home.h"
#include "loader/import.h"
#include "loader/menu_start.h"
#include "loader/session_script.h"
#include "loader/spawn.h"
#include "loader/start_errors.h"
#include "loader/terminal.h"
#include "platform/base/cp437.h"
#include "platform/devices/lowmem.h"
#include "platform/dos/dos.h"
#include "platform/dos/programs.h"
#include "platform/dos/runtime.h"
#include "platform/host/display_check.h"
#include "platform/host/scrollback.h"

namespace loader {

namespace {

constexpr uint16_t kFirstStart = 32768;

std::string LoaderDirectory() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string self(buf, static_cast<std::size_t>(n));
    return self.substr(0, self.find_last_of('/'));
}

std::string CurrentHostDirectory() {
    return pc::HostPath(pc::CurrentDirectory().View());
}

// The menu starts in the DOS current directory when the host still has it,
// else where the loader is.
std::string MenuDirectory() {
    std::string dir = CurrentHostDirectory();
    struct stat st;
    return !dir.empty() && stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? dir : std::string();
}

struct Outcome {
    bool started = false;
    uint16_t error = 0;  // DOS code when it did not start
    int status = 0;      // waitpid status when it started
};

// Starts the menu and waits for it, serving it the display meanwhile; it
// inherits the last program's history when history_fd is not -1. The
// menu is spawned, not forked: no copy of the loader's address space is made
// (with the window's libraries a fork costs a millisecond, and every page the
// loader writes afterwards faults once). It is the DV0594.EXE in the home
// held open as `home_fd`, opened there without following a link and run by
// its descriptor, so that no rename of a directory after the home's check
// can change what runs; its /proc/self/exe, by which it finds its home, is
// still the file's real path. A menu `held` since the program began is let
// go instead when it can be.
Outcome RunMenu(int home_fd, const std::string& program, uint16_t start_word,
                const std::string& dir, int lowmem_fd, int history_fd, Display& display,
                HeldMenu& held) {
    Outcome out;
    // A directory that cannot be entered is DOS's path not found.
    struct stat st;
    if (!dir.empty() &&
        (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || access(dir.c_str(), X_OK) != 0)) {
        held.End();
        out.error = 3;
        return out;
    }
    // The stop signals wait until the child's number is known, so that none
    // is lost between the start and the moment it can be forwarded; the menu
    // starts with the mask from before.
    StopSignalsHeld stops;
    pid_t pid = held.Go(start_word, dir, history_fd);
    if (pid < 0) {
        MenuDescriptors fds;
        fds.lowmem = lowmem_fd;
        fds.history = history_fd;
        if (!display.PrepareMenu(fds.channel, fds.picture, fds.socket)) {
            out.error = 4;  // too many open files
            return out;
        }
        const int menu_fd = openat(home_fd, kMenuFile, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (menu_fd < 0) {
            display.MenuStarted();
            out.error = ExecErrorCode(errno == ELOOP ? EACCES : errno, program);
            return out;
        }
        const int failed = SpawnMenu(menu_fd, {program, std::to_string(start_word)}, dir, fds,
                                     stops.before(), pid);
        close(menu_fd);
        display.MenuStarted();
        if (failed != 0) {
            out.error = failed == ENOMEM || failed == EAGAIN ? 8 : ExecErrorCode(failed, program);
            return out;
        }
    }
    g_child = pid;
    stops.Release();
    display.ServeMenu();

    // Programs that an earlier command left running end meanwhile too; as
    // their subreaper the loader reaps them here, so none stays a zombie.
    const int status = WaitReaping(pid);
    g_child = 0;
    out.started = true;
    out.status = status;
    return out;
}

std::string DescribeEnd(int status) {
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) {
        int sig = WTERMSIG(status);
        const char* name = strsignal(sig);
        return "signal " + std::to_string(sig) + (name ? std::string(" (") + name + ")" : "");
    }
    return "status " + std::to_string(status);
}

// What DOS says for the codes a start can fail with.
std::string StartFailure(uint16_t code) {
    static constexpr struct {
        uint16_t code;
        const char* text;
    } kTexts[] = {
        {2, "file not found"}, {3, "path not found"},      {4, "too many open files"},
        {5, "access denied"},  {8, "insufficient memory"}, {11, "invalid format"},
        {13, "invalid data"},
    };
    std::string line = "not started, DOS error " + std::to_string(code);
    for (const auto& t : kTexts) {
        if (t.code == code) line += std::string(" (") + t.text + ")";
    }
    return line;
}

// A command that could not start: why, on the DOS screen, which stays until
// a key is pressed (when anyone can press one) so that the user reads it
// before the menu's error box. The code is the error for the menu's next start.
uint16_t NotStarted(Terminal& terminal, TerminalInput& input, uint16_t code, bool answerable) {
    terminal.PrintLine(StartFailure(code));
    if (answerable) {
        terminal.Print("Press any key to return to Dorvek . . .");
        terminal.WaitKey(input, StopSignals{nullptr, &g_stop_signal, StopWakeFd()});
        terminal.PrintLine("");
    }
    return code;
}

// Runs the menu's command on the terminal: the command line first, as a DOS
// prompt shows it ("C:\USR>C:\BIN\DF.EXE -h"), and last how it ended or
// why it could not start. The error code for the next start of the menu.
// `answerable`: a key can come (a window or a script). The next menu starts
// as `next` while a host program runs.
uint16_t RunCommand(Terminal& terminal, Display& input, const HandOff& h, bool answerable,
                    HeldMenu& next) {
    terminal.Restore();
    terminal.PrintLine("");
    std::string prompt = ToHostText(pc::CurrentDirectory().View());
    prompt.append(1, '>').append(ToHostText(h.path));
    if (!h.tail.empty()) prompt.append(1, ' ').append(ToHostText(h.tail));
    terminal.PrintLine(prompt);
    if (h.refused != 0) {
        terminal.PrintLine(h.refusal);
        terminal.PrintLine(StartFailure(h.refused));
        return h.refused;
    }
    // A DOS program shows in the session's window when it can hold DOSBox's.
    DosBoxWindow dosbox;
    if (input.GuestArea(dosbox.width, dosbox.height)) {
        static int launches = 0;
        dosbox.window_class =
            "dorvek-dosbox-" + std::to_string(getpid()) + "-" + std::to_string(++launches);
    }
    SetDosBoxWindow(dosbox);
    HostCommand cmd = PlanCommand(h.path, h.tail);
    // The title names the program while its screen shows; a program on its
    // own has a window of its own.
    struct Titled {
        Display& display;
        ~Titled() { display.SetTitle("Dorvek"); }
    } titled{input};
    if (!cmd.detached) input.SetTitle(ProgramTitle(h, cmd));
    for (const std::string& note : cmd.notes) terminal.PrintLine(note);
    if (cmd.error != 0) return NotStarted(terminal, input, cmd.error, answerable);
    std::fflush(stdout);
    const std::string dir = cmd.dir.empty() ? CurrentHostDirectory() : cmd.dir;
    if (cmd.detached) {
        // The menu comes back at once; the program goes on by itself.
        uint16_t error = 0;
        if (StartDetached(cmd, error) < 0) return NotStarted(terminal, input, error, answerable);
        terminal.PrintLine("started on its own in " + dir);
        return 0;
    }
    if (!cmd.guest_class.empty()) input.BeginGuest(cmd.guest_class);
    // While the program starts and runs, the next menu execs, links and
    // loads its image, and waits. Not beside DOSBox, which takes the
    // machine's time for a DOS program of its own.
    if (cmd.screen_file.empty() && cmd.guest_class.empty()) next.Start();
    ProgramEnd end =
        terminal.Run(cmd.program, cmd.args, dir, input,
                     StopSignals{&g_child, &g_stop_signal, StopWakeFd()}, cmd.show_output);
    if (!cmd.guest_class.empty()) input.EndGuest();
    RemoveDosBoxSettings();
    if (!cmd.screen_file.empty()) terminal.Print(TakeDosBoxScreen(cmd.screen_file));
    if (!end.started) return NotStarted(terminal, input, end.error, answerable);
    if (!end.stopped) terminal.PrintLine("ended with " + DescribeEnd(end.status));
    return 0;
}

void Usage(FILE* to) {
    std::fputs(
        "Usage: dorvek [--dry-run | --import | --version | --help]\n"
        "Starts the Dorvek menu, runs the program chosen in it and starts the menu\n"
        "again, until the menu is left with Alt-X. Beside a DV0594.EXE that you may\n"
        "write, that directory holds the settings and entries; an installed copy keeps\n"
        "them in $XDG_DATA_HOME/dorvek (~/.local/share/dorvek). See dorvek(1).\n"
        "\n"
        "  --dry-run  run the menu once and print what it chose instead of running it:\n"
        "             RUN <path> and TAIL <tail> lines, or QUIT\n"
        "  --import   fill the empty entries with the applications your desktop shows\n"
        "             (their desktop files in $XDG_DATA_HOME and $XDG_DATA_DIRS), sorted\n"
        "             by name; entries that are there stay as they are\n"
        "  --version  print the version and end\n"
        "  --help     show this text\n"
        "\n"
        "DORVEK_VIDEO=headless runs without a window; DORVEK_SCRIPT=FILE drives the\n"
        "session from FILE, one command a line: key NAME, type TEXT, paste TEXT,\n"
        "down NAME, up NAME, mouse X Y, click X Y, wait MS, shot FILE.png,\n"
        "vram FILE.png, text FILE.txt. The manual (DORVEK.DOC, chapter 11, also shown\n"
        "with F8) explains them and the other variables.\n",
        to);
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "dorvek: %s\n", message.c_str());
    return 1;
}

}  // namespace

void MarkHandOff() {
    formats::MarkHandOff(std::span(pc::LowMemory(), pc::kLowMemorySize));
}

HandOff ReadHandOff() {
    formats::HandOff read = formats::ReadHandOff(std::span(pc::LowMemory(), pc::kLowMemorySize));
    HandOff h{read.kind, std::move(read.path), std::move(read.tail), 0, {}, std::move(read.name)};
    if (!read.path_whole) {
        h.refused = 3;
        h.refusal = "  the program's path is longer than DOS's 79 characters";
    } else if (!read.tail_whole) {
        h.refused = 13;
        h.refusal = "  the command tail is longer than DOS's 120 characters";
    }
    return h;
}

std::string ProgramTitle(const HandOff& h, const HostCommand& cmd) {
    std::string name = ToHostText(h.name);
    if (name.empty()) {
        const std::string& program = cmd.program.empty() ? h.path : cmd.program;
        name = program.substr(program.find_last_of("/\\") + 1);
    }
    return name + " - Dorvek";
}

int Main(int argc, char** argv, WindowOpener open_window) {
    // A file-size limit makes a write fail (EFBIG), which is reported, instead
    // of ending the loader without a word. The menu inherits this and gets
    // the DOS codes for it; a program that it runs gets the default again.
    signal(SIGXFSZ, SIG_IGN);
    bool dry_run = false, import = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            Usage(stdout);
            return 0;
        }
        if (a == "--version") {
            std::printf("dorvek %s\n", DORVEK_VERSION);
            return 0;
        }
        if (a == "--dry-run") {
            dry_run = true;
            continue;
        }
        if (a == "--import") {
            import = true;
            continue;
        }
        std::fprintf(stderr, "dorvek: unexpected argument '%s'\n", argv[i]);
        Usage(stderr);
        return 2;
    }

    if (import && dry_run) {
        std::fprintf(stderr, "dorvek: --import and --dry-run do not go together\n");
        Usage(stderr);
        return 2;
    }
    if (import) {
        pc::InitDos();
        Home home;
        std::string home_error;
        if (!PrepareHome(LoaderDirectory(), home, home_error)) return Fail(home_error);
        for (const std::string& note : home.notes)
            std::fprintf(stderr, "dorvek: %s\n", note.c_str());
        return ImportApplications(home);
    }
    if (std::string none = pc::NoDisplayMessage(); !none.empty()) return Fail(none);
    int fd = memfd_create("dorvek-lowmem", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, pc::kLowMemorySize) != 0) {
        std::string why = std::strerror(errno);
        struct rlimit limit = {};
        if (errno == EFBIG && getrlimit(RLIMIT_FSIZE, &limit) == 0) {
            // A memory file counts against the limit on file sizes too.
            why += "; it needs " + std::to_string(pc::kLowMemorySize / 1024) +
                   " KiB and the file-size limit (ulimit -f) is " +
                   std::to_string(limit.rlim_cur / 1024) + " KiB";
        }
        return Fail("cannot create the low memory: " + why);
    }
    pc::AttachLowMemoryFd(fd);
    pc::InitDos();
    Home home;
    std::string home_error;
    if (!PrepareHome(LoaderDirectory(), home, home_error)) return Fail(home_error);
    for (const std::string& note : home.notes) std::fprintf(stderr, "dorvek: %s\n", note.c_str());
    for (const std::string& skipped : pc::UntrustedSearchPath()) {
        std::fprintf(stderr, "dorvek: %s\n", skipped.c_str());
    }
    std::string menu = home.dir + "/" + kMenuFile;
    if (faccessat(home.dir_fd, kMenuFile, X_OK, AT_EACCESS) != 0) {
        return Fail("cannot start the menu " + menu + ": " + std::strerror(errno));
    }
    // The menu's DOS names of its own directory lead back to it here too, so
    // the paths it hands over name the files it saw, not look-alikes.
    pc::DosPathOfHost(menu);
    SessionScript script;
    if (!script.Init()) return 2;
    // The window opens while the loader makes its terminal and starts the
    // menu, and the menu boots: the first picture waits for the slower of the
    // two, not for both one after the other.
    std::unique_ptr<pc::WindowOpening> opening =
        open_window && !pc::HeadlessWanted() ? open_window() : nullptr;
    InstallSignals();
    BecomeSubreaper();
    Display display(script, &g_child, &g_stop_signal, std::move(opening));
    if (!display.Ready()) {
        return Fail(std::string("cannot create the display channel: ") + std::strerror(errno));
    }
    Terminal terminal;
    terminal.Restore();
    terminal.PrintLine("Dorvek loader");
    terminal.PrintLine("Menu: " + menu);

    // The keeper of the next program's session is forked while the menu
    // waits for the user, not after the choice.
    display.SetMenuIdle([&terminal] { terminal.PrepareProgram(); });
    HeldMenu next_menu(home.dir_fd, menu, fd, display);
    uint16_t start_word = kFirstStart;
    for (;;) {
        if (g_stop_signal) return 128 + g_stop_signal;
        MarkHandOff();
        // Without a history file the menu starts all the same; View OS
        // Screen then shows only the last screen.
        const int history_fd = terminal.CreateHistoryFile();
        Outcome run = RunMenu(home.dir_fd, menu, start_word, MenuDirectory(), fd, history_fd,
                              display, next_menu);
        if (history_fd >= 0) close(history_fd);
        if (g_stop_signal) {
            next_menu.End();
            terminal.EndPreparedProgram();
            EndLeftovers(g_stop_signal);
            std::fprintf(stderr, "dorvek: stopped by signal %d\n", static_cast<int>(g_stop_signal));
            return 128 + g_stop_signal;
        }
        if (!run.started) {
            return Fail("cannot start the menu " + menu + " (DOS error " +
                        std::to_string(run.error) + ")");
        }
        if (WIFEXITED(run.status) && WEXITSTATUS(run.status) == 3) return 3;  // script ended
        if (WIFSIGNALED(run.status)) {
            return Fail("the menu was ended by " + DescribeEnd(run.status) +
                        "; it left no command");
        }
        HandOff h = ReadHandOff();
        if (WEXITSTATUS(run.status) != 0 || h.kind == HandOff::Kind::Unmarked) {
            std::string why = h.kind == HandOff::Kind::Unmarked && WEXITSTATUS(run.status) == 0
                                  ? SilentEndReason(home.dir)
                                  : std::string();
            return Fail("the menu ended with " + DescribeEnd(run.status) +
                        (h.kind == HandOff::Kind::Unmarked ? " without leaving a command"
                                                           : "; its command is not run") +
                        (why.empty() ? "" : ": " + why));
        }
        if (h.kind == HandOff::Kind::Quit) {
            if (dry_run) std::printf("QUIT\n");
            return 0;
        }
        if (dry_run) {
            std::printf("RUN %s\nTAIL %s\n", ToHostText(h.path).c_str(),
                        ToHostText(h.tail).c_str());
            return 0;
        }

        start_word =
            RunCommand(terminal, display, h, !display.Headless() || script.Active(), next_menu);
        if (script.Ended() && display.Headless()) {
            // The script was used up while the program waited for it.
            next_menu.End();
            terminal.EndPreparedProgram();
            EndLeftovers(SIGHUP);
            std::fprintf(stderr, "script ended\n");
            return 3;
        }
        if (g_stop_signal) {
            next_menu.End();
            terminal.EndPreparedProgram();
            EndLeftovers(g_stop_signal);
            std::fprintf(stderr, "dorvek: stopped by signal %d\n", static_cast<int>(g_stop_signal));
            return 128 + g_stop_signal;
        }
        ReapEnded();
    }
}

}  // namespace loader
