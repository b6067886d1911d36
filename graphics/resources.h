// The resource file and its blocks.
#pragma once

#include <cstdint>

#include "platform/dos.h"

constexpr int kResourceBlockCount = 28;
extern const uint16_t BlockSizes[kResourceBlockCount];
extern uint8_t* ResourceBlocks[kResourceBlockCount];
extern pc::FileRec ResourceFile;

// Sum of BlockSizes[0 .. k-1].
uint32_t BlockOffset(int k);
// Allocates BlockSizes[k] bytes for block k and reads them from the resource
// file at its current position; returns the read's I/O result.
uint16_t LoadBlock(int k);
// Releases block k with its length (nothing when it is not loaded).
void ReleaseBlock(int k);
