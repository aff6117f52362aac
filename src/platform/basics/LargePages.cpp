/*
 * Rounds the start up and the end down to 2 MiB boundaries, so the advice never reaches outside
 * the block; blocks under 8 MiB are skipped.
 */
#include "platform/basics/LargePages.h"

#include <cstdint>
#include <sys/mman.h>

void PreferLargePages(void* data, qsizetype bytes)
{
    constexpr std::uintptr_t Large = 2 * 1024 * 1024;
    if (!data || bytes < qsizetype(4 * Large))
        return;
    const auto from = (reinterpret_cast<std::uintptr_t>(data) + Large - 1) & ~(Large - 1);
    const auto to = (reinterpret_cast<std::uintptr_t>(data) + std::uintptr_t(bytes)) & ~(Large - 1);
    if (to > from)
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}
