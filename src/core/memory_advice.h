// Hints to the kernel about large buffers of a run (a district's class is
// tens of megabytes of answers, results and roster).
#pragma once

#include <cstddef>

namespace veltrane {

// For a fresh buffer about to be filled whole: asks for transparent huge
// pages for the 2 MiB blocks inside [data, data + bytes), then maps the
// whole range in one call instead of one page fault per 4 KiB page as it is
// first written (most of the cost of filling a fresh buffer on a virtual
// machine). Do not call it for a buffer that may stay mostly unused: every
// page of the range is made. Does nothing where the system offers neither,
// or for small buffers.
void prepareLargeBuffer(const void* data, std::size_t bytes);

}  // namespace veltrane
