// The picture files of DORVEK.OVL: each one parses, fits its block once run-length
// encoded, and fits every place the screens draw it, leaving the bevels, buttons
// and texts around it uncovered.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Image {
    int width = 0, height = 0, transparent = -1;
    std::vector<std::string> rows;
    int At(int x, int y) const {
        char c = rows[size_t(y)][size_t(x)];
        return c <= '9' ? c - '0' : c - 'A' + 10;
    }
    bool Opaque(int x, int y) const { return At(x, y) != transparent; }
};

// Reads the text form the resource builder takes: comment lines, "size W H",
// an optional "transparent T", then H rows of W hex digits.
bool ParsePicture(const std::string& path, Image& img, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    std::string line;
    bool haveSize = false;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            if (!img.rows.empty()) {
                error = "comment or blank line among the pixel rows";
                return false;
            }
            continue;
        }
        std::istringstream words(line);
        std::string key;
        if (!haveSize) {
            words >> key >> img.width >> img.height;
            if (key != "size" || img.width <= 0 || img.height <= 0) {
                error = "expected \"size W H\", got \"" + line + "\"";
                return false;
            }
            haveSize = true;
            continue;
        }
        if (img.rows.empty() && line.rfind("transparent", 0) == 0) {
            words >> key >> img.transparent;
            continue;
        }
        if (int(line.size()) != img.width ||
            line.find_first_not_of("0123456789ABCDEF") != std::string::npos) {
            error = "row " + std::to_string(img.rows.size()) + " is not " +
                    std::to_string(img.width) + " hex digits";
            return false;
        }
        img.rows.push_back(line);
    }
    if (!haveSize || int(img.rows.size()) != img.height) {
        error = "expected " + std::to_string(img.height) + " rows, got " +
                std::to_string(img.rows.size());
        return false;
    }
    return true;
}

// Bytes of the image block: a 4-byte header and one word per run of one
// colour within a row, a run being at most 4,095 pixels.
int EncodedLength(const Image& img) {
    int words = 0;
    for (int y = 0; y < img.height; ++y) {
        int x = 0;
        while (x < img.width) {
            int end = x;
            while (end < img.width && img.At(end, y) == img.At(x, y) && end - x < 4095) ++end;
            ++words;
            x = end;
        }
    }
    return 4 + 2 * words;
}

struct Box {
    int x1, y1, x2, y2;
    bool Holds(int x, int y) const { return x >= x1 && x <= x2 && y >= y1 && y <= y2; }
};

// One place where a screen draws the picture: its top left, the areas its
// visible pixels may cover (the face it lies on) and, inside those, areas
// that must stay uncovered (texts and buttons drawn beside it).
struct Place {
    const char* where;
    int x, y;
    std::vector<Box> allowed;
    std::vector<Box> keepClear;
};

struct Picture {
    int block;
    const char* file;
    int transparent;
    int blockLength;
    int maxWidth, maxHeight;
    std::vector<Place> places;
};

// Screen geometry from the drawing code of each screen. A button's face moves
// 2 pixels down and right when it is shown pressed, so a picture on a button
// stays within (X1+4, Y1+4)-(X2-6, Y2-6), the part that moves and comes back.
Box ButtonContent(int x1, int y1, int x2, int y2) {
    return {x1 + 4, y1 + 4, x2 - 6, y2 - 6};
}

