// An allocator for the large tables that lookups read at random: their
// memory is asked for in large pages where the system offers them, since
// with small pages nearly every scattered read of a table of megabytes
// would first miss the processor's cache of address translations.
// Elsewhere it is plain memory.
#ifndef DORVANT_TOOLS_LARGE_PAGES_H_
#define DORVANT_TOOLS_LARGE_PAGES_H_

#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>
#include <new>

namespace dorvant::kalder {

template <typename T>
struct LargePageAllocator {
  using value_type = T;
  static constexpr size_t kLargePage = size_t{2} << 20;

  LargePageAllocator() = default;
  template <typename U>
  LargePageAllocator(const LargePageAllocator<U>&) {}  // NOLINT

  T* allocate(size_t count) {
    const size_t bytes = count * sizeof(T);
    if (bytes < kLargePage) {
      return static_cast<T*>(::operator new(bytes));
    }
    const size_t rounded = (bytes + kLargePage - 1) / kLargePage * kLargePage;
    void* memory = std::aligned_alloc(kLargePage, rounded);
    if (memory == nullptr) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    ::madvise(memory, rounded, MADV_HUGEPAGE);  // a hint: a refusal is fine
#endif
    return static_cast<T*>(memory);
  }
  void deallocate(T* memory, size_t count) {
    if (count * sizeof(T) < kLargePage) {
      ::operator delete(memory);
    } else {
      std::free(memory);
    }
  }
  template <typename U>
  bool operator==(const LargePageAllocator<U>&) const { return true; }
};

}  // namespace dorvant::kalder

#endif  // DORVANT_TOOLS_LARGE_PAGES_H_
