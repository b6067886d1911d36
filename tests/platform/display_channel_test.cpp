// The display channel between the loader and the menu: messages and their
// texts across the socket pair, the end of the other side, the picture
// memory and the environment value that names the descriptors.
#include "platform/host/display_channel.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

namespace {

// A descriptor of -1 is one the destructor leaves alone, so a test may close an end itself. The
// constructor uses EXPECT because a gtest ASSERT returns from its function and cannot be used in a
// constructor.
struct Pair {
    int loader = -1, menu = -1;
    Pair() { EXPECT_TRUE(pc::CreateChannelSockets(loader, menu)); }
    ~Pair() {
        if (loader >= 0) close(loader);
        if (menu >= 0) close(menu);
    }
};

TEST(DisplayChannel, MessagesAndTextsArriveWholeAndInOrder) {
    Pair p;
    pc::ChannelMessage key;
    key.kind = pc::ChannelMessage::kKey;
    key.a = 0x1E;
    key.b = 1;
    key.c = 'a';
    pc::ChannelMessage dump;
    dump.kind = pc::ChannelMessage::kDump;
    dump.n = 12;
    const std::string path = "/tmp/a name with blanks/shot.png";
    const std::string long_text(pc::kChannelTextMax + 100, 'x');
    // All three are sent before anything is read, so the channel itself has to keep them apart and
    // in order.
    ASSERT_TRUE(pc::SendChannelMessage(p.loader, key));
    ASSERT_TRUE(pc::SendChannelMessage(p.loader, dump, path));
    ASSERT_TRUE(pc::SendChannelMessage(p.loader, dump, long_text));

    pc::ChannelMessage m;
    // Starts filled to show that a message without a text clears the string.
    std::string text = "left over";
    ASSERT_EQ(pc::ReceiveChannelMessage(p.menu, m, text, false), pc::ChannelRead::kMessage);
    EXPECT_EQ(m.kind, pc::ChannelMessage::kKey);
    EXPECT_EQ(m.a, 0x1E);
    EXPECT_EQ(m.b, 1);
    EXPECT_EQ(m.c, 'a');
    EXPECT_EQ(text, "");
    ASSERT_EQ(pc::ReceiveChannelMessage(p.menu, m, text, true), pc::ChannelRead::kMessage);
    EXPECT_EQ(m.kind, pc::ChannelMessage::kDump);
    EXPECT_EQ(m.n, 12u);
    EXPECT_EQ(text, path);
    ASSERT_EQ(pc::ReceiveChannelMessage(p.menu, m, text, true), pc::ChannelRead::kMessage);
    EXPECT_EQ(text, std::string(pc::kChannelTextMax, 'x')) << "a text is cut at the limit";
    // The 100 characters cut from the long text must not turn up as a further message. With false
    // as the last argument, an empty channel gives kNone.
    EXPECT_EQ(pc::ReceiveChannelMessage(p.menu, m, text, false), pc::ChannelRead::kNone);
}

TEST(DisplayChannel, TheEndOfTheOtherSideAndGarbageReadAsClosed) {
    {
        Pair p;
        close(p.loader);
        // Keeps the destructor from closing the same number a second time.
        p.loader = -1;
        pc::ChannelMessage m;
        std::string text;
        EXPECT_EQ(pc::ReceiveChannelMessage(p.menu, m, text, true), pc::ChannelRead::kClosed);
        // Writing to a socket whose other end is gone raises SIGPIPE by default, which would end
        // the whole test program.
        EXPECT_FALSE(pc::SendChannelMessage(p.menu, m)) << "no SIGPIPE, a refusal";
    }
    {
        Pair p;
        // Too short for a message. The loader's end is still open here, yet the reader must report
        // the channel as closed.
        const char shorter[3] = {1, 2, 3};
        ASSERT_EQ(write(p.loader, shorter, sizeof shorter), 3);
        pc::ChannelMessage m;
        std::string text;
        EXPECT_EQ(pc::ReceiveChannelMessage(p.menu, m, text, true), pc::ChannelRead::kClosed);
    }
}

TEST(DisplayChannel, PictureMemoryCarriesItsHeader) {
    for (bool headless : {false, true}) {
        pc::ChannelPicture* pic = nullptr;
        const int fd = pc::CreateChannelPicture(headless, &pic);
        ASSERT_GE(fd, 0);
        ASSERT_NE(pic, nullptr);
        // A second, read-only mapping of the same descriptor plays the other process. MAP_SHARED
        // is what lets it see later writes made through pic.
        void* other = mmap(nullptr, pc::kChannelPictureBytes, PROT_READ, MAP_SHARED, fd, 0);
        ASSERT_NE(other, MAP_FAILED);
        const auto* seen = static_cast<const pc::ChannelPicture*>(other);
        EXPECT_EQ(seen->magic, pc::kChannelMagic);
        EXPECT_EQ(seen->headless, headless ? 1u : 0u);
        // The last byte of a 640 by 480 picture with three bytes per pixel, index 921599, so the
        // mapping must reach to the end of the picture.
        pic->rgb[640 * 480 * 3 - 1] = 0xAB;
        EXPECT_EQ(seen->rgb[640 * 480 * 3 - 1], 0xAB) << "one memory for both sides";
        munmap(other, pc::kChannelPictureBytes);
        munmap(pic, pc::kChannelPictureBytes);
        close(fd);
    }
}

TEST(DisplayChannel, EnvironmentValueNamesTwoDescriptors) {
    EXPECT_EQ(pc::ChannelEnvironment(5, 7), "5,7");
    struct Case {
        const char* value;
        bool ok;
        int picture, socket;
    };
    // Descriptor 0 is valid, a negative one is not, and a number too large for an int is refused.
    // The zeros in the refused cases are never compared.
    const Case cases[] = {
        {"5,7", true, 5, 7},    {"0,1", true, 0, 1},
        {"", false, 0, 0},      {"5", false, 0, 0},
        {"5,", false, 0, 0},    {",7", false, 0, 0},
        {"5,7,9", false, 0, 0}, {"-1,7", false, 0, 0},
        {"5,x", false, 0, 0},   {"99999999999,1", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // No case expects -2, so a parse that reports success without filling in both numbers is
        // noticed.
        int a = -2, b = -2;
        EXPECT_EQ(pc::ParseChannelEnvironment(c.value, a, b), c.ok);
        if (c.ok) {
            EXPECT_EQ(a, c.picture);
            EXPECT_EQ(b, c.socket);
        }
    }
    int a = 0, b = 0;
    // getenv returns null for a variable that is not set, so null has to be refused like a
    // malformed value.
    EXPECT_FALSE(pc::ParseChannelEnvironment(nullptr, a, b));
}

}  // namespace