const std::vector<Picture>& Pictures() {
    // On the help pages a picture lies on the sunken panel (30,30)-(332,112),
    // within the part that a flip to the other page clears first.
    static const Box helpCleared{200, 45, 320, 105};
    static const Box helpTitle{280, 76, 319, 94};    // five cells of the 19-pixel font
    static const Box taskPanel{280, 87, 357, 200};   // sunken panel (277,84)-(360,203)
    static const Box taskFill{362, 127, 375, 140};   // painted over after the picture
    static const Box taskTitle{296, 171, 335, 189};  // "TASKS"
    static const std::vector<Picture> table = {
        {1, "01-pointer", 15, 812, 47, 44, {}},
        {2, "02-arrow", 0, 304, 28, 28, {}},
        {3, "03-logo", 15, 1780, 190, 108, {{"logo panel", 33, 308, {{17, 307, 206, 366}}, {}}}},
        {4,
         "04-logo-line",
         7,
         2728,
         190,
         108,
         {{"logo panel", 27, 367, {{17, 367, 206, 409}}, {}}}},
        {5,
         "05-menu-two",
         15,
         1434,
         190,
         35,
         {{"menu button", 34, 433, {ButtonContent(14, 424, 209, 458)}, {}}}},
        {6,
         "06-menu-one",
         15,
         1470,
         190,
         35,
         {{"menu button", 34, 433, {ButtonContent(14, 424, 209, 458)}, {}}}},
        {7,
         "07-toggle-intro",
         3,
         3942,
         143,
         104,
         {{"first toggle", 30, 322, {{27, 311, 163, 408}}, {}}}},
        {8,
         "08-toggle-arrow",
         3,
         2094,
         143,
         104,
         {{"second toggle", 182, 322, {{179, 311, 315, 408}}, {}}}},
        {9,
         "09-toggle-verify",
         3,
         2740,
         143,
         104,
         {{"third toggle", 334, 322, {{331, 311, 467, 408}}, {}}}},
        {10,
         "10-reset-menu-one",
         7,
         1014,
         160,
         31,
         {{"reset, left box", 161, 183, {{152, 180, 303, 204}}, {}}}},
        {11,
         "11-reset-menu-two",
         7,
         1048,
         160,
         31,
         {{"reset, right box", 334, 183, {{328, 180, 479, 204}}, {}}}},
        {12,
         "12-reset-picture",
         7,
         1860,
         384,
         201,
         {{"reset dialog",
           159,
           268,
           {{131, 159, 500, 345}},
           {{322, 270, 482, 332}, {248, 304, 287, 322}, {149, 218, 482, 245}}}}},
        {13,
         "13-park-drive",
         7,
         2944,
         386,
         226,
         {{"park dialog, top", 173, 129, {{137, 121, 508, 198}}, {}}}},
        {14,
         "14-park-picture",
         7,
         2714,
         386,
         226,
         {{"park dialog, bottom", 165, 261, {{137, 236, 508, 332}}, {{335, 257, 495, 319}}}}},
        {15,
         "15-confirm",
         3,
         2678,
         361,
         187,
         {{"confirmation box", 165, 229, {{143, 217, 497, 346}}, {{320, 267, 480, 329}}}}},
        {16,
         "16-help-title",
         15,
         1812,
         303,
         83,
         {{"help title panel", 37, 35, {{33, 33, 184, 109}}, {}}}},
        {17,
         "17-key-enter",
         7,
         1088,
         161,
         63,
         {{"key button at (0,0)", 4, 3, {ButtonContent(0, 0, 160, 62)}, {}}}},
        {18,
         "18-key-esc",
         7,
         1064,
         161,
         63,
         {{"key button at (0,0)", 7, 3, {ButtonContent(0, 0, 160, 62)}, {}}}},
        {19,
         "19-error",
         7,
         860,
         361,
         157,
         {{"error box", 169, 221, {{143, 217, 497, 316}}, {{340, 217, 500, 279}}}}},
        {20,
         "20-button-edit",
         7,
         920,
         151,
         71,
         {{"edit button", 267, 309, {ButtonContent(267, 304, 417, 374)}, {}}}},
        {21,
         "21-button-tasks",
         7,
         956,
         151,
         71,
         {{"tasks button", 429, 310, {ButtonContent(429, 304, 579, 374)}, {}},
          {"task screen title", 272, 100, {taskPanel, taskFill}, {taskTitle}},
          {"help page title", 185, 47, {helpCleared}, {helpTitle}}}},
        {22,
         "22-button-help",
         7,
         2268,
         151,
         71,
         {{"help button", 267, 393, {ButtonContent(267, 388, 417, 458)}, {}},
          {"help page title", 185, 47, {helpCleared}, {helpTitle}}}},
        {23,
         "23-button-exit",
         7,
         1048,
         151,
         71,
         {{"exit button", 429, 393, {ButtonContent(429, 388, 579, 458)}, {}}}},
        // The intro and About pages are grey with a white outline on the screen edge.
        {24, "24-intro-upper", 7, 10818, 600, 305, {{"intro", 40, 35, {{1, 1, 638, 339}}, {}}}},
        {25, "25-intro-lower", 7, 11892, 600, 140, {{"intro", 40, 340, {{1, 340, 638, 478}}, {}}}},
        {26, "26-about-right", 15, 31076, 290, 445, {{"About", 350, 35, {{1, 1, 638, 478}}, {}}}},
        {27, "27-about-left", 7, 23132, 605, 460, {{"About", 35, 20, {{1, 1, 638, 478}}, {}}}},
    };
    return table;
}

std::string PicturePath(const char* file) {
    return std::string(DORVEK_SOURCE_DIR) + "/assets/pictures/" + file + ".txt";
}

Image Load(const Picture& p) {
    Image img;
    std::string error;
    EXPECT_TRUE(ParsePicture(PicturePath(p.file), img, error)) << p.file << ": " << error;
    return img;
}

TEST(PicturesFiles, ParseAndFitTheirBlocks) {
    for (const Picture& p : Pictures()) {
        SCOPED_TRACE(p.file);
        Image img = Load(p);
        if (img.rows.empty()) continue;
        EXPECT_EQ(img.transparent, p.transparent) << "the colour the screen draws it with";
        EXPECT_LE(img.width, p.maxWidth);
        EXPECT_LE(img.height, p.maxHeight);
        EXPECT_LE(EncodedLength(img), p.blockLength);
        int opaque = 0;
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x) opaque += img.Opaque(x, y);
        EXPECT_GT(opaque, 0) << "a picture that draws nothing";
    }
}

