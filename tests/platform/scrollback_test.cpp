// The last program's scrollback as the loader hands it to the menu: rows
// written by the loader's side come back cell for cell on the menu's side;
// a file that is not what its header says is refused whole, with a reason.
#include "platform/host/scrollback.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Row `i`, different in every cell from its neighbours and from other rows.
pc::ScrollbackCells Row(uint32_t i) {
    pc::ScrollbackCells r;
    for (int c = 0; c < pc::kScrollbackColumns; ++c) {
        r[2 * c] = static_cast<uint8_t>('A' + (i + c) % 26);
        r[2 * c + 1] = static_cast<uint8_t>(i * 7 + c);
    }
    return r;
}
std::vector<pc::ScrollbackCells> Rows(uint32_t first, uint32_t count) {
    std::vector<pc::ScrollbackCells> v;
    for (uint32_t i = 0; i < count; ++i) v.push_back(Row(first + i));
    return v;
}

// A memory file holding exactly `bytes`.
int FileOf(const std::string& bytes) {
    const int fd = memfd_create("scrollback-test", MFD_CLOEXEC);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    return fd;
}
std::string Bytes(const pc::ScrollbackHeader& h, std::size_t row_bytes) {
    std::string s(reinterpret_cast<const char*>(&h), sizeof h);
    s.append(row_bytes, 'x');
    return s;
}

