// A user of the machine made for one test (useradd, as root) and removed
// after it, for tests in which another local user plants files. Where users
// cannot be made, `why` says so and the test skips.
#pragma once

#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "tests/core/spine_support.h"

namespace test_support {

class ThrowawayUser {
  public:
    ThrowawayUser() {
        if (geteuid() != 0) {
            why_ = "making a user needs root";
            return;
        }
        std::random_device random;
        name_ = "dvk" + std::to_string(getpid() % 100000) + "x" + std::to_string(random() % 100000);
        std::string error;
        // useradd waits for nobody: another test making a user at the same
        // moment holds the lock on the user files for a moment.
        for (int attempt = 0; attempt < 20; ++attempt) {
            spine_test::ProcessResult r = spine_test::RunProcess(
                {"/usr/sbin/useradd", "--no-create-home", "--shell", "/usr/sbin/nologin", name_},
                spine_test::ProcessOptions{});
            if (r.exit_code == 0) {
                made_ = true;
                break;
            }
            error = r.err;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        const passwd* pw = made_ ? getpwnam(name_.c_str()) : nullptr;
        if (!pw) {
            why_ = "useradd could not make a user: " + error;
            return;
        }
        uid_ = pw->pw_uid;
        gid_ = pw->pw_gid;
    }
    ~ThrowawayUser() {
        // As useradd, userdel fails while another test holds the user files.
        for (int attempt = 0; made_ && attempt < 50; ++attempt) {
            if (spine_test::RunProcess({"/usr/sbin/userdel", name_}, spine_test::ProcessOptions{})
                    .exit_code == 0)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    ThrowawayUser(const ThrowawayUser&) = delete;
    ThrowawayUser& operator=(const ThrowawayUser&) = delete;

    bool Made() const { return why_.empty(); }
    const std::string& why() const { return why_; }
    const std::string& name() const { return name_; }
    uid_t uid() const { return uid_; }
    gid_t gid() const { return gid_; }

  private:
    std::string name_;
    std::string why_;
    bool made_ = false;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
};

}  // namespace test_support
