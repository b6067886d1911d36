// Draws the 27 pictures of DORVEK.OVL by code and writes them as text files
// (assets/pictures/NN-name.txt) for the resource builder.
//
//   draw_pictures rom_font.bin out_dir
//
// Each file holds "size W H", "transparent T" and H rows of W hex digits.
// The builder run-length encodes every row (one 2-byte word per stretch of
// one colour) behind a 4-byte header, and the result must fit the picture's
// fixed block length; this tool refuses to write a picture that would not.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace {

// Palette indices of the menu palette.
[[maybe_unused]] constexpr uint8_t kBlack = 0, kBlue = 1, kGreen = 2, kCyan = 3, kRed = 4,
                                   kMagenta = 5, kMenu = 6, kGrey = 7, kDark = 8, kLightBlue = 9,
                                   kPink = 10, kLightCyan = 11, kLightRed = 12, kLightMagenta = 13,
                                   kYellow = 14, kWhite = 15;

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

// A raised bevel of width n on the rectangle, lit from the top left, with a
// black outline; the corner pixels of each ring belong to the shadow side.
// The light and shadow colours change only where white is a picture's
// transparent colour.
void RaisedBox(Canvas& cv, int x1, int y1, int x2, int y2, int n, uint8_t face,
               uint8_t light = kWhite, uint8_t shadow = kDark) {
    cv.Frame(x1, y1, x2, y2, kBlack);
    cv.Fill(x1 + 1, y1 + 1, x2 - 1, y2 - 1, face);
    for (int i = 1; i <= n; ++i) {
        cv.HLine(x1 + i, x2 - i, y1 + i, light);
        cv.VLine(x1 + i, y1 + i, y2 - i, light);
        cv.HLine(x1 + i, x2 - i, y2 - i, shadow);
        cv.VLine(x2 - i, y1 + i, y2 - i, shadow);
    }
}

void SunkenBox(Canvas& cv, int x1, int y1, int x2, int y2, int n, uint8_t face,
               uint8_t light = kWhite, uint8_t shadow = kDark) {
    cv.Frame(x1, y1, x2, y2, kBlack);
    cv.Fill(x1 + 1, y1 + 1, x2 - 1, y2 - 1, face);
    for (int i = 1; i <= n; ++i) {
        cv.HLine(x1 + i, x2 - i, y2 - i, light);
        cv.VLine(x2 - i, y1 + i, y2 - i, light);
        cv.HLine(x1 + i, x2 - i, y1 + i, shadow);
        cv.VLine(x1 + i, y1 + i, y2 - i, shadow);
    }
}

// A one-bit stencil: lettering and shapes are built as masks, then painted.
class Mask {
  public:
    Mask(int w = 0, int h = 0) : w_(w), h_(h), m_(size_t(w) * size_t(h), 0) {}
    int Width() const { return w_; }
    int Height() const { return h_; }
    bool Get(int x, int y) const {
        return x >= 0 && y >= 0 && x < w_ && y < h_ && m_[size_t(y) * w_ + x] != 0;
    }
    void Put(int x, int y, bool on) {
        if (x >= 0 && y >= 0 && x < w_ && y < h_) m_[size_t(y) * w_ + x] = on;
    }

  private:
    int w_, h_;
    std::vector<uint8_t> m_;
};

// The glyphs of s set tight: each glyph trimmed to its ink columns, one blank
// column between glyphs, three for a space. Rows are the full 16 of the cell,
// so capitals span rows 4 to 13 and descenders reach row 15.
Mask TightGlyphs(const std::string& s, bool bold) {
    struct Span {
        int first, last;
    };
    std::vector<Span> spans;
    int width = 0;
    for (char ch : s) {
        int first = 8, last = -1;
        for (int row = 0; row < 16; ++row)
            for (int col = 0; col < 8; ++col)
                if (gFont->Ink(static_cast<unsigned char>(ch), col, row)) {
                    first = std::min(first, col);
                    last = std::max(last, col);
                }
        if (last < 0) {
            spans.push_back({0, 1});  // a space: with the gaps, three columns
        } else {
            spans.push_back({first, last + (bold ? 1 : 0)});
        }
        width += spans.back().last - spans.back().first + 1 + (width ? 1 : 0);
    }
    Mask m(width, 16);
    int x = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (i) ++x;
        for (int row = 0; row < 16; ++row)
            for (int col = 0; col < 8; ++col)
                if (gFont->Ink(static_cast<unsigned char>(s[i]), col, row)) {
                    m.Put(x + col - spans[i].first, row, true);
                    if (bold) m.Put(x + col - spans[i].first + 1, row, true);
                }
        x += spans[i].last - spans[i].first + 1;
    }
    return m;
}

