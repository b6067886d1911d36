// Click zones.
#pragma once

#include <cstdint>

#include "graphics/rect.h"

struct ClickZone {
    uint8_t key;
    uint8_t extended;
    Rect area;
};
// The two leading bytes leave 8 for Rect, so a Rect that grows or gains padding stops the build
// here.
static_assert(sizeof(ClickZone) == 10, "a zone record is 10 bytes");

// A uint8_t slot covers exactly entries 0 to 255; a loop over the whole table needs a wider
// counter, since 255 + 1 wraps to 0.
extern ClickZone* ZoneTable[256];

class ZoneListObject {
  public:
    uint8_t Found = 0;

    void Init();
    // Returns false, adding nothing, when every slot from firstSlot on is taken.
    bool AddZone(const Rect& area, uint8_t extended, uint8_t key, uint8_t firstSlot);
    bool AddKeyZone(uint8_t extended, uint8_t key, uint8_t firstSlot);
    void MatchKey(uint8_t extended, uint8_t& key, uint8_t firstSlot);
    void ZoneAt(uint16_t x, uint16_t y, uint8_t& key, uint8_t firstSlot);
    void CopyZones(uint8_t fromSlot, uint8_t toSlot, uint8_t count);
    void ClearZones(uint8_t firstSlot);
    void Done();
};

extern ZoneListObject ZoneList;
