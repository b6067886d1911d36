// The desktop's applications brought into the entries: which files count,
// how their names fit, and `dorvek --import` on a tree of desktop files with
// the entries file compared record by record.
#include "loader/import.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "formats/entry_record.h"
#include "loader/sample_entries.h"
#include "tests/core/spine_support.h"

namespace {

using spine_test::ProcessOptions;
using spine_test::ProcessResult;
using spine_test::ReadFile;
using spine_test::RunProcess;
using spine_test::TempDir;
using spine_test::WriteFile;

// Tests the import at three levels: the fitting of one name, the list of applications found, and
// the built program run on a real entries file. The fixture writes desktop files into a user
// directory and two system directories and points the XDG variables at them. One test reads that
// tree through the library in this process; the others start `dorvek --import` in a home of its
// own and compare the entries file before and after. The expected slots depend on the sorted list,
// so a change to the tree's names changes both tests.
TEST(ImportNames, CutAtAWordWhereOneFits) {
    // A name of 20 characters is kept whole. A longer one is cut back to the last whole word
    // within 20: "GNU Image Manipulati" becomes "GNU Image". "Nineteen Characters" is followed by
    // a blank as its 20th character, which is dropped, while a double blank inside a name stays. A
    // single long word has no blank to cut at and is cut at 20.
    static constexpr struct {
        const char* name;
        const char* want;
    } kCases[] = {
        {"Files", "Files"},
        {"Exactly Twenty Chars", "Exactly Twenty Chars"},
        {"Twenty Chars Exactly and more", "Twenty Chars Exactly"},
        {"GNU Image Manipulation Program", "GNU Image"},
        {"A Name With  Blanks Beyond", "A Name With  Blanks"},
        {"Nineteen Characters  more", "Nineteen Characters"},
        {"Supercalifragilisticexpialidocious", "Supercalifragilistic"},
        {"Caf\xC3\xA9 \xE2\x80\x94 Men\xC3\xBC", "Caf\x82 ? Men\x81"},
        {"Tab\there", "Tab?here"},
        {"Broken \xC3", "Broken ?"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // The result is in the DOS character set, one byte a character: the two UTF-8 bytes of é
        // become 82 hex. A character without a place there, a control character and a broken UTF-8
        // sequence each become a question mark.
        EXPECT_EQ(loader::EntryName(c.name, 20), c.want);
    }
}

// Gives the least an application needs to be listed, so that a file is left out because of its
// `extra` lines alone; these land in the same group, after Exec.
std::string Desktop(const std::string& name, const std::string& extra = "") {
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=true\n" + extra;
}

// A tree of desktop files: the user's own, two system directories, and every
// kind of file a desktop leaves out of its menus.
class ImportTree : public testing::Test {
  protected:
    void SetUp() override {
        const std::string user = root_ / "data/applications", sys1 = root_ / "sys1/applications",
                          sys2 = root_ / "sys2/applications";
        WriteFile(user + "/mine.desktop", Desktop("Zebra Notes"));
        // The user's own hidden copy removes the system's entry of that ID.
        WriteFile(user + "/removed.desktop", Desktop("Removed", "Hidden=true\n"));
        WriteFile(sys1 + "/removed.desktop", Desktop("Removed From System"));
        // The small first letter matters: in byte order this name would come after "Zebra Notes",
        // but the list is expected to ignore case.
        WriteFile(sys1 + "/alpha.desktop", Desktop("alpha editor"));
        // A file in a subdirectory has the ID kde-tool.desktop, its path with the slash turned
        // into a dash. NotShowIn=KDE does not hide it, as the current desktop is not KDE.
        WriteFile(sys1 + "/kde/tool.desktop",
                  Desktop("Beta Tool For Kde Desktops", "NotShowIn=KDE;\n"));
        WriteFile(sys1 + "/hidden.desktop", Desktop("Hidden", "NoDisplay=true\n"));
        WriteFile(sys1 + "/only.desktop", Desktop("Only On KDE", "OnlyShowIn=KDE;\n"));
        WriteFile(sys1 + "/gnome.desktop", Desktop("Gamma On Gnome", "OnlyShowIn=KDE;GNOME;\n"));
        WriteFile(sys1 + "/notgnome.desktop", Desktop("Not On Gnome", "NotShowIn=GNOME;\n"));
        WriteFile(sys1 + "/tryexec.desktop",
                  Desktop("Not Installed", "TryExec=no-such-program-here\n"));
        WriteFile(sys1 + "/link.desktop", "[Desktop Entry]\nType=Link\nName=A Link\nURL=x\n");
        // Without a Type line the file is not taken for an application.
        WriteFile(sys1 + "/broken.desktop", "[Desktop Entry]\nName=Broken\n");
        WriteFile(sys1 + "/notes.txt", Desktop("Not A Desktop File"));
        // An ID seen earlier wins over the same ID later on.
        WriteFile(sys2 + "/alpha.desktop", Desktop("Alpha From Later"));
        WriteFile(sys2 + "/delta.desktop", Desktop("Delta Viewer With A Very Long Name"));
        WriteFile(sys2 + "/epsilon.desktop", Desktop("Epsilon"));
        env_.Set("XDG_DATA_HOME", root_ / "data");
        env_.Set("XDG_DATA_DIRS", root_ / "sys1:" + root_ / "sys2");
        // This is a list of names, and one match is enough: GNOME in it shows gnome.desktop and
        // hides notgnome.desktop.
        env_.Set("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");
    }
    TempDir root_;
    spine_test::ScopedEnv env_;
};

TEST_F(ImportTree, TheApplicationsADesktopShowsSortedByName) {
    std::vector<std::string> got;
    for (const loader::Application& a : loader::InstalledApplications()) {
        got.push_back(a.id + " " + a.name);
    }
    EXPECT_EQ(got, (std::vector<std::string>{
                       "alpha.desktop alpha editor",
                       "kde-tool.desktop Beta Tool For Kde Desktops",
                       "delta.desktop Delta Viewer With A Very Long Name",
                       "epsilon.desktop Epsilon",
                       "gnome.desktop Gamma On Gnome",
                       "mine.desktop Zebra Notes",
                   }));
}

TEST_F(ImportTree, ImportFillsOnlyEmptySlotsAndSaysWhatDidNotFit) {
    TempDir home;
    for (const char* f : {"DV0594.EXE", "DORVEK.OVL", "DORVEK.DOC", "dorvek"}) {
        spine_test::CopyFile(std::string(DORVEK_DIST_DIR) + "/" + f, home / f);
    }
    // Every slot taken but 3, 30 and 84, and 85 (the OS shell's); slot 40 has
    // a file name only, and one entry already runs an application.
    std::string before(formats::kEntriesFileSize, '\0');
    // Slots count from 1. Slot 85 stays all zeros here, and the comparison below expects it to
    // stay so, empty or not.
    for (int slot = 1; slot <= 84; ++slot) {
        if (slot == 3 || slot == 30 || slot == 84) continue;
        sample_entries::WriteRecord(before, slot,
                                    {"Taken " + std::to_string(slot), "C:\\X.EXE", "p"});
    }
    // An entry without a name still counts as taken, so the import must not write over its file
    // name.
    sample_entries::WriteRecord(before, 40, {"", "C:\\Y.EXE", ""});
    // This is the path the import itself would store for mine.desktop: drive C:, backslashes,
    // capitals. It is how the import can tell that Zebra Notes is already an entry.
    sample_entries::WriteRecord(before, 41,
                                {"Mine",
                                 "C:" +
                                     [&] {
                                         std::string p = root_ / "data/applications/mine.desktop";
                                         for (char& c : p)
                                             c = c == '/' ? '\\'
                                                          : static_cast<char>(std::toupper(c));
                                         return p;
                                     }(),
                                 ""});
    WriteFile(home / "DORVEK.DAT", before);

    ProcessOptions opt;
    opt.cwd = home.path();
    opt.env = {{"DORVEK_DRIVE_C", std::nullopt}, {"DORVEK_LOWMEM_FD", std::nullopt}};
    ProcessResult r = RunProcess({home / "dorvek", "--import"}, opt);
    ASSERT_EQ(r.exit_code, 0) << r.out << r.err;

    const std::string after = ReadFile(home / "DORVEK.DAT");
    ASSERT_EQ(after.size(), formats::kEntriesFileSize);
    EXPECT_EQ(ReadFile(home / "DORVEK.BAK"), before);
    auto dos = [&](const char* rel) {
        std::string p = root_ / rel;
        for (char& c : p) c = c == '/' ? '\\' : static_cast<char>(std::toupper(c));
        return "C:" + p;
    };
    // Sorted applications go into free slots in rising order, so alpha, Beta and Delta take 3, 30
    // and 84, and Epsilon and Gamma find none left. "Beta Tool For Kde Desktops" is cut to 17
    // characters, since "Desktops" would pass 20.
    const struct {
        int slot;
        std::string name, file;
    } kAdded[] = {
        {3, "alpha editor", dos("sys1/applications/alpha.desktop")},
        {30, "Beta Tool For Kde", dos("sys1/applications/kde/tool.desktop")},
        {84, "Delta Viewer With A", dos("sys2/applications/delta.desktop")},
    };
    for (int slot = 1; slot <= formats::kEntrySlots; ++slot) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        const auto* added = std::find_if(std::begin(kAdded), std::end(kAdded),
                                         [&](const auto& a) { return a.slot == slot; });
        const sample_entries::Record got = sample_entries::ReadRecord(after, slot);
        if (added != std::end(kAdded)) {
            EXPECT_EQ(got.name, added->name);
            EXPECT_EQ(got.file, added->file);
            EXPECT_EQ(got.parameter, "");
        } else {
            // Whole records are compared as raw bytes, so a change behind the end of a string
            // counts too. Slot n starts at (n - 1) records.
            EXPECT_EQ(after.substr((slot - 1) * formats::kRecordSize, formats::kRecordSize),
                      before.substr((slot - 1) * formats::kRecordSize, formats::kRecordSize));
        }
    }
    EXPECT_TRUE(spine_test::Contains(r.out, "Epsilon: no empty slot is left")) << r.out;
    EXPECT_TRUE(spine_test::Contains(r.out, "Gamma On Gnome: no empty slot is left")) << r.out;
    EXPECT_FALSE(spine_test::Contains(r.out, "Zebra")) << "already an entry: " << r.out;
    EXPECT_TRUE(spine_test::Contains(r.out, "Delta Viewer With A")) << r.out;

    // Again: nothing is left to fill, and the file stays as it is.
    r = RunProcess({home / "dorvek", "--import"}, opt);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(ReadFile(home / "DORVEK.DAT"), after);
}

TEST_F(ImportTree, AFileOfTheWrongSizeIsLeftAsItIs) {
    TempDir home;
    for (const char* f : {"DV0594.EXE", "DORVEK.OVL", "DORVEK.DOC", "dorvek"}) {
        spine_test::CopyFile(std::string(DORVEK_DIST_DIR) + "/" + f, home / f);
    }
    // Three full records: the length divides evenly, and the file must be refused for their number
    // alone.
    const std::string odd(formats::kRecordSize * 3, 'x');
    WriteFile(home / "DORVEK.DAT", odd);
    ProcessOptions opt;
    opt.cwd = home.path();
    opt.env = {{"DORVEK_DRIVE_C", std::nullopt}};
    ProcessResult r = RunProcess({home / "dorvek", "--import"}, opt);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(spine_test::Contains(r.err, "not the 85 of an entries file")) << r.err;
    EXPECT_EQ(ReadFile(home / "DORVEK.DAT"), odd);
    // A refused file is not written, so no backup may appear either.
    EXPECT_FALSE(spine_test::Exists(home / "DORVEK.BAK"));
}

}  // namespace
