// The window's picture sent to the X server without a framebuffer of the
// window's size: the picture is scaled in bands of rows into two small
// shared-memory images (MIT-SHM), and the server copies one into the window
// while the next is filled. SDL's window surface would hold 4 bytes a pixel
// for as long as the window lives (4.9 MB in the default window, 33 MB in full
// screen at 3840 x 2160) and fault in each of its pages on the first picture,
// in this process and in the server.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <cstdint>
#include <memory>
#include <span>

#include "platform/host/picture_scale.h"

namespace pc {

#define DORVEK_XLIB_PRESENT_FUNCTIONS(X) \
    X(XCreateGC)                         \
    X(XFlush)                            \
    X(XFreeGC)                           \
    X(XGetWindowAttributes)              \
    X(XSetErrorHandler)                  \
    X(XSync)

#define DORVEK_XSHM_FUNCTIONS(X) \
    X(XShmAttach)                \
    X(XShmCreateImage)           \
    X(XShmDetach)                \
    X(XShmPutImage)              \
    X(XShmQueryExtension)

// What the bands need of Xlib and of its shared-memory extension (libXext),
// from the libraries SDL brought along.
struct XlibPresentApi {
// NOLINTNEXTLINE(bugprone-macro-parentheses): `name` is declared, not computed.
#define DORVEK_XLIB_POINTER(name) decltype(&::name) name = nullptr;
    DORVEK_XLIB_PRESENT_FUNCTIONS(DORVEK_XLIB_POINTER)
    DORVEK_XSHM_FUNCTIONS(DORVEK_XLIB_POINTER)
#undef DORVEK_XLIB_POINTER
};

class X11Presenter {
  public:
    // Null when the server takes no shared memory from this process (a
    // remote display) or the window's pixels are not 32-bit RGB.
    static std::unique_ptr<X11Presenter> Create(const XlibPresentApi& x, Display* display,
                                                ::Window window);
    ~X11Presenter();
    X11Presenter(const X11Presenter&) = delete;
    X11Presenter& operator=(const X11Presenter&) = delete;

    // Output rows [first, last) of the picture (RGB triplets, width x
    // height) scaled to out_w x out_h, the window's size, as
    // PictureScaler::ScaleBand makes them; sent to the server when this
    // returns, copied into the window by it soon after. False when no band
    // could be made.
    bool Put(PictureScaler& scaler, const uint8_t* rgb, int width, int height, int out_w, int out_h,
             int first, int last);
    // Only the output pixels that show the source rectangles `changed`
    // (PictureScaler::OutputRect), each sent as a rectangle of its own: a
    // typed character costs the server a cell, not a band of the window's
    // width. The rest of the window must show the picture already.
    bool PutRects(PictureScaler& scaler, const uint8_t* rgb, int width, int height, int out_w,
                  int out_h, std::span<const PixelRect> changed);

  private:
    struct Band {
        XShmSegmentInfo shm{};
        XImage* image = nullptr;
        // The last request that reads the band, while the server may not
        // have carried it out.
        unsigned long request = 0;
        bool pending = false;
    };
    X11Presenter(const XlibPresentApi& x, Display* display, ::Window window)
        : x_(x), display_(display), window_(window) {}
    // Two bands for a window `width` pixels wide; false when the server
    // cannot attach them.
    bool MakeBands(int width);
    void FreeBands();
    // The band to fill next, once the server has copied what it showed
    // before: the bands in turns, so that the server copies one while the
    // next is filled, and no round trip while the server keeps up.
    Band& TakeBand();
    // Sends rows [band_row, band_row + r.h) of the band to r in the window.
    void Send(Band& band, int band_row, PixelRect r);

    const XlibPresentApi& x_;
    Display* display_;
    ::Window window_;
    Visual* visual_ = nullptr;
    int depth_ = 0;
    GC gc_ = nullptr;
    PixelShifts shifts_;
    // Three: a whole picture in the default window (1280 x 960, three bands)
    // is scaled and sent without waiting for the server's copy of its first
    // band; the wait, if any, comes before the next picture.
    Band bands_[3];
    int band_width_ = 0, band_rows_ = 0;
    int next_ = 0;
};

}  // namespace pc
