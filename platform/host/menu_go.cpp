/*
 * Hands a waiting process its start word, directory and optional history descriptor in one packet,
 * or lets it end when no valid packet comes. SendMenuGo packs what ReceiveMenuGo unpacks, so the
 * byte layout and the size limit must agree in both. AwaitMenuGo blocks on the receive, then turns
 * the result into process state: current directory, environment and argv[1].
 */
#include "platform/host/menu_go.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/descriptor_number.h"
#include "platform/host/display_channel.h"

namespace pc {

namespace {

// The message: the start word in two bytes, then the directory; a history
// file rides along as the message's one descriptor.
constexpr std::size_t kWordBytes = 2;
constexpr std::size_t kMostBytes = kWordBytes + PATH_MAX;

}  // namespace

bool CreateMenuGoSockets(int& loader, int& menu) {
    // The same kind of pair as the display channel's: messages kept whole.
    return CreateChannelSockets(loader, menu);
}

bool SendMenuGo(int socket, const MenuGo& go) {
    if (go.dir.size() > PATH_MAX) return false;
    std::vector<char> body(kWordBytes + go.dir.size());
    // Low byte first: 0x1234 travels as 0x34, 0x12, and the receiver joins the bytes in the same
    // order.
    body[0] = static_cast<char>(go.start_word & 0xFF);
    body[1] = static_cast<char>(go.start_word >> 8);
    std::memcpy(body.data() + kWordBytes, go.dir.data(), go.dir.size());
    iovec iov{body.data(), body.size()};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    // SCM_RIGHTS gives the receiver its own descriptor for the same open file; the sender's stays
    // open and remains the sender's to close.
    if (go.history_fd >= 0) {
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&msg);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(c), &go.history_fd, sizeof(int));
    }
    ssize_t sent;
    do {
        sent = sendmsg(socket, &msg, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent == static_cast<ssize_t>(body.size());
}

bool ReceiveMenuGo(int socket, MenuGo& go) {
    // One byte more than the longest valid message, so that one too long shows in the count
    // instead of passing as a shortened path.
    std::vector<char> body(kMostBytes + 1);
    iovec iov{body.data(), body.size()};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    ssize_t got;
    do {
        got = recvmsg(socket, &msg, MSG_CMSG_CLOEXEC);
    } while (got < 0 && errno == EINTR);
    int fd = -1;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS &&
            c->cmsg_len == CMSG_LEN(sizeof(int))) {
            std::memcpy(&fd, CMSG_DATA(c), sizeof(int));
        }
    }
    if (got < static_cast<ssize_t>(kWordBytes) || static_cast<std::size_t>(got) > kMostBytes ||
        (msg.msg_flags & (MSG_TRUNC | MSG_CTRUNC))) {
        // The kernel has already installed the descriptor in this process, so a refused message
        // must close it or it would leak; `go` stays untouched.
        if (fd >= 0) close(fd);
        return false;
    }
    // Through uint8_t because char may be signed: a low byte of 0x80 would otherwise widen to a
    // negative value and swamp the high byte.
    go.start_word =
        static_cast<uint16_t>(static_cast<uint8_t>(body[0]) | static_cast<uint8_t>(body[1]) << 8);
    go.dir.assign(body.data() + kWordBytes, static_cast<std::size_t>(got) - kWordBytes);
    go.history_fd = fd;
    return true;
}

void AwaitMenuGo(int argc, char** argv) {
    const char* value = std::getenv(kMenuGoVariable);
    if (!value || !*value) return;
    int fd = -1;
    if (!ParseDescriptorNumber(value, fd)) {
        std::fprintf(stderr, "dorvek: %s=%s is not a descriptor number\n", kMenuGoVariable, value);
        std::exit(1);
    }
    MenuGo go;
    const bool went = ReceiveMenuGo(fd, go);
    close(fd);
    // The descriptor is closed by now; left set, the variable would pass a dead number on to
    // programs started from here.
    unsetenv(kMenuGoVariable);
    if (!went) _exit(0);
    if (!go.dir.empty() && chdir(go.dir.c_str()) != 0) {
        std::fprintf(stderr, "dorvek: cannot start in %s: %s\n", go.dir.c_str(),
                     std::strerror(errno));
        std::exit(1);
    }
    if (go.history_fd >= 0) {
        setenv("DORVEK_SCROLLBACK_FD", std::to_string(go.history_fd).c_str(), 1);
    } else {
        unsetenv("DORVEK_SCROLLBACK_FD");
    }
    // Static because argv[1] points into it after this function returns.
    static std::string word;
    word = std::to_string(go.start_word);
    if (argc > 1) argv[1] = word.data();
}

}  // namespace pc
