// The install tree as a user sees it: `cmake --install` into a prefix of its
// own, the installed loader run headless by a user who is not root (and by
// root), with a home of their own; the desktop entry and the manual page as
// their validators see them.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "formats/entry_record.h"
#include "loader/home.h"
#include "platform/devices/machine.h"
#include "platform/dos/dos.h"
#include "tests/core/spine_support.h"
#include "tests/e2e/shot_text.h"

namespace {

namespace fs = std::filesystem;
using spine_test::Contains;
using spine_test::Exists;
using spine_test::ProcessOptions;
using spine_test::ProcessResult;
using spine_test::ReadFile;
using spine_test::RunProcess;
using spine_test::TempDir;
using spine_test::WriteFile;

constexpr int kRecord = formats::kRecordSize;

// Every file and link under a directory with its bytes or its target.
std::map<std::string, std::string> Snapshot(const std::string& root) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string rel = fs::relative(e.path(), root).string();
        if (e.is_symlink()) {
            files[rel] = "-> " + fs::read_symlink(e.path()).string();
        } else if (e.is_regular_file()) {
            struct stat st;
            stat(e.path().c_str(), &st);
            files[rel] = std::to_string(st.st_mode & 07777) + " " + ReadFile(e.path());
        }
    }
    return files;
}

bool HaveProgram(const std::string& name) {
    return RunProcess({"/bin/sh", "-c", "command -v " + name}, ProcessOptions{}).exit_code == 0;
}

// Who runs the installed copy: a user who is not root (nobody, when the
// tests run as root), and root itself, whose run must not write the
// installed files either.
struct RunningUser {
    std::string name;
    std::optional<std::pair<uid_t, gid_t>> ids;  // none: the tests' own user
    uid_t uid;
};

// One installed tree for the whole suite of this file.
class InstallTree : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        prefix_ = new TempDir;
        chmod(prefix_->path().c_str(), 0755);
        ProcessResult r = RunProcess(
            {DORVEK_CMAKE_COMMAND, "--install", DORVEK_BINARY_DIR, "--prefix", prefix_->path()},
            ProcessOptions{});
        install_ok_ = r.exit_code == 0;
        install_log_ = r.out + r.err;
    }
    static void TearDownTestSuite() {
        delete prefix_;
        prefix_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(install_ok_) << install_log_;
        pc::BootTestMachine();
    }
    static std::string Prefix(const std::string& rel) { return prefix_->path() + "/" + rel; }
    static std::string Files() {
        return fs::weakly_canonical(Prefix("bin") + "/" + loader::kInstalledFilesFromBin).string();
    }

    void UseAsUser(const RunningUser& user);

    static TempDir* prefix_;
    static bool install_ok_;
    static std::string install_log_;
};
TempDir* InstallTree::prefix_ = nullptr;
bool InstallTree::install_ok_ = false;
std::string InstallTree::install_log_;

TEST_F(InstallTree, HoldsTheLoaderTheProgramsFilesAndTheDesktopPieces) {
    std::vector<std::string> wanted = {"bin/dorvek",
                                       "share/applications/dorvek.desktop",
                                       "share/man/man1/dorvek.1.gz",
                                       "share/icons/hicolor/48x48/apps/dorvek.png",
                                       "share/icons/hicolor/64x64/apps/dorvek.png",
                                       "share/icons/hicolor/128x128/apps/dorvek.png"};
    for (const char* f :
         {"DV0594.EXE", "DORVEK.OVL", "DORVEK.DOC", "entries.txt", "LISTING.BAT", "SYSINFO.BAT"}) {
        wanted.push_back(fs::relative(Files() + "/" + f, prefix_->path()).string());
    }
    for (const std::string& f : wanted) EXPECT_TRUE(Exists(Prefix(f))) << f;
    EXPECT_FALSE(Exists(Files() + "/DORVEK.DAT")) << "entries are the users' own";
    for (int size : {48, 64, 128}) {
        const std::string dir = std::to_string(size) + "x" + std::to_string(size);
        shot_text::Picture icon =
            shot_text::Load(Prefix("share/icons/hicolor/" + dir + "/apps/dorvek.png"));
        EXPECT_EQ(icon.width, size);
        EXPECT_EQ(icon.height, size);
    }
    ProcessResult v = RunProcess({Prefix("bin/dorvek"), "--version"}, ProcessOptions{});
    EXPECT_EQ(v.exit_code, 0);
    EXPECT_EQ(v.out, std::string("dorvek ") + DORVEK_VERSION + "\n");
}

