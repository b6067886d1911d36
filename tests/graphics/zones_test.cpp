/*
 * Checks the 256-slot table that turns keys and pointer positions into key codes. A zone goes into
 * the first free slot from a given start, and the filled slots up to the next empty one form a
 * group. MatchKey, ZoneAt and ClearZones walk just that group, going on from slot 255 to slot 0.
 * The table owns one 10-byte heap record per zone, so the fixture compares heap totals between
 * Init and Done.
 */
#include "graphics/zones.h"

#include <gtest/gtest.h>

#include "input/keyboard_mouse.h"
#include "platform/devices/machine.h"
#include "platform/dos/runtime.h"
#include "state/globals.h"

namespace {

class ZonesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        pc::BootTestMachine();
        ZoneList.Init();
        heap_ = pc::HeapInUse();
        ExtendedKey = 0;
    }
    void TearDown() override {
        ZoneList.Done();
        EXPECT_EQ(pc::HeapInUse(), heap_) << "zone records leaked";
    }
    // MatchKey changes its key argument in place and sets it to 0 when no zone matches, so the
    // helper returns its own copy.
    static uint8_t Match(uint8_t extended, uint8_t key, uint8_t first) {
        ZoneList.MatchKey(extended, key, first);
        return key;
    }
    static uint8_t At(uint16_t x, uint16_t y, uint8_t first) {
        // Neither a key expected below nor the 0 of a miss, so a ZoneAt that leaves key unwritten
        // shows up.
        uint8_t key = 0xEE;
        ZoneList.ZoneAt(x, y, key, first);
        return key;
    }
    uint32_t heap_ = 0;
};

const Rect kA{10, 10, 50, 40}, kB{60, 10, 100, 40};

TEST_F(ZonesTest, ZonesFillTheFirstFreeSlotsEachInItsOwnRecord) {
    ASSERT_TRUE(ZoneList.AddZone(kA, 0, 'x', 0));
    ASSERT_TRUE(ZoneList.AddZone(kB, 0, 'y', 0));
    ASSERT_NE(ZoneTable[0], nullptr);
    ASSERT_NE(ZoneTable[1], nullptr);
    EXPECT_EQ(ZoneTable[2], nullptr);
    EXPECT_EQ(ZoneTable[0]->key, 'x');
    EXPECT_EQ(ZoneTable[1]->key, 'y');
    EXPECT_EQ(ZoneTable[1]->area.X1, 60);
    EXPECT_EQ(pc::HeapInUse(), heap_ + 20);

    // Clears from slot 1 to the end of the group, so slot 0 keeps its record.
    ZoneList.ClearZones(1);
    EXPECT_NE(ZoneTable[0], nullptr);
    EXPECT_EQ(ZoneTable[1], nullptr);
    ASSERT_TRUE(ZoneList.AddZone(kB, 0, 'y', 0));
    ZoneList.ClearZones(0);
    EXPECT_EQ(ZoneTable[0], nullptr);
    EXPECT_EQ(ZoneTable[1], nullptr);
    EXPECT_EQ(pc::HeapInUse(), heap_);
}

TEST_F(ZonesTest, MatchKeyNeedsKeyAndExtendedFlag) {
    ZoneList.AddZone(kA, 1, 'x', 0);
    ZoneList.AddKeyZone(0, 'x', 0);
    ZoneList.AddKeyZone(1, 0x3B, 0);
    // 'x' is an extended key in slot 0 and a plain one in slot 1, so the flag picks the slot.
    // After a miss Found is the empty slot that ended the search, here 3.
    struct Case {
        uint8_t extended, key, expect, found;
    } cases[] = {
        {1, 'x', 'x', 0},   {0, 'x', 'x', 1},
        {1, 0x3B, 0x3B, 2}, {0, 0x3B, 0, 3},  // stops at the first empty slot
        {0, 'z', 0, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.extended) << " " << int(c.key));
        ExtendedKey = 7;
        EXPECT_EQ(Match(c.extended, c.key, 0), c.expect);
        EXPECT_EQ(ZoneList.Found, c.found);
        EXPECT_EQ(ExtendedKey, 7);  // MatchKey leaves it alone
    }
}

TEST_F(ZonesTest, AGroupEndsAtItsFirstEmptySlot) {
    ZoneList.AddKeyZone(0, 'a', 0);
    ZoneList.AddKeyZone(0, 'b', 0);
    ZoneList.AddKeyZone(0, 'd', 3);  // slot 3, behind the gap at 2
    EXPECT_EQ(Match(0, 'd', 0), 0);
    EXPECT_EQ(ZoneList.Found, 2);
    EXPECT_EQ(Match(0, 'd', 3), 'd');
    // Clearing stops at the gap in slot 2 and leaves slot 3 in place.
    ZoneList.ClearZones(0);
    EXPECT_NE(ZoneTable[3], nullptr);
    // A dialog group with nothing in it finds nothing at once.
    ZoneList.AddKeyZone(0, 'a', 0);
    EXPECT_EQ(Match(0, 'a', 200), 0);
    EXPECT_EQ(ZoneList.Found, 200);
}

