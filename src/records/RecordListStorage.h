#pragma once
// Where a list keeps its rows: large arrays in memory of their own, in pages of 2 MB.
//
// A list of 100,000 rows writes some ten megabytes that no earlier load of the process had touched,
// and the system makes every page of fresh memory on its first touch. In pages of 4 KB that is a few
// thousand faults, which cost the first load of a session more than reading its rows (a later load
// reuses what the earlier one gave back); in pages of 2 MB it is a handful. Small arrays stay with
// the ordinary allocator, which places them among the program's other small blocks.

#include <cstddef>
#include <vector>

constexpr size_t ListLargePage = size_t(2) << 20;
// Whether storage of that size comes in large pages: from half a page on, so that at most half of
// what it takes up is waste.
constexpr bool InLargePages(size_t bytes)
{
    return bytes >= ListLargePage / 2;
}

// Storage of at least that many bytes.
void* AllocateListStorage(size_t bytes);
// Gives back what AllocateListStorage gave for that size.
void FreeListStorage(void* storage, size_t bytes);

template <class T>
struct ListAllocator
{
    using value_type = T;

    ListAllocator() = default;
    template <class U>
    ListAllocator(const ListAllocator<U>&)
    {
    }

    T* allocate(size_t n) { return static_cast<T*>(AllocateListStorage(n * sizeof(T))); }
    void deallocate(T* p, size_t n) { FreeListStorage(p, n * sizeof(T)); }

    template <class U>
    bool operator==(const ListAllocator<U>&) const
    {
        return true;
    }
};

// The arrays of a list that grow with its rows.
template <class T>
using ListVector = std::vector<T, ListAllocator<T>>;
