// Relocatable data blocks.  A block that starts with the magic "SIR0" or
// "SIR1" carries a list of its pointer fields; relocation turns the stored
// offsets into addresses and marks the block done ("SIRO").
//
//   "SIR0": u32 root offset at 4, u32 list offset at 8.  Expanding: every
//           listed 4-byte field becomes an 8-byte field (the address, then
//           its high half), so the block grows by 4 bytes per field.
//   "SIR1": u32 root offset at 4, u32 list offset at 12.  In place: every
//           listed 4-byte field gets the block address added; the block must
//           lie below 4 GiB (the tagged pool does).
//
// The list is a run of variable-length numbers (7 bits a byte, most
// significant group first, top bit set on every byte but the last) ending
// with 0; each is the distance from the previous field (the first from the
// block start).
#pragma once

#include <cstddef>
#include <cstdint>

// The bytes a buffer must hold for `block` (of `size` bytes) to be relocated:
// `size` for every block but an unprocessed "SIR0" block, which needs
// max(size, list offset + 4 x fields).  0 when the block is damaged.
size_t SirRelocatedSize(const void* block, size_t size);

// Relocates a block of `size` bytes in a buffer of `capacity` bytes and
// returns its root; returns the block itself when it is not an unprocessed
// relocatable block.  Returns null, leaving the buffer untouched, when the
// block is damaged (an offset, list entry or number out of bounds, fields
// overlapping or out of order, the root field not listed), when a "SIR0"
// block would not fit `capacity` once expanded, or when a "SIR1" block lies
// above 4 GiB.  Nothing outside [block, block + capacity) is ever written.
void* RelocateSirBlock(void* block, size_t size, size_t capacity);
