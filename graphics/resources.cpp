/*
 * Loads blocks of fixed size from one open file into heap memory and frees them. LoadBlock reads
 * wherever the file stands, so a caller going out of order must first seek to BlockOffset. The
 * pointer table records what is loaded and lets ImageBlockLength bound a pointer.
 */
#include "graphics/resources.h"

#include <functional>

#include "platform/dos/runtime.h"

uint8_t* ResourceBlocks[kResourceBlockCount] = {};
pc::FileRec ResourceFile;

uint32_t BlockOffset(int k) {
    uint32_t sum = 0;
    for (int i = 0; i < k && i < kResourceBlockCount; ++i) sum += BlockSizes[i];
    return sum;
}

uint16_t LoadBlock(int k) {
    if (k < 0 || k >= kResourceBlockCount) return 100;
    if (ResourceBlocks[k] == nullptr) {
        ResourceBlocks[k] = static_cast<uint8_t*>(pc::GetMem(BlockSizes[k]));
    }
    // After a failed read the block stays allocated, so it still needs ReleaseBlock.
    return pc::FileBlockRead(ResourceFile, ResourceBlocks[k], BlockSizes[k]);
}

void ReleaseBlock(int k) {
    if (k < 0 || k >= kResourceBlockCount || ResourceBlocks[k] == nullptr) return;
    pc::FreeMem(ResourceBlocks[k], BlockSizes[k]);
    ResourceBlocks[k] = nullptr;
}

uint32_t ImageBlockLength(const uint8_t* p) {
    if (p == nullptr) return 0;
    // Pointers into different allocations are compared through std::less,
    // which gives them a total order.
    std::less<const uint8_t*> before;
    for (int k = 0; k < kResourceBlockCount; ++k) {
        const uint8_t* block = ResourceBlocks[k];
        if (block == nullptr) continue;
        const uint8_t* end = block + BlockSizes[k];
        // Block 1 has 812 bytes, so a pointer 12 bytes into it gives 800.
        if (!before(p, block) && before(p, end)) return static_cast<uint32_t>(end - p);
    }
    return 0;
}