TEST_F(InstallTree, TheDesktopEntryAndTheManualPageValidate) {
    if (!HaveProgram("desktop-file-validate") || !HaveProgram("man")) {
        GTEST_SKIP() << "desktop-file-validate (desktop-file-utils) or man (man-db) is missing";
    }
    const std::string desktop = Prefix("share/applications/dorvek.desktop");
    ProcessResult d =
        RunProcess({"/usr/bin/env", "desktop-file-validate", desktop}, ProcessOptions{});
    EXPECT_EQ(d.exit_code, 0) << d.out << d.err;
    EXPECT_EQ(d.out + d.err, "") << "no hints either";
    const std::string entry = ReadFile(desktop);
    EXPECT_TRUE(Contains(entry, "\nExec=dorvek\n")) << entry;
    EXPECT_TRUE(Contains(entry, "\nIcon=dorvek\n")) << entry;

    ProcessOptions opt;
    opt.env = {{"MANWIDTH", "80"}, {"LC_ALL", "C.UTF-8"}, {"MANPAGER", "cat"}, {"PAGER", "cat"}};
    ProcessResult m = RunProcess({"/usr/bin/env", "man", "--warnings", "-E", "UTF-8", "-l",
                                  Prefix("share/man/man1/dorvek.1.gz")},
                                 opt);
    EXPECT_EQ(m.exit_code, 0) << m.err;
    EXPECT_EQ(m.err, "") << "no warnings from the formatter";
    for (const char* part : {"SYNOPSIS", "OPTIONS", "--version", "ENVIRONMENT",
                             "DORVEK_VIDEO=headless", "XDG_DATA_HOME", "FILES", "DORVEK.DOC"}) {
        EXPECT_TRUE(Contains(m.out, part)) << part;
    }
    EXPECT_TRUE(Contains(m.out, Files() + "/DORVEK.DOC") ||
                Contains(m.out, "/lib/dorvek/DORVEK.DOC"))
        << "where the manual lies";
}

