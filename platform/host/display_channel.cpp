/*
 * Carries messages between two processes over a packet socket, and a picture through shared memory
 * beside it. One side makes the memory and the socket pair and writes both descriptor numbers into
 * a short string, which the other side parses. One packet is one message, so no length is sent:
 * whatever follows the fixed struct is the text. Nothing is kept here; the descriptors and the
 * mapping are the caller's to release.
 */
#include "platform/host/display_channel.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace pc {

// Text past kChannelTextMax is cut off without failing the call. With MSG_NOSIGNAL a closed peer
// gives false instead of a SIGPIPE that could end the process.
bool SendChannelMessage(int socket, const ChannelMessage& message, const std::string& text) {
    const std::size_t n = text.size() < kChannelTextMax ? text.size() : kChannelTextMax;
    std::vector<uint8_t> packet(sizeof message + n);
    std::memcpy(packet.data(), &message, sizeof message);
    std::memcpy(packet.data() + sizeof message, text.data(), n);
    for (;;) {
        const ssize_t sent = send(socket, packet.data(), packet.size(), MSG_NOSIGNAL);
        if (sent == static_cast<ssize_t>(packet.size())) return true;
        if (sent < 0 && errno == EINTR) continue;
        return false;
    }
}

ChannelRead ReceiveChannelMessage(int socket, ChannelMessage& message, std::string& text,
                                  bool block) {
    uint8_t packet[sizeof(ChannelMessage) + kChannelTextMax];
    for (;;) {
        const ssize_t got = recv(socket, packet, sizeof packet, block ? 0 : MSG_DONTWAIT);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return ChannelRead::kNone;
        // Zero bytes (the peer closed), other errors and a packet shorter than the struct all end
        // here; the signed cast keeps -1 below the size.
        if (got < static_cast<ssize_t>(sizeof message)) return ChannelRead::kClosed;
        std::memcpy(&message, packet, sizeof message);
        text.assign(reinterpret_cast<const char*>(packet) + sizeof message,
                    static_cast<std::size_t>(got) - sizeof message);
        return ChannelRead::kMessage;
    }
}

int CreateChannelPicture(bool headless, ChannelPicture** picture) {
    const int fd = memfd_create("dorvek-display", MFD_CLOEXEC);
    if (fd < 0) return -1;
    if (ftruncate(fd, kChannelPictureBytes) != 0) {
        close(fd);
        return -1;
    }
    void* p = mmap(nullptr, kChannelPictureBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) {
        close(fd);
        return -1;
    }
    auto* pic = static_cast<ChannelPicture*>(p);
    // Fresh memfd pages read as zero, so `script` and the pixels stay 0 until someone fills them.
    pic->magic = kChannelMagic;
    pic->headless = headless ? 1 : 0;
    *picture = pic;
    return fd;
}

bool CreateChannelSockets(int& loader_end, int& menu_end) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return false;
    loader_end = ends[0];
    menu_end = ends[1];
    return true;
}

std::string ChannelEnvironment(int picture_fd, int menu_socket) {
    return std::to_string(picture_fd) + "," + std::to_string(menu_socket);
}

bool ParseChannelEnvironment(const char* value, int& picture_fd, int& socket) {
    if (!value) return false;
    char* end = nullptr;
    errno = 0;
    const long a = std::strtol(value, &end, 10);
    // In "5,7" the first number must stop at the comma and the second at the end; the outputs are
    // set once both have passed.
    if (errno || end == value || *end != ',' || a < 0 || a > 65535) return false;
    const char* second = end + 1;
    const long b = std::strtol(second, &end, 10);
    if (errno || end == second || *end != '\0' || b < 0 || b > 65535) return false;
    picture_fd = static_cast<int>(a);
    socket = static_cast<int>(b);
    return true;
}

}  // namespace pc
