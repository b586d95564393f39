#include "core/memory_advice.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace veltrane {

void prepareLargeBuffer(const void* data, std::size_t bytes) {
#if defined(__linux__)
  constexpr std::size_t kPage = 4096, kHuge = std::size_t{2} << 20;
  if (data == nullptr || bytes < 16 * kPage) return;
  // Pointers are moved from `data` itself (not made from integers): only
  // the distances to the page boundaries are computed.
  char* const begin = const_cast<char*>(static_cast<const char*>(data));
  const auto address = reinterpret_cast<std::uintptr_t>(data);
  // Refusals (no THP, a kernel before 5.14) leave the pages to be made on
  // first write as usual: nothing to report.
#if defined(MADV_HUGEPAGE)
  const std::size_t toHuge = (kHuge - address % kHuge) % kHuge;
  if (toHuge < bytes) {
    const std::size_t whole = (bytes - toHuge) / kHuge * kHuge;
    if (whole > 0) (void)::madvise(begin + toHuge, whole, MADV_HUGEPAGE);
  }
#endif
#if defined(MADV_POPULATE_WRITE)
  const std::size_t intoPage = address % kPage;
  const std::size_t span = (intoPage + bytes + kPage - 1) / kPage * kPage;
  (void)::madvise(begin - intoPage, span, MADV_POPULATE_WRITE);
#endif
#else
  (void)data;
  (void)bytes;
#endif
}

}  // namespace veltrane
