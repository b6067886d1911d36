// A host for the device tests: records what the devices ask of it, and can
// pretend to be a window so that a used-up script does not end the process.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "platform/devices/machine.h"

namespace devices_test {

struct HostRecord {
    std::vector<std::pair<int, int>> pointer_moves;
    std::vector<double> speaker;
};

class RecordingHost : public pc::Host {
  public:
    RecordingHost(HostRecord* record, bool headless) : record_(record), headless_(headless) {}
    void MovePointer(int x, int y) override { record_->pointer_moves.emplace_back(x, y); }
    void Speaker(double hz) override { record_->speaker.push_back(hz); }
    bool Headless() const override { return headless_; }

  private:
    HostRecord* record_;
    bool headless_;
};

// Boots the test machine with a recording host; the record lives in the caller.
inline void BootWithRecordingHost(HostRecord& record, bool headless = true) {
    pc::BootTestMachine();
    record = HostRecord{};
    pc::UseHost(std::make_unique<RecordingHost>(&record, headless));
}

}  // namespace devices_test
