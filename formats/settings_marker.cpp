#include "formats/settings_marker.h"

#include <algorithm>
#include <cstring>

namespace formats {

namespace {

constexpr std::size_t kCarry = kSettingsMarkerLength - 1;

}  // namespace

SettingsSearch::SettingsSearch(std::span<const uint8_t, kSettingsMarkerLength> marker) {
    std::copy(marker.begin(), marker.end(), marker_);
}

void SettingsSearch::Note(std::size_t at) {
    ++hits_;
    found_ = at + kSettingsMarkerLength;
}

void SettingsSearch::Feed(std::span<const uint8_t> bytes) {
    if (bytes.empty()) return;
    // A marker that begins in the bytes carried over and ends in these.
    uint8_t joint[2 * kCarry];
    const std::size_t take = std::min(bytes.size(), kCarry);
    std::memcpy(joint, carried_, carried_count_);
    std::memcpy(joint + carried_count_, bytes.data(), take);
    const std::size_t joined = carried_count_ + take;
    for (std::size_t i = 0; i < carried_count_ && i + kSettingsMarkerLength <= joined; ++i) {
        if (std::memcmp(joint + i, marker_, kSettingsMarkerLength) == 0) {
            Note(fed_ - carried_count_ + i);
        }
    }
    // The markers that lie wholly in these bytes.
    for (std::size_t i = 0; i + kSettingsMarkerLength <= bytes.size(); ++i) {
        if (bytes[i] == marker_[0] &&
            std::memcmp(bytes.data() + i, marker_, kSettingsMarkerLength) == 0) {
            Note(fed_ + i);
        }
    }
    // Keep the tail that could begin a marker cut by the end of these bytes.
    if (bytes.size() >= kCarry) {
        std::memcpy(carried_, bytes.data() + bytes.size() - kCarry, kCarry);
        carried_count_ = kCarry;
    } else {
        const std::size_t keep = std::min(joined, kCarry);
        std::memmove(carried_, joint + joined - keep, keep);
        carried_count_ = keep;
    }
    fed_ += bytes.size();
}

std::size_t SettingsSearch::Position() const {
    return hits_ == 1 && found_ + kSettingsBytes <= fed_ ? found_ : 0;
}

std::size_t FindSettings(std::span<const uint8_t> file,
                         std::span<const uint8_t, kSettingsMarkerLength> marker) {
    SettingsSearch search(marker);
    search.Feed(file);
    return search.Position();
}

}  // namespace formats