// Doubles a mask, rounding its diagonals (the EPX rule) so that large
// lettering keeps smooth slopes instead of stair steps.
Mask Scale2x(const Mask& in) {
    Mask out(in.Width() * 2, in.Height() * 2);
    for (int y = 0; y < in.Height(); ++y)
        for (int x = 0; x < in.Width(); ++x) {
            bool p = in.Get(x, y), a = in.Get(x, y - 1), b = in.Get(x + 1, y), c = in.Get(x - 1, y),
                 d = in.Get(x, y + 1);
            bool e0 = p, e1 = p, e2 = p, e3 = p;
            if (c == a && c != d && a != b) e0 = a;
            if (a == b && a != c && b != d) e1 = b;
            if (d == c && d != b && c != a) e2 = c;
            if (b == d && b != a && d != c) e3 = d;
            out.Put(2 * x, 2 * y, e0);
            out.Put(2 * x + 1, 2 * y, e1);
            out.Put(2 * x, 2 * y + 1, e2);
            out.Put(2 * x + 1, 2 * y + 1, e3);
        }
    return out;
}

Mask ScaleBlocky(const Mask& in, int k) {
    Mask out(in.Width() * k, in.Height() * k);
    for (int y = 0; y < out.Height(); ++y)
        for (int x = 0; x < out.Width(); ++x) out.Put(x, y, in.Get(x / k, y / k));
    return out;
}

// Lettering at 1, 2, 4 or 8 times the ROM font (smoothed), or 3 times (blocky).
Mask Letters(const std::string& s, int scale, bool bold) {
    Mask m = TightGlyphs(s, bold);
    if (scale == 3) return ScaleBlocky(m, 3);
    for (int k = 1; k < scale; k *= 2) m = Scale2x(m);
    return m;
}

// The mask grown by r pixels in every direction; its origin moves by (-r, -r).
Mask Grow(const Mask& in, int r) {
    Mask out(in.Width() + 2 * r, in.Height() + 2 * r);
    for (int y = 0; y < in.Height(); ++y)
        for (int x = 0; x < in.Width(); ++x)
            if (in.Get(x, y))
                for (int dy = -r; dy <= r; ++dy)
                    for (int dx = -r; dx <= r; ++dx)
                        if (std::abs(dx) + std::abs(dy) <= r + r / 2)
                            out.Put(x + r + dx, y + r + dy, true);
    return out;
}

void Paint(Canvas& cv, const Mask& m, int x, int y, uint8_t c) {
    for (int j = 0; j < m.Height(); ++j)
        for (int i = 0; i < m.Width(); ++i)
            if (m.Get(i, j)) cv.Set(x + i, y + j, c);
}

// Paints mask rows top to bottom in the given bands of colour, which costs no
// extra runs: a row holds one colour whatever its strokes.
void PaintBands(Canvas& cv, const Mask& m, int x, int y, std::initializer_list<uint8_t> bands,
                int firstRow, int lastRow) {
    std::vector<uint8_t> b(bands);
    int span = lastRow - firstRow + 1;
    for (int j = 0; j < m.Height(); ++j) {
        int k = std::clamp((j - firstRow) * int(b.size()) / span, 0, int(b.size()) - 1);
        for (int i = 0; i < m.Width(); ++i)
            if (m.Get(i, j)) cv.Set(x + i, y + j, b[size_t(k)]);
    }
}

// Lettering with a drop shadow d pixels down and right.
void ShadowLetters(Canvas& cv, const Mask& m, int x, int y, uint8_t ink, uint8_t shadow,
                   int d = 1) {
    Paint(cv, m, x + d, y + d, shadow);
    Paint(cv, m, x, y, ink);
}

// One line of 1x text: x is where its ink starts, capTop the row its capitals start.
void Label(Canvas& cv, int x, int capTop, const std::string& s, uint8_t ink, bool bold = true) {
    Paint(cv, Letters(s, 1, bold), x, capTop - 4, ink);
}

// Key legend such as "Alt-E": the words in dark grey, the letters named by
// mark (index into s) in red, as the screens mark their key letters.
void KeyLegend(Canvas& cv, int x, int capTop, const std::string& s, size_t mark,
               uint8_t ink = kDark, uint8_t markInk = kRed) {
    Mask m = TightGlyphs(s, false);
    Mask before = TightGlyphs(s.substr(0, mark), false);
    int split = mark ? before.Width() + 1 : 0;
    for (int j = 0; j < 16; ++j)
        for (int i = 0; i < m.Width(); ++i)
            if (m.Get(i, j)) cv.Set(x + i, capTop - 4 + j, i >= split ? markInk : ink);
}

struct Point {
    double x, y;
};

// Fills the pixels whose centres lie inside the polygon (even-odd rule).
void FillPolygon(Canvas& cv, const std::vector<Point>& pts, uint8_t c) {
    for (int y = 0; y < cv.Height(); ++y) {
        double cy = y + 0.5;
        std::vector<double> xs;
        for (size_t i = 0; i < pts.size(); ++i) {
            Point a = pts[i], b = pts[(i + 1) % pts.size()];
            if ((a.y <= cy) != (b.y <= cy))
                xs.push_back(a.x + (cy - a.y) * (b.x - a.x) / (b.y - a.y));
        }
        std::sort(xs.begin(), xs.end());
        for (size_t i = 0; i + 1 < xs.size(); i += 2)
            for (int x = int(std::ceil(xs[i] - 0.5)); x + 0.5 < xs[i + 1]; ++x) cv.Set(x, y, c);
    }
}

