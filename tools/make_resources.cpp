// Builds DORVEK.OVL, the resource file: block 0 the 8 x 19 screen font derived
// from the 8 x 16 ROM font, blocks 1 to 27 the pictures of assets/pictures in
// run-length form, each padded to its fixed block length.
//
//   make_resources rom_font.bin PICTURES_DIR OUT.OVL
//
// Exit status 0 when the file was written, 1 with a message naming the block
// and the file when a picture is missing, malformed or does not fit, 2 for a
// wrong command line. The output is written beside its place and renamed over
// it, so a failed run never leaves a partial file behind.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "tools/resource_builder.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: make_resources rom_font.bin PICTURES_DIR OUT.OVL\n";
        return 2;
    }
    const std::string romPath = argv[1], picturesDir = argv[2], outPath = argv[3];
    std::string rom;
    if (!resbuild::ReadFile(romPath, rom)) {
        std::cerr << "make_resources: cannot read the ROM font " << romPath << "\n";
        return 1;
    }
    std::vector<uint8_t> file, romBytes(rom.begin(), rom.end());
    std::string error;
    std::vector<std::string> warnings;
    const bool ok = resbuild::BuildResourceFile(romBytes, picturesDir, file, error, warnings);
    for (const auto& w : warnings) std::cerr << "make_resources: warning: " << w << "\n";
    if (!ok) {
        std::cerr << "make_resources: " << error << "\n";
        std::remove(outPath.c_str());
        return 1;
    }
    const std::string temp = outPath + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.data()),
                  static_cast<std::streamsize>(file.size()));
        out.close();
        if (!out) {
            std::cerr << "make_resources: cannot write " << temp << "\n";
            std::remove(temp.c_str());
            return 1;
        }
    }
    if (std::rename(temp.c_str(), outPath.c_str()) != 0) {
        std::cerr << "make_resources: cannot rename " << temp << " to " << outPath << "\n";
        std::remove(temp.c_str());
        return 1;
    }
    return 0;
}
