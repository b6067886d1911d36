// Whether the host has anywhere to play the speaker's tone.
#pragma once

#include <string>

namespace pc {

// True when sound may play: the user chose an audio driver (SDL_AUDIODRIVER,
// AUDIODEV), a sound server listens (PULSE_SERVER, or PulseAudio's or
// PipeWire's socket in XDG_RUNTIME_DIR), an ALSA playback device exists in
// /dev/snd, or an ALSA configuration may route sound elsewhere. Without any
// of these, opening the audio only makes the sound libraries print their
// complaints on the terminal, so the window stays silent instead.
bool SoundOutputLikely();

// The same with the device directory, the runtime directory and the home
// given (for tests); empty ones are not looked at.
bool SoundOutputLikelyIn(const std::string& dev_snd, const std::string& runtime_dir,
                         const std::string& home, const std::string& alsa_conf);

}  // namespace pc
