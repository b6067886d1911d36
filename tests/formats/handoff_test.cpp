// The hand-off's layout over a plain byte array: what the writer leaves is
// what the reader gets, and the reader stays inside the array whatever the
// pointers say.
#include "formats/handoff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kLowSize = 0x110000;  // as pc::kLowMemorySize: 1 MiB and 64 KiB
constexpr uint16_t kBufferSeg = 0x7000;

uint16_t Word(const std::vector<uint8_t>& low, uint32_t at) {
    return static_cast<uint16_t>(low[at] | low[at + 1] << 8);
}
void SetWord(std::vector<uint8_t>& low, uint32_t at, uint16_t v) {
    low[at] = static_cast<uint8_t>(v);
    low[at + 1] = static_cast<uint8_t>(v >> 8);
}

TEST(HandOffFormat, WhatTheWriterLeavesTheReaderGets) {
    struct Case {
        const char* what;
        std::string path, tail;
        std::optional<std::string> name;
        std::string read_path, read_tail, read_name;
    };
    const Case cases[] = {
        {"a command with its entry's name", "C:\\BIN\\EDIT.EXE", "-x a.txt", "Editor",
         "C:\\BIN\\EDIT.EXE", "-x a.txt", "Editor"},
        {"no name (the OS shell)", "C:\\BIN\\SH", "", std::nullopt, "C:\\BIN\\SH", "", ""},
        {"the limits exactly", std::string(79, 'p'), std::string(120, 't'), std::string(20, 'n'),
         std::string(79, 'p'), std::string(120, 't'), std::string(20, 'n')},
        {"longer strings are cut by the writer", std::string(90, 'p'), std::string(130, 't'),
         std::string(25, 'n'), std::string(79, 'p'), std::string(120, 't'), std::string(20, 'n')},
        {"code page 437 bytes pass as they are", "C:\\CAF\x82.EXE", "\xb0 \xdb", "Caf\x82",
         "C:\\CAF\x82.EXE", "\xb0 \xdb", "Caf\x82"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> low(kLowSize, 0xEE);
        formats::MarkHandOff(low);
        auto& buffer = *reinterpret_cast<formats::CommandBuffer*>(low.data() + kBufferSeg * 16);
        formats::StoreCommand(buffer, c.path, c.tail);
        EXPECT_EQ(formats::StoredPath(buffer), c.read_path);
        EXPECT_EQ(formats::StoredTail(buffer), c.read_tail);
        formats::WriteRun(low, kBufferSeg, 0,
                          c.name ? std::optional<std::string_view>(*c.name) : std::nullopt);
        EXPECT_NE(Word(low, formats::kHandOffOfs), 0) << "a run never reads as a quit";

        const formats::HandOff h = formats::ReadHandOff(low);
        EXPECT_EQ(h.kind, formats::HandOff::Kind::Run);
        EXPECT_EQ(h.path, c.read_path);
        EXPECT_EQ(h.tail, c.read_tail);
        EXPECT_TRUE(h.path_whole && h.tail_whole);
        EXPECT_EQ(h.name, c.read_name);
    }
}

TEST(HandOffFormat, MarkQuitAndRunAreToldApart) {
    std::vector<uint8_t> low(kLowSize, 0);
    SetWord(low, formats::kHandOffOfs + 2, 0x1111);
    SetWord(low, formats::kTailPtrOfs, 0x2222);
    SetWord(low, formats::kEntryNameOfs, 0x3333);
    formats::MarkHandOff(low);
    EXPECT_EQ(formats::ReadHandOff(low).kind, formats::HandOff::Kind::Unmarked);
    EXPECT_EQ(Word(low, formats::kEntryNameOfs), 0) << "the name's pointer is cleared";
    EXPECT_EQ(Word(low, formats::kEntryNameOfs + 2), 0);
    EXPECT_EQ(Word(low, formats::kHandOffOfs + 2), 0x1111) << "the rest is kept";
    EXPECT_EQ(Word(low, formats::kTailPtrOfs), 0x2222);

    formats::WriteQuit(low);
    EXPECT_EQ(formats::ReadHandOff(low).kind, formats::HandOff::Kind::Quit);
    EXPECT_EQ(Word(low, formats::kHandOffOfs), 0);
    EXPECT_EQ(Word(low, formats::kHandOffOfs + 2), 0x1111) << "a quit writes word 0 only";
    EXPECT_EQ(Word(low, formats::kTailPtrOfs), 0x2222);

    // A buffer at offset 0 of its segment still gives the path's pointer an
    // offset word other than 0.
    formats::WriteRun(low, 0x0001, 0, std::nullopt);
    EXPECT_EQ(formats::ReadHandOff(low).kind, formats::HandOff::Kind::Run);
}

TEST(HandOffFormat, TheReaderKeepsInsideLowMemoryAndFlagsLongStrings) {
    struct Case {
        const char* what;
        uint32_t at;  // linear address of the path
        uint8_t length;
        std::size_t read;  // characters read
        bool whole;
    };
    // FFFF:FFFE, the highest address a path's pointer reaches (an offset
    // word of FFFFh is the mark), has 17 bytes of low memory after it.
    constexpr uint32_t kTop = 0xFFFF0 + 0xFFFE;
    const Case cases[] = {
        {"within its limit", 0x20000, 79, 79, true},
        {"over DOS's 79 characters", 0x20000, 80, 80, false},
        {"up to the end of low memory", kTop, 17, 17, true},
        {"cut by the end of low memory", kTop, 200, 17, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> low(kLowSize, 'x');
        low[c.at] = c.length;
        // A pointer with an offset word other than 0, which would read as a quit.
        const uint16_t seg = static_cast<uint16_t>(std::min<uint32_t>((c.at >> 4) - 1, 0xFFFF));
        const uint16_t ofs = static_cast<uint16_t>(c.at - seg * 16u);
        SetWord(low, formats::kHandOffOfs, ofs);
        SetWord(low, formats::kHandOffOfs + 2, seg);
        SetWord(low, formats::kTailPtrOfs, 0x0100);
        SetWord(low, formats::kTailPtrOfs + 2, 0);
        low[0x0100] = 0;
        SetWord(low, formats::kEntryNameOfs, 0);
        SetWord(low, formats::kEntryNameOfs + 2, 0);
        const formats::HandOff h = formats::ReadHandOff(low);
        ASSERT_EQ(h.kind, formats::HandOff::Kind::Run);
        EXPECT_EQ(h.path, std::string(c.read, 'x'));
        EXPECT_EQ(h.path_whole, c.whole);
        EXPECT_TRUE(h.tail_whole);
        EXPECT_EQ(h.name, "");
    }

    // A name is only shown: a long one is cut to the entry's field, never refused.
    std::vector<uint8_t> low(kLowSize, 'n');
    formats::WriteRun(low, kBufferSeg, 0, "Entry");
    low[kBufferSeg * 16 + formats::kNameOffset] = 60;
    EXPECT_EQ(formats::ReadHandOff(low).name, "Entry" + std::string(15, 'n'));
}

}  // namespace
