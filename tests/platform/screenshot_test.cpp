// Headless shots: the files a script's shot, vram and text commands write.
#include "platform/host/screenshot.h"

#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/devices/cpu.h"
#include "platform/devices/lowmem.h"
#include "platform/devices/machine.h"
#include "platform/devices/vga.h"

namespace pc {
// The font holds 256 glyphs of 16 bytes, one byte per scan line, so the line y of character ch is
// at ch * 16 + y.
extern const uint8_t kRomFont8x16[4096];
}

namespace {

namespace fs = std::filesystem;
using Rgb = std::array<int, 3>;

// A decoded file: rows from the top, three bytes per pixel, no padding. At checks no bounds, and
// after a failed read width and height stay 0, so tests assert the size before they look at a
// pixel.
struct Png {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    Rgb At(int x, int y) const {
        const size_t i = (static_cast<size_t>(y) * width + x) * 3;
        return {rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

// Failures are recorded with ADD_FAILURE because the ASSERT macros need a function that returns
// void; the caller gets a picture of size 0 x 0 and goes on.
Png ReadPng(const fs::path& path) {
    Png out;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        ADD_FAILURE() << "cannot read " << path << ": " << image.message;
        return out;
    }
    // The format must be set before PNG_IMAGE_SIZE, which computes the buffer size from it. libpng
    // then converts whatever the file stores to 8-bit RGB, and the row stride of 0 below means
    // tightly packed rows, as At expects.
    image.format = PNG_FORMAT_RGB;
    out.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) {
        ADD_FAILURE() << "cannot decode " << path << ": " << image.message;
        return out;
    }
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    return out;
}

class ScreenshotTest : public testing::Test {
  protected:
    void SetUp() override {
        pc::BootTestMachine();
        // The test's name is part of the path, so tests of this fixture running side by side don't
        // delete each other's files.
        dir_ = fs::temp_directory_path() /
               ("dorvek_shot_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Files left by a run that never reached TearDown would upset checks such as the one that
        // bad.png does not exist.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string File(const char* name) const { return (dir_ / name).string(); }

    fs::path dir_;
};

// The mode lands in AL and AH stays 0, which is the video BIOS function that sets the mode.
void SetMode(uint8_t mode) {
    pc::Registers r;
    r.ax = mode;
    pc::Intr(0x10, r);
}

// Colours line y of video memory; with `x` >= 0 only that pixel.
void Paint(int y, uint8_t colour, int x = -1) {
    // Plane p holds bit p of each pixel's colour: colour 14 (1110b) clears plane 0 and sets planes
    // 1 to 3.
    for (int p = 0; p < 4; ++p) {
        uint8_t* line = pc::Vga().plane(p) + y * 80;
        const bool on = colour >> p & 1;
        if (x < 0) {
            std::memset(line, on ? 0xFF : 0x00, 80);
        } else {
            // The leftmost pixel of a byte is its top bit: x = 17 is bit 0x40 of byte 2. The other
            // seven pixels are kept, so a line is painted first and its single pixels after.
            const uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
            line[x / 8] = static_cast<uint8_t>(on ? (line[x / 8] | bit) : (line[x / 8] & ~bit));
        }
    }
}

void SetStartLine(int line) {
    const uint16_t start = static_cast<uint16_t>(line * 80);
    pc::PortOut(0x3D4, 0x0C);
    pc::PortOut(0x3D5, static_cast<uint8_t>(start >> 8));
    pc::PortOut(0x3D4, 0x0D);
    pc::PortOut(0x3D5, static_cast<uint8_t>(start));
}

constexpr Rgb kBlack{0, 0, 0}, kBlue{0, 0, 170}, kGreen{0, 170, 0}, kRed{170, 0, 0},
    kWhite{255, 255, 255}, kYellow{255, 255, 85};

TEST_F(ScreenshotTest, GraphicsShotFollowsTheDisplayStart) {
    SetMode(0x12);
    Paint(0, 1);
    Paint(0, 15, 17);
    Paint(479, 2);
    Paint(280, 4);
    Paint(759, 14);
    struct Case {
        int start_line, x, y;
        Rgb expect;
    } cases[] = {
        {0, 0, 0, kBlue},      {0, 17, 0, kWhite},     {0, 16, 0, kBlue},     {0, 18, 0, kBlue},
        {0, 639, 479, kGreen}, {0, 300, 280, kRed},    {0, 300, 1, kBlack},   {280, 0, 0, kRed},
        {280, 17, 0, kRed},    {280, 0, 479, kYellow}, {280, 0, 199, kGreen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "start " << c.start_line << " pixel " << c.x << "," << c.y);
        SetStartLine(c.start_line);
        ASSERT_TRUE(pc::WriteMonitorPng(File("shot.png")));
        const Png png = ReadPng(File("shot.png"));
        ASSERT_EQ(png.width, 640);
        ASSERT_EQ(png.height, 480);
        EXPECT_EQ(png.At(c.x, c.y), c.expect);
    }
}

TEST_F(ScreenshotTest, HiddenDisplayShotIsBlackButVramShowsAll) {
    SetMode(0x12);
    Paint(0, 9);
    Paint(759, 14);
    pc::Registers r;
    // BIOS function 1000h writes BH = 0 to attribute register BL = 12h, the plane enable, so every
    // pixel is shown as colour 0 while video memory keeps its contents.
    r.ax = 0x1000;
    r.bx = 0x0012;
    pc::Intr(0x10, r);
    ASSERT_TRUE(pc::WriteMonitorPng(File("shot.png")));
    const Png shot = ReadPng(File("shot.png"));
    // This also stops the test if the read failed; the loop below would pass on an empty buffer.
    ASSERT_EQ(shot.rgb.size(), 640u * 480 * 3);
    for (size_t i = 0; i < shot.rgb.size(); ++i) ASSERT_EQ(shot.rgb[i], 0) << "byte " << i;

    ASSERT_TRUE(pc::WriteVirtualScreenPng(File("vram.png")));
    const Png vram = ReadPng(File("vram.png"));
    ASSERT_EQ(vram.width, 640);
    ASSERT_EQ(vram.height, 760);
    EXPECT_EQ(vram.At(0, 0), (Rgb{85, 85, 255}));
    EXPECT_EQ(vram.At(639, 759), kYellow);
    EXPECT_EQ(vram.At(0, 500), kBlack);
}

TEST_F(ScreenshotTest, TextShotShowsRomGlyphsInAttributeColours) {
    const char* text = "Hi!";
    for (int i = 0; i < 3; ++i) {
        // Each cell is a character byte and an attribute byte, 160 bytes to a row: row 2, column 4
        // starts at 328. Attribute 0x1F is white (15) on blue (1).
        pc::SetMemB(0xB800, static_cast<uint16_t>(2 * 80 * 2 + (4 + i) * 2), text[i]);
        pc::SetMemB(0xB800, static_cast<uint16_t>(2 * 80 * 2 + (4 + i) * 2 + 1), 0x1F);
    }
    ASSERT_TRUE(pc::WriteMonitorPng(File("text.png")));
    const Png png = ReadPng(File("text.png"));
    ASSERT_EQ(png.width, 640);
    ASSERT_EQ(png.height, 400);
    for (int i = 0; i < 3; ++i)
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 8; ++x) {
                const bool on =
                    pc::kRomFont8x16[static_cast<uint8_t>(text[i]) * 16 + y] & (0x80 >> x);
                SCOPED_TRACE(testing::Message() << "char " << i << " pixel " << x << "," << y);
                ASSERT_EQ(png.At((4 + i) * 8 + x, 32 + y), on ? kWhite : kBlue);
            }
    // The rest of the cleared screen is black, but for the cursor at 0,0.
    EXPECT_EQ(png.At(320, 300), kBlack);
}

// Binary mode keeps a carriage return in the line, where the length checks would count it. A file
// that can't be opened gives no lines.
std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// Characters, not bytes, of a UTF-8 string.
size_t Utf8Length(const std::string& s) {
    size_t n = 0;
    // Bytes of the form 10xxxxxx continue a character and are not counted: é is two bytes, ═
    // three, and each counts as one.
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

TEST_F(ScreenshotTest, TextDumpIsUtf8RowByRow) {
    // Codes from 0x82 to 0x00 are code page 437 characters outside printable ASCII; the zero must
    // come out as a space. The expected text takes 4 + 2 + 3 + 3 + 3 + 1 + 1 = 17 bytes, hence the
    // substr below.
    const uint8_t row0[] = {'C', ':', '\\', '>', 0x82, 0xCD, 0x01, 0x1A, 0x00, 'x'};
    for (size_t i = 0; i < sizeof row0; ++i)
        pc::SetMemB(0xB800, static_cast<uint16_t>(i * 2), row0[i]);
    pc::SetMemB(0xB800, static_cast<uint16_t>(24 * 160 + 79 * 2), 'Z');
    ASSERT_TRUE(pc::WriteTextDump(File("screen.txt")));
    const std::vector<std::string> lines = Lines(File("screen.txt"));
    ASSERT_EQ(lines.size(), 25u);
    EXPECT_EQ(lines[0].substr(0, 17), "C:\\>é═☺→ x");
    // Blanks at the end of a row are written too, so even an empty row has 80 characters.
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(Utf8Length(lines[i]), 80u) << "line " << i;
    EXPECT_EQ(lines[1], std::string(80, ' '));
    EXPECT_EQ(lines[24].back(), 'Z');
}

TEST_F(ScreenshotTest, MonochromeTextComesFromB000) {
    pc::Registers r;
    r.ax = 0x0007;
    pc::Intr(0x10, r);
    // Different letters in the two text segments show which one the dump read.
    pc::SetMemB(0xB000, 0, 'M');
    pc::SetMemB(0xB800, 0, 'C');
    ASSERT_TRUE(pc::WriteTextDump(File("mono.txt")));
    EXPECT_EQ(Lines(File("mono.txt")).at(0)[0], 'M');
}

TEST_F(ScreenshotTest, FailuresAreReported) {
    const std::string missing = (dir_ / "no" / "such" / "dir" / "x.png").string();
    EXPECT_FALSE(pc::WriteMonitorPng(missing));
    EXPECT_FALSE(pc::WriteTextDump((dir_ / "no" / "x.txt").string()));
    // A 2 x 2 picture needs 12 bytes, so 11 is one too few.
    EXPECT_FALSE(pc::WritePng(File("bad.png"), 2, 2, std::vector<uint8_t>(11)));
    EXPECT_FALSE(pc::WritePng(File("bad.png"), 0, 0, {}));
    EXPECT_FALSE(fs::exists(File("bad.png")));
    // This must come before SetMode: the machine is still in the text mode it booted into, which
    // has no virtual screen to write.
    EXPECT_FALSE(pc::WriteVirtualScreenPng(File("vram.png")));  // text mode
    SetMode(0x12);
    EXPECT_FALSE(pc::WriteTextDump(File("g.txt")));  // graphics mode
}

}  // namespace