void Disc(Canvas& cv, double cx, double cy, double r, uint8_t c) {
    for (int y = int(cy - r) - 1; y <= int(cy + r) + 1; ++y)
        for (int x = int(cx - r) - 1; x <= int(cx + r) + 1; ++x) {
            double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
            if (dx * dx + dy * dy <= r * r) cv.Set(x, y, c);
        }
}

// A band of width w along the segment from a to b.
void Bar(Canvas& cv, Point a, Point b, double w, uint8_t c) {
    double dx = b.x - a.x, dy = b.y - a.y, len = std::sqrt(dx * dx + dy * dy);
    double nx = -dy / len * w / 2, ny = dx / len * w / 2;
    FillPolygon(
        cv,
        {{a.x + nx, a.y + ny}, {b.x + nx, b.y + ny}, {b.x - nx, b.y - ny}, {a.x - nx, a.y - ny}},
        c);
}

// Pixel art: one string per row, each character a colour from the legend
// ('.' leaves the pixel alone).
void Art(Canvas& cv, int x, int y, std::initializer_list<const char*> rows,
         std::initializer_list<std::pair<char, uint8_t>> legend) {
    int j = 0;
    for (const char* row : rows) {
        for (int i = 0; row[i]; ++i)
            for (auto [ch, c] : legend)
                if (row[i] == ch) cv.Set(x + i, y + j, c);
        ++j;
    }
}

// A keyboard key seen from above: black outline with cut corners, lit top and
// left, a deeper shadow on the bottom and right, the face left transparent.
void Keycap(Canvas& cv, int x1, int y1, int x2, int y2) {
    cv.HLine(x1 + 1, x2 - 1, y1, kBlack);
    cv.HLine(x1 + 1, x2 - 1, y2, kBlack);
    cv.VLine(x1, y1 + 1, y2 - 1, kBlack);
    cv.VLine(x2, y1 + 1, y2 - 1, kBlack);
    cv.HLine(x1 + 1, x2 - 1, y1 + 1, kWhite);
    cv.VLine(x1 + 1, y1 + 1, y2 - 1, kWhite);
    for (int i = 1; i <= 3; ++i) {
        cv.HLine(x1 + i, x2 - 1, y2 - i, kDark);
        cv.VLine(x2 - i, y1 + i, y2 - 1, kDark);
    }
    cv.HLine(x1 + 2, x2 - 4, y1 + 2, kWhite);
}

// --- The pictures ---------------------------------------------------------

// The default pointer: a target whose centre is the hot spot (14, 13).
void DrawPointer(Canvas& cv) {
    const double cx = 14.5, cy = 13.5;
    for (int y = 0; y < cv.Height(); ++y)
        for (int x = 0; x < cv.Width(); ++x) {
            double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
            if (d >= 8.6 && d <= 11.4) cv.Set(x, y, d >= 9.4 && d <= 10.6 ? kYellow : kBlack);
        }
    cv.Fill(0, 12, 9, 14, kBlack);
    cv.Fill(19, 12, 28, 14, kBlack);
    cv.Fill(13, 0, 15, 8, kBlack);
    cv.Fill(13, 18, 15, 26, kBlack);
    cv.HLine(1, 9, 13, kYellow);
    cv.HLine(19, 27, 13, kYellow);
    cv.VLine(14, 1, 8, kYellow);
    cv.VLine(14, 18, 25, kYellow);
    cv.Fill(12, 11, 16, 15, kBlack);
    cv.Fill(13, 12, 15, 14, kRed);
    cv.Set(14, 13, kYellow);
}

// The arrow pointer, its tip on the hot spot (3, 4).
void DrawArrow(Canvas& cv) {
    Art(cv, 3, 4, {"X",           "XX",           "X#X",          "X##X",       "X###X",
                   "X####X",      "X#####X",      "X######X",     "X#######X",  "X########X",
                   "X#########X", "X##########X", "X######XXXXX", "X###X##X",   "X##XX##X",
                   "X#X..X##X",   "XX...X##X",    "X.....X##X",   "......X##X", ".......XX"},
        {{'X', kDark}, {'#', kWhite}});
}

// "Dorvek", lit from above: the capitals darken from light to dark blue.
void DrawLogo(Canvas& cv) {
    Mask name = Letters("Dorvek", 3, true);
    int x = (cv.Width() - name.Width()) / 2;
    PaintBands(cv, name, x, -8, {kLightBlue, kLightBlue, kBlue, kBlue, kBlue, kBlack}, 12, 41);
    cv.Fill(x, 38, x + name.Width() - 1, 40, kRed);
    cv.HLine(x + 1, x + name.Width(), 41, kDark);
}

