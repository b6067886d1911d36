// Desktop entry files: the file's lines, the Exec command line with its
// quoting and field codes, and which entries a desktop shows.
#include "platform/dos/desktop_entry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Words = std::vector<std::string>;

// Supplies the header, Type and Name that a parse needs, so a case lists just the keys it is
// about. Each key line in keys has to end with its own newline. The %c cases expect the name set
// here.
std::string Entry(const std::string& keys) {
    return "[Desktop Entry]\nType=Application\nName=Foo Viewer\n" + keys;
}

// An empty want means refusal, so no case can ask for a command that succeeds with no words at
// all.
struct ExecCase {
    const char* exec;  // as written in the file, string escapes and all
    Words want;        // empty: refused
};

// The files passed stand for what a user gave as the entry's parameter.
void CheckExec(const ExecCase& c, const Words& files, const std::string& icon = "") {
    SCOPED_TRACE(std::string("Exec=") + c.exec);
    pc::DesktopEntry e;
    std::string error;
    // A bad command line must still parse as a file: the refusal is expected from DesktopCommand
    // further down, not from the parser. A failed ASSERT returns from this helper only, so the
    // caller's loop goes on with its next case.
    ASSERT_TRUE(pc::ParseDesktopEntry(Entry(std::string("Exec=") + c.exec + "\n"), e, error))
        << error;
    // Set after the parse, which is given no Icon key here. With the default empty icon, %i is
    // expected to add no words.
    e.icon = icon;
    Words argv;
    const bool ok =
        pc::DesktopCommand(e, "/usr/share/applications/foo.desktop", files, argv, error);
    if (c.want.empty()) {
        EXPECT_FALSE(ok) << "ran as " << testing::PrintToString(argv);
        EXPECT_FALSE(error.empty());
        // Words gathered before the fault must not stay behind. In "fooview %x" the good word
        // fooview comes before the unknown code, yet argv has to end up empty.
        EXPECT_TRUE(argv.empty());
    } else {
        EXPECT_TRUE(ok) << error;
        EXPECT_EQ(argv, c.want);
    }
}

TEST(DesktopExec, FieldCodesWithoutFilesGiveNothingOrTheirValue) {
    // A code that is a word of its own disappears when it has no value, so "fooview %u --new"
    // gives two words, not three. Inside a longer word only the code goes: "--file=%f" becomes
    // "--file=". %F and %U can stand for several words and are accepted only on their own, so
    // "--files=%F" is refused even with no files to fill in. The value of %c stays one word in
    // spite of its blank.
    static const ExecCase kCases[] = {
        {"fooview %F", {"fooview"}},
        {"fooview %f", {"fooview"}},
        {"fooview %u --new", {"fooview", "--new"}},
        {"fooview %U", {"fooview"}},
        {"fooview --name=%c", {"fooview", "--name=Foo Viewer"}},
        {"fooview %c", {"fooview", "Foo Viewer"}},
        {"fooview %k", {"fooview", "/usr/share/applications/foo.desktop"}},
        {"fooview %i", {"fooview"}},
        {"fooview 100%%", {"fooview", "100%"}},
        {"fooview %%", {"fooview", "%"}},
        {"fooview %d %D %n %N %v %m x", {"fooview", "x"}},
        {"fooview --file=%f", {"fooview", "--file="}},
        {"  fooview   a  ", {"fooview", "a"}},
        {"fooview %x", {}},
        {"fooview %", {}},
        {"fooview --files=%F", {}},
        {"fooview x%U", {}},
        {"fooview \"%f\"", {}},
        {"", {}},
        {"%f", {}},
    };
    for (const ExecCase& c : kCases) CheckExec(c, {});
}

TEST(DesktopExec, FilesFillTheirCodesAndTheIconItsOwn) {
    // With two files, %F and %U give one word per file, while %f and %u take the first and drop
    // "c". %i turns into two words, --icon and the icon's name, and so cannot be part of another
    // word: "x%i" is refused.
    static const ExecCase kCases[] = {
        {"fooview %F", {"fooview", "a b.txt", "c"}},
        {"fooview %U", {"fooview", "a b.txt", "c"}},
        {"fooview %f", {"fooview", "a b.txt"}},
        {"fooview --open=%u", {"fooview", "--open=a b.txt"}},
        {"fooview %i %F", {"fooview", "--icon", "fooview", "a b.txt", "c"}},
        {"fooview x%i", {}},
    };
    // The first name contains a blank, so splitting the line again after the files are filled in
    // would show up as an extra word.
    for (const ExecCase& c : kCases) CheckExec(c, {"a b.txt", "c"}, "fooview");
}

