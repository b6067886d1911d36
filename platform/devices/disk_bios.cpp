/*
 * Answers int 13h for a set of emulated hard disks that exist only as a count. InstallDiskBios
 * settles that count once at boot, from the setting or from the host's block device names, stores
 * it in g_hard_disks and the BIOS data area, then hooks the vector. From then on DiskBios checks
 * each drive number against the count and leaves through Finish, which reports the status.
 */
#include "platform/devices/disk_bios.h"

#include <dirent.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "platform/devices/devices.h"
#include "platform/devices/lowmem.h"

namespace pc {

namespace {

constexpr uint16_t kDiskStatusOfs = 0x0074;  // 0040:0074 status of the last disk call
constexpr uint16_t kHardDisksOfs = 0x0075;   // 0040:0075 number of hard disks

constexpr uint8_t kStatusOk = 0x00;
constexpr uint8_t kStatusBadCommand = 0x01;
constexpr uint8_t kStatusSeekFailed = 0x40;

// Stays 0 until InstallDiskBios runs, so before that no drive exists.
uint8_t g_hard_disks = 0;

bool AllDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

bool AllLetters(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < 'a' || c > 'z') return false;
    return true;
}

bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// "<digits>n<digits>": an NVMe namespace; its partitions add "p<digits>".
bool IsNvmeNamespace(std::string_view rest) {
    // For "nvme0n1p2" the part after the first n is "1p2", which is not all digits, so the
    // partition is refused.
    std::size_t n = rest.find('n');
    return n != std::string_view::npos && AllDigits(rest.substr(0, n)) &&
           AllDigits(rest.substr(n + 1));
}

// Keeps AH, the carry flag and the status byte at 0040:0074 in agreement; AL is left as the caller
// set it.
void Finish(Registers& r, uint8_t status) {
    r.set_ah(status);
    r.carry = status != kStatusOk;
    SetMemB(kBiosDataSeg, kDiskStatusOfs, status);
}

bool DriveExists(uint8_t drive) {
    // With two disks only 80h and 81h pass; numbers below 80h fail the first test.
    return drive >= 0x80 && drive - 0x80 < g_hard_disks;
}

void DiskBios(Registers& r) {
    uint8_t drive = r.dl();
    switch (r.ah()) {
        case 0x08:  // read drive parameters
            if (!DriveExists(drive)) {
                r.cx = 0;
                r.dx = 0;
                Finish(r, kStatusBadCommand);
                return;
            }
            r.set_ch(kDiskHighestCylinder & 0xFF);
            // Shifting by 2 brings cylinder bits 8-9 to bits 6-7: 1023 >> 2 is FFh, masked to C0h,
            // and with sector 63 CL becomes FFh.
            r.set_cl(
                static_cast<uint8_t>(((kDiskHighestCylinder >> 2) & 0xC0) | kDiskHighestSector));
            r.set_dh(kDiskHighestHead);
            r.set_dl(g_hard_disks);
            Finish(r, kStatusOk);
            return;
        case 0x0C: {  // seek
            if (!DriveExists(drive)) {
                Finish(r, kStatusBadCommand);
                return;
            }
            // The reverse packing: CH = 2Ch and CL = 41h give 2Ch | 100h = 300. Ten bits cannot
            // exceed 1023, so in practice only head 255 fails the test below.
            uint16_t cylinder = static_cast<uint16_t>(r.ch() | ((r.cl() & 0xC0) << 2));
            bool inside = cylinder <= kDiskHighestCylinder && r.dh() <= kDiskHighestHead;
            Finish(r, inside ? kStatusOk : kStatusSeekFailed);
            return;
        }
        default:
            Finish(r, kStatusBadCommand);
            return;
    }
}

}  // namespace

bool IsWholeDiskName(std::string_view name) {
    if (StartsWith(name, "xvd")) return AllLetters(name.substr(3));
    if (StartsWith(name, "sd") || StartsWith(name, "vd") || StartsWith(name, "hd"))
        return AllLetters(name.substr(2));
    if (StartsWith(name, "nvme")) return IsNvmeNamespace(name.substr(4));
    if (StartsWith(name, "mmcblk")) return AllDigits(name.substr(6));
    return false;
}

uint8_t CountWholeDisks(const std::string& sysBlockDir) {
    DIR* dir = opendir(sysBlockDir.c_str());
    if (!dir) return 0;
    unsigned count = 0;
    while (dirent* e = readdir(dir))
        if (IsWholeDiskName(e->d_name)) ++count;
    closedir(dir);
    // Clamped before the cast, since 256 disks would otherwise wrap to 0.
    return static_cast<uint8_t>(count < kMaxHardDisks ? count : kMaxHardDisks);
}

uint8_t HardDiskCount(const char* setting, const std::string& sysBlockDir, std::string& error) {
    error.clear();
    if (setting) {
        std::string_view s(setting);
        // Checked first because strtoul would also accept signs and leading blanks. A number too
        // large for it comes back as ULONG_MAX and fails the range test.
        if (AllDigits(s)) {
            unsigned long n = std::strtoul(setting, nullptr, 10);
            if (n <= kMaxHardDisks) return static_cast<uint8_t>(n);
        }
        error = "DORVEK_DISKS=" + std::string(s) +
                " is not a number of hard disks from 0 to 127; using the host's disks";
    }
    return CountWholeDisks(sysBlockDir);
}

uint8_t InstalledHardDisks() {
    return g_hard_disks;
}

void InstallDiskBios() {
    std::string error;
    g_hard_disks = HardDiskCount(std::getenv("DORVEK_DISKS"), "/sys/block", error);
    if (!error.empty()) {
        // Standard output belongs to the program; the warning goes to the terminal.
        std::fprintf(stderr, "dorvek: %s\n", error.c_str());
    }
    SetMemB(kBiosDataSeg, kHardDisksOfs, g_hard_disks);
    SetMemB(kBiosDataSeg, kDiskStatusOfs, kStatusOk);
    SetIntVector(0x13, RegisterFarProc(&DiskBios, 0xF000));
}

}  // namespace pc
