/*
 * Keeps a table of 256 heap-allocated zones that turn a mouse position or a key into a key code.
 * Filled slots from a start slot on form a list that ends at the first empty slot: AddZone fills
 * that slot, MatchKey and ZoneAt search up to it, and ClearZones frees up to it. Slot numbers are
 * bytes, so a list runs on from 255 to 0.
 */
#include "graphics/zones.h"

#include <new>

#include "graphics/rect.h"
#include "input/keyboard_mouse.h"
#include "platform/dos/runtime.h"
#include "state/globals.h"

ClickZone* ZoneTable[256] = {};
ZoneListObject ZoneList;

namespace {

constexpr uint16_t kZoneBytes = sizeof(ClickZone);

ClickZone* NewZone(const ClickZone& from) {
    return new (pc::GetMem(kZoneBytes)) ClickZone(from);
}

void Release(uint8_t slot) {
    if (ZoneTable[slot] == nullptr) return;
    pc::FreeMem(ZoneTable[slot], kZoneBytes);
    ZoneTable[slot] = nullptr;
}

}  // namespace

void ZoneListObject::Init() {
    // At start-up the table is empty; any zones left from before are released
    // rather than lost.
    Done();
}

bool ZoneListObject::AddZone(const Rect& area, uint8_t extended, uint8_t key, uint8_t firstSlot) {
    uint8_t s = firstSlot;
    for (int tried = 0; tried < 256; ++tried, ++s) {
        if (ZoneTable[s] == nullptr) {
            ZoneTable[s] = NewZone(ClickZone{key, extended, area});
            return true;
        }
    }
    return false;
}

bool ZoneListObject::AddKeyZone(uint8_t extended, uint8_t key, uint8_t firstSlot) {
    // PointInRect compares strictly, so the all-zero rectangle holds no point and only MatchKey
    // can find this zone.
    return AddZone(Rect{}, extended, key, firstSlot);
}

void ZoneListObject::MatchKey(uint8_t extended, uint8_t& key, uint8_t firstSlot) {
    Found = firstSlot;
    for (int tried = 0; tried < 256 && ZoneTable[Found] != nullptr; ++tried, ++Found) {
        const ClickZone& z = *ZoneTable[Found];
        if (z.key == key && z.extended == extended) return;
    }
    key = 0;
}

// Where areas overlap the first zone in the list wins; on a miss ExtendedKey keeps its old value.
void ZoneListObject::ZoneAt(uint16_t x, uint16_t y, uint8_t& key, uint8_t firstSlot) {
    Found = firstSlot;
    for (int tried = 0; tried < 256 && ZoneTable[Found] != nullptr; ++tried, ++Found) {
        const ClickZone& z = *ZoneTable[Found];
        if (PointInRect(x, y, z.area)) {
            key = z.key;
            ExtendedKey = z.extended;
            return;
        }
    }
    key = 0;
}

// Slots are copied in rising order, so copying 3 from slot 1 to slot 2 repeats zone 1 in slots 2,
// 3 and 4.
void ZoneListObject::CopyZones(uint8_t fromSlot, uint8_t toSlot, uint8_t count) {
    for (unsigned i = 0; i < count; ++i) {
        const uint8_t from = static_cast<uint8_t>(fromSlot + i);
        const uint8_t to = static_cast<uint8_t>(toSlot + i);
        // An empty source has nothing to copy; a taken target is replaced,
        // not leaked.
        if (ZoneTable[from] == nullptr) continue;
        // Taken before the release, since both slots may be the same one.
        const ClickZone copy = *ZoneTable[from];
        Release(to);
        ZoneTable[to] = NewZone(copy);
    }
}

void ZoneListObject::ClearZones(uint8_t firstSlot) {
    uint8_t s = firstSlot;
    while (ZoneTable[s] != nullptr) {
        Release(s);
        ++s;
    }
}

void ZoneListObject::Done() {
    for (int s = 0; s < 256; ++s) Release(static_cast<uint8_t>(s));
}
