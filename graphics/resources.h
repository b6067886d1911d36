// The resource file and its blocks.
//
// DORVEK.OVL is the plain concatenation of 28 blocks of fixed lengths: block
// 0 the 8 x 19 screen font (256 glyphs of 19 bytes), blocks 1 to 27 run-length
// images (big-endian width and height, then run words colour << 12 | count).
#pragma once

#include <cstdint>

#include "graphics/resource_layout.h"
#include "platform/dos/dos.h"

extern uint8_t* ResourceBlocks[kResourceBlockCount];
extern pc::FileRec ResourceFile;
// The longest image block (block 26): no image of the file is longer.
constexpr uint32_t kMaxImageLength = 31076;

// Sum of BlockSizes[0 .. k-1].
uint32_t BlockOffset(int k);
// Allocates BlockSizes[k] bytes for block k and reads them from the resource
// file at its current position; returns the read's I/O result. A block that
// is already loaded is read again into its own memory. An index outside
// 0 .. 27 reads nothing and gives 100 (disk read error).
uint16_t LoadBlock(int k);
// Releases block k with its length (nothing when it is not loaded).
void ReleaseBlock(int k);
// The bytes from p to the end of the loaded block that holds p, or 0 when p
// lies in no loaded block.
uint32_t ImageBlockLength(const uint8_t* p);