// Order matters in these cases. The unquoted a\sb becomes "a b" before the words are split and
// gives two words, while the same text in quotes stays one. Four backslashes become two by the
// string escapes and one by the quoting. "a\\qb" reaches the quoting step as \q, which is refused.
// Shell characters such as ; | > and ~ are refused outside quotes, and a tab does not separate
// words but is refused too.
TEST(DesktopExec, QuotingAndEscapesAreUndoneWithoutAShell) {
    // Written as in the file: the string escapes (\\ for one backslash, \s
    // for a blank) are undone before the quoting, so a literal backslash in a
    // quoted word takes four.
    static const ExecCase kCases[] = {
        {R"x("/opt/My App/run" --x)x", {"/opt/My App/run", "--x"}},
        {R"x(sh -c "echo \\$HOME")x", {"sh", "-c", "echo $HOME"}},
        {R"x(sh -c "a \\\\ b")x", {"sh", "-c", "a \\ b"}},
        {R"x(echo "say \\"hi\\"" "\\`id\\`")x", {"echo", "say \"hi\"", "`id`"}},
        {R"x(echo "" x)x", {"echo", "", "x"}},
        {R"x(echo pre"mid dle"post)x", {"echo", "premid dlepost"}},
        {R"x(echo a\sb)x", {"echo", "a", "b"}},
        {R"x(echo "a\sb")x", {"echo", "a b"}},
        {R"x(echo "; rm -rf /" "\\$(id)")x", {"echo", "; rm -rf /", "$(id)"}},
        {R"x(echo "; rm -rf /" "$(id)")x", {}},  // $ inside quotes must be escaped
        {R"x(echo "unterminated)x", {}},
        {R"x(echo a;b)x", {}},
        {R"x(echo $HOME)x", {}},
        {R"x(echo `id`)x", {}},
        {R"x(echo a|b)x", {}},
        {R"x(echo 'a b')x", {}},
        {R"x(echo ~/x)x", {}},
        {R"x(echo a\tb)x", {}},
        {R"x(echo > f)x", {}},
        {R"x(echo "a\\qb")x", {}},
    };
    for (const ExecCase& c : kCases) CheckExec(c, {});
}

// The text is a whole file in GroupsKeysAndMalformedFiles, but only the lines below the header in
// OnlyApplicationsThatAreNotHiddenRun. There a null error means that the command is built, not
// merely that the file parses.
struct FileCase {
    const char* text;
    const char* error;  // a part of the error; null: parses
};

