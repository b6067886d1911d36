#include "graphics/panels.h"

#include <algorithm>

#include "graphics/draw.h"
#include "platform/devices/lowmem.h"

namespace {

// The shapes' lines, clipped to the shape's rectangle. For a rectangle large
// enough for its bevels the clipping changes nothing; for a smaller one a
// bevel line whose formula gives a negative length, or lies outside, is left
// out instead of wrapping to a 16-bit length of tens of thousands of pixels.
struct Pen {
    int x1, y1, x2, y2;
    explicit Pen(const Rect& r) : x1(r.X1), y1(r.Y1), x2(r.X2), y2(r.Y2) {}

    void H(int x, int y, int n, uint8_t c) const {
        const int from = std::max(x, x1), to = std::min(x + n - 1, x2);
        if (y < y1 || y > y2 || from > to) return;
        DrawHLine(static_cast<uint16_t>(from), static_cast<uint16_t>(y),
                  static_cast<uint16_t>(to - from + 1), c, 0xFF);
    }
    void V(int x, int y, int n, uint8_t c) const {
        const int from = std::max(y, y1), to = std::min(y + n - 1, y2);
        if (x < x1 || x > x2 || from > to) return;
        DrawVLine(static_cast<uint16_t>(x), static_cast<uint16_t>(from),
                  static_cast<uint16_t>(to - from + 1), c);
    }
};

// The rectangle inset by n on each side, or false when nothing is left of it.
bool Inset(const Rect& r, int n, Rect& out) {
    if (r.X1 + 2 * n > r.X2 || r.Y1 + 2 * n > r.Y2) return false;
    out = Rect{static_cast<uint16_t>(r.X1 + n), static_cast<uint16_t>(r.Y1 + n),
               static_cast<uint16_t>(r.X2 - n), static_cast<uint16_t>(r.Y2 - n)};
    return true;
}

void FrameInset(const Rect& r, int n, uint8_t colour) {
    Rect in;
    if (Inset(r, n, in)) FrameRect(in, colour);
}

void FillInset(const Rect& r, int n, uint8_t face) {
    Rect in;
    if (Inset(r, n, in)) FillRect(in, SolidPattern, face, face);
}

}  // namespace

void DrawSunkenPanel(const Rect& rect, uint8_t frame, uint8_t shadow, uint8_t face, uint8_t light,
                     bool fill) {
    FrameRect(rect, frame);
    if (fill) FillInset(rect, 1, face);
    const int x1 = rect.X1, y1 = rect.Y1, x2 = rect.X2, y2 = rect.Y2;
    const Pen pen(rect);
    BeginDraw();
    for (int i = 1; i <= 2; ++i) {
        pen.H(x1 + i, y2 - i, x2 - x1 - i, light);
        pen.V(x2 - i, y1 + i + 1, y2 - y1 - i - 1, light);
        pen.V(x1 + i, y1 + 1, y2 - y1 - i, shadow);
        pen.H(x1 + 1, y1 + i, x2 - x1 - i, shadow);
    }
    EndDraw();
}

void DrawFlatFrame(const Rect& rect, uint8_t frame, uint8_t shadow, uint8_t face, uint8_t light,
                   bool fill) {
    FrameRect(rect, frame);
    FrameInset(rect, 1, light);
    FrameInset(rect, 2, shadow);
    if (fill) FillInset(rect, 3, face);
}

void DrawButton(const Rect& rect, uint8_t frame, uint8_t shadow, uint8_t face, uint8_t light,
                bool raised, bool fill, bool moveFace) {
    FrameRect(rect, frame);
    if (fill) FillInset(rect, 1, face);
    const uint8_t topLeft = raised ? light : face;
    const uint8_t bottomRight = raised ? shadow : face;
    const int x1 = rect.X1, y1 = rect.Y1, x2 = rect.X2, y2 = rect.Y2;
    const Pen pen(rect);
    BeginDraw();
    for (int i = 1; i <= 3; ++i) {
        pen.V(x1 + i, y1 + 1, y2 - y1 - i, topLeft);
        pen.H(x1 + 1, y1 + i, x2 - x1 - i, topLeft);
        pen.H(x1 + i, y2 - i, x2 - x1 - i, bottomRight);
        pen.V(x2 - i, y1 + i, y2 - y1 - i, bottomRight);
    }
    if (!raised) {
        for (int i = 1; i <= 2; ++i) {
            pen.H(x1 + 1, y1 + i, x2 - x1 - 1, shadow);
            pen.V(x1 + i, y1 + 1, y2 - y1 - 1, shadow);
        }
    }
    EndDraw();
    if (!moveFace) return;
    // The face content sits 2 pixels further in on the side it moves towards,
    // so the move never touches the bevel it leaves.
    Rect faceArea;
    if (raised) {
        if (x2 - x1 < 10 || y2 - y1 < 10) return;
        SetRect(static_cast<uint16_t>(x1 + 6), static_cast<uint16_t>(y1 + 6),
                static_cast<uint16_t>(x2 - 4), static_cast<uint16_t>(y2 - 4), faceArea);
        ShiftFace(faceArea, -2, -2);
    } else {
        if (x2 - x1 < 10 || y2 - y1 < 10) return;
        SetRect(static_cast<uint16_t>(x1 + 4), static_cast<uint16_t>(y1 + 4),
                static_cast<uint16_t>(x2 - 6), static_cast<uint16_t>(y2 - 6), faceArea);
        ShiftFace(faceArea, 2, 2);
    }
}

