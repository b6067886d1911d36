// The sample entries: the template reader, the file made from it at a place,
// the build tool that checks the shipped template, and what the build made.
#include "loader/sample_entries.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "formats/entry_record.h"
#include "tests/core/spine_support.h"

namespace {

using spine_test::ProcessOptions;
using spine_test::ProcessResult;
using spine_test::ReadFile;
using spine_test::RunProcess;
using spine_test::TempDir;
using spine_test::WriteFile;

// Text field f (0 name, 1 file, 2 parameter) of slot s in an entries file.
std::string Field(const std::string& file, int slot, int f) {
    // Slots count from 1 and records lie end to end, so slot 3 starts two records in. A field is a
    // length byte followed by its text; the cast keeps a length above 127 from turning negative.
    // Nothing here checks bounds, so the file must reach past the slot asked for.
    static const std::size_t kOffsets[3] = {formats::kMenuNameOffset, formats::kFileNameOffset,
                                            formats::kParameterOffset};
    const char* r = file.data() + (slot - 1) * formats::kRecordSize + kOffsets[f];
    return std::string(r + 1, static_cast<uint8_t>(r[0]));
}

// For templates meant to be good. EXPECT is used because ASSERT cannot return from a function that
// gives a value, so after a fault the test goes on with whatever entries there are.
std::vector<sample_entries::TemplateEntry> Parse(const std::string& text) {
    std::vector<sample_entries::TemplateEntry> entries;
    std::string error;
    EXPECT_TRUE(sample_entries::ParseTemplate(text, entries, error)) << error;
    return entries;
}

TEST(SampleEntries, TheTemplateReaderNamesTheLineOfAFault) {
    struct Case {
        const char* what;
        std::string text;
        std::string message;
    };
    // Lowercase letters stop at u, slot 21, so v is refused, and "a" and "1" are the same slot.
    // The closing bar is required even when the parameter is empty. The overlong file is a second
    // alternative, 3 + 68 = 71 characters, so checking just the first would miss it.
    const Case cases[] = {
        {"bad slot", "# c\n\nv | Name | C:\\X |\n", "3: 'v' is not a slot"},
        {"slot out of range", "86 | Name | C:\\X |\n", "1: '86' is not a slot"},
        {"same slot twice", "a | A | C:\\X |\n1 | B | C:\\Y |\n",
         "2: slot 1 is already set on line 1"},
        {"too few fields", "a | Name | C:\\X\n", "1: expected SLOT"},
        {"no name", "a |  | C:\\X |\n", "1: an entry needs a name"},
        {"empty alternative", "a | N | C:\\X ; |\n", "1: an empty file name"},
        {"name too long", "a | " + std::string(21, 'n') + " | C:\\X |\n", "1: the name "},
        {"an alternative too long", "a | N | C:\\X ; C:\\" + std::string(68, 'f') + " |\n",
         "1: the file C:\\fff"},
        {"parameter too long", "a | N | C:\\X | " + std::string(31, 'p') + "\n",
         "1: the parameter "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<sample_entries::TemplateEntry> entries;
        std::string error;
        EXPECT_FALSE(sample_entries::ParseTemplate(c.text, entries, error));
        // A match at position 0 makes this a prefix test, leaving the rest of the wording free.
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
        EXPECT_TRUE(entries.empty());
    }
}

TEST(SampleEntries, TakesTheFirstAlternativeThatIsHereAndLeavesOutTheRest) {
    auto entries = Parse(
        "  # comment\r\n"
        "u  |  Last upper  | %DIST%\\A.BAT |  x y  \r\n"
        "a  | Editor       | C:\\NANO ; C:\\VI ; C:\\ED |\n"
        "b  | Nothing here | C:\\GONE ; C:\\ALSO.GONE |\n"
        "2U | Last         | C:\\Z |\n");
    // Holds paths as the callback sees them, with %DIST% already replaced. C:\NANO is absent while
    // C:\VI and C:\ED are both here, so order decides between those two.
    const std::set<std::string> here = {"C:\\PLACE\\A.BAT", "C:\\VI", "C:\\ED", "C:\\Z"};
    sample_entries::Made made = sample_entries::MakeEntriesFile(
        entries, "C:\\PLACE", [&](const std::string& p) { return here.count(p) > 0; });
    ASSERT_EQ(made.file.size(), 10455u);
    // An entry with no program here is dropped silently; this list is for length alone.
    EXPECT_TRUE(made.too_long.empty());
    EXPECT_EQ(Field(made.file, 21, 0), "Last upper");
    EXPECT_EQ(Field(made.file, 21, 1), "C:\\PLACE\\A.BAT");
    EXPECT_EQ(Field(made.file, 21, 2), "x y");
    EXPECT_EQ(Field(made.file, 1, 1), "C:\\VI") << "the first alternative that is here";
    EXPECT_TRUE(Field(made.file, 2, 0).empty()) << "no program of it here";
    // Uppercase letters follow the lowercase ones, so U is 42, and the leading 2 adds another 42:
    // slot 84.
    EXPECT_EQ(Field(made.file, 85 - 1, 1), "C:\\Z");
    EXPECT_TRUE(Field(made.file, 85, 0).empty());
}

TEST(SampleEntries, AnEntryThatGrowsTooLongAtThePlaceIsNamed) {
    auto entries = Parse("a | Short | %DIST%\\A.BAT |\n\n5 | Deep | %DIST%\\" +
                         std::string(40, 'D') + ".BAT |\n");
    const std::string place = "C:\\" + std::string(30, 'P');
    // Every path is said to exist, so length is the one reason left for dropping an entry.
    sample_entries::Made made =
        sample_entries::MakeEntriesFile(entries, place, [](const std::string&) { return true; });
    ASSERT_EQ(made.too_long.size(), 1u);
    EXPECT_EQ(made.too_long[0].rfind("3: the sample entry \"Deep\" is left out: C:\\PPP", 0), 0u)
        << made.too_long[0];
    EXPECT_EQ(Field(made.file, 1, 1), place + "\\A.BAT");
    EXPECT_TRUE(Field(made.file, 5, 0).empty());
}

ProcessResult Build(const std::string& input, const std::string& output, const std::string& place) {
    return RunProcess({DORVEK_MAKE_ENTRIES, input, output, place}, ProcessOptions{});
}

TEST(SampleEntries, TheBuildToolStopsOnAnyFaultAndOnEntriesTooLongForThePlace) {
    TempDir dir;
    struct Case {
        const char* what;
        std::string text;
        std::string place;
        std::string message;
    };
    // In the second case the short C:\X comes first, and the tool must still refuse the entry for
    // its later alternative.
    const Case cases[] = {
        {"a fault", "v | Name | C:\\X |\n", "/usr/lib/dorvek", "in.txt:1: 'v' is not a slot"},
        {"too long at the place", "a | N | C:\\X ; %DIST%\\" + std::string(40, 'L') + ".BAT |\n",
         "/" + std::string(30, 'p') + "/dorvek", "in.txt:1: the sample entry \"N\" is left out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(dir / "in.txt", c.text);
        ProcessResult r = Build(dir / "in.txt", dir / "out.dat", c.place);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(spine_test::Exists(dir / "out.dat")) << "no file from a faulty input";
    }
    // The good build comes last because it creates out.dat, which the loop above requires to be
    // absent.
    WriteFile(dir / "in.txt", "a | N | %DIST%\\X.BAT ; C:\\Y | p\n");
    ProcessResult ok = Build(dir / "in.txt", dir / "out.dat", "/opt/Dorvek/");
    EXPECT_EQ(ok.exit_code, 0) << ok.err;
    // The Unix place becomes an uppercase path on C:, and its trailing slash is not doubled.
    EXPECT_EQ(Field(ReadFile(dir / "out.dat"), 1, 1), "C:\\OPT\\DORVEK\\X.BAT");
}

TEST(SampleEntries, TheShippedTemplateFitsTheInstalledPlace) {
    std::string file = ReadFile(DORVEK_SAMPLE_ENTRIES);
    ASSERT_EQ(file.size(), 10455u);
    EXPECT_EQ(Field(file, 1, 0), "Shell");
    EXPECT_EQ(Field(file, 1, 1), "C:\\BIN\\BASH");
    // The directories before DORVEK depend on where the build installs, so just the two ends of
    // the path are checked.
    const std::string listing = Field(file, 3, 1);
    EXPECT_EQ(listing.rfind("C:\\", 0), 0u) << listing;
    EXPECT_NE(listing.find("\\DORVEK\\LISTING.BAT"), std::string::npos) << listing;
    EXPECT_EQ(Field(file, 22, 2), "/") << "slot A is Menu One's lower half";
    EXPECT_FALSE(Field(file, 43, 0).empty()) << "slot 2a is Menu Two's first";
    EXPECT_TRUE(Field(file, 85, 0).empty()) << "the shell's scratch slot stays empty";
    for (const char* f : {"entries.txt", "LISTING.BAT", "SYSINFO.BAT"}) {
        EXPECT_TRUE(spine_test::Exists(std::string(DORVEK_DIST_DIR) + "/" + f)) << f;
    }
}

}  // namespace
