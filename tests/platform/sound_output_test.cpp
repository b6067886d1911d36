// Whether the window opens the audio: only where sound can go, so that a
// machine without any gets no library complaints on its terminal.
#include "platform/host/sound_output.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "tests/core/spine_support.h"

namespace {

using spine_test::ScopedEnv;
using spine_test::TempDir;
using spine_test::WriteFile;

TEST(SoundOutput, OnlyWhereADeviceAServerOrAChoiceOfTheUsersIs) {
    struct Case {
        const char* what;
        std::vector<std::string> files;  // made under the temporary directory
        const char* variable;            // set to "x" when not null
        bool likely;
    };
    const Case cases[] = {
        {"nothing", {"snd/controlC0", "snd/timer", "snd/pcmC0D0c"}, nullptr, false},
        {"an ALSA playback device", {"snd/pcmC0D0p"}, nullptr, true},
        {"PulseAudio's socket", {"run/pulse/native"}, nullptr, true},
        {"PipeWire's socket", {"run/pipewire-0"}, nullptr, true},
        {"the user's ALSA configuration", {"home/.asoundrc"}, nullptr, true},
        {"the system's ALSA configuration", {"asound.conf"}, nullptr, true},
        {"a driver the user chose", {}, "SDL_AUDIODRIVER", true},
        {"a sound server named", {}, "PULSE_SERVER", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::filesystem::create_directories(dir / "snd");
        for (const std::string& f : c.files) WriteFile(dir / f, "");
        ScopedEnv env{{"SDL_AUDIODRIVER", std::nullopt},
                      {"AUDIODEV", std::nullopt},
                      {"PULSE_SERVER", std::nullopt}};
        if (c.variable) env.Set(c.variable, "x");
        EXPECT_EQ(
            pc::SoundOutputLikelyIn(dir / "snd", dir / "run", dir / "home", dir / "asound.conf"),
            c.likely);
    }
}

}  // namespace
