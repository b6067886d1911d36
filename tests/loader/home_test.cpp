// The menu's home: portable beside the loader, or the user's own directory
// for an installed copy, with the user's copy of the menu kept up to date.
#include "loader/home.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "actions/entries.h"
#include "actions/launch.h"
#include "actions/settings.h"
#include "core/startup.h"
#include "formats/entry_record.h"
#include "graphics/font.h"
#include "loader/sample_entries.h"
#include "platform/devices/machine.h"
#include "state/globals.h"
#include "tests/core/spine_support.h"
#include "tests/support/fake_input.h"

namespace {

namespace fs = std::filesystem;
using spine_test::Exists;
using spine_test::Inode;
using spine_test::ReadFile;
using spine_test::ScopedEnv;
using spine_test::TempDir;
using spine_test::WriteFile;

// The positions expected in the first test, 7 and 2 + 7, count on this marker being seven bytes
// long.
std::string Marker() {
    return spine_test::SettingsMarker();
}

// A stand-in for the menu executable: some bytes, the marker, three
// settings, a tail that tells builds apart.
std::string Menu(const std::string& settings, const std::string& build) {
    // The literal is split after \x7f because a hex escape takes in every hex digit that follows,
    // and the E of ELF is one.
    return "\x7f"
           "ELF head " +
           Marker() + settings + " tail " + build;
}

// Position 0 means that no settings were found. It cannot be a real position, since the marker
// stands before the three bytes, so the result is then empty rather than the first bytes of the
// file.
std::string Settings(const std::string& exe) {
    std::size_t at = loader::SettingsPosition(exe);
    return at ? exe.substr(at, 3) : "";
}

// lstat looks at a link itself and not at its target. The mask keeps the permission, set-id and
// sticky bits and drops the file type; a path that cannot be read gives 0.
mode_t Mode(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// With an error code read_symlink does not throw: a missing path or an ordinary file gives an
// empty string, and the comparison in the test fails instead.
std::string LinkTarget(const std::string& path) {
    std::error_code ec;
    return fs::read_symlink(path, ec).string();
}

TEST(HomeSettings, TheMarkerMustOccurOnceWithItsThreeBytes) {
    const std::string m = Marker();
    struct Case {
        std::string exe;
        std::size_t at;
    };
    // The position is that of the first settings byte, just past the marker: two bytes of "ab" and
    // seven of marker give 9. Three bytes that end the file are enough, two are not, and a second
    // marker makes the place ambiguous, which gives 0. Strings with a zero byte need their length
    // spelled out, or they would end at it.
    const Case cases[] = {
        {"ab" + m + std::string("\x01\x00\x01", 3) + "cd", 2 + 7},
        {m + "xyz", 7},
        {"no marker at all", 0},
        {m + "abc" + m + "def", 0},
        {"ab" + m + std::string("\x01\x00", 2), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(loader::SettingsPosition(c.exe), c.at);
}

TEST(HomeData, XdgDataHomeWhenAbsoluteElseHomesLocalShare) {
    struct Case {
        std::optional<std::string> xdg, home;
        std::string dir;
    };
    // A relative or empty XDG_DATA_HOME counts as none, and HOME is used instead. A slash at the
    // end of HOME must not be doubled, even when HOME is the root itself.
    const Case cases[] = {
        {"/x/data", "/home/u", "/x/data"},
        {"relative/data", "/home/u", "/home/u/.local/share"},
        {"", "/home/u/", "/home/u/.local/share"},
        {std::nullopt, "/", "/.local/share"},
    };
    for (const Case& c : cases) {
        ScopedEnv env{{"XDG_DATA_HOME", c.xdg}, {"HOME", c.home}};
        EXPECT_EQ(loader::UserDataDirectory(), c.dir);
    }
}

// An installed copy under a prefix of its own, and a user's data directory.
class InstalledHome : public testing::Test {
  protected:
    void SetUp() override {
        pc::BootTestMachine();
        bin_ = root_ / "bin";
        fs::create_directories(bin_);
        // weakly_canonical accepts a path whose last parts do not exist yet, so this can come
        // before the directory is made. The tests compare files_ as text with home.files and with
        // link targets, so it has to be in resolved form.
        files_ = fs::weakly_canonical(bin_ + "/" + loader::kInstalledFilesFromBin).string();
        fs::create_directories(files_);
        WriteFile(files_ + "/DV0594.EXE", Menu(std::string("\x01\x00\x01", 3), "one"), 0755);
        WriteFile(files_ + "/DORVEK.OVL", "resources");
        WriteFile(files_ + "/DORVEK.DOC", "manual");
        WriteFile(files_ + "/LISTING.BAT", "ls\n");
        // Entry b names only programs that do not exist here, so its slot must come out empty; the
        // tests below count on that.
        WriteFile(files_ + "/entries.txt",
                  "a | Listing | %DIST%\\LISTING.BAT |\n"
                  "b | Missing | %DIST%\\GONE.BAT ; C:\\NOWHERE\\X |\n");
        // The share directory is not made here, so the first start has to make it as well as the
        // home inside it.
        env_.Set("XDG_DATA_HOME", data_.path() + "/share");
        env_.Set("XDG_DATA_DIRS", data_.path() + "/none");  // no desktop applications
        home_ = data_.path() + "/share/dorvek";
    }
    // Runs one start of the loader. A result other than the expected one is reported with the
    // loader's own message, which also stays in error_ for tests that look for its wording.
    loader::Home Prepare(bool expect_ok = true) {
        loader::Home home;
        std::string error;
        EXPECT_EQ(loader::PrepareHome(bin_, home, error), expect_ok) << error;
        error_ = error;
        return home;
    }
    // Reads the file anew at each call, so a string taken earlier still shows the state before a
    // later Prepare().
    std::string Own() { return ReadFile(home_ + "/DV0594.EXE"); }

    TempDir root_, data_;
    ScopedEnv env_;
    std::string bin_, files_, home_, error_;
};

TEST_F(InstalledHome, TheFirstStartMakesTheUsersOwnDirectory) {
    loader::Home home = Prepare();
    EXPECT_TRUE(home.installed);
    EXPECT_EQ(home.dir, home_);
    EXPECT_EQ(home.files, files_);
    EXPECT_TRUE(home.notes.empty());
    EXPECT_EQ(Mode(home_), 0700u);
    EXPECT_EQ(Mode(data_.path() + "/share"), 0700u) << "a missing data directory is made too";
    EXPECT_EQ(Own(), ReadFile(files_ + "/DV0594.EXE"));
    EXPECT_TRUE(Mode(home_ + "/DV0594.EXE") & 0100) << "the user's copy runs";
    EXPECT_EQ(LinkTarget(home_ + "/DORVEK.OVL"), files_ + "/DORVEK.OVL");
    EXPECT_EQ(LinkTarget(home_ + "/DORVEK.DOC"), files_ + "/DORVEK.DOC");
    const std::string dat = ReadFile(home_ + "/DORVEK.DAT");
    ASSERT_EQ(dat.size(), 10455u);
    // The file name is stored as a length byte, here at offset 21, followed by its characters.
    // "\LISTING.BAT" has 12, so a directory of 20 characters gives a length byte of 32 and 33
    // bytes to compare.
    EXPECT_EQ(dat.substr(21, 1 + pc::DosPathOfHost(files_).size() + 12),
              static_cast<char>(pc::DosPathOfHost(files_).size() + 12) + pc::DosPathOfHost(files_) +
                  "\\LISTING.BAT");
    // Offset kRecordSize is the start of the second record, entry b's; a zero there marks it
    // empty.
    EXPECT_EQ(dat[formats::kRecordSize], 0) << "an entry with no program here is left out";
    for (const auto& e : fs::directory_iterator(home_)) {
        if (e.path().filename() == loader::kLockFile) continue;  // the session's, for good
        EXPECT_NE(e.path().filename().string()[0], '.') << "no temporary file stays";
    }
}

TEST_F(InstalledHome, TheFirstStartFillsTheSamplesEmptySlotsWithTheDesktopsApplications) {
    // Written in the reverse of the expected order, so the order of creation cannot make the test
    // pass by chance.
    WriteFile(data_.path() + "/none/applications/zz.desktop",
              "[Desktop Entry]\nType=Application\nName=Zed Editor\nExec=true\n");
    WriteFile(data_.path() + "/none/applications/aa.desktop",
              "[Desktop Entry]\nType=Application\nName=Able Viewer\nExec=true\n");
    Prepare();
    const std::string dat = ReadFile(home_ + "/DORVEK.DAT");
    ASSERT_EQ(dat.size(), 10455u);
    EXPECT_EQ(sample_entries::ReadRecord(dat, 1).name, "Listing") << "the sample's own entry stays";
    // Slot 2 is free because entry b was left out, so the applications start there and not after
    // the sample's last line.
    EXPECT_EQ(sample_entries::ReadRecord(dat, 2).name, "Able Viewer");
    EXPECT_EQ(sample_entries::ReadRecord(dat, 2).file,
              pc::DosPathOfHost(data_.path() + "/none/applications/aa.desktop"));
    EXPECT_EQ(sample_entries::ReadRecord(dat, 3).name, "Zed Editor");
    EXPECT_EQ(sample_entries::ReadRecord(dat, 4).name, "");
}

TEST_F(InstalledHome, LaterStartsKeepTheUsersFilesAndAnUpgradeKeepsTheSettings) {
    Prepare();
    // The user changed the settings and the entries.
    std::string own = Own();
    // All three bytes differ from the installed 01 00 01, so settings that were carried over
    // cannot be mistaken for the installed ones.
    own.replace(loader::SettingsPosition(own), 3, std::string("\x00\x01\x00", 3));
    WriteFile(home_ + "/DV0594.EXE", own, 0755);
    WriteFile(home_ + "/DORVEK.DAT", "the user's entries");
    // A file put in place of the old one would have another inode, which a comparison of contents
    // alone would not show.
    const ino_t before = Inode(home_ + "/DV0594.EXE");
    Prepare();
    EXPECT_EQ(Inode(home_ + "/DV0594.EXE"), before) << "only the settings differ: kept";
    EXPECT_EQ(ReadFile(home_ + "/DORVEK.DAT"), "the user's entries");

    const std::string upgrade = Menu(std::string("\x01\x00\x01", 3), "two, longer");
    WriteFile(files_ + "/DV0594.EXE", upgrade, 0755);
    Prepare();
    std::string now = Own();
    EXPECT_NE(now, own);
    EXPECT_EQ(Settings(now), std::string("\x00\x01\x00", 3)) << "the user's settings carried";
    // The whole file is compared: it must be the new build byte for byte, apart from the three
    // settings bytes.
    std::string expected = upgrade;
    expected.replace(loader::SettingsPosition(upgrade), 3, std::string("\x00\x01\x00", 3));
    EXPECT_EQ(now, expected);
    EXPECT_EQ(ReadFile(files_ + "/DV0594.EXE"), upgrade) << "the installed file is only read";
    EXPECT_EQ(ReadFile(home_ + "/DORVEK.DAT"), "the user's entries");
}

// "garbled" has no marker, so there are no settings to carry over. The start still succeeds, and
// the copy takes the installed file's settings with the rest of it.
TEST_F(InstalledHome, ACopyWithoutSettingsIsReplacedWithANote) {
    Prepare();
    WriteFile(home_ + "/DV0594.EXE", "garbled", 0755);
    loader::Home home = Prepare();
    EXPECT_EQ(Own(), ReadFile(files_ + "/DV0594.EXE"));
    ASSERT_EQ(home.notes.size(), 1u);
    EXPECT_NE(home.notes[0].find("holds no settings"), std::string::npos) << home.notes[0];
}

TEST_F(InstalledHome, LinksFollowAMovedInstallAndTheUsersOwnFilesStay) {
    Prepare();
    // Removing a link leaves its target alone, so the installed file is still there to be linked
    // again.
    fs::remove(home_ + "/DORVEK.OVL");
    fs::create_symlink("/old/place/DORVEK.OVL", home_ + "/DORVEK.OVL");
    fs::remove(home_ + "/DORVEK.DOC");
    WriteFile(home_ + "/DORVEK.DOC", "my own manual");
    Prepare();
    EXPECT_EQ(LinkTarget(home_ + "/DORVEK.OVL"), files_ + "/DORVEK.OVL");
    EXPECT_EQ(ReadFile(home_ + "/DORVEK.DOC"), "my own manual");
}

TEST_F(InstalledHome, AHomeThatIsNotTheUsersAloneIsRefused) {
    struct Case {
        const char* what;
        std::function<void()> make;
        std::string message;
    };
    const Case cases[] = {
        {"others may write",
         [&] {
             // The mode is set by chmod because the one given at creation is cut down by the
             // umask.
             fs::create_directories(home_);
             chmod(home_.c_str(), 0777);
         },
         "can be written by others"},
        {"a link",
         [&] {
             // The target is a proper directory of the user's, so only the link can be the reason
             // for the refusal.
             fs::create_directories(data_ / "elsewhere");
             fs::create_directory_symlink(data_ / "elsewhere", home_);
         },
         "is a link or not a directory"},
        {"a file", [&] { WriteFile(home_, "x"); }, "is a link or not a directory"},
        {"the menu a link",
         [&] {
             fs::create_directories(home_);
             // With the directory itself in order, the check must get as far as the menu inside
             // it.
             chmod(home_.c_str(), 0700);
             fs::create_symlink(files_ + "/DV0594.EXE", home_ + "/DV0594.EXE");
         },
         "is not a file of its own"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the last case left. remove_all deletes a link without following it, and
        // share is made again because the cases that put a link or a file at home_ need its
        // parent.
        fs::remove_all(data_ / "share");
        fs::create_directories(data_ / "share");
        c.make();
        Prepare(false);
        EXPECT_NE(error_.find(c.message), std::string::npos) << error_;
        // Matters most for the linked menu: a write through that link would have changed the
        // installed file.
        EXPECT_EQ(ReadFile(files_ + "/DV0594.EXE"), Menu(std::string("\x01\x00\x01", 3), "one"));
    }
}

TEST_F(InstalledHome, AHomeOfAnotherUserIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give a directory to another user";
    struct passwd* nobody = getpwnam("nobody");
    if (!nobody) GTEST_SKIP() << "no user nobody";
    fs::create_directories(home_);
    // The mode is right, so the owner is the only thing left to object to.
    chmod(home_.c_str(), 0700);
    ASSERT_EQ(chown(home_.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    Prepare(false);
    EXPECT_NE(error_.find("belongs to nobody"), std::string::npos) << error_;
    EXPECT_FALSE(Exists(home_ + "/DV0594.EXE"));
}

TEST_F(InstalledHome, WithoutTheMenuTheLoaderSaysWhereItLooked) {
    fs::remove(files_ + "/DV0594.EXE");
    Prepare(false);
    EXPECT_NE(error_.find("cannot find the menu"), std::string::npos) << error_;
    EXPECT_NE(error_.find(loader::kInstalledFilesFromBin), std::string::npos) << error_;
}

// A portable folder is its own home; its first start gets the sample entries
// for where it is, and they run on this machine.
TEST(PortableHome, TheLoadersDirectoryWithTheSampleForItsPlace) {
    pc::BootTestMachine();
    TempDir dir;
    for (const char* f : {"DV0594.EXE", "LISTING.BAT", "SYSINFO.BAT", "entries.txt"}) {
        spine_test::CopyFile(std::string(DORVEK_DIST_DIR) + "/" + f, dir / f);
    }
    loader::Home home;
    std::string error;
    ASSERT_TRUE(loader::PrepareHome(dir.path(), home, error)) << error;
    EXPECT_FALSE(home.installed);
    EXPECT_EQ(home.dir, dir.path());
    EXPECT_TRUE(home.notes.empty());
    const std::string dat = ReadFile(dir / "DORVEK.DAT");
    ASSERT_EQ(dat.size(), 10455u);

    HomeDirectory = ShortString(spine_test::DosDir(dir.path()));
    ScreenFont.InitRom();
    // Slot numbers start at 1, so the file's first record goes to EntryTable[1]. The size was
    // asserted above, before this copy relies on it.
    std::memcpy(static_cast<void*>(&EntryTable[1]), dat.data(), dat.size());
    // No answers are supplied, and the check after the loop holds that resolving the entries took
    // none.
    fake_input::InstallAnswers({});
    int entries = 0;
    for (uint8_t slot = 1; slot <= 84; ++slot) {
        if (EntryTable[slot].FileName.Empty()) continue;
        SCOPED_TRACE(EntryTable[slot].FileName.Str());
        ++entries;
        CommandBuffer b;
        EXPECT_TRUE(ResolveCommand(slot, b));
        EXPECT_EQ(LastError, 0);
    }
    EXPECT_GE(entries, 6) << "the shell, the listings and the system programs";
    EXPECT_EQ(fake_input::Delivered(), 0);
    // Record index 2 is slot 3, and the + 1 steps over the length byte. Only the directory at the
    // start of the name is compared.
    EXPECT_EQ(dat.substr(2 * formats::kRecordSize + formats::kFileNameOffset + 1,
                         pc::DosPathOfHost(dir.path()).size()),
              pc::DosPathOfHost(dir.path()))
        << "the listing's batch file where this copy is";

    WriteFile(dir / "DORVEK.DAT", "mine");
    ASSERT_TRUE(loader::PrepareHome(dir.path(), home, error)) << error;
    EXPECT_EQ(ReadFile(dir / "DORVEK.DAT"), "mine") << "the user's file is never replaced";
    // HomeDirectory is a global that outlives this test, so it is emptied again.
    HomeDirectory = ShortString();
}

// A portable folder that others may write keeps no settings or entries: the
// user's own home is used as for an installed copy, and the sample entries
// point at the folder's batch files only where nobody else can swap them (a
// sticky folder, where only their owner can rename them).
TEST(PortableHome, AFolderOthersMayWriteIsUsedAsAnInstalledOne) {
    pc::BootTestMachine();
    static constexpr struct {
        mode_t mode;
        // Write permission for the group alone, as in 0775, is enough to make the folder one that
        // others may write.
        bool listing;  // the sample runs the folder's LISTING.BAT
    } kCases[] = {{01777, true}, {0777, false}, {0775, false}};
    for (const auto& c : kCases) {
        // The mode is printed in decimal: 01777 shows as 1023, 0777 as 511 and 0775 as 509.
        SCOPED_TRACE(c.mode);
        TempDir dir, data;
        for (const char* f : {"DV0594.EXE", "LISTING.BAT", "SYSINFO.BAT", "entries.txt"}) {
            spine_test::CopyFile(std::string(DORVEK_DIST_DIR) + "/" + f, dir / f);
        }
        // Done after the copying, and by chmod, so that the umask cannot take away the bits under
        // test.
        chmod(dir.path().c_str(), c.mode);
        ScopedEnv env{{"XDG_DATA_HOME", data.path()}};
        loader::Home home;
        std::string error;
        ASSERT_TRUE(loader::PrepareHome(dir.path(), home, error)) << error;
        EXPECT_TRUE(home.installed);
        EXPECT_EQ(home.dir, data / "dorvek");
        EXPECT_EQ(home.files, dir.path());
        ASSERT_FALSE(home.notes.empty());
        EXPECT_NE(home.notes[0].find(dir.path() + " can be written by others"), std::string::npos)
            << home.notes[0];
        EXPECT_FALSE(Exists(dir / "DORVEK.DAT")) << "nothing is written in the folder";
        // Compared inside EXPECT_TRUE, so a mismatch does not print two whole executables.
        EXPECT_TRUE(ReadFile(data / "dorvek/DV0594.EXE") == ReadFile(dir / "DV0594.EXE"));
        const std::string dat = ReadFile(data / "dorvek/DORVEK.DAT");
        // The path is looked for anywhere in the file, so the test does not depend on the slot the
        // listing gets.
        EXPECT_EQ(dat.find(pc::DosPathOfHost(dir.path()) + "\\LISTING.BAT") != std::string::npos,
                  c.listing);
    }
}

}  // namespace