class Scrollback : public testing::Test {
  protected:
    void TearDown() override {
        pc::AttachScrollbackFd(-1);
        unsetenv("DORVEK_SCROLLBACK_FD");
    }
    // Attaches fd, closes the test's own copy, and returns what the reader
    // said on standard error.
    static std::string Attach(int fd, bool expect_accepted) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(pc::AttachScrollbackFd(fd), expect_accepted);
        if (fd >= 0) close(fd);
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(Scrollback, RowsComeBackCellForCellOldestFirst) {
    const std::vector<pc::ScrollbackCells> rows = Rows(0, 300);
    EXPECT_EQ(Attach(pc::CreateScrollbackFile(rows), true), "");
    ASSERT_EQ(pc::ScrollbackRows(), 300u);
    for (uint32_t i : {0u, 1u, 150u, 299u}) {
        SCOPED_TRACE(i);
        pc::ScrollbackCells got{};
        ASSERT_TRUE(pc::ScrollbackRow(i, got.data()));
        EXPECT_TRUE(got == rows[i]);
    }
    pc::ScrollbackCells untouched;
    untouched.fill(0x55);
    EXPECT_FALSE(pc::ScrollbackRow(300, untouched.data()));
    EXPECT_EQ(untouched[0], 0x55) << "a row past the end leaves the cells alone";

    // An empty history is a file like any other, of no rows.
    EXPECT_EQ(Attach(pc::CreateScrollbackFile({}), true), "");
    EXPECT_EQ(pc::ScrollbackRows(), 0u);
    EXPECT_FALSE(pc::ScrollbackRow(0, untouched.data()));
}

TEST_F(Scrollback, TheWriterKeepsOnlyTheNewestRowsOfTheBound) {
    const std::vector<pc::ScrollbackCells> rows = Rows(0, pc::kScrollbackMaxRows + 5);
    Attach(pc::CreateScrollbackFile(rows), true);
    ASSERT_EQ(pc::ScrollbackRows(), pc::kScrollbackMaxRows);
    pc::ScrollbackCells got{};
    ASSERT_TRUE(pc::ScrollbackRow(0, got.data()));
    EXPECT_TRUE(got == Row(5)) << "the five oldest rows are dropped";
    ASSERT_TRUE(pc::ScrollbackRow(pc::kScrollbackMaxRows - 1, got.data()));
    EXPECT_TRUE(got == Row(pc::kScrollbackMaxRows + 4));
}

// A header changed in one field, and the length of the rows after it.
struct Damage {
    const char* what;
    uint32_t magic;
    uint16_t version, columns;
    uint32_t rows;
    int64_t extra_bytes;  // bytes beyond (or short of) what `rows` rows take
    const char* reason;   // part of the message on standard error
};
constexpr Damage kDamages[] = {
    {"another magic", 0x31435644, 1, 80, 2, 0, "is not a scrollback"},
    {"a later version", pc::kScrollbackMagic, 2, 80, 2, 0, "version 2, not 1"},
    {"version 0", pc::kScrollbackMagic, 0, 80, 2, 0, "version 0, not 1"},
    {"132 columns", pc::kScrollbackMagic, 1, 132, 2, 0, "132 columns"},
    {"one row over the bound", pc::kScrollbackMagic, 1, 80, pc::kScrollbackMaxRows + 1, 0,
     "holds 10001 rows, more than 10000"},
    {"a count far over the bound", pc::kScrollbackMagic, 1, 80, 0xFFFFFFFF, -4294967295LL * 160,
     "more than 10000"},
    {"rows cut short", pc::kScrollbackMagic, 1, 80, 3, -1, "where 3 rows take 496"},
    {"bytes after the rows", pc::kScrollbackMagic, 1, 80, 3, 160, "656 bytes long"},
};

TEST_F(Scrollback, ADamagedFileIsRefusedWholeWithItsReason) {
    for (const Damage& d : kDamages) {
        SCOPED_TRACE(d.what);
        // A good history first: a refused file must not leave it attached.
        Attach(pc::CreateScrollbackFile(Rows(0, 4)), true);
        ASSERT_EQ(pc::ScrollbackRows(), 4u);
        pc::ScrollbackHeader h;
        h.magic = d.magic;
        h.version = d.version;
        h.columns = d.columns;
        h.rows = d.rows;
        const int64_t bytes = static_cast<int64_t>(d.rows) * 160 + d.extra_bytes;
        ASSERT_GE(bytes, 0);
        const std::string said = Attach(FileOf(Bytes(h, static_cast<std::size_t>(bytes))), false);
        EXPECT_NE(said.find(d.reason), std::string::npos) << said;
        EXPECT_NE(said.find("no history is shown"), std::string::npos) << said;
        EXPECT_EQ(pc::ScrollbackRows(), 0u);
        pc::ScrollbackCells cells{};
        EXPECT_FALSE(pc::ScrollbackRow(0, cells.data()));
    }
}

TEST_F(Scrollback, AHeaderCutShortOrNoFileIsRefused) {
    pc::ScrollbackHeader h;
    const std::string half(reinterpret_cast<const char*>(&h), sizeof h / 2);
    EXPECT_NE(Attach(FileOf(half), false).find("has no whole header"), std::string::npos);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[1]);
    EXPECT_NE(Attach(ends[0], false).find("is not a file"), std::string::npos);
    EXPECT_EQ(pc::ScrollbackRows(), 0u);
}

TEST_F(Scrollback, TheEnvironmentNamesTheDescriptor) {
    const int fd = pc::CreateScrollbackFile(Rows(10, 2));
    ASSERT_GE(fd, 0);
    struct Case {
        const char* value;  // nullptr: the descriptor made above
        bool accepted;
        uint32_t rows;
    };
    static constexpr Case kCases[] = {
        {nullptr, true, 2}, {"", true, 0}, {"7x", false, 0}, {"-1", false, 0}, {"70000", false, 0},
    };
    for (const Case& c : kCases) {
        const std::string value = c.value ? c.value : std::to_string(fd);
        SCOPED_TRACE("DORVEK_SCROLLBACK_FD=" + value);
        setenv("DORVEK_SCROLLBACK_FD", value.c_str(), 1);
        testing::internal::CaptureStderr();
        EXPECT_EQ(pc::AttachScrollback(), c.accepted);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(pc::ScrollbackRows(), c.rows);
        EXPECT_EQ(said.empty(), c.accepted) << said;
    }
    close(fd);
}

}  // namespace
