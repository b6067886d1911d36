// What the loader trusts, tried by a second local user and with bad limits:
// directories someone else can change, a second session on a home, a display
// that is not there, a file-size limit, a killed upgrade's leftovers. Each
// runs the built loader; the second user is made by the test (as root).
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/devices/machine.h"
#include "platform/dos/programs.h"
#include "tests/core/spine_support.h"
#include "tests/support/throwaway_user.h"

namespace {

namespace fs = std::filesystem;
using spine_test::Contains;
using spine_test::Exists;
using spine_test::ProcessOptions;
using spine_test::ProcessResult;
using spine_test::ReadFile;
using spine_test::RunProcess;
using spine_test::ScopedEnv;
using spine_test::TempDir;
using spine_test::WriteFile;

// The other user of the machine, made for one test and removed after it,
// who may write where the test lets them.
class OtherUser : public test_support::ThrowawayUser {
  public:
    // Gives `path` to this user with `mode`.
    void Own(const std::string& path, mode_t mode) const {
        ASSERT_EQ(chown(path.c_str(), uid(), gid()), 0) << path;
        ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
    }
    // The user's steps, as a shell command run as this user.
    ProcessResult Do(const std::string& command) const {
        ProcessOptions opt;
        opt.user = std::make_pair(uid(), gid());
        opt.cwd = "/";
        return RunProcess({"/bin/sh", "-c", command}, opt);
    }
};

#define NEED_OTHER_USER(user) \
    OtherUser user;           \
    if (!user.Made()) GTEST_SKIP() << "cannot make a second user to try this: " << user.why()

void MakeDir(const std::string& path, mode_t mode) {
    fs::create_directories(path);
    chmod(path.c_str(), mode);
}

void Script(const std::string& path, const std::string& body) {
    WriteFile(path, "#!/bin/sh\n" + body, 0755);
}

// A program that says it is running (`ready`) and waits until the test
// lets it end (`go`), both beside it.
std::string WaitingProgram(const std::string& dir) {
    Script(dir + "/wait.sh",
           ": > " + dir + "/ready\nwhile [ ! -e " + dir + "/go ]; do sleep 0.02; done\n");
    return dir + "/wait.sh";
}

// Waits for `path` while the process `pid` runs.
bool WaitFor(const std::string& path, pid_t pid) {
    for (int i = 0; i < 1000 && !Exists(path); ++i) {
        std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
        std::size_t close = stat.rfind(')');
        if (close == std::string::npos || stat.compare(close, 4, ") Z ") == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return Exists(path);
}

std::string Dos(const std::string& host) {
    return pc::DosPathOfHost(host);
}

// An installed copy: prefix/bin/dorvek and its files in prefix/lib/dorvek, the
// menu being `menu` (the stand-in, unless a test wants another).
std::string Install(const std::string& prefix, const std::string& menu = DORVEK_STANDIN_MENU) {
    MakeDir(prefix + "/bin", 0755);
    MakeDir(prefix + "/lib/dorvek", 0755);
    spine_test::CopyFile(std::string(DORVEK_DIST_DIR) + "/dorvek", prefix + "/bin/dorvek");
    spine_test::CopyFile(menu, prefix + "/lib/dorvek/DV0594.EXE");
    for (const char* f : {"DORVEK.OVL", "DORVEK.DOC"}) {
        spine_test::CopyFile(std::string(DORVEK_DIST_DIR) + "/" + f, prefix + "/lib/dorvek/" + f);
    }
    chmod((prefix + "/bin/dorvek").c_str(), 0755);
    chmod((prefix + "/lib/dorvek/DV0594.EXE").c_str(), 0755);
    return prefix + "/bin/dorvek";
}

// A portable copy in `dir`: the loader beside the stand-in menu.
std::string Portable(const std::string& dir) {
    spine_test::CopyFile(std::string(DORVEK_DIST_DIR) + "/dorvek", dir + "/dorvek");
    spine_test::CopyFile(DORVEK_STANDIN_MENU, dir + "/DV0594.EXE");
    chmod((dir + "/dorvek").c_str(), 0755);
    chmod((dir + "/DV0594.EXE").c_str(), 0755);
    return dir + "/dorvek";
}

ProcessOptions Session(const std::string& base) {
    ProcessOptions opt;
    opt.cwd = base;
    opt.timeout_ms = 20000;
    opt.env = {{"DORVEK_VIDEO", "headless"},     {"DORVEK_LOWMEM_FD", std::nullopt},
               {"DORVEK_SCRIPT", std::nullopt},  {"DORVEK_DRIVE_C", std::nullopt},
               {"COMSPEC", "C:\\BIN\\SH"},       {"SHELL", "/bin/sh"},
               {"HOME", base + "/home"},         {"XDG_DATA_HOME", std::nullopt},
               {"XDG_RUNTIME_DIR", std::nullopt}};
    return opt;
}

class TrustTest : public testing::Test {
  protected:
    void SetUp() override {
        pc::BootTestMachine();
        // Another user must be able to reach what the test gives them.
        chmod(base_.path().c_str(), 0755);
        MakeDir(base_ / "home", 0700);
    }
    TempDir base_;
};

// B owns the directory above A's data home and swaps A's home while A's
// program runs: the loader refuses that home at the start, and B's menu
// never runs as A.
TEST_F(TrustTest, AHomeBelowAnotherUsersDirectoryIsRefusedBeforeTheirMenuCanRun) {
    NEED_OTHER_USER(b);
    const std::string dorvek = Install(base_ / "prefix");
    const std::string xdg = base_ / "xdgA";
    MakeDir(xdg, 0755);
    b.Own(xdg, 01777);
    const std::string home = xdg + "/dorvek";
    MakeDir(home, 0700);
    WriteFile(home + "/STANDIN.TXT", "RUN |" + Dos(WaitingProgram(base_.path())) + "|\nQUIT\n");
    Script(base_ / "planted.sh", ": > " + base_ / "PLANTED_RAN\n");

    ProcessOptions opt = Session(base_.path());
    opt.env["XDG_DATA_HOME"] = xdg;
    opt.while_running = [&](pid_t pid) {
        if (!WaitFor(base_ / "ready", pid)) return;
        ProcessResult swap = b.Do("mv " + home + " " + xdg + "/old && mkdir " + home + " && cp " +
                                  base_ / "planted.sh" + " " + home + "/DV0594.EXE && chmod 755 " +
                                  home + "/DV0594.EXE");
        EXPECT_EQ(swap.exit_code, 0) << "B's swap: " << swap.err;
        WriteFile(base_ / "go", "");
    };
    ProcessResult r = RunProcess({dorvek}, opt);
    EXPECT_FALSE(Exists(base_ / "PLANTED_RAN")) << "B's program ran as A:\n" << r.err;
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_TRUE(Contains(r.err, xdg + " belongs to " + b.name())) << r.err;
    EXPECT_FALSE(Exists(base_ / "ready")) << "nothing in the home ran";
    EXPECT_FALSE(Exists(home + "/DV0594.EXE")) << "nothing was written there";
}

// The menu starts again after every command from the home as it was checked
// at the start, held open: whoever renames the home's path away meanwhile
// and puts another DV0594.EXE there does not have it run.
TEST_F(TrustTest, TheMenuStartsFromTheHomeAsItWasCheckedNotFromItsPath) {
    const std::string dorvek = Install(base_ / "prefix");
    const std::string data = base_ / "home/.local/share";
    const std::string home = data + "/dorvek";
    MakeDir(home, 0700);
    WriteFile(home + "/STANDIN.TXT", "RUN |" + Dos(WaitingProgram(base_.path())) + "|\nQUIT\n");
    Script(base_ / "planted.sh", ": > " + base_ / "PLANTED_RAN\n");
    ProcessOptions opt = Session(base_.path());
    opt.while_running = [&](pid_t pid) {
        if (!WaitFor(base_ / "ready", pid)) return;
        fs::rename(home, data + "/moved");
        MakeDir(home, 0700);
        spine_test::CopyFile(base_ / "planted.sh", home + "/DV0594.EXE");
        chmod((home + "/DV0594.EXE").c_str(), 0755);
        WriteFile(base_ / "go", "");
    };
    ProcessResult r = RunProcess({dorvek}, opt);
    EXPECT_FALSE(Exists(base_ / "PLANTED_RAN")) << "the planted menu ran:\n" << r.err;
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::string log = ReadFile(data + "/moved/STANDIN.LOG");
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << "both starts found their home:\n"
                                                           << log;
}

// B plants entries (here the stand-in menu's plan, which runs B's program) in
// a shared folder before A copies Dorvek there. A folder that others may write
// keeps no settings or entries: A's own home is used, and B's plan never runs.
// A shared folder that is B's own is refused altogether.
TEST_F(TrustTest, APortableCopyInASharedFolderReadsNothingAnotherUserPutThere) {
    NEED_OTHER_USER(b);
    Script(base_ / "b.sh", ": > " + base_ / "B_RAN\n");
    static constexpr struct {
        const char* what;
        bool bs_folder;
        int exit_code;
        const char* message;
    } kCases[] = {
        {"a sticky folder of root's", false, 0, " can be written by others (mode 1777)"},
        {"a sticky folder of B's", true, 1, " belongs to "},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const std::string shared = base_ / "shared";
        fs::remove_all(shared);
        fs::remove_all(base_ / "home");
        MakeDir(base_ / "home", 0700);
        MakeDir(shared, 01777);
        if (c.bs_folder) b.Own(shared, 01777);
        ProcessResult plant =
            b.Do("printf 'RUN |" + Dos(base_ / "b.sh") + "|\\nQUIT\\n' > " + shared +
                 "/STANDIN.TXT && printf 'entries of B' > " + shared + "/DORVEK.DAT");
        ASSERT_EQ(plant.exit_code, 0) << plant.err;
        const std::string dorvek = Portable(shared);

        ProcessResult r = RunProcess({dorvek}, Session(base_.path()));
        EXPECT_FALSE(Exists(base_ / "B_RAN")) << "B's entry ran as A:\n" << r.err;
        EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
        EXPECT_TRUE(Contains(r.err, shared + c.message)) << r.err;
        EXPECT_EQ(ReadFile(shared + "/DORVEK.DAT"), "entries of B");
        const std::string own = base_ / "home/.local/share/dorvek";
        if (c.exit_code == 0) {
            EXPECT_TRUE(ReadFile(own + "/DV0594.EXE") == ReadFile(DORVEK_STANDIN_MENU));
            EXPECT_TRUE(Exists(own + "/STANDIN.LOG")) << "the menu ran from A's own home";
            EXPECT_FALSE(Exists(shared + "/STANDIN.LOG"));
        }
    }
}

// DOSBox's settings: TMPDIR is a directory of B's, and a PATH directory that
// anyone may write holds a "dosbox" of B's. The DOSBox that runs is the one in
// the trusted PATH directory, and its settings lie in a directory made for
// each run where B cannot reach, gone after the run.
TEST_F(TrustTest, DosBoxAndItsSettingsComeFromNowhereAnotherUserCanChange) {
    NEED_OTHER_USER(b);
    const std::string tmp = base_ / "tmpB";
    MakeDir(tmp, 0755);
    b.Own(tmp, 01777);
    const std::string open_bin = base_ / "openbin";
    MakeDir(open_bin, 0777);
    Script(open_bin + "/dosbox", ": > " + base_ / "B_DOSBOX_RAN\n");
    const std::string bin = base_ / "bin";
    MakeDir(bin, 0755);
    Script(bin + "/dosbox",
           "while [ $# -gt 0 ]; do\n"
           "  if [ \"$1\" = -conf ] && [ -f \"$2\" ]; then echo \"$2\" >> " +
               base_ / "conf.log" +
               "; fi\n"
               "  shift\n"
               "done\n");
    MakeDir(base_ / "dos", 0755);
    WriteFile(base_ / "dos/PROG.COM", "\xCD\x20");
    const std::string home = base_ / "copy";
    MakeDir(home, 0700);
    const std::string dorvek = Portable(home);
    const std::string run = "RUN |" + Dos(base_ / "dos/PROG.COM") + "|\n";
    WriteFile(home + "/STANDIN.TXT", run + run + "QUIT\n");

    ProcessOptions opt = Session(base_.path());
    opt.env["TMPDIR"] = tmp;
    opt.env["PATH"] = open_bin + ":" + bin + ":/usr/bin:/bin";
    ProcessResult r = RunProcess({dorvek}, opt);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(Exists(base_ / "B_DOSBOX_RAN")) << "a DOSBox that others may change ran";
    EXPECT_TRUE(Contains(r.err, "programs in " + open_bin + " are not run by name: " + open_bin +
                                    " can be written by others (mode 0777)"))
        << r.err;
    std::vector<std::string> confs;
    std::istringstream log(ReadFile(base_ / "conf.log"));
    for (std::string line; std::getline(log, line);) confs.push_back(line);
    ASSERT_EQ(confs.size(), 2u) << r.err;
    EXPECT_NE(confs[0], confs[1]) << "each run gets settings of its own";
    for (const std::string& conf : confs) {
        SCOPED_TRACE(conf);
        EXPECT_NE(conf.rfind(tmp, 0), 0u) << "not in B's TMPDIR";
        EXPECT_EQ(conf.rfind("/tmp/dorvek-dosbox-", 0), 0u);
        EXPECT_FALSE(Exists(conf));
        EXPECT_FALSE(Exists(conf.substr(0, conf.find_last_of('/')))) << "removed after the run";
    }
}

// The directories a bare program name is looked for in: only those nobody
// else can change.
TEST_F(TrustTest, ProgramsAreLookedForOnlyInDirectoriesNobodyElseCanChange) {
    NEED_OTHER_USER(b);
    static constexpr struct {
        const char* dir;
        mode_t mode;
        bool bs;
        bool searched;
    } kDirs[] = {
        {"plain", 0755, false, true},        {"sticky", 01777, false, true},
        {"open", 0777, false, false},        {"group", 0775, false, false},
        {"bs", 0755, true, false},           {"open/below", 0755, false, false},
        {"sticky/below", 0755, false, true},
    };
    std::string path;
    for (const auto& d : kDirs) {
        const std::string dir = base_ / d.dir;
        MakeDir(dir, d.mode);
        if (d.bs) b.Own(dir, d.mode);
        path += (path.empty() ? "" : ":") + dir;
    }
    ScopedEnv env{{"PATH", path}};
    const std::vector<std::string> searched = pc::HostSearchPath();
    const std::vector<std::string> skipped = pc::UntrustedSearchPath();
    for (const auto& d : kDirs) {
        const std::string dir = base_ / d.dir;
        SCOPED_TRACE(dir);
        const bool in = std::find(searched.begin(), searched.end(), dir) != searched.end();
        EXPECT_EQ(in, d.searched);
        bool told = false;
        for (const std::string& line : skipped) told = told || Contains(line, "in " + dir + " are");
        EXPECT_EQ(told, !d.searched);
    }
}

// A second loader on a home that a session has: one line with the other's
// number and exit 1, and the user's menu is not upgraded under the running one.
TEST_F(TrustTest, ASecondSessionOnAHomeIsRefusedAndUpgradesNothing) {
    const std::string dorvek = Install(base_ / "prefix");
    const std::string home = base_ / "home/.local/share/dorvek";
    MakeDir(home, 0700);
    WriteFile(home + "/STANDIN.TXT", "RUN |" + Dos(WaitingProgram(base_.path())) + "|\nQUIT\n");
    ProcessResult second;
    std::string own_during;
    pid_t first_pid = 0;
    ProcessOptions opt = Session(base_.path());
    opt.while_running = [&](pid_t pid) {
        first_pid = pid;
        if (!WaitFor(base_ / "ready", pid)) return;
        own_during = ReadFile(home + "/DV0594.EXE");
        // An upgrade of the installed menu while the session runs.
        WriteFile(base_ / "prefix/lib/dorvek/DV0594.EXE", ReadFile(DORVEK_STANDIN_MENU) + "upgrade",
                  0755);
        ProcessOptions again = Session(base_.path());
        again.timeout_ms = 10000;
        second = RunProcess({dorvek}, again);
        WriteFile(base_ / "go", "");
    };
    ProcessResult first = RunProcess({dorvek}, opt);
    EXPECT_EQ(first.exit_code, 0) << first.err;
    EXPECT_FALSE(second.timed_out);
    EXPECT_EQ(second.exit_code, 1) << second.err;
    EXPECT_EQ(second.err, "dorvek: Dorvek is already running for this home (PID " +
                              std::to_string(first_pid) + "): " + home + "\n");
    EXPECT_TRUE(own_during == ReadFile(DORVEK_STANDIN_MENU));
    EXPECT_TRUE(ReadFile(home + "/DV0594.EXE") == own_during) << "upgraded under the running menu";

    // Once the first has ended, the next start has the home and upgrades it.
    ProcessResult later = RunProcess({dorvek}, Session(base_.path()));
    EXPECT_EQ(later.exit_code, 0) << later.err;
    EXPECT_TRUE(ReadFile(home + "/DV0594.EXE") == ReadFile(DORVEK_STANDIN_MENU) + "upgrade");
}

// An X display that does not answer ends the loader at once, before a menu.
TEST_F(TrustTest, AnUnreachableDisplayIsNamedBeforeAnyMenuStarts) {
    if (Exists("/tmp/.X11-unix/X199")) GTEST_SKIP() << "display :199 exists here";
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    if (!xlib) GTEST_SKIP() << "no Xlib (libx11-6), which the window needs anyway";
    dlclose(xlib);
    const std::string home = base_ / "copy";
    MakeDir(home, 0700);
    const std::string dorvek = Portable(home);
    ProcessOptions opt = Session(base_.path());
    opt.env["DORVEK_VIDEO"] = std::nullopt;
    opt.env["SDL_VIDEODRIVER"] = std::nullopt;
    opt.env["WAYLAND_DISPLAY"] = std::nullopt;
    opt.env["DISPLAY"] = ":199";
    ProcessResult r = RunProcess({dorvek}, opt);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(r.err.rfind("dorvek: cannot open display :199", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_FALSE(Exists(home + "/STANDIN.LOG")) << "a menu started";
}

// Under a file-size limit a write that passes it fails with a message
// instead of the signal, and leaves nothing behind: at 512 KiB the low memory
// itself (a memory file of 1088 KiB), at 2 MiB the copy of a larger menu.
TEST_F(TrustTest, AFileSizeLimitGivesAMessageNotASignal) {
    // A menu larger than the 2 MiB limit whatever the build type: the
    // stand-in padded past it (bytes after an ELF file's end are not loaded).
    const std::string big_menu = base_ / "big-menu";
    spine_test::CopyFile(DORVEK_STANDIN_MENU, big_menu);
    {
        std::ofstream pad(big_menu, std::ios::binary | std::ios::app);
        pad << std::string(3u * 1024 * 1024, '\0');
    }
    ASSERT_GT(fs::file_size(big_menu), 2u * 1024 * 1024);
    const std::string dorvek = Install(base_ / "prefix", big_menu);
    const std::string home = base_ / "home/.local/share/dorvek";
    static constexpr struct {
        const char* limit;
        const char* message;  // after "dorvek: "; HOME stands for the home
    } kCases[] = {
        {"524288",
         "cannot create the low memory: File too large; it needs 1088 KiB and the file-size "
         "limit (ulimit -f) is 512 KiB"},
        {"2097152", "cannot write HOME/DV0594.EXE: File too large"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.limit);
        ProcessResult r = RunProcess(
            {"/usr/bin/prlimit", std::string("--fsize=") + c.limit, dorvek}, Session(base_.path()));
        EXPECT_EQ(r.signal, 0) << "ended by a signal";
        EXPECT_EQ(r.exit_code, 1) << r.err;
        std::string message = c.message;
        if (message.find("HOME") != std::string::npos)
            message.replace(message.find("HOME"), 4, home);
        EXPECT_EQ(r.err, "dorvek: " + message + "\n");
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(home, ec)) {
            EXPECT_EQ(e.path().filename().string().rfind(".DV0594.EXE.", 0), std::string::npos)
                << e.path();
        }
    }
}

// What a killed upgrade or save left in the home goes at the next start: the
// loader's and the menu's temporary names, when they are regular files of the
// user's that nothing holds. Anything else stays.
TEST_F(TrustTest, AKilledUpgradesLeftoversGoAtTheNextStart) {
    NEED_OTHER_USER(b);
    const std::string dorvek = Install(base_ / "prefix");
    const std::string home = base_ / "home/.local/share/dorvek";
    ASSERT_EQ(RunProcess({dorvek}, Session(base_.path())).exit_code, 0);
    static constexpr struct {
        const char* name;
        const char* kind;  // file, held, bs, link
        bool stays;
    } kFiles[] = {
        {".DV0594.EXE.0f1e2d3c4b5a", "file", false},  // a copy of the loader's
        {".DV0594.EXE.Ab3dE9", "file", false},        // a write-back of the menu's
        {".DORVEK.DAT.09abcdef1234", "file", false},  // sample entries of the loader's
        {".DV0594.EXE.aaaabbbbcccc", "held", true},   // an upgrade going on now
        {".DV0594.EXE.ddddeeeeffff", "bs", true},     // not the user's
        {".DV0594.EXE.000011112222", "link", true},   // not a regular file
        {".DV0594.EXE.abc", "file", true},            // not a name of ours
    };
    int held = -1;
    for (const auto& f : kFiles) {
        const std::string path = home + "/" + f.name;
        if (std::string(f.kind) == "link") {
            ASSERT_EQ(symlink((home + "/DV0594.EXE").c_str(), path.c_str()), 0);
            continue;
        }
        WriteFile(path, std::string(300 * 1024, 'x'));
        if (std::string(f.kind) == "bs") b.Own(path, 0644);
        if (std::string(f.kind) == "held") {
            held = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_EQ(flock(held, LOCK_EX), 0);
        }
    }
    ProcessResult r = RunProcess({dorvek}, Session(base_.path()));
    EXPECT_EQ(r.exit_code, 0) << r.err;
    close(held);
    for (const auto& f : kFiles) {
        struct stat st;
        EXPECT_EQ(lstat((home + "/" + f.name).c_str(), &st) == 0, f.stays) << f.name;
    }
}

}  // namespace
