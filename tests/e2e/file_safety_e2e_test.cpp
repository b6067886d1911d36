// The built menu (and the loader) where crashes, other users and odd files
// used to cost entries or run someone else's program: each case is set up
// in a temporary directory as a user or an attacker would leave it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include "actions/entries.h"
#include "tests/core/spine_support.h"
#include "tests/e2e/shot_text.h"

namespace {

using spine_test::Exists;
using spine_test::ProcessOptions;
using spine_test::ProcessResult;
using spine_test::ReadFile;
using spine_test::TempDir;
using spine_test::WriteFile;

constexpr int kScriptEnded = 3;

// An entries file whose entry a is `name`, running `file`.
std::string Entries(const std::string& name, const std::string& file = "C:\\BIN\\ECHO") {
    std::vector<MenuEntry> entries(kEntrySlots);
    entries[0].MenuName = std::string_view(name);
    entries[0].FileName = std::string_view(file);
    return std::string(reinterpret_cast<const char*>(entries.data()),
                       entries.size() * sizeof(MenuEntry));
}

std::string DosForm(const std::string& host) {
    std::string dos = "C:" + host;
    for (char& c : dos) {
        if (c == '/') c = '\\';
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return dos;
}

mode_t Mode(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class FileSafetyE2e : public testing::Test {
  protected:
    void SetUp() override { Install(home_.path()); }
    void Install(const std::string& dir) {
        std::filesystem::create_directories(dir);
        for (const char* f : {"DV0594.EXE", "DORVEK.OVL", "DORVEK.DOC", "dorvek"}) {
            spine_test::CopyFile(std::string(DORVEK_DIST_DIR) + "/" + f, dir + "/" + f);
        }
        chmod((dir + "/DV0594.EXE").c_str(), 0755);
        chmod((dir + "/dorvek").c_str(), 0755);
    }
    ProcessOptions Options(const std::string& dir, const std::string& script) const {
        WriteFile(root_ / "script.txt", script);
        ProcessOptions opt;
        opt.cwd = dir;
        opt.timeout_ms = 30000;
        opt.env["DORVEK_VIDEO"] = "headless";
        opt.env["DORVEK_SCRIPT"] = root_ / "script.txt";
        opt.env["DORVEK_LOWMEM_FD"] = std::nullopt;
        opt.env["DORVEK_DOS_FAULT"] = std::nullopt;
        opt.env["DORVEK_DRIVE_C"] = std::nullopt;
        opt.env["COMSPEC"] = std::nullopt;
        opt.env["SHELL"] = "/bin/sh";
        return opt;
    }
    // The menu in `dir` (home_ by default) on a script, start-up number 0.
    ProcessResult Menu(const std::string& script, int expectedExit = kScriptEnded,
                       std::string dir = {}) {
        if (dir.empty()) dir = home_.path();
        ProcessResult r = spine_test::RunProcess({dir + "/DV0594.EXE", "0"}, Options(dir, script));
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.exit_code, expectedExit) << r.err;
        return r;
    }
    shot_text::Picture Shot(const char* name) const { return shot_text::Load(root_ / name); }
    std::set<std::string> Files(const std::string& dir) const {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir)) {
            names.insert(e.path().filename().string());
        }
        return names;
    }
    std::set<std::string> Installed(std::initializer_list<std::string> more) const {
        std::set<std::string> names{"DV0594.EXE", "DORVEK.OVL", "DORVEK.DOC", "dorvek"};
        names.insert(more.begin(), more.end());
        return names;
    }

    TempDir root_;  // scripts, pictures, and what an attack points at
    TempDir home_;
};

