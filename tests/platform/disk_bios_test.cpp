/*
 * Checks how hard disks are counted and how the BIOS then reports them. The first tests call the
 * counting code directly: names are sorted into whole disks and the rest, a directory is counted
 * by that rule, and a setting takes the place of the count. The later tests boot a test machine
 * with a chosen number of disks and call int 13h, reading the answer from the registers and the
 * BIOS data area. The booted machine outlives the test that made it, so each of these tests boots
 * its own before its first call.
 */
#include "platform/devices/disk_bios.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/devices/cpu.h"
#include "platform/devices/lowmem.h"
#include "platform/devices/machine.h"

namespace {

namespace fs = std::filesystem;

// Boots a test machine whose BIOS reports `disks` hard disks.
void BootWithDisks(const char* disks) {
    if (disks)
        setenv("DORVEK_DISKS", disks, 1);
    else
        unsetenv("DORVEK_DISKS");
    // The setting must be in place before the boot and is removed right after it, so that a later
    // boot in this process does not inherit the count.
    pc::BootTestMachine();
    unsetenv("DORVEK_DISKS");
}

// Drives from 0x80 up are hard disks, lower numbers are floppies. CX packs cylinder and sector, DH
// is the head. The outcome is in the carry flag and AH of the registers returned.
pc::Registers Call(uint8_t function, uint8_t drive, uint16_t cx = 0, uint8_t dh = 0) {
    pc::Registers r;
    r.set_ah(function);
    r.set_dl(drive);
    r.cx = cx;
    r.set_dh(dh);
    pc::Intr(0x13, r);
    return r;
}

// A digit at the end does not settle the matter: sda1 is a partition, but nvme0n1 and mmcblk0 are
// whole disks, whose partitions add a p and a number.
TEST(DiskBios, WholeDiskNames) {
    struct Case {
        const char* name;
        bool whole;
    } cases[] = {
        {"sda", true},    {"sdab", true},    {"sda1", false},      {"vda", true},
        {"vdb2", false},  {"xvda", true},    {"xvda1", false},     {"hdc", true},
        {"hda3", false},  {"nvme0n1", true}, {"nvme10n2", true},   {"nvme0n1p1", false},
        {"nvme0", false}, {"mmcblk0", true}, {"mmcblk0p1", false}, {"mmcblk0boot0", false},
        {"loop0", false}, {"zram0", false},  {"ram0", false},      {"dm-0", false},
        {"sr0", false},   {"sd", false},     {"md0", false},       {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pc::IsWholeDiskName(c.name), c.whole);
    }
}

TEST(DiskBios, CountsWholeDisksOfASysBlockDirectory) {
    fs::path dir = fs::temp_directory_path() / ("disk_bios_test_" + std::to_string(getpid()));
    fs::create_directories(dir);
    // Three of these seven count: sda, sdb and nvme0n1.
    for (const char* n : {"sda", "sdb", "nvme0n1", "loop0", "loop1", "zram0", "sda1"})
        fs::create_directory(dir / n);
    EXPECT_EQ(pc::CountWholeDisks(dir.string()), 3);
    fs::remove_all(dir);
    EXPECT_EQ(pc::CountWholeDisks(dir.string()), 0) << "an unreadable directory counts none";
}

TEST(DiskBios, SettingOverridesTheHostAndBadValuesAreReported) {
    // This directory does not exist and would count as 0, so any other number must come from the
    // setting.
    std::string none = "/nonexistent/sys/block";
    struct Case {
        const char* setting;
        uint8_t count;
        bool error;
    } cases[] = {
        {"0", 0, false},     {"1", 1, false},  {"3", 3, false},
        {"127", 127, false}, {"128", 0, true}, {"99999999999999999999", 0, true},
        {"-1", 0, true},     {"abc", 0, true}, {"2x", 0, true},
        {"", 0, true},       {" 2", 0, true},  {"0002", 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        std::string error;
        EXPECT_EQ(pc::HardDiskCount(c.setting, none, error), c.count);
        EXPECT_EQ(!error.empty(), c.error) << error;
    }
    std::string error;
    // Null means no setting, so the directory is counted, and a missing one gives 0 without an
    // error. An empty setting, by contrast, is an error in the cases above.
    EXPECT_EQ(pc::HardDiskCount(nullptr, none, error), 0);
    EXPECT_TRUE(error.empty());
}

TEST(DiskBios, ReadParametersReportsCountAndGeometry) {
    BootWithDisks("2");
    EXPECT_EQ(pc::MemB(pc::kBiosDataSeg, 0x75), 2) << "hard disk count in the BIOS data area";
    for (uint8_t drive : {0x80, 0x81}) {
        SCOPED_TRACE(int(drive));
        pc::Registers r = Call(0x08, drive);
        EXPECT_FALSE(r.carry);
        EXPECT_EQ(r.ah(), 0);
        EXPECT_EQ(r.dl(), 2);
        EXPECT_EQ(r.dh(), pc::kDiskHighestHead);
        EXPECT_EQ(r.cl() & 0x3F, pc::kDiskHighestSector);
        // The cylinder has ten bits: CH holds the low eight, and the top two bits of CL move up by
        // two to become bits 8 and 9, so 0xC0 contributes 0x300.
        EXPECT_EQ(r.ch() | ((r.cl() & 0xC0) << 2), pc::kDiskHighestCylinder);
    }
    // With two disks, 0x82 is the first number past the end.
    for (uint8_t drive : {0x82, 0xFF, 0x00, 0x01}) {
        SCOPED_TRACE(int(drive));
        pc::Registers r = Call(0x08, drive);
        EXPECT_TRUE(r.carry);
        EXPECT_NE(r.ah(), 0);
        EXPECT_EQ(pc::MemB(pc::kBiosDataSeg, 0x74), r.ah()) << "last status";
    }
}

TEST(DiskBios, SeekSucceedsOnlyForExistingDrivesWithinTheGeometry) {
    BootWithDisks("1");
    // CX comes back packed the way a seek expects it, so it can be passed on unchanged.
    pc::Registers params = Call(0x08, 0x80);
    struct Case {
        uint8_t drive;
        uint16_t cx;
        uint8_t dh;
        bool ok;
    } cases[] = {
        {0x80, params.cx, params.dh(), true},  // the highest cylinder and head: parking
        {0x80, 0x0001, 0, true},
        {0x81, params.cx, params.dh(), false},  // one disk only
        {0x00, 0x0001, 0, false},               // no floppy drives
        {0x80, params.cx, 255, false},          // head beyond the geometry
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "drive " << int(c.drive) << " head " << int(c.dh));
        pc::Registers r = Call(0x0C, c.drive, c.cx, c.dh);
        EXPECT_EQ(r.carry, !c.ok);
        EXPECT_EQ(r.ah() == 0, c.ok);
    }
}

TEST(DiskBios, NoDisksAndUnknownFunctions) {
    BootWithDisks("0");
    EXPECT_TRUE(Call(0x08, 0x80).carry);
    EXPECT_TRUE(Call(0x0C, 0x80).carry);
    // Drive 0x80 now exists, so the error below is about the function and not the drive.
    BootWithDisks("1");
    pc::Registers r = Call(0x02, 0x80);  // read sectors: not offered
    EXPECT_TRUE(r.carry);
    EXPECT_EQ(r.ah(), 0x01);
}

}  // namespace
