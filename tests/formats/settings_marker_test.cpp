// The search for the settings marker: the same answer however the file is
// cut into pieces, and on the menu the build ships.
#include "formats/settings_marker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <span>
#include <string>

namespace {

const std::string kMarker(reinterpret_cast<const char*>(formats::kSettingsMarker),
                          formats::kSettingsMarkerLength);

std::span<const uint8_t> Bytes(const std::string& s) {
    return std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

// The position found when `file` is fed in pieces of `piece` bytes, an empty
// piece (a read that gave nothing) between each two.
std::size_t InPieces(const std::string& file, std::size_t piece) {
    formats::SettingsSearch search(formats::kSettingsMarker);
    for (std::size_t at = 0; at < file.size(); at += piece) {
        search.Feed(Bytes(file.substr(at, piece)));
        search.Feed(std::span<const uint8_t>());
    }
    return search.Position();
}

TEST(SettingsMarker, FoundOnceWithItsThreeBytesWhateverThePieces) {
    struct Case {
        const char* what;
        std::string file;
        std::size_t at;
    };
    const std::string settings("\x01\x00\x01", 3);
    const Case cases[] = {
        {"inside", "ab" + kMarker + settings + "cd", 2 + 7},
        {"at the start", kMarker + "xyz", 7},
        {"the three bytes end the file", std::string(40, 'z') + kMarker + settings, 47},
        {"no marker", "no marker at all, not even \x09TIRVO", 0},
        {"twice", kMarker + "abc" + kMarker + "def", 0},
        {"twice, far apart", kMarker + std::string(5000, '.') + kMarker + "def", 0},
        {"two setting bytes only", "ab" + kMarker + std::string("\x01\x00", 2), 0},
        {"the marker alone", kMarker, 0},
        {"empty", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(formats::FindSettings(Bytes(c.file), formats::kSettingsMarker), c.at);
        // Every cut of the marker by a piece's end, down to single bytes.
        for (std::size_t piece : {1, 2, 3, 5, 6, 7, 8, 13, 4096}) {
            SCOPED_TRACE(piece);
            EXPECT_EQ(InPieces(c.file, piece), c.at);
        }
    }
}

// The menu reads its executable in pieces of 32 KiB: a marker cut at that
// boundary, at each of its six inner bytes, is found where it lies.
TEST(SettingsMarker, AMarkerCutByTheMenusPiecesIsFound) {
    constexpr std::size_t kPiece = 32768;
    for (std::size_t before = 1; before < formats::kSettingsMarkerLength; ++before) {
        SCOPED_TRACE(before);
        std::string file(kPiece - before, '\0');
        file += kMarker + "abc" + std::string(100, '\0');
        EXPECT_EQ(InPieces(file, kPiece), kPiece - before + 7);
    }
}

TEST(SettingsMarker, TheShippedMenuHoldsItOnce) {
    std::ifstream in(std::string(DORVEK_DIST_DIR) + "/DV0594.EXE", std::ios::binary);
    ASSERT_TRUE(in) << "the build ships DV0594.EXE";
    const std::string exe((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t at = formats::FindSettings(Bytes(exe), formats::kSettingsMarker);
    ASSERT_NE(at, 0u) << "the marker occurs exactly once";
    EXPECT_EQ(exe.substr(at - 7, 7), kMarker);
    EXPECT_EQ(InPieces(exe, 32768), at);
}

}  // namespace
