#pragma once
// How the program's heap treats large blocks.

// Makes every block of 256 KB or more its own mapping, handed back to the system when freed.
// glibc otherwise raises that limit as large blocks are freed and then keeps the freed space of
// later ones (a sort's scratch, a filter's result, a load's buffers) in the heap, so that the
// window's resident memory grows by what its largest passing work needed. Call it first in main.
void ReturnLargeBlocksWhenFreed();
