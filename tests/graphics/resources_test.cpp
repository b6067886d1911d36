/*
 * Checks the resource file's layout, its loader and the contents of the built file. Blocks lie end
 * to end, so BlockOffset is a running sum of BlockSizes, and LoadBlock reads from wherever the
 * file stands: blocks are loaded in order or after a FileSeek. A loaded block holds heap memory of
 * its exact length until ReleaseBlock. The loader tests write a patterned file of their own, while
 * the last test reads the shipped one.
 */
#include "graphics/resources.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/devices/machine.h"
#include "platform/dos/dos.h"
#include "platform/dos/runtime.h"
#include "tools/resource_builder.h"

namespace {

TEST(ResourcesLayout, OffsetsAreTheSumsOfTheLengthsBefore) {
    struct Case {
        int k;
        uint32_t offset;
    } cases[] = {{0, 0},      {1, 4864},   {2, 5676},   {3, 5980},   {23, 43394},
                 {24, 44442}, {25, 55260}, {26, 67152}, {27, 98228}, {28, 121360}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.k);
        EXPECT_EQ(BlockOffset(c.k), c.offset);
    }
    // The index one past the last block is allowed and gives the total length.
    EXPECT_EQ(BlockOffset(kResourceBlockCount), kResourceFileLength);
}

// A file that cannot be opened gives an empty vector, which the size checks of the callers then
// report.
std::vector<uint8_t> ReadHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
}

class ResourcesFile : public ::testing::Test {
  protected:
    void SetUp() override {
        pc::BootTestMachine();
        // mkdtemp overwrites the six X in place, so the template has to be a writable array.
        char tmpl[] = "/tmp/dorvek-resources-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        heap_ = pc::HeapInUse();
    }
    void TearDown() override {
        // All indices are released, loaded or not, before the heap is compared. Further down the
        // file must go before rmdir, which removes only empty directories.
        for (int k = 0; k < kResourceBlockCount; ++k) ReleaseBlock(k);
        EXPECT_EQ(pc::HeapInUse(), heap_);
        pc::FileClose(ResourceFile);
        std::remove(path_.c_str());
        rmdir(dir_.c_str());
    }
    // A file in which byte i is a function of i that repeats no block.
    std::vector<uint8_t> WriteFile(uint32_t length) {
        std::vector<uint8_t> bytes(length);
        // i * 7 alone repeats every 256 bytes, and block 0 is 4864 = 19 * 256 bytes long, so block
        // 1 would begin just like it. The i / 251 term makes block 1 start with 19 instead of 0.
        for (uint32_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
        path_ = dir_ + "/DORVEK.OVL";
        // The temporary stream is flushed and closed at the end of this statement, before a test
        // opens the file.
        std::ofstream(path_, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), length);
        return bytes;
    }
    uint16_t Open() { return pc::FileReset(ResourceFile, pc::DosPathOfHost(path_), 1); }
    static bool BlockHolds(int k, const std::vector<uint8_t>& file) {
        return ResourceBlocks[k] != nullptr &&
               std::equal(ResourceBlocks[k], ResourceBlocks[k] + BlockSizes[k],
                          file.begin() + BlockOffset(k));
    }

    std::string dir_, path_;
    uint32_t heap_ = 0;
};

TEST_F(ResourcesFile, BlocksAreReadInOrderWithTheirExactLengths) {
    const auto file = WriteFile(kResourceFileLength);
    ASSERT_EQ(Open(), 0);
    uint32_t expectHeap = heap_;
    for (int k = 0; k < 24; ++k) {
        ASSERT_EQ(LoadBlock(k), 0) << "block " << k;
        expectHeap += BlockSizes[k];
        EXPECT_EQ(pc::HeapInUse(), expectHeap);
        EXPECT_TRUE(BlockHolds(k, file)) << "block " << k;
    }
    // The About pictures, read after a seek to the end of block 25.
    ASSERT_EQ(pc::FileSeek(ResourceFile, BlockOffset(26)), 0);
    EXPECT_EQ(LoadBlock(26), 0);
    EXPECT_EQ(LoadBlock(27), 0);
    expectHeap += BlockSizes[26] + BlockSizes[27];
    EXPECT_EQ(pc::HeapInUse(), expectHeap);
    EXPECT_TRUE(BlockHolds(26, file));
    EXPECT_TRUE(BlockHolds(27, file));
    EXPECT_EQ(ResourceBlocks[24], nullptr);
    EXPECT_EQ(pc::FileClose(ResourceFile), 0);

    for (int k : {26, 27, 0}) {
        ReleaseBlock(k);
        EXPECT_EQ(ResourceBlocks[k], nullptr);
        ReleaseBlock(k);  // a second release does nothing
    }
    EXPECT_EQ(pc::HeapInUse(), expectHeap - BlockSizes[26] - BlockSizes[27] - BlockSizes[0]);
}

