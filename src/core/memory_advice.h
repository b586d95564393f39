// Hints to the kernel about large buffers of a run (a district's class is
// tens of megabytes of answers and results).
#pragma once

#include <cstddef>

namespace veltrane {

// Asks for transparent huge pages for the whole 2 MiB blocks inside
// [data, data + bytes), before they are first written: one page fault per
// 2 MiB instead of one per 4 KiB, which is most of the cost of filling a
// fresh buffer on a virtual machine. Does nothing where the system has no
// such pages, for small buffers, or when the kernel declines.
void adviseHugePages(const void* data, std::size_t bytes);

}  // namespace veltrane
