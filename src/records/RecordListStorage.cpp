#include "records/RecordListStorage.h"

#include <new>
#include <sys/mman.h>

namespace {

size_t WholePages(size_t bytes)
{
    return (bytes + ListLargePage - 1) & ~(ListLargePage - 1);
}

} // namespace

void* AllocateListStorage(size_t bytes)
{
    if (!InLargePages(bytes))
        return ::operator new(bytes);
    // The system places large pages only at addresses that are multiples of their size: a page more
    // is asked for and what lies outside the aligned part is given back at once.
    const size_t size = WholePages(bytes);
    void* mapped = mmap(nullptr, size + ListLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    char* const begin = static_cast<char*>(mapped);
    char* const aligned = reinterpret_cast<char*>((reinterpret_cast<size_t>(begin) + ListLargePage - 1) & ~(ListLargePage - 1));
    if (aligned > begin)
        munmap(begin, size_t(aligned - begin));
    if (char* const tail = aligned + size; tail < begin + size + ListLargePage)
        munmap(tail, size_t(begin + size + ListLargePage - tail));
    // Without large pages on this system the storage is simply made in small ones.
    madvise(aligned, size, MADV_HUGEPAGE);
    return aligned;
}

void FreeListStorage(void* storage, size_t bytes)
{
    if (!storage)
        return;
    if (InLargePages(bytes))
        munmap(storage, WholePages(bytes));
    else
        ::operator delete(storage);
}
