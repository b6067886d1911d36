// The display channel: how a menu started by the loader shows its picture in
// the loader's window and gets its input from it, so that one window (or one
// headless session) lasts through every start of the menu.
//
// The loader hands the menu two inherited descriptors, named in
// DORVEK_DISPLAY_FD as "PICTURE,SOCKET":
//
// - PICTURE, a memory file of kChannelPictureBytes: a ChannelPicture header
//   and one RGB picture of at most 640 x 480 (rows from the top). The header
//   says whether the loader has a window; headless, no picture is sent.
// - SOCKET, one end of a SOCK_SEQPACKET socket pair; each packet is one
//   ChannelMessage, followed by its text for the kinds that carry one.
//
// Menu to loader:
//   kFrame       the picture memory holds a new picture of x by y pixels; the
//                menu writes no picture again until the loader's kFrameShown.
//   kSpeaker     the speaker sounds at `hz` Hz, 0 for silence.
//   kWarp        the host pointer should move to picture position x, y.
//   kWaiting     the program waits for input (machine.h's poll rules); the
//                loader answers with the events of its script's next step
//                (as below), then kStepDone.
// Loader to menu:
//   kFrameShown  the picture has been taken; the memory may be written again.
//   kKey         scan code `a`, pressed `b`, character `c` (host_input.h).
//   kPointer     the host pointer at picture position x, y.
//   kButton      button `a` (0 left, 1 right) down `b`.
//   kMouseAt     the mouse at driver coordinates x, y (a script's `mouse`).
//   kDump        write the dump of kind `a` (ScriptEvent::kShot, kVram, kText)
//                to the file named by the text; `n` is the script's line.
//   kStepDone    the step is given. `n` > 0: the script waits n ms before
//                its next step; `a` = 1: the script is used up.
//
// The menu ends when the socket closes: the loader is gone, by whatever end,
// and nobody would see its picture or type to it again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace pc {

constexpr int kChannelWidth = 640;
constexpr int kChannelHeight = 480;

struct ChannelPicture {
    uint32_t magic;     // kChannelMagic
    uint32_t headless;  // 1: the loader has no window
    uint32_t script;    // 1: the loader runs a script; the menu sends kWaiting
    uint8_t rgb[kChannelWidth * kChannelHeight * 3];
};
constexpr uint32_t kChannelMagic = 0x31435644;  // "DVC1"
constexpr std::size_t kChannelPictureBytes = sizeof(ChannelPicture);

struct ChannelMessage {
    enum Kind : uint8_t {
        kFrame = 1,
        kSpeaker,
        kWarp,
        kWaiting,
        kFrameShown,
        kKey,
        kPointer,
        kButton,
        kMouseAt,
        kDump,
        kStepDone,
    };
    uint8_t kind = 0;
    uint8_t a = 0, b = 0, c = 0;
    int32_t x = 0, y = 0;
    uint32_t n = 0;
    double hz = 0;
};
// The longest text a message carries (a file name).
constexpr std::size_t kChannelTextMax = 4096;

// Sends one message with its text; false when the other end is gone.
bool SendChannelMessage(int socket, const ChannelMessage& message, const std::string& text = {});

enum class ChannelRead { kMessage, kNone, kClosed };
// Receives one message. kNone: nothing waits (only when !block); kClosed: the
// other end is gone, or it sent something that is not a message.
ChannelRead ReceiveChannelMessage(int socket, ChannelMessage& message, std::string& text,
                                  bool block);

// The loader's side: the picture memory and a socket pair for one start of
// the menu, whose ends are passed on through DORVEK_DISPLAY_FD.
// A picture memory, mapped into *picture; -1 on failure.
int CreateChannelPicture(bool headless, ChannelPicture** picture);
// A socket pair, both ends close-on-exec; false on failure.
bool CreateChannelSockets(int& loader_end, int& menu_end);
// The value of DORVEK_DISPLAY_FD for the two descriptors.
std::string ChannelEnvironment(int picture_fd, int menu_socket);
// Parses DORVEK_DISPLAY_FD; false when it is malformed.
bool ParseChannelEnvironment(const char* value, int& picture_fd, int& socket);

}  // namespace pc