// A look-alike directory in upper case beside ours: our menu loads our
// entries and saves them there, and under the loader runs our program.
TEST_F(FileSafetyE2e, AnUpperCaseTwinDirectoryRedirectsNothing) {
    const std::string ours = home_ / "menus/dorvek", twin = home_ / "MENUS/DORVEK";
    Install(ours);
    const std::string run = DosForm(twin + "/RUN.BAT");
    ASSERT_LE(run.size(), 70u) << "the temporary directory's path is too long for an entry";
    WriteFile(ours + "/DORVEK.DAT", Entries("Ours", run));
    WriteFile(ours + "/RUN.BAT", "echo ours > " + root_ / "ran" + "\n");
    WriteFile(twin + "/DORVEK.DAT", Entries("Theirs", run));
    WriteFile(twin + "/RUN.BAT", "echo theirs > " + root_ / "ran" + "\n");
    spine_test::CopyFile(ours + "/DORVEK.OVL", twin + "/DORVEK.OVL");
    const std::string theirs = ReadFile(twin + "/DORVEK.DAT");

    Menu("vram menu.png\nkey f2\n", kScriptEnded, ours);
    EXPECT_TRUE(shot_text::TextAt(Shot("menu.png"), 6, 2, "Ours"));
    EXPECT_FALSE(shot_text::Anywhere(Shot("menu.png"), "Theirs"));
    EXPECT_TRUE(Exists(ours + "/DORVEK.BAK")) << "F2 saved in our directory";
    EXPECT_TRUE(ReadFile(twin + "/DORVEK.DAT") == theirs);
    EXPECT_EQ(Files(twin), (std::set<std::string>{"DORVEK.DAT", "DORVEK.OVL", "RUN.BAT"}));

    // Under the loader, started from the directory above: the intro takes a
    // key, entry a runs after its question.
    ProcessResult r = spine_test::RunProcess({ours + "/dorvek"},
                                             Options(home_.path(), "key enter\nkey a\nkey y\n"));
    EXPECT_EQ(r.exit_code, kScriptEnded) << r.err;
    EXPECT_EQ(ReadFile(root_ / "ran"), "ours\n");
}

// No DORVEK.DAT and a good backup: the save keeps the backup.
TEST_F(FileSafetyE2e, ASaveWithoutDatKeepsTheBackup) {
    const std::string bak = Entries("Last good");
    WriteFile(home_ / "DORVEK.BAK", bak);
    Menu("key f2\n");
    EXPECT_TRUE(ReadFile(home_ / "DORVEK.BAK") == bak);
    const std::string dat = ReadFile(home_ / "DORVEK.DAT");
    EXPECT_EQ(dat.size(), 85u * sizeof(MenuEntry));
    EXPECT_EQ(dat.find("Last good"), std::string::npos) << "the empty menus were saved";
    EXPECT_EQ(Files(home_.path()), Installed({"DORVEK.BAK", "DORVEK.DAT"}));
}