void DrawLogoLine(Canvas& cv) {
    Mask line = Letters("Program Menu", 2, false);
    int x = (cv.Width() - line.Width()) / 2;
    PaintBands(cv, line, x, -6, {kBlack}, 0, 31);
    Label(cv, (cv.Width() - TightGlyphs("for DOS", false).Width()) / 2, 27, "for DOS", kDark,
          false);
}

// A menu's name on the switch button, with a chip in the menu colour itself.
void DrawMenuName(Canvas& cv, const std::string& name) {
    cv.Fill(2, 2, 17, 17, kBlack);
    cv.Fill(3, 3, 16, 16, kMenu);
    Mask m = Letters(name, 2, false);
    PaintBands(cv, m, 26, -8, {kBlack}, 0, 31);
}

// A menu's name over its reset buttons, with a chip in that menu's colour.
void DrawResetMenuName(Canvas& cv, const std::string& name, uint8_t colour, int centre) {
    Mask m = Letters(name, 2, false);
    int x = centre - (m.Width() + 16) / 2;
    cv.Fill(x, 5, x + 9, 14, colour);
    PaintBands(cv, m, x + 16, -8, {kBlack}, 0, 31);
}

// A setting toggle: icon above, the setting's name and its key below.
void ToggleWords(Canvas& cv, const std::string& word, const std::string& key) {
    Mask w = Letters(word, 1, true);
    int x = (cv.Width() - w.Width()) / 2;
    ShadowLetters(cv, w, x, 54 - 4, kWhite, kBlack);
    Mask k = TightGlyphs(key, false);
    KeyLegend(cv, (cv.Width() - k.Width()) / 2, 70, key, 4, kBlack, kYellow);
}

void DrawToggleIntro(Canvas& cv) {
    // A monitor showing a rising sun.
    RaisedBox(cv, 38, 2, 91, 42, 2, kGrey);
    cv.Fill(43, 7, 86, 37, kBlack);
    cv.Fill(44, 8, 85, 36, kBlue);
    Disc(cv, 64.5, 32, 11, kYellow);
    for (int i = 0; i < 5; ++i) {
        double a = 3.14159 * (0.15 + 0.175 * i);
        Bar(cv, {64.5 - 14 * std::cos(a), 32 - 14 * std::sin(a)},
            {64.5 - 19 * std::cos(a), 32 - 19 * std::sin(a)}, 2.2, kYellow);
    }
    cv.Fill(44, 33, 85, 36, kGreen);
    cv.Fill(56, 43, 73, 45, kDark);
    RaisedBox(cv, 48, 46, 81, 49, 1, kGrey);
    ToggleWords(cv, "Intro", "Alt-I");
}

void DrawToggleArrow(Canvas& cv) {
    // A mouse with its arrow pointer beside it.
    FillPolygon(cv,
                {{52, 10}, {76, 10}, {79, 18}, {79, 44}, {73, 48}, {55, 48}, {49, 44}, {49, 18}},
                kBlack);
    FillPolygon(cv,
                {{53, 11}, {75, 11}, {78, 18}, {78, 43}, {72, 47}, {56, 47}, {50, 43}, {50, 18}},
                kGrey);
    cv.Fill(51, 12, 63, 23, kWhite);
    cv.Fill(65, 12, 77, 23, kWhite);
    cv.VLine(64, 11, 24, kBlack);
    cv.HLine(50, 78, 24, kBlack);
    cv.VLine(78, 25, 43, kDark);
    cv.HLine(56, 72, 46, kDark);
    cv.VLine(64, 2, 9, kBlack);
    Art(cv, 86, 8,
        {"X", "XX", "X#X", "X##X", "X###X", "X####X", "X#####X", "X######X", "X###XXXX", "X#X#X",
         "XX.X#X", "....X#X", ".....X"},
        {{'X', kBlack}, {'#', kWhite}});
    ToggleWords(cv, "Arrow Mouse", "Alt-A");
}

void DrawToggleVerify(Canvas& cv) {
    // A little question window ticked off.
    RaisedBox(cv, 36, 4, 87, 44, 1, kGrey);
    cv.Fill(38, 6, 85, 11, kBlue);
    Mask q = Letters("?", 2, true);
    Paint(cv, q, 46, 4, kRed);
    FillPolygon(cv, {{62, 28}, {70, 36}, {92, 8}, {96, 12}, {70, 46}, {58, 32}}, kBlack);
    FillPolygon(cv, {{63, 30}, {70, 38}, {92, 10}, {94, 12}, {70, 43}, {60, 32}}, kGreen);
    ToggleWords(cv, "Verify", "Alt-P");
}

