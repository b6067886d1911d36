/*
 * Guesses from environment variables and a few paths whether sound can play, without opening a
 * device. SoundOutputLikely hands the usual places to SoundOutputLikelyIn, which stops at the
 * first sign it finds. The latter still reads three variables from the environment itself, so its
 * answer does not depend on its arguments alone.
 */
#include "platform/host/sound_output.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

namespace pc {

namespace {

bool Set(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

bool Exists(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0;
}

// ALSA names a playback device pcmC<card>D<device>p.
bool HasPlaybackDevice(const std::string& dev_snd) {
    if (dev_snd.empty()) return false;
    DIR* dir = opendir(dev_snd.c_str());
    if (!dir) return false;
    bool found = false;
    while (dirent* e = readdir(dir)) {
        const std::size_t n = std::strlen(e->d_name);
        // pcmC0D0p counts; pcmC0D0c, a capture device, does not.
        if (n > 4 && std::strncmp(e->d_name, "pcmC", 4) == 0 && e->d_name[n - 1] == 'p') {
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

}  // namespace

bool SoundOutputLikelyIn(const std::string& dev_snd, const std::string& runtime_dir,
                         const std::string& home, const std::string& alsa_conf) {
    if (Set("SDL_AUDIODRIVER") || Set("AUDIODEV") || Set("PULSE_SERVER")) return true;
    // With an empty directory the paths would begin at the root, so it is tested first.
    if (!runtime_dir.empty() &&
        (Exists(runtime_dir + "/pulse/native") || Exists(runtime_dir + "/pipewire-0"))) {
        return true;
    }
    if (HasPlaybackDevice(dev_snd)) return true;
    return Exists(alsa_conf) || (!home.empty() && Exists(home + "/.asoundrc"));
}

bool SoundOutputLikely() {
    return SoundOutputLikelyIn("/dev/snd", Env("XDG_RUNTIME_DIR"), Env("HOME"), "/etc/asound.conf");
}

}  // namespace pc