// Links and files planted where the old fixed temporary names were are
// neither followed nor used, and the saved file is ours.
TEST_F(FileSafetyE2e, PlantedTemporaryNamesAreNeitherFollowedNorUsed) {
    const std::string victim = root_ / "victim";
    WriteFile(victim, "the user's other file");
    WriteFile(home_ / "DORVEK.DAT", Entries("Saved"));
    for (const char* name : {"DORVEK.$$$", "DORVEK.B$$", ".DORVEK.DAT.XXXXXX"}) {
        ASSERT_EQ(symlink(victim.c_str(), (home_ / name).c_str()), 0);
    }
    Menu("key f2\nkey f2\n");
    EXPECT_EQ(ReadFile(victim), "the user's other file");
    EXPECT_TRUE(ReadFile(home_ / "DORVEK.DAT") == Entries("Saved"));
    EXPECT_TRUE(ReadFile(home_ / "DORVEK.BAK") == Entries("Saved"));
    struct stat st;
    ASSERT_EQ(lstat((home_ / "DORVEK.DAT").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_EQ(Files(home_.path()), Installed({"DORVEK.BAK", "DORVEK.DAT", "DORVEK.$$$",
                                              "DORVEK.B$$", ".DORVEK.DAT.XXXXXX"}));
}

// Read-only files: a read-only backup stays and saves still land; a
// read-only DORVEK.DAT loads and a save over it is refused, changing nothing.
TEST_F(FileSafetyE2e, ReadOnlyFilesLoadAndAreNeverReplaced) {
    WriteFile(home_ / "DORVEK.DAT", Entries("Echo"));
    WriteFile(home_ / "DORVEK.BAK", Entries("Older"), 0444);
    Menu("key f2\nvram saved.png\nkey f2\n");
    EXPECT_FALSE(shot_text::Anywhere(Shot("saved.png"), "Entrance not allowed"));
    EXPECT_TRUE(ReadFile(home_ / "DORVEK.BAK") == Entries("Older"));
    EXPECT_EQ(Mode(home_ / "DORVEK.BAK"), 0444u);
    EXPECT_EQ(Files(home_.path()), Installed({"DORVEK.BAK", "DORVEK.DAT"}));

    std::filesystem::remove(home_ / "DORVEK.BAK");
    WriteFile(home_ / "DORVEK.DAT", Entries("Echo"), 0444);
    Menu("vram loaded.png\nkey f2\nvram box.png\nkey enter\nkey f2\nkey enter\n");
    EXPECT_TRUE(shot_text::TextAt(Shot("loaded.png"), 6, 2, "Echo")) << "a read-only file loads";
    EXPECT_TRUE(shot_text::CentredAt(Shot("box.png"), 11, "Entrance not allowed"));
    EXPECT_TRUE(ReadFile(home_ / "DORVEK.DAT") == Entries("Echo"));
    EXPECT_EQ(Mode(home_ / "DORVEK.DAT"), 0444u);
    EXPECT_EQ(Files(home_.path()), Installed({"DORVEK.DAT"}));
}

// The mode of the entries file and the owner of the executable are kept; a
// killed write-back's copy goes at the next; the shipped executable is small.
TEST_F(FileSafetyE2e, ModesOwnersAndLeftoversOfTheWriteBack) {
    WriteFile(home_ / "DORVEK.DAT", Entries("Echo"), 0600);
    Menu("key f2\n");
    EXPECT_EQ(Mode(home_ / "DORVEK.DAT"), 0600u);
    EXPECT_EQ(Mode(home_ / "DORVEK.BAK"), 0600u);

    const std::string exe = ReadFile(home_ / "DV0594.EXE");
    const std::size_t marker = exe.find("TIRVOX");
    ASSERT_NE(marker, std::string::npos);
    WriteFile(home_ / ".DV0594.EXE.k1ll3d", exe, 0600);
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown((home_ / "DV0594.EXE").c_str(), 4321, 4321), 0);
    }
    chmod((home_ / "DV0594.EXE").c_str(), 0750);
    Menu("key alt+a\nkey alt+x\nkey y\n", 0);
    const std::string written = ReadFile(home_ / "DV0594.EXE");
    ASSERT_EQ(written.size(), exe.size());
    EXPECT_NE(written[marker + 7], exe[marker + 7]) << "the setting was written back";
    EXPECT_EQ(Mode(home_ / "DV0594.EXE"), 0750u);
    if (root) {
        struct stat st;
        ASSERT_EQ(stat((home_ / "DV0594.EXE").c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 4321u) << "the owner can still start it";
        EXPECT_EQ(st.st_gid, 4321u);
    }
    EXPECT_EQ(Files(home_.path()), Installed({"DORVEK.BAK", "DORVEK.DAT"}))
        << "the killed write-back's copy is gone";

    EXPECT_EQ(exe.find(".debug_info"), std::string::npos) << "shipped without debug information";
#ifndef __SANITIZE_ADDRESS__
    EXPECT_LT(exe.size(), 2u << 20) << "a write-back copies a small file";
#endif
}

// Odd files: a low-memory descriptor that is no memory file, a FIFO as the
// manual, a directory as the script.
TEST_F(FileSafetyE2e, OddFilesAreRefusedClearly) {
    WriteFile(root_ / "empty", "");
    int fd = open((root_ / "empty").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    for (const std::string& value : {std::to_string(fd), std::string("abc")}) {
        SCOPED_TRACE(value);
        ProcessOptions opt = Options(home_.path(), "vram x.png\n");
        opt.env["DORVEK_LOWMEM_FD"] = value;
        opt.inherit_fds = {fd};
        ProcessResult r = spine_test::RunProcess({home_ / "DV0594.EXE", "0"}, opt);
        EXPECT_EQ(r.signal, 0) << "no SIGBUS";
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_NE(r.err.find("DORVEK_LOWMEM_FD"), std::string::npos) << r.err;
    }
    close(fd);

    std::filesystem::remove(home_ / "DORVEK.DOC");
    ASSERT_EQ(mkfifo((home_ / "DORVEK.DOC").c_str(), 0644), 0);
    Menu("key f8\nvram box.png\nkey enter\n");
    EXPECT_TRUE(shot_text::CentredAt(Shot("box.png"), 11, "Cannot load documentation file"));

    ProcessOptions opt = Options(home_.path(), "");
    opt.env["DORVEK_SCRIPT"] = root_.path();
    ProcessResult r = spine_test::RunProcess({home_ / "DV0594.EXE", "0"}, opt);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("is not a regular file"), std::string::npos) << r.err;
}

}  // namespace
