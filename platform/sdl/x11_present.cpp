#include "platform/sdl/x11_present.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <bit>
#include <cstdint>

namespace pc {

namespace {

// A band's size: small enough to stay in the cache between being scaled and
// being copied by the server, large enough that the waits for the server are
// few (5 for a full picture at 3840 x 2160, none in the default window).
constexpr int kBandBytes = 2 << 20;

// Errors of the requests made while a trap is set; one thread makes X
// requests at a time (the window's), so one flag does.
bool g_x_error = false;

int NoteError(Display*, XErrorEvent*) {
    g_x_error = true;
    return 0;
}

// The shift of an 8-bit channel mask; -1 for any other mask.
int ChannelShift(unsigned long mask) {
    if (mask == 0) return -1;
    const int shift = std::countr_zero(mask);
    return mask == 0xFFul << shift ? shift : -1;
}

}  // namespace

std::unique_ptr<X11Presenter> X11Presenter::Create(const XlibPresentApi& x, Display* display,
                                                   ::Window window) {
    if (!x.XShmQueryExtension(display)) return nullptr;
    XWindowAttributes a{};
    if (!x.XGetWindowAttributes(display, window, &a) || !a.visual) return nullptr;
    const int r = ChannelShift(a.visual->red_mask), g = ChannelShift(a.visual->green_mask),
              b = ChannelShift(a.visual->blue_mask);
    if (r < 0 || g < 0 || b < 0 || (a.depth != 24 && a.depth != 32)) return nullptr;
    std::unique_ptr<X11Presenter> p(new X11Presenter(x, display, window));
    p->visual_ = a.visual;
    p->depth_ = a.depth;
    p->shifts_ = PixelShifts{r, g, b};
    p->gc_ = x.XCreateGC(display, window, 0, nullptr);
    if (!p->gc_ || !p->MakeBands(std::max(a.width, 1))) return nullptr;
    return p;
}

X11Presenter::~X11Presenter() {
    FreeBands();
    if (gc_) x_.XFreeGC(display_, gc_);
}

void X11Presenter::FreeBands() {
    bool attached = false;
    for (Band& band : bands_) {
        if (band.shm.shmaddr) {
            if (band.image) {
                x_.XShmDetach(display_, &band.shm);
                attached = true;
            }
        }
    }
    // The server lets go of the segments before they go here.
    if (attached) x_.XSync(display_, False);
    for (Band& band : bands_) {
        if (band.image) {
            band.image->data = nullptr;  // the segment's, not Xlib's to free
            XDestroyImage(band.image);
        }
        if (band.shm.shmaddr) shmdt(band.shm.shmaddr);
        band = Band{};
    }
    band_width_ = band_rows_ = 0;
}

bool X11Presenter::MakeBands(int width) {
    FreeBands();
    const int rows = std::max(1, kBandBytes / (width * 4));
    bool attached_all = true;
    for (Band& band : bands_) {
        band.image = x_.XShmCreateImage(display_, visual_, static_cast<unsigned>(depth_), ZPixmap,
                                        nullptr, &band.shm, static_cast<unsigned>(width),
                                        static_cast<unsigned>(rows));
        if (!band.image || band.image->bits_per_pixel != 32 ||
            (band.image->byte_order == LSBFirst) != (std::endian::native == std::endian::little)) {
            attached_all = false;
            break;
        }
        const size_t bytes = static_cast<size_t>(band.image->bytes_per_line) * rows;
        band.shm.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (band.shm.shmid < 0) {
            attached_all = false;
            break;
        }
        void* at = shmat(band.shm.shmid, nullptr, 0);
        // Marked for removal now: the segment goes when both sides let go,
        // whatever way this process ends.
        shmctl(band.shm.shmid, IPC_RMID, nullptr);
        if (reinterpret_cast<intptr_t>(at) == -1) {
            attached_all = false;
            break;
        }
        band.shm.shmaddr = band.image->data = static_cast<char*>(at);
        band.shm.readOnly = True;
        g_x_error = false;
        const XErrorHandler previous = x_.XSetErrorHandler(&NoteError);
        x_.XShmAttach(display_, &band.shm);
        x_.XSync(display_, False);
        x_.XSetErrorHandler(previous);
        if (g_x_error) {
            // Not attached: nothing to detach.
            band.image->data = nullptr;
            XDestroyImage(band.image);
            band.image = nullptr;
            attached_all = false;
            break;
        }
    }
    if (!attached_all) {
        FreeBands();
        return false;
    }
    band_width_ = width;
    band_rows_ = rows;
    return true;
}

X11Presenter::Band& X11Presenter::TakeBand() {
    Band& band = bands_[next_];
    next_ = (next_ + 1) % static_cast<int>(std::size(bands_));
    // The events SDL reads tell how far the server got; a wait only when
    // they tell too little.
    if (band.pending && LastKnownRequestProcessed(display_) < band.request) {
        x_.XSync(display_, False);
        for (Band& b : bands_) b.pending = false;
    }
    band.pending = false;
    return band;
}

void X11Presenter::Send(Band& band, int band_row, PixelRect r) {
    band.request = NextRequest(display_);
    band.pending = true;
    x_.XShmPutImage(display_, window_, gc_, band.image, r.x, band_row, r.x, r.y,
                    static_cast<unsigned>(r.w), static_cast<unsigned>(r.h), False);
}

bool X11Presenter::Put(PictureScaler& scaler, const uint8_t* rgb, int width, int height, int out_w,
                       int out_h, int first, int last) {
    first = std::max(first, 0);
    last = std::min(last, out_h);
    if (out_w <= 0 || first >= last) return true;
    if (out_w > band_width_ && !MakeBands(out_w)) return false;
    for (int y = first; y < last; y += band_rows_) {
        Band& band = TakeBand();
        const int rows = std::min(band_rows_, last - y);
        scaler.ScaleBand(rgb, width, height, out_w, out_h, y, y + rows,
                         reinterpret_cast<uint32_t*>(band.image->data),
                         band.image->bytes_per_line / 4, shifts_);
        Send(band, 0, PixelRect{0, y, out_w, rows});
        // The server copies this band while the next one is scaled.
        x_.XFlush(display_);
    }
    return true;
}

bool X11Presenter::PutRects(PictureScaler& scaler, const uint8_t* rgb, int width, int height,
                            int out_w, int out_h, std::span<const PixelRect> changed) {
    if (out_w <= 0 || out_h <= 0) return true;
    if (out_w > band_width_ && !MakeBands(out_w)) return false;
    // The rectangles stand one under the other in a band, each at its own
    // columns, until the band is full.
    Band* band = nullptr;
    int used = 0;
    for (const PixelRect& c : changed) {
        const PixelRect r = PictureScaler::OutputRect(width, height, c, out_w, out_h);
        if (r.w <= 0 || r.h <= 0) continue;
        if (r.h > band_rows_) {
            // Taller than a band: its whole rows, in bands.
            if (!Put(scaler, rgb, width, height, out_w, out_h, r.y, r.y + r.h)) return false;
            band = nullptr;
            continue;
        }
        if (!band || used + r.h > band_rows_) {
            if (band) x_.XFlush(display_);
            band = &TakeBand();
            used = 0;
        }
        const int pitch = band->image->bytes_per_line / 4;
        scaler.ScaleRect(
            rgb, width, height, c,
            reinterpret_cast<uint32_t*>(band->image->data) + static_cast<size_t>(used) * pitch,
            pitch, out_w, out_h, shifts_, r.y);
        Send(*band, used, r);
        used += r.h;
    }
    x_.XFlush(display_);
    return true;
}

}  // namespace pc
