// Grey PNG pages (the usual scanner output: 8-bit grey, or 1-bit black and
// white) decoded from memory with libdeflate, which inflates scans' noisy
// data about twice as fast as the streaming inflate behind OpenCV's reader.
// The pixels are the same as OpenCV's grey decoding gives; any file this
// does not take (colour, 16-bit, interlaced, damaged, unusual) is left to
// OpenCV, so what a file reads as, or the message it gets, does not change.
#pragma once

#include <string_view>

#include <opencv2/core.hpp>

namespace veltrane::paper {

// The page of a well-formed, non-interlaced PNG of 1, 2, 4 or 8-bit grey
// (levels spread over 0-255 as OpenCV spreads them); empty for any other
// file, or any flaw (a checksum, a chunk out of order, too little or too
// much data). The result may be a view whose rows are not contiguous.
cv::Mat decodeGreyPng(std::string_view bytes);

}  // namespace veltrane::paper
