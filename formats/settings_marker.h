// The settings the menu's executable carries in itself: a string of ten
// bytes in its initialised data, the marker (a length byte 9 and six
// letters) and then the three settings Intro, ArrowMouse and Verify, one byte
// each. The menu writes them back into its own file; the loader carries them
// over when it replaces a user's copy of the menu. Both find them by the
// marker, which must occur exactly once in the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace formats {

constexpr std::size_t kSettingsMarkerLength = 7;
constexpr std::size_t kSettingsBytes = 3;
// For the loader, and for the initialiser of the menu's settings string. The
// menu's code never reads this array: were it in the menu's executable, the
// marker would occur there twice and no settings could be found.
inline constexpr uint8_t kSettingsMarker[kSettingsMarkerLength] = {9, 'T', 'I', 'R', 'V', 'O', 'X'};

// The search for the marker in a file read in pieces, in order. It takes the
// marker's bytes from the caller: the menu passes a copy of its own settings
// string made at run time.
class SettingsSearch {
  public:
    explicit SettingsSearch(std::span<const uint8_t, kSettingsMarkerLength> marker);

    // The next bytes of the file.
    void Feed(std::span<const uint8_t> bytes);
    // The file position of the first setting byte, or 0 when the marker does
    // not occur exactly once in what was fed or the three bytes do not follow
    // it there.
    std::size_t Position() const;

  private:
    void Note(std::size_t at);

    uint8_t marker_[kSettingsMarkerLength];
    // The last bytes fed, which may begin a marker the next piece ends.
    uint8_t carried_[kSettingsMarkerLength - 1] = {};
    std::size_t carried_count_ = 0;
    std::size_t fed_ = 0;
    std::size_t found_ = 0;
    int hits_ = 0;
};

// The same for a file held whole.
std::size_t FindSettings(std::span<const uint8_t> file,
                         std::span<const uint8_t, kSettingsMarkerLength> marker);

}  // namespace formats
