#pragma once
// Memory of tens of megabytes (a receive's answer and its text) asked for in large pages.

#include <QtGlobal>

// Asks the kernel to map the whole 2 MiB pages inside [data, data + bytes) as large pages when they
// are first written: a block of tens of megabytes is then mapped in a few dozen faults, not in
// thousands of 4 KiB ones, each of which costs far more than its copy on a virtual machine. Only a
// wish: where the kernel keeps no large pages, or the block is small, nothing changes.
void PreferLargePages(void* data, qsizetype bytes);