// Reset dialog: a menu card whose lower half an eraser has wiped.
void DrawResetPicture(Canvas& cv) {
    RaisedBox(cv, 4, 4, 62, 70, 1, kGrey);
    for (int r = 0; r < 3; ++r) {
        int y = 9 + 9 * r;
        cv.Fill(8, y, 13, y + 5, kRed);
        cv.Fill(17, y + 1, 50 - 6 * r, y + 4, kDark);
    }
    for (int r = 3; r < 6; ++r) cv.Fill(8, 9 + 9 * r, 13, 14 + 9 * r, kDark);
    // The eraser, tilted, on the boundary between the halves.
    FillPolygon(cv, {{44, 32}, {76, 12}, {86, 26}, {54, 46}}, kBlack);
    FillPolygon(cv, {{46, 32}, {75, 14}, {83, 25}, {54, 43}}, kPink);
    FillPolygon(cv, {{46, 32}, {57, 25}, {65, 36}, {54, 43}}, kWhite);
    // Below the RESET label of the dialog, an arrow up to the four buttons.
    FillPolygon(cv, {{108, 2}, {122, 16}, {114, 16}, {114, 30}, {102, 30}, {102, 16}, {94, 16}},
                kBlack);
    FillPolygon(cv, {{108, 4}, {120, 15}, {113, 15}, {113, 29}, {103, 29}, {103, 15}, {96, 15}},
                kYellow);
}

// Top view of a hard disk: the platter, its spindle and the head arm.
void HardDisk(Canvas& cv, int x, int y, double armAngle, bool tracks) {
    if (tracks) {
        RaisedBox(cv, x, y, x + 60, y + 60, 2, kGrey);
    } else {
        // Lit edges only: the black outline stands for the shadow.
        cv.Frame(x, y, x + 60, y + 60, kBlack);
        cv.HLine(x + 1, x + 59, y + 1, kWhite);
        cv.VLine(x + 1, y + 1, y + 59, kWhite);
    }
    Disc(cv, x + 28.5, y + 30.5, 24, kBlack);
    Disc(cv, x + 28.5, y + 30.5, 23, kLightCyan);
    if (tracks) {
        Disc(cv, x + 28.5, y + 30.5, 17, kCyan);
        Disc(cv, x + 28.5, y + 30.5, 16, kLightCyan);
    }
    Disc(cv, x + 28.5, y + 30.5, 5, kDark);
    if (tracks) Disc(cv, x + 28.5, y + 30.5, 2.5, kWhite);
    Point pivot{x + 53.5, y + 53.5};
    Point head{pivot.x - 34 * std::cos(armAngle), pivot.y - 34 * std::sin(armAngle)};
    Bar(cv, pivot, head, 5, kBlack);
    Bar(cv, pivot, head, 3, kYellow);
    Disc(cv, pivot.x, pivot.y, 5, kBlack);
    if (tracks) Disc(cv, pivot.x, pivot.y, 3.5, kDark);
    if (tracks) Disc(cv, head.x, head.y, 3, kRed);
}

void DrawParkDrive(Canvas& cv) {
    HardDisk(cv, 2, 2, 1.1, false);
    Mask title = Letters("Park Harddisks", 2, false);
    Paint(cv, title, 78, 20 - 8, kWhite);
}

void DrawParkPicture(Canvas& cv) {
    // A parking sign beside a disk whose head rests on the landing zone.
    HardDisk(cv, 2, 4, 0.25, true);
    cv.Fill(90, 8, 140, 58, kBlack);
    cv.Fill(92, 10, 138, 56, kWhite);
    cv.Fill(95, 13, 135, 53, kBlue);
    Mask p = Letters("P", 4, false);
    Paint(cv, p, 115 - p.Width() / 2, 33 - 36, kWhite);
}

// Confirmation box: the grey faces of the yes and no buttons with their
// letters, and a question mark beside them.
void DrawConfirm(Canvas& cv) {
    // Screen (165, 229) is (0, 0) here; yes is (144,265)-(187,297), no (222,265)-(265,297).
    cv.Fill(0, 37, 21, 67, kGrey);
    cv.Fill(58, 37, 99, 67, kGrey);
    Mask y = Letters("Y", 2, true);
    ShadowLetters(cv, y, 0, 42 - 8, kGreen, kBlack);
    Mask no = Letters("No", 2, true);
    ShadowLetters(cv, no, 63, 42 - 8, kRed, kBlack);
    Disc(cv, 128.5, 52.5, 20, kBlack);
    Disc(cv, 127.5, 51.5, 18.5, kYellow);
    Mask q = Letters("?", 4, true);
    ShadowLetters(cv, q, 128 - q.Width() / 2 + 1, 52 - 36, kBlue, kBlack);
}

void DrawHelpTitle(Canvas& cv) {
    Disc(cv, 30.5, 36.5, 28, kBlack);
    Disc(cv, 29.5, 35.5, 26, kYellow);
    Mask q = Letters("?", 4, true);
    Paint(cv, q, 30 - q.Width() / 2, 36 - 36, kBlue);
    Mask h = Letters("Help", 2, true);
    ShadowLetters(cv, h, 68, 20 - 8, kRed, kBlack);
    Label(cv, 68, 48, "Dorvek", kDark);
}

