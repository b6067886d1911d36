#include "graphics/resources.h"

const uint16_t BlockSizes[kResourceBlockCount] = {
    4864, 812,  304,  1780, 2728, 1434, 1470, 3942, 2094, 2740, 1014,  1048,  1860,  2944,
    2714, 2678, 1812, 1088, 1064, 860,  920,  956,  2268, 1048, 10818, 11892, 31076, 23132,
};
uint8_t* ResourceBlocks[kResourceBlockCount] = {};
pc::FileRec ResourceFile;

uint32_t BlockOffset(int k) {
    uint32_t sum = 0;
    for (int i = 0; i < k; ++i) sum += BlockSizes[i];
    return sum;
}
uint16_t LoadBlock(int) {
    return 0;
}
void ReleaseBlock(int) {}