void DrawWellPanel(const Rect& rect, uint8_t frame, uint8_t shadow, uint8_t face, uint8_t light,
                   bool fill) {
    FrameRect(rect, frame);
    if (fill) FillInset(rect, 1, face);
    const int x1 = rect.X1, y1 = rect.Y1, x2 = rect.X2, y2 = rect.Y2;
    const Pen pen(rect);
    BeginDraw();
    for (int i = 1; i <= 3; ++i) {
        pen.V(x1 + i, y1 + 1, y2 - y1 - i - 1, light);
        pen.H(x1 + 1, y1 + i, x2 - x1 - i - 1, light);
        pen.V(x2 - i - 3, y1 + i + 4, y2 - y1 - i - 7, light);
        pen.H(x1 + i + 4, y2 - i - 3, x2 - x1 - i - 7, light);
        pen.H(x1 + 4, y1 + i + 3, x2 - x1 - i - 6, shadow);
        pen.H(x1 + i, y2 - i, x2 - x1 - i, shadow);
        pen.V(x1 + i + 3, y1 + 4, y2 - y1 - i - 6, shadow);
        pen.V(x2 - i, y1 + i, y2 - y1 - i, shadow);
    }
    EndDraw();
    FrameInset(rect, 6, shadow);
}

void ShiftFace(const Rect& rect, int dx, int dy) {
    // Moves of 1 to 7 pixels with dx and dy of the same sign (or dy 0); the
    // rectangle must lie on the 640-pixel line after the move.
    if (dx == 0 || dx < -7 || dx > 7 || (dx < 0 && dy > 0) || (dx > 0 && dy < 0)) return;
    if (rect.X1 > rect.X2 || rect.Y1 > rect.Y2) return;
    const int left = rect.X1 + dx, right = rect.X2 + dx;
    if (left < 0 || right > 639) return;
    const int firstByte = left / 8, lastByte = right / 8;
    const int count = lastByte - firstByte + 1;
    uint8_t firstMask = static_cast<uint8_t>(0xFF >> (left % 8));
    const uint8_t lastMask = static_cast<uint8_t>(0xFF << (7 - right % 8));
    if (count == 1) firstMask &= lastMask;

    const int lines = rect.Y2 - rect.Y1 + 1;
    // Moving up, the top line goes first; moving down, the bottom line: a
    // source line is always read before the move overwrites it.
    const bool up = dy < 0 || (dy == 0 && dx < 0);
    uint8_t source[82];
    for (int n = 0; n < lines; ++n) {
        const int srcY = up ? rect.Y1 + n : rect.Y2 - n;
        const uint16_t srcLine = static_cast<uint16_t>(srcY * 80);
        const uint16_t dstLine = static_cast<uint16_t>((srcY + dy) * 80);
        for (int p = 0; p < 4; ++p) {
            SetGraphicsReg(kGcReadMap, static_cast<uint8_t>(p));
            SetMapMask(static_cast<uint8_t>(1 << p));
            // source[i] is the source line's byte firstByte - 1 + i, so each
            // destination byte b finds its two source bytes beside it.
            for (int i = 0; i < count + 2; ++i) {
                source[i] = pc::MemB(kVideoSeg, static_cast<uint16_t>(srcLine + firstByte - 1 + i));
            }
            for (int i = 0; i < count; ++i) {
                const int b = i + 1;
                uint8_t shifted;
                if (dx < 0) {
                    shifted = static_cast<uint8_t>(source[b] << -dx | source[b + 1] >> (8 + dx));
                } else {
                    shifted = static_cast<uint8_t>(source[b] >> dx | source[b - 1] << (8 - dx));
                }
                const uint16_t ofs = static_cast<uint16_t>(dstLine + firstByte + i);
                uint8_t mask = 0xFF;
                if (i == 0)
                    mask = firstMask;
                else if (i == count - 1)
                    mask = lastMask;
                uint8_t value = shifted;
                if (mask != 0xFF) {
                    const uint8_t old = pc::MemB(kVideoSeg, ofs);
                    value = static_cast<uint8_t>((shifted & mask) | (old & ~mask));
                }
                pc::SetMemB(kVideoSeg, ofs, value);
            }
        }
    }
    SetGraphicsReg(kGcReadMap, 0);
    SetMapMask(0x0F);
}