TEST_F(ResourcesFile, ShortFileAndBadIndexReportAReadError) {
    // The file has 4864 + 100 bytes, so block 0 is complete and block 1 gets 100 of its 812.
    WriteFile(BlockOffset(1) + 100);  // block 1 is cut short
    ASSERT_EQ(Open(), 0);
    EXPECT_EQ(LoadBlock(0), 0);
    EXPECT_NE(LoadBlock(1), 0);
    ASSERT_NE(ResourceBlocks[1], nullptr);  // still allocated, released with its length
    EXPECT_EQ(LoadBlock(-1), 100);
    EXPECT_EQ(LoadBlock(kResourceBlockCount), 100);
}

TEST_F(ResourcesFile, ImageBlockLengthFindsTheBlockOfAPointer) {
    WriteFile(kResourceFileLength);
    ASSERT_EQ(Open(), 0);
    for (int k = 0; k < 4; ++k) ASSERT_EQ(LoadBlock(k), 0);
    EXPECT_EQ(ImageBlockLength(ResourceBlocks[3]), BlockSizes[3]);
    // The result counts the bytes from the pointer to the end of its block: block 3 has 1780
    // bytes, so offset 1779 leaves 1.
    EXPECT_EQ(ImageBlockLength(ResourceBlocks[3] + 1779), 1u);
    EXPECT_EQ(ImageBlockLength(ResourceBlocks[1] + 5), BlockSizes[1] - 5u);
    uint8_t elsewhere[8] = {};
    EXPECT_EQ(ImageBlockLength(elsewhere), 0u);
    // Blocks that are not loaded are null in ResourceBlocks, and a null argument must not be taken
    // for one of them.
    EXPECT_EQ(ImageBlockLength(nullptr), 0u);
}

// The DORVEK.OVL that the build ships.
TEST(ResourcesShipped, HoldsTheFontAndEveryPictureWithinItsBlockAndPlace) {
    const std::string path = std::string(DORVEK_DIST_DIR) + "/DORVEK.OVL";
    const auto file = ReadHostFile(path);
    ASSERT_EQ(file.size(), kResourceFileLength) << path;

    // Block 0: the ROM font's glyphs with spacing rows.
    const auto rom = ReadHostFile(std::string(DORVEK_BINARY_DIR) + "/generated/rom_font.bin");
    ASSERT_EQ(rom.size(), 4096u);
    for (int c : {0x41, 0x67, 0x40, 0x01}) {  // A g @ and a control code
        SCOPED_TRACE(c);
        // A glyph takes 19 bytes, one per row: one spacing row, 16 rows from the ROM font and two
        // more spacing rows. For 41h that is offset 1235 here and 1040 in the font.
        const uint8_t* glyph = file.data() + 19 * c;
        EXPECT_EQ(glyph[0], 0);
        EXPECT_EQ(glyph[17], 0);
        EXPECT_EQ(glyph[18], 0);
        EXPECT_TRUE(std::equal(glyph + 1, glyph + 17, rom.begin() + 16 * c));
    }
    EXPECT_EQ(file[19 * 0xB3], rom[16 * 0xB3]);  // a vertical bar joins the row above

    for (int k = 1; k < kResourceBlockCount; ++k) {
        SCOPED_TRACE(testing::Message() << "block " << k << " " << resbuild::kPlaces[k].name);
        const uint8_t* b = file.data() + BlockOffset(k);
        const uint32_t len = BlockSizes[k];
        // Width and height are big-endian words, and the runs follow from byte 4 on.
        const int w = b[0] << 8 | b[1], h = b[2] << 8 | b[3];
        EXPECT_GE(w, 1);
        EXPECT_GE(h, 1);
        EXPECT_LE(w, resbuild::kPlaces[k].maxWidth);
        EXPECT_LE(h, resbuild::kPlaces[k].maxHeight);
        // Every row's runs add up to exactly the width inside the block, and
        // only zeros follow the last run.
        uint32_t pos = 4;
        int rows = 0;
        while (rows < h) {
            int column = 0;
            while (column < w) {
                ASSERT_LE(pos + 2, len) << "row " << rows << " runs past the block";
                // A run is a big-endian word whose low 12 bits count pixels, so 3005h adds 5
                // columns. A count of 0 is refused, since that is what the zero padding would give
                // if the picture ended early.
                const int n = (b[pos] << 8 | b[pos + 1]) & 0x0FFF;
                ASSERT_GT(n, 0) << "row " << rows;
                column += n;
                pos += 2;
            }
            // The sum has to hit the width and not pass it: a run never continues into the next
            // row.
            ASSERT_EQ(column, w) << "row " << rows;
            ++rows;
        }
        for (uint32_t i = pos; i < len; ++i) ASSERT_EQ(b[i], 0) << "padding byte " << i;
    }
}

}  // namespace
