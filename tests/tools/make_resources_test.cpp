/*
 * Checks how the resource file is made, from the parts of resbuild up to the finished command-line
 * tool. The first tests take the steps singly: spreading the ROM font to 19 rows, parsing picture
 * text, and encoding pixels as runs. The MakeResourcesBuild tests then fill a temporary folder
 * with tiny valid pictures, replace or remove one, and look at the bytes, warnings or error that
 * come out. The last test runs the tool as a separate process and looks at its exit status, its
 * log and the files it leaves.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "graphics/resources.h"
#include "tools/resource_builder.h"

namespace {

namespace fs = std::filesystem;
using resbuild::Picture;

// The result of ReadFile is not passed on, so a caller that depends on the contents has to check
// them, as the test of malformed pictures does.
std::string Slurp(const fs::path& p) {
    std::string s;
    resbuild::ReadFile(p.string(), s);
    return s;
}

std::vector<uint8_t> RomFont() {
    const std::string s = Slurp(std::string(DORVEK_BINARY_DIR) + "/generated/rom_font.bin");
    return std::vector<uint8_t>(s.begin(), s.end());
}

TEST(MakeResourcesFont, SpacingRowsAndJoiningBoxCharacters) {
    // A ROM font in which row r of glyph c is c ^ (r * 16 + 1): no row is zero
    // twice in a glyph, so every copied row can be told apart.
    std::vector<uint8_t> rom(4096);
    // The sixteen values r * 16 + 1 differ, so the rows of one glyph do too: row 2 of glyph 0x41
    // is 0x41 ^ 0x21 = 0x60. A row copied to the wrong place is therefore noticed.
    for (int c = 0; c < 256; ++c) {
        for (int r = 0; r < 16; ++r) rom[16 * c + r] = static_cast<uint8_t>(c ^ (r * 16 + 1));
    }
    const auto font = resbuild::MakeScreenFont(rom);
    ASSERT_EQ(font.size(), BlockSizes[0]);
    // 0xAF and 0xB0, 0xDF and 0xE0 lie on either side of the two ends of the joining range.
    for (int c : {0x00, 0x41, 0xAF, 0xB0, 0xB3, 0xC4, 0xDB, 0xDF, 0xE0, 0xFF}) {
        SCOPED_TRACE(c);
        const uint8_t* g = font.data() + 19 * c;
        for (int r = 0; r < 16; ++r) EXPECT_EQ(g[r + 1], rom[16 * c + r]) << "row " << r + 1;
        // A 19-row glyph is one added row, the 16 ROM rows and two added rows. Box characters
        // repeat their outer rows there so that lines meet between cells; other characters get
        // blank rows. For 0xB3 the added rows are 0xB2 above and 0x42 twice below.
        const bool joins = c >= 0xB0 && c <= 0xDF;
        EXPECT_EQ(g[0], joins ? rom[16 * c] : 0);
        EXPECT_EQ(g[17], joins ? rom[16 * c + 15] : 0);
        EXPECT_EQ(g[18], joins ? rom[16 * c + 15] : 0);
    }
}

// Comments and blank lines may stand before and after the pixel rows, digits may be in either
// case, and transparent is -1 when the picture names no such colour. That keeps it apart from
// colour 0, which the last case names.
TEST(MakeResourcesParse, GoodPictures) {
    struct Case {
        const char* what;
        const char* text;
        int width, height, transparent;
        std::vector<uint8_t> pixels;
    } cases[] = {
        {"plain", "size 3 2\n012\n9AF\n", 3, 2, -1, {0, 1, 2, 9, 10, 15}},
        {"comments, blank lines, transparent",
         "# a\n\nsize 2 1\n# b\ntransparent 7\n\n# c\nF0\n\n",
         2,
         1,
         7,
         {15, 0}},
        {"CR LF line ends and lower case", "size 2 2\r\nab\r\ncd\r\n", 2, 2, -1, {10, 11, 12, 13}},
        {"no final newline", "size 1 1\n5", 1, 1, -1, {5}},
        {"transparent 0", "size 1 1\ntransparent 0\n3\n", 1, 1, 0, {3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Picture p;
        std::string error;
        ASSERT_TRUE(resbuild::ParsePicture(c.text, p, error)) << error;
        EXPECT_EQ(p.width, c.width);
        EXPECT_EQ(p.height, c.height);
        EXPECT_EQ(p.transparent, c.transparent);
        EXPECT_EQ(p.pixels, c.pixels);
    }
}

struct BadCase {
    const char* fixture;  // in tests/graphics/malformed
    const char* message;  // part of the error
};
const BadCase kBadPictures[] = {
    {"no-size.txt", "line 2: bad size line \"0123\""},
    {"bad-size.txt", "line 1: bad size line \"size 12\""},
    {"zero-size.txt", "line 1: bad size line \"size 0 4\""},
    {"short-row.txt", "line 3: pixel row 2 has 3 characters, expected 4"},
    {"long-row.txt", "line 3: pixel row 2 has 5 characters, expected 4"},
    {"bad-char.txt", "line 3: bad character 'G' in column 3 of pixel row 2"},
    {"too-few-rows.txt", "only 2 of the 3 pixel rows"},
    {"too-many-rows.txt", "line 4: more pixel rows than the 2 of the size line"},
    {"bad-transparent.txt", "line 2: bad transparent line \"transparent 16\""},
};

std::string Fixture(const char* name) {
    return std::string(DORVEK_SOURCE_DIR) + "/tests/graphics/malformed/" + name;
}

TEST(MakeResourcesParse, MalformedPicturesNameTheirLine) {
    for (const auto& c : kBadPictures) {
        SCOPED_TRACE(c.fixture);
        const std::string text = Slurp(Fixture(c.fixture));
        // Stops at a fixture that is empty or could not be read, so that it is not taken for a
        // picture the parser refused.
        ASSERT_FALSE(text.empty());
        Picture p;
        std::string error;
        EXPECT_FALSE(resbuild::ParsePicture(text, p, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

// The output is a list of 16-bit words, high byte first: width, height, then one word per run with
// the colour in the top 4 bits and the length in the lower 12. Two pixels of colour 1 become
// 0x1002.
TEST(MakeResourcesEncode, RunsStayInTheirRowAndUnder4096) {
    Picture p;
    p.width = 3;
    p.height = 2;
    p.pixels = {1, 1, 2, 5, 5, 5};
    EXPECT_EQ(resbuild::EncodePicture(p),
              (std::vector<uint8_t>{0, 3, 0, 2, 0x10, 0x02, 0x20, 0x01, 0x50, 0x03}));

    // A row of one colour that runs on into the next row of the same colour.
    p.width = 2;
    p.height = 2;
    p.pixels = {7, 7, 7, 7};
    EXPECT_EQ(resbuild::EncodePicture(p),
              (std::vector<uint8_t>{0, 2, 0, 2, 0x70, 0x02, 0x70, 0x02}));

    // Twelve bits hold at most 4095, so 5000 pixels are split into 4095 (0xFFF) and 905 (0x389).
    // The width 5000 is 0x1388.
    p.width = 5000;
    p.height = 1;
    p.pixels.assign(5000, 0xC);
    EXPECT_EQ(resbuild::EncodePicture(p),
              (std::vector<uint8_t>{0x13, 0x88, 0, 1, 0xCF, 0xFF, 0xC3, 0x89}));
}

// A pictures folder of 1 x 1 pictures, one of which can be replaced.
class MakeResourcesBuild : public ::testing::Test {
  protected:
    void SetUp() override {
        // An array and not a pointer to a literal, because mkdtemp writes the name it chose over
        // the X characters.
        char tmpl[] = "/tmp/dorvek-pictures-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        // Starts at 1 because block 0 is the font, which comes from the ROM font and has no
        // picture file.
        for (int k = 1; k < kResourceBlockCount; ++k) {
            Write(resbuild::kPlaces[k].name, "size 1 1\n7\n");
        }
    }
    void TearDown() override { fs::remove_all(dir_); }
    // The stream is a temporary and closes at the end of the statement, so the text is in the file
    // before a build reads it. An existing file is replaced.
    void Write(const std::string& name, const std::string& text) {
        std::ofstream(dir_ / (name + ".txt"), std::ios::binary) << text;
    }
    // For tests that need only success or failure and the error text; the bytes and warnings are
    // dropped.
    bool Build(std::string& error) {
        std::vector<uint8_t> out;
        std::vector<std::string> warnings;
        return resbuild::BuildResourceFile(RomFont(), dir_.string(), out, error, warnings);
    }
    fs::path dir_;
};

TEST_F(MakeResourcesBuild, BuildsTheTwentyEightBlocksPadded) {
    // The transparent colour is not stored: the F pixel is encoded as an ordinary run, 0xF001.
    // Three runs after the 4-byte header make 10 bytes, and the rest of the block is zero.
    Write("05-menu-two", "size 3 1\ntransparent 15\n1F1\n");
    std::vector<uint8_t> out;
    std::string error;
    std::vector<std::string> warnings;
    ASSERT_TRUE(resbuild::BuildResourceFile(RomFont(), dir_.string(), out, error, warnings))
        << error;
    // Must hold before the pointers into the output are formed, since a shorter result would be
    // read past its end.
    ASSERT_EQ(out.size(), kResourceFileLength);
    EXPECT_TRUE(warnings.empty());
    const uint8_t* b5 = out.data() + BlockOffset(5);
    const std::vector<uint8_t> head(b5, b5 + 12);
    EXPECT_EQ(head, (std::vector<uint8_t>{0, 3, 0, 1, 0x10, 0x01, 0xF0, 0x01, 0x10, 0x01, 0, 0}));
    EXPECT_TRUE(std::all_of(b5 + 10, b5 + BlockSizes[5], [](uint8_t v) { return v == 0; }));
    // Every other block: width 1, height 1, one run of colour 7.
    const uint8_t* b27 = out.data() + BlockOffset(27);
    EXPECT_EQ(std::vector<uint8_t>(b27, b27 + 6), (std::vector<uint8_t>{0, 1, 0, 1, 0x70, 0x01}));
}

// A differing colour is only reported and the build still succeeds.
TEST_F(MakeResourcesBuild, WarnsWhenThePictureNamesAnotherTransparentColour) {
    Write("01-pointer", "size 1 1\ntransparent 7\n7\n");
    std::vector<uint8_t> out;
    std::string error;
    std::vector<std::string> warnings;
    ASSERT_TRUE(resbuild::BuildResourceFile(RomFont(), dir_.string(), out, error, warnings));
    ASSERT_EQ(warnings.size(), 1u);
    // The space after the number keeps "block 10" and the like from matching.
    EXPECT_NE(warnings[0].find("block 1 "), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find("draws it with 15"), std::string::npos) << warnings[0];
}

// Each round breaks one picture and puts a valid one back at the end, so the next error can only
// come from its own case. The build after the loop shows that the folder is whole again. The 1572
// bytes of the last case are the header and 784 runs of 2 bytes.
TEST_F(MakeResourcesBuild, FailuresNameTheBlockAndTheFile) {
    struct Case {
        int block;
        const char* fixture;  // nullptr: the file is missing
        const char* message;
    } cases[] = {
        {5, nullptr, "picture file missing or unreadable"},
        {7, "bad-char.txt", "bad character 'G'"},
        {26, "short-row.txt", "pixel row 2 has 3 characters"},
        {1, "too-wide.txt", "size 48 x 44 does not fit its place of at most 47 x 44"},
        {2, "too-many-runs.txt", "encodes to 1572 bytes, 1268 more than its block of 304 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.block);
        const std::string name = resbuild::kPlaces[c.block].name;
        const fs::path file = dir_ / (name + ".txt");
        if (c.fixture) {
            fs::copy_file(Fixture(c.fixture), file, fs::copy_options::overwrite_existing);
        } else {
            fs::remove(file);
        }
        std::string error;
        EXPECT_FALSE(Build(error));
        EXPECT_NE(error.find("block " + std::to_string(c.block) + " ("), std::string::npos)
            << error;
        EXPECT_NE(error.find(file.string()), std::string::npos) << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        Write(name, "size 1 1\n7\n");
    }
    std::string error;
    EXPECT_TRUE(Build(error)) << error;
}

// The status is 0 for a finished file, 1 when the font or a picture cannot be used, and 2 when
// arguments are missing.
TEST_F(MakeResourcesBuild, TheToolExitsWithItsStatusAndLeavesNoPartialFile) {
    const std::string tool = std::string(DORVEK_BINARY_DIR) + "/tools/make_resources";
    const std::string rom = std::string(DORVEK_BINARY_DIR) + "/generated/rom_font.bin";
    const fs::path out = dir_ / "OUT.OVL", log = dir_ / "log.txt";
    // Output and errors both go to the log, which each run overwrites, so it has to be read before
    // the next one. A tool that hangs is ended after 60 seconds, and -1 stands for a command that
    // did not exit normally.
    auto run = [&](const std::string& args) {
        const std::string cmd =
            "timeout 60 '" + tool + "' " + args + " >'" + log.string() + "' 2>&1";
        const int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    const std::string args = "'" + rom + "' '" + dir_.string() + "' '" + out.string() + "'";

    ASSERT_EQ(run(args), 0) << Slurp(log);
    EXPECT_EQ(fs::file_size(out), kResourceFileLength);

    fs::copy_file(Fixture("bad-size.txt"), dir_ / "24-intro-upper.txt",
                  fs::copy_options::overwrite_existing);
    EXPECT_EQ(run(args), 1);
    const std::string message = Slurp(log);
    EXPECT_NE(message.find("make_resources: block 24 ("), std::string::npos) << message;
    EXPECT_NE(message.find("24-intro-upper.txt"), std::string::npos) << message;
    // The successful run above left a file here, so this also demands that a failed run does not
    // leave the old output behind.
    EXPECT_FALSE(fs::exists(out));
    EXPECT_FALSE(fs::exists(dir_ / "OUT.OVL.tmp"));

    EXPECT_EQ(run("'" + rom + "'"), 2);
    // Picture 24 is still malformed at this point, yet the message must be about the unreadable
    // font.
    EXPECT_EQ(
        run("'" + dir_.string() + "/none.bin' '" + dir_.string() + "' '" + out.string() + "'"), 1);
    EXPECT_NE(Slurp(log).find("cannot read the ROM font"), std::string::npos);
}

}  // namespace