// The keycaps sit at the left of the button face: the entry editor writes
// " Insert" and " Cancel" to their right, from 82 and 75 pixels on.
void DrawKeyEnter(Canvas& cv) {
    int x1 = 6, x2 = 6 + 68;
    Keycap(cv, x1, 2, x2, 50);
    Label(cv, x1 + 8, 10, "Enter", kBlack);
    // The return arrow.
    cv.Fill(x2 - 14, 24, x2 - 12, 37, kBlack);
    cv.Fill(x1 + 20, 35, x2 - 14, 37, kBlack);
    FillPolygon(cv, {{x1 + 12.0, 36.5}, {x1 + 21.0, 30.0}, {x1 + 21.0, 43.0}}, kBlack);
}

void DrawKeyEsc(Canvas& cv) {
    int x1 = 8, x2 = 8 + 52;
    Keycap(cv, x1, 2, x2, 50);
    Label(cv, x1 + 12, 18, "Esc", kBlack);
}

void DrawError(Canvas& cv) {
    // A warning sign: yellow triangle, black edge, exclamation mark.
    FillPolygon(cv, {{40, 2}, {78, 62}, {2, 62}}, kBlack);
    FillPolygon(cv, {{40, 9}, {71, 58}, {9, 58}}, kYellow);
    cv.Fill(37, 24, 42, 44, kBlack);
    cv.Fill(37, 49, 42, 54, kBlack);
}

// Command buttons: icon at the left, the word and the key beside it. Every
// picture stays within columns 8 to 85 so that the tasks picture also fits
// the task screen's title panel. The tasks and help pictures start at column
// 15: the help pages draw them at x 185 and clear only from x 200 on when
// they flip, so nothing of the other page's picture may lie left of that.
void CommandWords(Canvas& cv, const std::string& word, const std::string& key,
                  const std::string& key2 = "") {
    Label(cv, 46, 12, word, kBlack);
    KeyLegend(cv, 46, 30, key, 4);
    if (!key2.empty()) KeyLegend(cv, 46, 46, key2, 3);
}

void DrawButtonEdit(Canvas& cv) {
    // A pencil writing a line.
    Bar(cv, {14, 42}, {38, 10}, 11, kBlack);
    Bar(cv, {15, 40}, {37, 11}, 7, kYellow);
    Bar(cv, {33, 17}, {38, 10}, 8, kPink);
    FillPolygon(cv, {{9, 50}, {11, 37}, {19, 43}}, kBlack);
    cv.Fill(8, 52, 40, 53, kBlue);
    CommandWords(cv, "Edit", "Alt-E");
}

void DrawButtonTasks(Canvas& cv) {
    // A checklist: a sheet with ticked lines.
    cv.Fill(15, 6, 41, 50, kWhite);
    cv.VLine(42, 7, 51, kDark);
    cv.HLine(16, 42, 51, kDark);
    for (int r = 0; r < 3; ++r) {
        int y = 12 + 13 * r;
        Bar(cv, {18, y + 3.0}, {21, y + 7.0}, 2.5, kRed);
        Bar(cv, {20, y + 7.0}, {26, y - 1.0}, 2.5, kRed);
        cv.Fill(29, y + 3, 38, y + 4, kDark);
    }
    CommandWords(cv, "Tasks", "Alt-T");
}

void DrawButtonHelp(Canvas& cv) {
    Disc(cv, 30, 28.5, 14.5, kBlack);
    Disc(cv, 29, 27.5, 13, kYellow);
    Mask q = Letters("?", 2, true);
    Paint(cv, q, 29 - q.Width() / 2, 28 - 18, kBlue);
    CommandWords(cv, "Help", "Alt-H", "or F1");
}

void DrawButtonExit(Canvas& cv) {
    // An open door with an arrow leading out.
    cv.Fill(10, 6, 34, 52, kBlack);
    cv.Fill(13, 9, 31, 52, kBlue);
    FillPolygon(cv, {{12, 8}, {24, 13}, {24, 56}, {12, 52}}, kRed);
    FillPolygon(cv, {{12, 8}, {24, 13}, {24, 14}, {12, 9}}, kBlack);
    FillPolygon(cv, {{26, 26}, {34, 26}, {34, 20}, {44, 30}, {34, 40}, {34, 34}, {26, 34}}, kGreen);
    CommandWords(cv, "Exit", "Alt-X");
}