TEST(DesktopFile, GroupsKeysAndMalformedFiles) {
    static constexpr FileCase kCases[] = {
        {"[Desktop Entry]\nType=Application\nName=A\nExec=a\n", nullptr},
        {"# comment\n\n[Desktop Entry]\r\nType = Application\r\nName=A\r\n", nullptr},
        {"[Desktop Entry]\nType=Application\nName=A\nName[de]=B\nName[sr@latin]=C\n", nullptr},
        {"[Desktop Entry]\nType=Application\nName=A\n[Desktop Action New]\nName=N\nExec=n\n",
         nullptr},
        {"[Desktop Entry]\nType=Application\nName=A\nX-Vendor-Thing=1\n", nullptr},
        {"[Desktop Entry]\nType=Application\nName=A\nName=B\n", "Name stands twice"},
        {"[Desktop Entry]\nType=Application\nName=A\nName[de]=B\nName[de]=C\n",
         "Name[de] stands twice"},
        {"[Desktop Entry]\nType=Application\nName=A\n[X]\n[Desktop Entry]\n", "twice"},
        {"Type=Application\n", "before any group"},
        {"[Other]\nType=Application\n", "does not begin with [Desktop Entry]"},
        {"[Desktop Entry]\nType=Application\nName=A\njust words\n", "line 4"},
        {"[Desktop Entry\nType=Application\n", "line 1"},
        {"[Desktop Entry]\nType=Application\nName=A\nTerminal=yes\n", "Terminal"},
        {"[Desktop Entry]\nType=Application\nName=A\nBad Key=1\n", "line 4"},
        {"[Desktop Entry]\nType=Application\nName=A\nName[de=1\n", "line 4"},
        {"[Desktop Entry]\nName=A\n", "no Type"},
        {"[Desktop Entry]\nType=Application\n", "no Name"},
        {"", "no [Desktop Entry]"},
        {"# only a comment\n", "no [Desktop Entry]"},
    };
    for (const FileCase& c : kCases) {
        SCOPED_TRACE(c.text);
        pc::DesktopEntry e;
        std::string error;
        const bool ok = pc::ParseDesktopEntry(c.text, e, error);
        // The null case has to be split off first, because std::string::find must not be given a
        // null pointer.
        if (c.error == nullptr) {
            EXPECT_TRUE(ok) << error;
        } else {
            EXPECT_FALSE(ok);
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }
}

TEST(DesktopFile, ValuesOfTheMainGroupOnly) {
    pc::DesktopEntry e;
    std::string error;
    // The action group repeats Exec and Path with other values and sets Hidden, which the main
    // group leaves out. A parser that ignored group borders would therefore fail the checks on
    // exec, path and hidden.
    ASSERT_TRUE(
        pc::ParseDesktopEntry("[Desktop Entry]\n"
                              "Type=Application\n"
                              "Name=Tab\\tand\\sblank\\\\\n"
                              "Name[fr]=Autre\n"
                              "Exec=x\n"
                              "TryExec=/usr/bin/x\n"
                              "Path=/srv/my\\sdir\n"
                              "Terminal=true\n"
                              "NoDisplay=false\n"
                              "Icon=x-icon\n"
                              "OnlyShowIn=GNOME;X\\;Y;\n"
                              "NotShowIn=KDE\n"
                              "[Desktop Action Other]\n"
                              "Exec=other\n"
                              "Path=/elsewhere\n"
                              "Hidden=true\n",
                              e, error))
        << error;
    // The file itself holds Tab\tand\sblank\\, since the C++ literal doubles each backslash. This
    // becomes a tab, a blank and one backslash. Name[fr] must not replace the plain name.
    EXPECT_EQ(e.name, "Tab\tand blank\\");
    EXPECT_EQ(e.exec, "x");
    EXPECT_EQ(e.try_exec, "/usr/bin/x");
    EXPECT_EQ(e.path, "/srv/my dir");
    EXPECT_EQ(e.icon, "x-icon");
    EXPECT_TRUE(e.terminal);
    EXPECT_FALSE(e.no_display);
    EXPECT_FALSE(e.hidden);
    // The value GNOME;X\;Y; has three semicolons but two items: the escaped one belongs to X;Y,
    // and the last one ends the list without adding an empty item.
    EXPECT_EQ(e.only_show_in, (Words{"GNOME", "X;Y"}));
    EXPECT_EQ(e.not_show_in, (Words{"KDE"}));
}

TEST(DesktopFile, OnlyApplicationsThatAreNotHiddenRun) {
    // An empty Exec is treated like a missing one. NoDisplay keeps an entry out of the menus but
    // does not stop it from running, and Terminal does not prevent the command from being built
    // either.
    static constexpr FileCase kCases[] = {
        {"Type=Link\nName=A\nURL=https://example.org/\n", "Link"},
        {"Type=Directory\nName=A\n", "Directory"},
        {"Type=Application\nName=A\nExec=a\nHidden=true\n", "Hidden"},
        {"Type=Application\nName=A\n", "no Exec"},
        {"Type=Application\nName=A\nExec=\n", "no Exec"},
        {"Type=Application\nName=A\nExec=a\nNoDisplay=true\n", nullptr},
        {"Type=Application\nName=A\nExec=a\nTerminal=true\n", nullptr},
    };
    for (const FileCase& c : kCases) {
        SCOPED_TRACE(c.text);
        pc::DesktopEntry e;
        std::string error;
        // Links, directories and hidden entries are valid files, so parsing must succeed and the
        // refusal must come from DesktopCommand.
        ASSERT_TRUE(pc::ParseDesktopEntry(std::string("[Desktop Entry]\n") + c.text, e, error));
        Words argv;
        const bool ok = pc::DesktopCommand(e, "", {}, argv, error);
        if (c.error == nullptr) {
            EXPECT_TRUE(ok) << error;
        } else {
            EXPECT_FALSE(ok);
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
    }
}

TEST(DesktopFile, ShownOnTheCurrentDesktops) {
    // The current value is a list separated by colons, and one matching name is enough:
    // "ubuntu:XFCE" satisfies KDE;XFCE. With no current desktop, OnlyShowIn hides the entry and
    // NotShowIn leaves it shown. When both lists name the desktop, the entry stays hidden.
    static constexpr struct {
        const char* keys;
        const char* current;
        bool shown;
    } kCases[] = {
        {"", "", true},
        {"", "GNOME", true},
        {"NoDisplay=true\n", "", false},
        {"Hidden=true\n", "", false},
        {"OnlyShowIn=KDE;\n", "", false},
        {"OnlyShowIn=KDE;\n", "GNOME", false},
        {"OnlyShowIn=KDE;XFCE;\n", "ubuntu:XFCE", true},
        {"NotShowIn=GNOME;\n", "ubuntu:GNOME", false},
        {"NotShowIn=GNOME;\n", "KDE", true},
        {"NotShowIn=GNOME;\n", "", true},
        {"OnlyShowIn=GNOME;\nNotShowIn=GNOME;\n", "GNOME", false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.keys) + " on " + c.current);
        pc::DesktopEntry e;
        std::string error;
        ASSERT_TRUE(pc::ParseDesktopEntry(Entry(std::string("Exec=a\n") + c.keys), e, error));
        EXPECT_EQ(pc::ShownOnDesktop(e, c.current), c.shown);
    }
    // This link has no key that restricts it, and an application like that is shown in the first
    // case above, so the type alone must hide it.
    pc::DesktopEntry link;
    std::string error;
    ASSERT_TRUE(pc::ParseDesktopEntry("[Desktop Entry]\nType=Link\nName=L\n", link, error));
    EXPECT_FALSE(pc::ShownOnDesktop(link, ""));
}

}  // namespace
