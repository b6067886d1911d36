// Draws the 27 pictures of DORVEK.OVL by code and writes them as text files
// (assets/pictures/NN-name.txt) for the resource builder.
//
//   draw_pictures rom_font.bin out_dir
//
// Each file holds "size W H", "transparent T" and H rows of W hex digits.
// The builder run-length encodes every row (one 2-byte word per stretch of
// one colour) behind a 4-byte header, and the result must fit the picture's
// fixed block length; this tool refuses to write a picture that would not.
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace {

// Palette indices of the menu palette.
constexpr uint8_t kBlack = 0, kBlue = 1, kGreen = 2, kCyan = 3, kRed = 4, kMagenta = 5, kMenu = 6,
                  kGrey = 7, kDark = 8, kLightBlue = 9, kPink = 10, kLightCyan = 11, kLightRed = 12,
                  kLightMagenta = 13, kYellow = 14, kWhite = 15;

class Canvas {
  public:
    Canvas(int w, int h, uint8_t background) : w_(w), h_(h), px_(size_t(w) * h, background) {}
    int Width() const { return w_; }
    int Height() const { return h_; }
    uint8_t At(int x, int y) const { return px_[size_t(y) * w_ + x]; }
    void Set(int x, int y, uint8_t c) {
        if (x >= 0 && y >= 0 && x < w_ && y < h_) px_[size_t(y) * w_ + x] = c;
    }
    void Fill(int x1, int y1, int x2, int y2, uint8_t c) {
        for (int y = y1; y <= y2; ++y)
            for (int x = x1; x <= x2; ++x) Set(x, y, c);
    }
    void HLine(int x1, int x2, int y, uint8_t c) { Fill(x1, y, x2, y, c); }
    void VLine(int x, int y1, int y2, uint8_t c) { Fill(x, y1, x, y2, c); }
    void Frame(int x1, int y1, int x2, int y2, uint8_t c) {
        HLine(x1, x2, y1, c);
        HLine(x1, x2, y2, c);
        VLine(x1, y1, y2, c);
        VLine(x2, y1, y2, c);
    }
    // Runs of one colour within a row, as the image block stores them.
    int Runs() const {
        int runs = 0;
        for (int y = 0; y < h_; ++y) {
            ++runs;
            for (int x = 1; x < w_; ++x)
                if (At(x, y) != At(x - 1, y)) ++runs;
        }
        return runs;
    }

  private:
    int w_, h_;
    std::vector<uint8_t> px_;
};

// The 8 x 16 ROM font: glyph c at byte 16 c, bit 7 leftmost.
class RomFont {
  public:
    bool Load(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        in.read(reinterpret_cast<char*>(bits_.data()), bits_.size());
        return in.gcount() == std::streamsize(bits_.size());
    }
    bool Ink(unsigned char ch, int col, int row) const {
        return (bits_[16 * ch + row] & (0x80 >> col)) != 0;
    }

  private:
    std::array<uint8_t, 4096> bits_{};
};

const RomFont* gFont = nullptr;

struct TextStyle {
    int scale = 1;
    bool bold = false;
};

int TextWidth(const std::string& s, TextStyle st) {
    return int(s.size()) * 8 * st.scale + (st.bold ? 1 : 0);
}

// Sets every pixel that the text covers to colour c; (x, y) is the top left
// of the first 8 x 16 cell. Bold widens each stroke by one pixel to the right.
void Text(Canvas& cv, int x, int y, const std::string& s, uint8_t c, TextStyle st = {}) {
    const int k = st.scale;
    for (size_t i = 0; i < s.size(); ++i)
        for (int row = 0; row < 16; ++row)
            for (int col = 0; col < 8; ++col) {
                if (!gFont->Ink(static_cast<unsigned char>(s[i]), col, row)) continue;
                int px = x + int(i) * 8 * k + col * k;
                int py = y + row * k;
                cv.Fill(px, py, px + k - 1 + (st.bold ? 1 : 0), py + k - 1, c);
            }
}

// Text lit from the top left: a light edge above and left, a shadow below
// and right, the ink on top.
void EmbossedText(Canvas& cv, int x, int y, const std::string& s, uint8_t ink, uint8_t light,
                  uint8_t shadow, TextStyle st = {}) {
    Text(cv, x + 1, y + 1, s, shadow, st);
    Text(cv, x - 1, y - 1, s, light, st);
    Text(cv, x, y, s, ink, st);
}

// A raised bevel of width n on the rectangle, lit from the top left, with a
// black outline; the corner pixels of each ring belong to the shadow side.
void RaisedBox(Canvas& cv, int x1, int y1, int x2, int y2, int n, uint8_t face, bool fill = true) {
    cv.Frame(x1, y1, x2, y2, kBlack);
    if (fill) cv.Fill(x1 + 1, y1 + 1, x2 - 1, y2 - 1, face);
    for (int i = 1; i <= n; ++i) {
        cv.HLine(x1 + i, x2 - i, y1 + i, kWhite);
        cv.VLine(x1 + i, y1 + i, y2 - i, kWhite);
        cv.HLine(x1 + i, x2 - i, y2 - i, kDark);
        cv.VLine(x2 - i, y1 + i, y2 - i, kDark);
    }
}

void SunkenBox(Canvas& cv, int x1, int y1, int x2, int y2, int n, uint8_t face, bool fill = true) {
    cv.Frame(x1, y1, x2, y2, kBlack);
    if (fill) cv.Fill(x1 + 1, y1 + 1, x2 - 1, y2 - 1, face);
    for (int i = 1; i <= n; ++i) {
        cv.HLine(x1 + i, x2 - i, y2 - i, kWhite);
        cv.VLine(x2 - i, y1 + i, y2 - i, kWhite);
        cv.HLine(x1 + i, x2 - i, y1 + i, kDark);
        cv.VLine(x1 + i, y1 + i, y2 - i, kDark);
    }
}

struct Picture {
    int block;
    const char* file;
    const char* what;
    int width, height;
    uint8_t transparent;
    int blockLength;
    std::function<void(Canvas&)> draw;
};

// Until a picture has its own drawing: a framed face in the middle.
void Placeholder(Canvas& cv, uint8_t face, int block) {
    cv.Fill(2, 2, cv.Width() - 3, cv.Height() - 3, face);
    cv.Frame(2, 2, cv.Width() - 3, cv.Height() - 3, kBlack);
    if (cv.Height() < 24 || cv.Width() < 30) return;
    std::string label = std::to_string(block);
    if (cv.Width() > 200) SunkenBox(cv, 5, 5, TextWidth(label, {}) + 10, 24, 1, kGrey);
    if (cv.Width() > 200) RaisedBox(cv, 5, 30, 40, 60, 2, kGrey);
    EmbossedText(cv, 8, 5, label, kBlack, kWhite, kDark);
}

std::vector<Picture> Pictures() {
    int block = 0;
    auto ph = [&block](uint8_t face) {
        ++block;
        return [face, b = block](Canvas& cv) { Placeholder(cv, face, b); };
    };
    return {
        {1, "01-pointer", "default mouse pointer, hot spot (14,13)", 29, 27, kWhite, 812, ph(kRed)},
        {2, "02-arrow", "arrow mouse pointer, hot spot (3,4)", 19, 25, kBlack, 304, ph(kWhite)},
        {3, "03-logo", "logo panel, upper picture", 172, 56, kWhite, 1780, ph(kBlue)},
        {4, "04-logo-line", "logo panel, lower picture", 178, 40, kGrey, 2728, ph(kCyan)},
        {5, "05-menu-two", "menu switch button: Menu Two", 168, 20, kWhite, 1434, ph(kCyan)},
        {6, "06-menu-one", "menu switch button: Menu One", 168, 20, kWhite, 1470, ph(kLightRed)},
        {7, "07-toggle-intro", "task screen toggle: Intro", 130, 84, kCyan, 3942, ph(kGrey)},
        {8, "08-toggle-arrow", "task screen toggle: Arrow Mouse", 130, 84, kCyan, 2094, ph(kGrey)},
        {9, "09-toggle-verify", "task screen toggle: Verify", 130, 84, kCyan, 2740, ph(kGrey)},
        {10, "10-reset-menu-one", "reset dialog, left box: Menu One", 140, 20, kGrey, 1014,
         ph(kLightRed)},
        {11, "11-reset-menu-two", "reset dialog, right box: Menu Two", 144, 20, kGrey, 1048,
         ph(kCyan)},
        {12, "12-reset-picture", "reset dialog picture", 156, 74, kGrey, 1860, ph(kBlue)},
        {13, "13-park-drive", "park dialog, top", 300, 64, kGrey, 2944, ph(kGrey)},
        {14, "14-park-picture", "park dialog, below the message", 164, 70, kGrey, 2714, ph(kGrey)},
        {15, "15-confirm", "confirmation box with the yes and no faces", 150, 116, kCyan, 2678,
         ph(kGrey)},
        {16, "16-help-title", "help screen title panel", 144, 72, kWhite, 1812, ph(kYellow)},
        {17, "17-key-enter", "Enter key button face", 151, 54, kGrey, 1088, ph(kWhite)},
        {18, "18-key-esc", "Esc key button face", 148, 54, kGrey, 1064, ph(kWhite)},
        {19, "19-error", "error box picture", 160, 64, kGrey, 860, ph(kYellow)},
        {20, "20-button-edit", "main screen Edit button (Alt-E)", 145, 58, kGrey, 920, ph(kWhite)},
        {21, "21-button-tasks", "main screen Tasks button (Alt-T)", 145, 58, kGrey, 956,
         ph(kWhite)},
        {22, "22-button-help", "main screen Help button (Alt-H, F1)", 145, 58, kGrey, 2268,
         ph(kWhite)},
        {23, "23-button-exit", "main screen Exit button (Alt-X)", 145, 58, kGrey, 1048, ph(kWhite)},
        {24, "24-intro-upper", "intro, upper picture (intro palette)", 560, 290, kGrey, 10818,
         ph(kWhite)},
        {25, "25-intro-lower", "intro, lower picture (intro palette)", 560, 120, kGrey, 11892,
         ph(kWhite)},
        {26, "26-about-right", "About screen, right picture", 280, 430, kWhite, 31076, ph(kGrey)},
        {27, "27-about-left", "About screen, left picture", 300, 440, kGrey, 23132, ph(kWhite)},
    };
}

bool Write(const Picture& p, const Canvas& cv, const std::string& dir) {
    std::string path = dir + "/" + p.file + ".txt";
    std::ofstream out(path);
    if (!out) {
        std::cerr << "draw_pictures: cannot write " << path << "\n";
        return false;
    }
    out << "# Block " << p.block << ": " << p.what << ".\n"
        << "# Drawn by tools/draw_pictures; edit the generator, not this file.\n"
        << "size " << cv.Width() << " " << cv.Height() << "\n"
        << "transparent " << int(p.transparent) << "\n";
    static const char kHex[] = "0123456789ABCDEF";
    for (int y = 0; y < cv.Height(); ++y) {
        std::string row(size_t(cv.Width()), '0');
        for (int x = 0; x < cv.Width(); ++x) row[size_t(x)] = kHex[cv.At(x, y) & 15];
        out << row << "\n";
    }
    return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: draw_pictures rom_font.bin out_dir\n";
        return 2;
    }
    RomFont font;
    if (!font.Load(argv[1])) {
        std::cerr << "draw_pictures: cannot read the 4,096-byte ROM font " << argv[1] << "\n";
        return 1;
    }
    gFont = &font;
    bool ok = true;
    for (const Picture& p : Pictures()) {
        Canvas cv(p.width, p.height, p.transparent);
        p.draw(cv);
        int bytes = 4 + 2 * cv.Runs();
        std::printf("%2d %-20s %3dx%-3d %5d of %5d bytes\n", p.block, p.file, p.width, p.height,
                    bytes, p.blockLength);
        if (bytes > p.blockLength) {
            std::cerr << "draw_pictures: " << p.file << " needs " << bytes << " bytes, block "
                      << p.block << " holds " << p.blockLength << "\n";
            ok = false;
            continue;
        }
        if (!Write(p, cv, argv[2])) ok = false;
    }
    return ok ? 0 : 1;
}
