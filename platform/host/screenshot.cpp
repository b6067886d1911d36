// Pictures and text of what the machine shows.
//
// A shot is taken in the frame in which blinking characters and the text
// cursor are on, whatever the frame clock says at that moment, so that the
// same screen always gives the same file.
#include "platform/host/screenshot.h"

#include <png.h>

#include <cstdio>

#include "platform/base/cp437.h"
#include "platform/devices/lowmem.h"
#include "platform/devices/vga.h"

namespace pc {

bool WritePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb) {
    if (width <= 0 || height <= 0 ||
        rgb.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 3) {
        std::fprintf(stderr, "dorvek: %s: picture of %d x %d with %zu bytes is not RGB\n",
                     path.c_str(), width, height, rgb.size());
        return false;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr)) {
        std::fprintf(stderr, "dorvek: cannot write %s: %s\n", path.c_str(), image.message);
        png_image_free(&image);
        return false;
    }
    return true;
}

bool WriteMonitorPng(const std::string& path,
                     const std::function<void(const VgaAdapter&, const uint8_t* low_memory,
                                              MonitorPicture&)>& overlay) {
    const VgaAdapter& vga = Vga();
    MonitorPicture pic = RenderMonitor(vga, LowMemory(), true, true);
    if (overlay && !vga.graphics_mode()) overlay(vga, LowMemory(), pic);
    return WritePng(path, pic.width, pic.height, IndicesToRgb(vga, pic));
}

bool WriteVirtualScreenPng(const std::string& path) {
    const VgaAdapter& vga = Vga();
    if (!vga.graphics_mode()) {
        std::fprintf(stderr, "dorvek: %s: the virtual screen exists only in graphics mode\n",
                     path.c_str());
        return false;
    }
    const MonitorPicture pic = RenderVirtualScreen(vga);
    return WritePng(path, pic.width, pic.height, IndicesToRgb(vga, pic));
}

bool WriteTextDump(const std::string& path) {
    const VgaAdapter& vga = Vga();
    if (vga.graphics_mode()) {
        std::fprintf(stderr, "dorvek: %s: a text dump needs a text mode\n", path.c_str());
        return false;
    }
    // The cells the monitor shows: text memory from the CRTC start address,
    // at B000h when the adapter is in monochrome addressing.
    const uint16_t seg = (vga.misc_output & 0x01) ? 0xB800 : 0xB000;
    const uint16_t start = vga.crtc.start_address();
    std::string text;
    for (int row = 0; row < 25; ++row) {
        for (int col = 0; col < 80; ++col) {
            const uint16_t ofs = static_cast<uint16_t>((start + row * 80 + col) * 2 & 0x7FFF);
            text += Cp437ToUtf8(LowMemory()[Linear(seg, ofs)]);
        }
        text += '\n';
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(("dorvek: cannot write " + path).c_str());
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (std::fclose(f) != 0 || !written) {
        std::fprintf(stderr, "dorvek: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace pc
