// Keyboard and mouse services.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "platform/devices/lowmem.h"

// The keys read set ExtendedKey (state/globals.h).

// 256 bits in 32 bytes: value n is bit n mod 8 of byte n div 8.
struct KeySet {
    uint8_t Bits[32] = {};
    constexpr KeySet() = default;
    constexpr KeySet(std::initializer_list<uint8_t> values) {
        for (uint8_t v : values) Bits[v >> 3] |= static_cast<uint8_t>(1 << (v & 7));
    }
    constexpr bool Has(uint8_t v) const { return Bits[v >> 3] & (1 << (v & 7)); }
};

bool KeyWaiting();
bool PollKey(uint8_t& code);
uint8_t ReadKeyCode();
void FlushKeyboard();
bool KeyInSets(KeySet extendedSet, KeySet plainSet, uint8_t code);

class MouseDevice {
  public:
    uint8_t present = 0;
    uint16_t x = 0;
    uint16_t y = 0;
    uint16_t hSpeed = 0;
    uint16_t vSpeed = 0;
    uint16_t threshold = 0;

    virtual ~MouseDevice() = default;
    // Slot 0: the position. The base reads the driver unclamped.
    virtual void GetPosition(uint16_t& outX, uint16_t& outY);

    void Init();
    void Show();
    void Hide();
    void SaveSpeed();
    void SetMickeyRatio(uint16_t h, uint16_t v, uint16_t extra);
    void RestoreSpeed();
    void SetPosition(uint16_t newX, uint16_t newY);
    void RefreshPosition();
    void SetEventHandler(uint16_t mask, pc::FarPtr handler);
    void SetLimits(uint16_t minX, uint16_t minY, uint16_t maxX, uint16_t maxY);
    bool ButtonDown(uint8_t selector);
};
