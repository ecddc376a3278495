/*
 * Backs the allocator table with calloc and free; neither uses the context argument `p`.
 */
#include "LzmaZeroedAlloc.h"

#include <stdlib.h>

static void *ZeroedAlloc(void *p, size_t size) {
  (void)p;
  return size ? calloc(1, size) : NULL;
}

static void Free(void *p, void *address) {
  (void)p;
  free(address);
}

ISzAlloc g_LzmaZeroedAlloc = {ZeroedAlloc, Free};
