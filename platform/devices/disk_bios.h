// The fixed-disk BIOS, int 13h: the two services a menu uses to park the
// heads of its hard disks.
//
// The machine has as many hard disks as DORVEK_DISKS says (0 to 127), else as
// many whole disks as the host lists in /sys/block. They are never read or
// written: a seek succeeds and moves nothing.
//
// Function 08h (read drive parameters), DL = drive (80h = first hard disk):
//   carry clear, AH = 0, DL = number of hard disks, DH = highest head,
//   CH = low 8 bits of the highest cylinder, CL bits 6-7 = its bits 8-9,
//   CL bits 0-5 = highest sector; carry set, AH = 01h, CX = DX = 0 for a
//   drive that does not exist.
// Function 0Ch (seek), DL = drive, CH/CL = cylinder, DH = head:
//   carry clear, AH = 0 for an existing drive and a cylinder and head within
//   its geometry; carry set, AH = 01h for a drive that does not exist and
//   AH = 40h (seek failed) for a place outside the geometry.
// Every other function: carry set, AH = 01h (invalid function).
// The status of the last call is kept at 0040:0074 and the number of hard
// disks at 0040:0075, as a real BIOS keeps them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

// The geometry every emulated hard disk reports: the largest one that
// cylinder, head and sector numbers of int 13h can address.
constexpr uint16_t kDiskHighestCylinder = 1023;
constexpr uint8_t kDiskHighestHead = 254;
constexpr uint8_t kDiskHighestSector = 63;
constexpr uint8_t kMaxHardDisks = 127;  // drive numbers 80h to FEh

// True for the name of a whole disk in /sys/block (sda, vdb, xvda, hdc,
// nvme0n1, mmcblk0), false for partitions, loop and RAM devices.
bool IsWholeDiskName(std::string_view name);
// Whole disks listed in a directory laid out as /sys/block; 0 when it
// cannot be read.
uint8_t CountWholeDisks(const std::string& sysBlockDir);

// The number of hard disks for a DORVEK_DISKS value (null when unset).
// A value that is not a whole number from 0 to 127 is reported in `error`
// and the host's count is used instead.
uint8_t HardDiskCount(const char* setting, const std::string& sysBlockDir, std::string& error);

// The number of hard disks the installed BIOS reports.
uint8_t InstalledHardDisks();

}  // namespace pc