// The user's first start, a save with F2, and an upgrade of the installed
// menu; the installed files stay as they were throughout.
void InstallTree::UseAsUser(const RunningUser& user) {
    const std::string menu = Files() + "/DV0594.EXE";
    const std::string original_menu = ReadFile(menu);
    {
        TempDir home;
        chmod(home.path().c_str(), 0755);
        if (user.ids) {
            ASSERT_EQ(chown(home.path().c_str(), user.ids->first, user.ids->second), 0);
        }
        auto run = [&](const std::string& script) {
            WriteFile(home / "script.txt", script);
            ProcessOptions opt;
            opt.cwd = home.path();
            opt.timeout_ms = 60000;
            opt.user = user.ids;
            opt.env = {{"HOME", home.path()},
                       {"XDG_DATA_HOME", std::nullopt},
                       {"XDG_DATA_DIRS", "/nonexistent"},  // no desktop applications
                       {"XDG_DATA_DIRS", "/nonexistent"},  // no desktop applications
                       {"DORVEK_VIDEO", "headless"},
                       {"DORVEK_SCRIPT", home / "script.txt"},
                       {"DORVEK_LOWMEM_FD", std::nullopt},
                       {"DORVEK_DRIVE_C", std::nullopt},
                       {"DORVEK_DOS_FAULT", std::nullopt}};
            ProcessResult r = RunProcess({Prefix("bin/dorvek")}, opt);
            EXPECT_FALSE(r.timed_out);
            return r;
        };
        const std::string data = home / ".local/share/dorvek";
        const auto installed = Snapshot(prefix_->path());

        // The first start shows the intro, which takes the first key. Alt-A
        // switches the arrow pointer; Alt-X and Y leave, writing the setting.
        ProcessResult first = run("key x\nkey alt+a\nkey alt+x\nkey y\n");
        // The installed DORVEK.OVL and DORVEK.DOC are read-only to the user:
        // the menu opens what it only reads for reading, so it starts.
        EXPECT_FALSE(Contains(first.err, "without leaving a command")) << first.err;
        ASSERT_EQ(first.exit_code, 0) << first.err;
        struct stat st;
        ASSERT_EQ(lstat(data.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        EXPECT_EQ(st.st_uid, user.uid);
        const std::string own = ReadFile(data + "/DV0594.EXE");
        const std::size_t at = loader::SettingsPosition(own);
        ASSERT_NE(at, 0u);
        EXPECT_NE(own[at + 1], original_menu[at + 1]) << "the arrow pointer setting was written";
        EXPECT_EQ(fs::read_symlink(data + "/DORVEK.OVL").string(), Files() + "/DORVEK.OVL");
        const std::string sample = ReadFile(data + "/DORVEK.DAT");
        ASSERT_EQ(sample.size(), formats::kEntriesFileSize);
        EXPECT_TRUE(Contains(sample, pc::DosPathOfHost(Files()) + "\\LISTING.BAT"))
            << "the sample runs the installed batch files";

        // F2 saves an entry into the user's own entries file.
        ProcessResult save = run("key x\nkey alt+e\nkey e\ntype Mine\nkey ins\nkey f2\n");
        EXPECT_EQ(save.exit_code, 3) << save.err;
        std::string dat = ReadFile(data + "/DORVEK.DAT");
        ASSERT_EQ(dat.size(), formats::kEntriesFileSize);
        EXPECT_EQ(dat.substr(4 * kRecord, 5), "\x04Mine");
        EXPECT_EQ(ReadFile(data + "/DORVEK.BAK"), sample);
        EXPECT_EQ(ReadFile(data + "/DV0594.EXE"), own) << "the setting survives a restart";
        EXPECT_TRUE(Snapshot(prefix_->path()) == installed) << "the installed files are only read";

        // An upgrade of the installed menu: the user's copy follows it with
        // the user's settings.
        std::string upgraded = original_menu + "upgrade";
        WriteFile(menu, upgraded, 0755);
        const auto after_upgrade = Snapshot(prefix_->path());
        ProcessResult again = run("key x\nkey alt+x\nkey y\n");
        EXPECT_EQ(again.exit_code, 0) << again.err;
        std::string expected = upgraded;
        expected.replace(at, 3, own, at, 3);
        EXPECT_TRUE(ReadFile(data + "/DV0594.EXE") == expected)
            << "the new menu with the user's three settings";
        EXPECT_EQ(ReadFile(data + "/DORVEK.DAT"), dat);
        EXPECT_TRUE(Snapshot(prefix_->path()) == after_upgrade);
        WriteFile(menu, original_menu, 0755);
    }
}

TEST_F(InstallTree, AUserWhoIsNotRootGetsAHomeWhoseSavesAndSettingsOutliveAnUpgrade) {
    if (geteuid() != 0) {
        UseAsUser({"the tests' user", std::nullopt, geteuid()});
        return;
    }
    struct passwd* pw = getpwnam("nobody");
    if (!pw) GTEST_SKIP() << "no user nobody to run as";
    UseAsUser({"nobody", std::make_pair(pw->pw_uid, pw->pw_gid), pw->pw_uid});
}

TEST_F(InstallTree, RootGetsAHomeOfItsOwnAndWritesNoInstalledFile) {
    if (geteuid() != 0) GTEST_SKIP() << "the tests do not run as root";
    UseAsUser({"root", std::nullopt, 0});
}

// A copy of build/dist in a place that the user may not write, as a shared
// copy in /opt would be: its files are read there, the user's own lie in
// the user's home.
TEST(SharedCopy, AFolderTheUserMayNotWriteIsUsedAsAnInstalledOne) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to make a folder another user may not write";
    struct passwd* pw = getpwnam("nobody");
    if (!pw) GTEST_SKIP() << "no user nobody to run as";
    TempDir shared, home;
    chmod(shared.path().c_str(), 0755);
    ASSERT_EQ(chown(home.path().c_str(), pw->pw_uid, pw->pw_gid), 0);
    for (const char* f : {"dorvek", "DV0594.EXE", "DORVEK.OVL", "DORVEK.DOC", "entries.txt",
                          "LISTING.BAT", "SYSINFO.BAT"}) {
        fs::copy_file(std::string(DORVEK_DIST_DIR) + "/" + f, shared / f);
    }
    const auto before = Snapshot(shared.path());
    WriteFile(home / "script.txt", "key x\nkey alt+x\nkey y\n");
    ProcessOptions opt;
    opt.cwd = home.path();
    opt.user = std::make_pair(pw->pw_uid, pw->pw_gid);
    opt.env = {{"HOME", home.path()},
               {"XDG_DATA_HOME", std::nullopt},
               {"XDG_DATA_DIRS", "/nonexistent"},  // no desktop applications
               {"DORVEK_VIDEO", "headless"},
               {"DORVEK_SCRIPT", home / "script.txt"},
               {"DORVEK_LOWMEM_FD", std::nullopt}};
    ProcessResult r = RunProcess({shared / "dorvek", "--dry-run"}, opt);
    EXPECT_FALSE(r.timed_out);
    const std::string data = home / ".local/share/dorvek";
    EXPECT_EQ(ReadFile(data + "/DV0594.EXE"), ReadFile(shared / "DV0594.EXE")) << r.err;
    EXPECT_EQ(fs::read_symlink(data + "/DORVEK.OVL").string(), shared / "DORVEK.OVL");
    EXPECT_TRUE(Exists(data + "/DORVEK.DAT"));
    EXPECT_TRUE(Snapshot(shared.path()) == before) << "the shared copy is only read";
}

}  // namespace
