#include "platform/LargeBlocks.h"

#include <malloc.h>

void ReturnLargeBlocksWhenFreed()
{
    // A fixed limit also stops glibc from moving it.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
}