// The intro (intro palette: 2 is white, 6 black, 10 light green).
void DrawIntroUpper(Canvas& cv) {
    const uint8_t white = 2, black = 6;
    Mask name = Letters("Dorvek", 8, true);
    int x = (cv.Width() - name.Width()) / 2;
    int y = 40 - 32;
    Mask edge = Grow(name, 2);
    for (int d = 8; d >= 1; --d) Paint(cv, edge, x - 2 + d, y - 2 + d, black);
    Paint(cv, edge, x - 2, y - 2, black);
    PaintBands(cv, name, x, y, {white, kLightCyan, kLightCyan, kCyan, kCyan, kBlue}, 32, 111);
    cv.Fill(x, 142 + 12, x + name.Width(), 142 + 15, kRed);
    cv.Fill(x + 4, 142 + 16, x + name.Width() + 4, 142 + 19, black);
    // A row of the letter keys that choose the entries.
    const std::string letters = "abcdefg";
    for (size_t i = 0; i < letters.size(); ++i) {
        int kx = cv.Width() / 2 - 7 * 30 + 60 * int(i);
        Keycap(cv, kx, 200, kx + 44, 244);
        Mask m = Letters(letters.substr(i, 1), 2, true);
        Paint(cv, m, kx + 22 - m.Width() / 2, 205 - 4, kRed);
    }
}

void DrawIntroLower(Canvas& cv) {
    const uint8_t black = 6;
    auto centred = [&](const std::string& s, int capTop, uint8_t ink, int scale) {
        Mask m = Letters(s, scale, true);
        ShadowLetters(cv, m, (cv.Width() - m.Width()) / 2, capTop - 4 * scale, ink, black);
    };
    centred("a graphical program menu", 8, kBlue, 2);
    centred("for a PC with a VGA adapter and a mouse", 46, kDark, 1);
    centred("Version 05/94", 70, kDark, 1);
    centred("press any key", 100, kRed, 1);
}

// About, right: the main screen on a monitor, with keyboard and mouse. White
// is this picture's transparent colour, so the case is dark grey lit in grey.
void DrawAboutRight(Canvas& cv) {
    RaisedBox(cv, 10, 10, 270, 214, 3, kDark, kGrey, kBlack);
    cv.Fill(24, 24, 256, 190, kBlack);
    // The miniature screen: the menu colour, three columns of letter buttons.
    cv.Fill(26, 26, 254, 188, kMenu);
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 7; ++r) {
            int x = 32 + 75 * c, y = 32 + 13 * r;
            cv.Fill(x, y, x + 66, y + 10, kBlack);
            cv.Fill(x + 1, y + 1, x + 65, y + 9, kGrey);
            cv.Fill(x + 3, y + 3, x + 5, y + 7, kRed);
            cv.Fill(x + 9, y + 4, x + 20 + (r * 7 + c * 3) % 30, y + 6, kDark);
        }
    SunkenBox(cv, 32, 128, 98, 168, 1, kGrey, kLightCyan);
    Paint(cv, Letters("Dorvek", 1, true), 42, 138 - 4, kBlue);
    RaisedBox(cv, 32, 172, 98, 184, 1, kGrey, kLightCyan);
    for (int i = 0; i < 4; ++i) {
        int x = 107 + 37 * (i % 2), y = 128 + 29 * (i / 2);
        RaisedBox(cv, x, y, x + 33, y + 25, 1, kGrey, kLightCyan);
    }
    cv.Fill(248, 200, 252, 203, kGreen);
    // Stand.
    cv.Fill(110, 215, 170, 224, kBlack);
    RaisedBox(cv, 80, 225, 200, 236, 2, kDark, kGrey, kBlack);
    // Keyboard and mouse.
    RaisedBox(cv, 10, 250, 210, 300, 2, kDark, kGrey, kBlack);
    for (int r = 0; r < 4; ++r) {
        int keys = r == 3 ? 1 : 15;
        for (int k = 0; k < keys; ++k) {
            int w = r == 3 ? 100 : 10;
            int x = (r == 3 ? 58 : 18 + k * 12 + r * 3), y = 256 + 10 * r;
            cv.Fill(x, y, x + w - 1, y + 6, kGrey);
            cv.HLine(x, x + w - 1, y + 7, kBlack);
        }
    }
    FillPolygon(cv,
                {{232, 262},
                 {256, 262},
                 {260, 272},
                 {260, 296},
                 {252, 302},
                 {236, 302},
                 {228, 296},
                 {228, 272}},
                kBlack);
    FillPolygon(cv,
                {{233, 263},
                 {255, 263},
                 {259, 272},
                 {259, 295},
                 {251, 301},
                 {237, 301},
                 {229, 295},
                 {229, 272}},
                kDark);
    cv.VLine(244, 263, 276, kBlack);
    cv.HLine(229, 259, 277, kBlack);
    cv.Fill(216, 254, 243, 255, kBlack);
    cv.VLine(244, 254, 262, kBlack);
}

