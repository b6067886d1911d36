#include "graphics/zones.h"

ClickZone* ZoneTable[256] = {};
ZoneListObject ZoneList;

void ZoneListObject::Init() {}
bool ZoneListObject::AddZone(const Rect&, uint8_t, uint8_t, uint8_t) {
    return false;
}
bool ZoneListObject::AddKeyZone(uint8_t, uint8_t, uint8_t) {
    return false;
}
void ZoneListObject::MatchKey(uint8_t, uint8_t& key, uint8_t) {
    key = 0;
}
void ZoneListObject::ZoneAt(uint16_t, uint16_t, uint8_t& key, uint8_t) {
    key = 0;
}
void ZoneListObject::CopyZones(uint8_t, uint8_t, uint8_t) {}
void ZoneListObject::ClearZones(uint8_t) {}
void ZoneListObject::Done() {}
