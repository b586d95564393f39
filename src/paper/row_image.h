// The picture of one field as the teacher checks it: the strip of the scan
// around the field's bubbles (its number or labels on the left included),
// straightened through the page's marker map, so that a page scanned upside
// down, turned or skewed still shows its row upright.
#pragma once

#include <string>

#include <opencv2/core.hpp>

#include "paper/mark_reader.h"

namespace veltrane::paper {

inline constexpr double kRowImageScale = 8.0;  // pixels per mm: about 200 dpi
inline constexpr double kPageImageScale = 5.0; // the whole page: about 130 dpi

// Whether a layout field belongs to the picture of `name`: the field itself,
// or for "id" every ID column, whose picture is the whole ID grid.
bool inFieldPicture(const std::string& name, const std::string& field);

// The upright picture of `name` ("q7", "version", "id" with the name box and
// the written digits above the grid, "page" for the whole page) on `page`, which
// readPage read from `grey`. Empty when the page is no sheet or has no such
// field. REQUIRES: `grey` is the image `page` was read from (CV_8UC1).
cv::Mat fieldPicture(const cv::Mat& grey, const PageReading& page, const std::string& name,
                     double scale = kRowImageScale);

}  // namespace veltrane::paper