// About, left: the name and what it is, the version and the documentation key.
void DrawAboutLeft(Canvas& cv) {
    Mask name = Letters("Dorvek", 4, true);
    Mask edge = Grow(name, 1);
    for (int d = 4; d >= 1; --d) Paint(cv, edge, 10 - 1 + d, -16 + 30 - 1 + d, kBlack);
    PaintBands(cv, name, 10, -16 + 30, {kWhite, kYellow, kYellow, kLightRed, kRed}, 16, 55);
    cv.Fill(10, 78, 10 + name.Width(), 81, kBlue);
    Paint(cv, Letters("a graphical", 2, true), 10, 100 - 8, kBlue);
    Paint(cv, Letters("program menu", 2, true), 10, 126 - 8, kBlue);
    Label(cv, 10, 170, "Version 05/94", kBlack);
    Label(cv, 10, 194, "Two menus of 42 programs each,", kDark, false);
    Label(cv, 10, 212, "started with a key or a click.", kDark, false);
    SunkenBox(cv, 6, 240, 290, 312, 2, kWhite);
    Label(cv, 16, 250, "Documentation:", kBlack);
    KeyLegend(cv, 16, 272, "press F8", 6);
    KeyLegend(cv, 16, 290, "or Alt-T, then F8", 3);
    Label(cv, 10, 334, "Press any key to go back.", kDark, false);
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

std::vector<Picture> Pictures() {
    return {
        {1, "01-pointer", "default mouse pointer, a target, hot spot (14,13)", 29, 27, kWhite, 812,
         DrawPointer},
        {2, "02-arrow", "arrow mouse pointer, tip at the hot spot (3,4)", 16, 24, kBlack, 304,
         DrawArrow},
        {3, "03-logo", "logo panel, upper picture: the name", 172, 46, kWhite, 1780, DrawLogo},
        {4, "04-logo-line", "logo panel, lower picture: what it is", 178, 40, kGrey, 2728,
         DrawLogoLine},
        {5, "05-menu-two", "menu switch button: Menu Two", 168, 20, kWhite, 1434,
         [](Canvas& cv) { DrawMenuName(cv, "Menu Two"); }},
        {6, "06-menu-one", "menu switch button: Menu One", 168, 20, kWhite, 1470,
         [](Canvas& cv) { DrawMenuName(cv, "Menu One"); }},
        {7, "07-toggle-intro", "task screen toggle: Intro", 130, 84, kCyan, 3942, DrawToggleIntro},
        {8, "08-toggle-arrow", "task screen toggle: Arrow Mouse", 130, 84, kCyan, 2094,
         DrawToggleArrow},
        {9, "09-toggle-verify", "task screen toggle: Verify running and quitting", 130, 84, kCyan,
         2740, DrawToggleVerify},
        {10, "10-reset-menu-one", "reset dialog, left box: Menu One", 140, 20, kGrey, 1014,
         [](Canvas& cv) { DrawResetMenuName(cv, "Menu One", kLightRed, 66); }},
        {11, "11-reset-menu-two", "reset dialog, right box: Menu Two", 144, 20, kGrey, 1048,
         [](Canvas& cv) { DrawResetMenuName(cv, "Menu Two", kCyan, 69); }},
        {12, "12-reset-picture", "reset dialog picture", 126, 74, kGrey, 1860, DrawResetPicture},
        {13, "13-park-drive", "park dialog, top: a hard disk and the title", 320, 64, kGrey, 2944,
         DrawParkDrive},
        {14, "14-park-picture", "park dialog, below the message: the head parked", 144, 68, kGrey,
         2714, DrawParkPicture},
        {15, "15-confirm", "confirmation box: the yes and no faces, a question mark", 150, 75,
         kCyan, 2678, DrawConfirm},
        {16, "16-help-title", "help screen title panel", 144, 72, kWhite, 1812, DrawHelpTitle},
        {17, "17-key-enter", "Enter key button face", 151, 52, kGrey, 1088, DrawKeyEnter},
        {18, "18-key-esc", "Esc key button face", 148, 52, kGrey, 1064, DrawKeyEsc},
        {19, "19-error", "error box picture: a warning sign", 82, 64, kGrey, 860, DrawError},
        {20, "20-button-edit", "main screen Edit button (Alt-E)", 90, 58, kGrey, 920,
         DrawButtonEdit},
        {21, "21-button-tasks", "main screen Tasks button (Alt-T)", 90, 58, kGrey, 956,
         DrawButtonTasks},
        {22, "22-button-help", "main screen Help button (Alt-H, F1)", 90, 58, kGrey, 2268,
         DrawButtonHelp},
        {23, "23-button-exit", "main screen Exit button (Alt-X)", 90, 58, kGrey, 1048,
         DrawButtonExit},
        {24, "24-intro-upper", "intro, upper picture: the name (intro palette)", 560, 260, kGrey,
         10818, DrawIntroUpper},
        {25, "25-intro-lower", "intro, lower picture: what it is (intro palette)", 560, 120, kGrey,
         11892, DrawIntroLower},
        {26, "26-about-right", "About screen, right picture: the menu on a monitor", 280, 310,
         kWhite, 31076, DrawAboutRight},
        {27, "27-about-left", "About screen, left picture: name, version, documentation", 300, 350,
         kGrey, 23132, DrawAboutLeft},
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