TEST_F(ZonesTest, ZoneAtHitsTheInsideOfAreasOnly) {
    ZoneList.AddZone(kA, 1, 0x12, 0);
    ZoneList.AddKeyZone(0, 'k', 0);
    ZoneList.AddZone(Rect{30, 20, 80, 30}, 0, 'o', 0);  // overlaps kA: added later, loses
    // The earlier slot wins where areas overlap, as at (40, 25). (50, 25) lies on the outline of
    // kA, so the search goes on to 'o'. A hit copies the zone's flag to ExtendedKey, while a miss
    // gives key 0 and leaves the 9.
    struct Case {
        uint16_t x, y;
        uint8_t key, extended;
    } cases[] = {
        {11, 11, 0x12, 1}, {49, 39, 0x12, 1}, {40, 25, 0x12, 1}, {10, 25, 0, 9},
        {50, 25, 'o', 0},  {30, 10, 0, 9},    {30, 40, 0, 9},  // outlines
        {60, 25, 'o', 0},  {80, 25, 0, 9},    {0, 0, 0, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        ExtendedKey = 9;
        EXPECT_EQ(At(c.x, c.y, 0), c.key);
        EXPECT_EQ(ExtendedKey, c.extended);
    }
    // The key-only zone is found by its key and never by a point.
    EXPECT_EQ(Match(0, 'k', 0), 'k');
    // The grid covers both areas and also (0, 0), where the empty rectangle of the key-only zone
    // lies.
    for (uint16_t x = 0; x < 120; ++x) {
        for (uint16_t y = 0; y < 60; ++y) {
            ASSERT_NE(At(x, y, 0), 'k');
        }
    }
}

TEST_F(ZonesTest, SlotsWrapModulo256) {
    ASSERT_TRUE(ZoneList.AddKeyZone(0, 'p', 255));
    // Slot 255 is taken by now, so the search for a free one goes on at slot 0.
    ASSERT_TRUE(ZoneList.AddKeyZone(0, 'q', 255));
    EXPECT_NE(ZoneTable[255], nullptr);
    ASSERT_NE(ZoneTable[0], nullptr);
    EXPECT_EQ(ZoneTable[0]->key, 'q');
    EXPECT_EQ(Match(0, 'q', 255), 'q');
    EXPECT_EQ(ZoneList.Found, 0);
    ZoneList.ClearZones(255);
    EXPECT_EQ(ZoneTable[255], nullptr);
    EXPECT_EQ(ZoneTable[0], nullptr);
}

TEST_F(ZonesTest, AFullTableRefusesAZoneAndSearchesStillEnd) {
    for (int i = 0; i < 256; ++i) {
        // Zone i lands in slot i with key i, and none of them is extended.
        ASSERT_TRUE(ZoneList.AddZone(Rect{0, 0, 5, 5}, 0, static_cast<uint8_t>(i), 0));
    }
    const uint32_t full = pc::HeapInUse();
    EXPECT_FALSE(ZoneList.AddZone(kA, 0, 'z', 17));
    EXPECT_FALSE(ZoneList.AddKeyZone(0, 'z', 0));
    EXPECT_EQ(pc::HeapInUse(), full);
    // Every slot is taken: the searches go round the table once, then give up.
    EXPECT_EQ(Match(1, 'z', 9), 0);
    EXPECT_EQ(At(300, 300, 9), 0);
    // Starting at slot 9, this passes 255 and comes round to key 3 in slot 3.
    EXPECT_EQ(Match(0, 3, 9), 3);
    EXPECT_EQ(ZoneList.Found, 3);
    // With no empty slot to stop at, clearing has to end after one round.
    ZoneList.ClearZones(0);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(ZoneTable[i], nullptr);
}

TEST_F(ZonesTest, CopyZonesMakesNewRecords) {
    ZoneList.AddZone(kA, 0, 'a', 0);
    ZoneList.AddZone(kB, 1, 'b', 0);
    // Slots 0 and 1 go to 101 and 102 as separate records, so the copies still work once the
    // originals are cleared.
    ZoneList.CopyZones(0, 101, 2);
    ASSERT_NE(ZoneTable[101], nullptr);
    ASSERT_NE(ZoneTable[102], nullptr);
    EXPECT_NE(ZoneTable[101], ZoneTable[0]);
    EXPECT_EQ(ZoneTable[102]->key, 'b');
    EXPECT_EQ(ZoneTable[102]->extended, 1);
    EXPECT_EQ(ZoneTable[102]->area.X2, 100);
    ZoneList.ClearZones(0);
    EXPECT_EQ(At(20, 20, 101), 'a');
    EXPECT_EQ(pc::HeapInUse(), heap_ + 20);

    // A taken target is replaced and an empty source copies nothing: no
    // record is lost or shared.
    ZoneList.AddKeyZone(0, 'n', 0);
    // Slot 0 holds 'n' and slots 1 and 2 are empty. 'n' replaces 'b' in slot 102, so slots 0, 101
    // and 102 hold the 30 bytes.
    ZoneList.CopyZones(0, 102, 3);
    EXPECT_EQ(ZoneTable[102]->key, 'n');
    EXPECT_EQ(ZoneTable[103], nullptr);
    EXPECT_EQ(pc::HeapInUse(), heap_ + 30);
    // Source and target are the same slot, so its contents must survive the replacement of the
    // target.
    ZoneList.CopyZones(101, 101, 1);
    EXPECT_EQ(ZoneTable[101]->key, 'a');
}

TEST_F(ZonesTest, DoneReleasesEverySlotGapsIncluded) {
    ZoneList.AddKeyZone(0, 'a', 0);
    ZoneList.AddKeyZone(0, 'b', 100);
    ZoneList.AddKeyZone(0, 'c', 200);
    ZoneList.AddKeyZone(0, 'd', 255);
    // TearDown calls Done once more, so it must also cope with a table that is already empty.
    ZoneList.Done();
    for (int i = 0; i < 256; ++i) EXPECT_EQ(ZoneTable[i], nullptr);
    EXPECT_EQ(pc::HeapInUse(), heap_);
}

}  // namespace
