// One record of the entries file DORVEK.DAT, as the menu holds it in its
// entry table and as the file stores it: 85 records of 123 bytes (10,455
// bytes), slot 1 first. Each text is a length byte and its characters (code
// page 437); the bytes past a text's length are kept as they are.
#pragma once

#include <cstddef>

#include "platform/base/pstring.h"

namespace formats {

struct MenuEntry {
    PStr<20> MenuName;
    PStr<70> FileName;
    PStr<30> Parameter;
};

constexpr std::size_t kRecordSize = 123;
static_assert(sizeof(MenuEntry) == kRecordSize, "one record of the entries file");

constexpr int kEntrySlots = 85;
constexpr std::size_t kEntriesFileSize = kEntrySlots * kRecordSize;

// Where each text's length byte lies in a record, and how many characters it holds.
constexpr std::size_t kMenuNameOffset = 0;
constexpr std::size_t kFileNameOffset =
    kMenuNameOffset + 1 + decltype(MenuEntry::MenuName)::Capacity;
constexpr std::size_t kParameterOffset =
    kFileNameOffset + 1 + decltype(MenuEntry::FileName)::Capacity;
constexpr std::size_t kMenuNameCapacity = decltype(MenuEntry::MenuName)::Capacity;
constexpr std::size_t kFileNameCapacity = decltype(MenuEntry::FileName)::Capacity;
constexpr std::size_t kParameterCapacity = decltype(MenuEntry::Parameter)::Capacity;
static_assert(offsetof(MenuEntry, FileName) == kFileNameOffset);
static_assert(offsetof(MenuEntry, Parameter) == kParameterOffset);

}  // namespace formats