TEST(PicturesFiles, StayOnTheFaceTheyAreDrawnOn) {
    for (const Picture& p : Pictures()) {
        Image img = Load(p);
        for (const Place& place : p.places) {
            SCOPED_TRACE(std::string(p.file) + " on the " + place.where);
            int misplaced = 0;
            for (int y = 0; y < img.height; ++y)
                for (int x = 0; x < img.width; ++x) {
                    if (!img.Opaque(x, y)) continue;
                    int sx = place.x + x, sy = place.y + y;
                    bool inside = false;
                    for (const Box& b : place.allowed) inside = inside || b.Holds(sx, sy);
                    for (const Box& b : place.keepClear) inside = inside && !b.Holds(sx, sy);
                    if (!inside && misplaced++ == 0)
                        ADD_FAILURE() << "pixel (" << x << "," << y << ") lands on screen (" << sx
                                      << "," << sy << ")";
                }
            EXPECT_EQ(misplaced, 0) << "visible pixels outside their face";
        }
    }
}

// The pointer is drawn with its hot spot on the mouse position, and the pointer
// limits keep the whole image on the screen only within these sizes.
TEST(PicturesFiles, PointersShowTheirHotSpot) {
    const Picture& target = Pictures()[0];
    Image img = Load(target);
    ASSERT_FALSE(img.rows.empty());
    EXPECT_TRUE(img.Opaque(14, 13)) << "the target's centre is visible";
    EXPECT_EQ(img.width, 29) << "centred on column 14";
    EXPECT_EQ(img.height, 27) << "centred on row 13";

    const Picture& arrow = Pictures()[1];
    img = Load(arrow);
    ASSERT_FALSE(img.rows.empty());
    EXPECT_TRUE(img.Opaque(3, 4)) << "the arrow's tip";
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x) {
            if (x < 3 || y < 4) {
                EXPECT_FALSE(img.Opaque(x, y)) << "beyond the tip at " << x << "," << y;
            }
        }
}
// The yes and no buttons of the confirmation box are drawn over the picture
// without a face of their own: where the picture covers them it is their grey
// face, and their letters lie in the part that moves when a button is pressed.
TEST(PicturesFiles, ConfirmationCarriesTheYesAndNoFaces) {
    const Picture& confirm = Pictures()[14];
    ASSERT_EQ(confirm.block, 15);
    Image img = Load(confirm);
    ASSERT_FALSE(img.rows.empty());
    const int ox = 165, oy = 229;
    struct Button {
        const char* name;
        Box rect;
    };
    for (const Button& b :
         {Button{"yes", {144, 265, 187, 297}}, Button{"no", {222, 265, 265, 297}}}) {
        SCOPED_TRACE(b.name);
        Box moving = ButtonContent(b.rect.x1, b.rect.y1, b.rect.x2, b.rect.y2);
        int covered = 0, letters = 0;
        for (int sy = b.rect.y1 + 1; sy < b.rect.y2; ++sy)
            for (int sx = b.rect.x1 + 1; sx < b.rect.x2; ++sx) {
                int x = sx - ox, y = sy - oy;
                if (x < 0 || y < 0 || x >= img.width || y >= img.height) continue;
                ++covered;
                ASSERT_TRUE(img.Opaque(x, y)) << "face left open at (" << sx << "," << sy << ")";
                if (img.At(x, y) == 7) continue;
                ++letters;
                EXPECT_TRUE(moving.Holds(sx, sy))
                    << "letter on the bevel at (" << sx << "," << sy << ")";
            }
        EXPECT_GT(covered, 0);
        EXPECT_GT(letters, 0) << "a face without its letter";
    }
}
// The committed pictures are the generator's: drawn again from the ROM font,
// every file comes out byte for byte as it stands in assets/pictures, so
// nobody edits a picture file by hand and loses it at the next redraw.
TEST(PicturesFiles, AreWhatTheGeneratorDraws) {
    namespace fs = std::filesystem;
    std::string dir = (fs::temp_directory_path() / "dorvek-pictures-XXXXXX").string();
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    const fs::path out = dir;
    const std::string command = std::string("'") + DORVEK_DRAW_PICTURES + "' '" +
                                DORVEK_BINARY_DIR + "/generated/rom_font.bin' '" + out.string() +
                                "' > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    auto read = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    };
    int drawn = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(out)) {
        ++drawn;
        const fs::path committed =
            fs::path(DORVEK_SOURCE_DIR) / "assets/pictures" / e.path().filename();
        ASSERT_TRUE(fs::exists(committed)) << e.path().filename() << " is drawn but not committed";
        EXPECT_TRUE(read(e.path()) == read(committed))
            << e.path().filename() << " differs from what the generator draws";
    }
    EXPECT_EQ(drawn, static_cast<int>(Pictures().size()));
    fs::remove_all(out);
}

}  // namespace
