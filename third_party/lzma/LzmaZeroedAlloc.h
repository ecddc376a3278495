/* The allocator our callers hand the LZMA SDK: every block comes zeroed.

   The encoder's match finder decides one branch on fields it never set:
   MatchFinder_Create (LzFind.c) tests `p->hash != 0 && prevSize == newSize`
   with prevSize made of hashSizeSum and numSons, which MatchFinder_Construct
   leaves as the allocation found them.  The outcome cannot differ: a
   one-call encode constructs a new encoder, so hash is 0 there and the
   branch is not taken whatever prevSize holds; the compiler only evaluates
   both halves at once.  Zeroed blocks give those fields a value, so memory
   checkers see no decision on unset memory. */
#ifndef QD_LZMA_ZEROED_ALLOC_H
#define QD_LZMA_ZEROED_ALLOC_H

#include <lzma/Types.h>

#ifdef __cplusplus
extern "C" {
#endif

extern ISzAlloc g_LzmaZeroedAlloc;

#ifdef __cplusplus
}
#endif

#endif
