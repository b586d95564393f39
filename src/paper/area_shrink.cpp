#include "paper/area_shrink.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

namespace veltrane::paper {

namespace {

// The source pixels that make up each output pixel along one axis: output
// pixel d covers the cell [d * scale, (d + 1) * scale) of the source, whose
// pixels count by the share of them inside the cell (the cell cut short at
// the image's end is averaged over its own width). The weights are those of
// OpenCV's area resize, computed the same way, so sums match to the bit.
struct Cells {
  int span = 0;                 // weights per output pixel (the widest cell's)
  std::vector<int> first;       // first source pixel of each cell
  std::vector<int> count;       // its pixels (at most span), for the rows' cells
  std::vector<float> weight;    // span per cell; 0 past `count`
  // The weights of each four cells side by side, for four sums at once:
  // lanes[(cell / 4 * span + j) * 4 + cell % 4] = weight[cell * span + j].
  std::vector<float> lanes;
};

Cells cellsOf(int source, int out, double scale, bool padAtEnd) {
  Cells c;
  c.first.resize(static_cast<std::size_t>(out));
  c.count.resize(static_cast<std::size_t>(out));
  std::vector<std::vector<float>> w(static_cast<std::size_t>(out));
  for (int d = 0; d < out; ++d) {
    const double from = d * scale, to = from + scale;
    const double width = std::min(scale, source - from);
    int lo = cvCeil(from), hi = cvFloor(to);
    hi = std::min(hi, source - 1);
    lo = std::min(lo, hi);
    auto& cell = w[static_cast<std::size_t>(d)];
    int start = lo;
    if (lo - from > 1e-3) {  // the part of the pixel before `lo`
      start = lo - 1;
      cell.push_back(static_cast<float>((lo - from) / width));
    }
    for (int s = lo; s < hi; ++s) cell.push_back(static_cast<float>(1.0 / width));
    if (to - hi > 1e-3) cell.push_back(static_cast<float>(std::min(std::min(to - hi, 1.0), width) / width));
    c.first[static_cast<std::size_t>(d)] = start;
    c.count[static_cast<std::size_t>(d)] = static_cast<int>(cell.size());
    c.span = std::max(c.span, static_cast<int>(cell.size()));
  }
  // Across a row every cell reads `span` pixels, padded with weight 0: x * 0
  // added to a sum leaves it as it is, bit for bit (all values are finite
  // and >= 0). A cell near the row's end is padded before its pixels, so
  // none is read past the row. Down the image only `count` rows are read.
  c.weight.assign(static_cast<std::size_t>(out) * static_cast<std::size_t>(c.span), 0.0f);
  for (std::size_t d = 0; d < w.size(); ++d) {
    const int shift = padAtEnd ? 0 : std::max(0, c.first[d] + c.span - source);
    c.first[d] -= shift;
    std::copy(w[d].begin(), w[d].end(),
              c.weight.begin() + static_cast<std::ptrdiff_t>(d * static_cast<std::size_t>(c.span)) + shift);
  }
  return c;
}

// Each cell of `across` summed over the source row `s`, in the cell's order
// (the order of the sums to match), into `out`; N is the cells' span, known
// when compiled for the common spans so the sum is unrolled.
template <int N>
void sumCells(const std::uint8_t* s, const Cells& across, int span, std::vector<float>& out) {
  const int n = N > 0 ? N : span;
  std::size_t d = 0;
#if defined(__SSE2__)
  // Four cells at a time: the same products and sums, each rounded as the
  // one-by-one sum rounds it (no fused multiply-add).
  const int* first = across.first.data();
  const float* w4 = across.lanes.data();
  for (; d + 4 <= out.size(); d += 4, w4 += 4 * n) {
    const std::uint8_t *p0 = s + first[d], *p1 = s + first[d + 1], *p2 = s + first[d + 2], *p3 = s + first[d + 3];
    __m128 v = _mm_setzero_ps();
#pragma GCC unroll 16
    for (int j = 0; j < n; ++j) {
      const __m128 x = _mm_cvtepi32_ps(_mm_setr_epi32(p0[j], p1[j], p2[j], p3[j]));
      v = _mm_add_ps(v, _mm_mul_ps(x, _mm_loadu_ps(w4 + 4 * j)));
    }
    _mm_storeu_ps(out.data() + d, v);
  }
#endif
  const float* w = across.weight.data() + d * static_cast<std::size_t>(n);
  for (; d < out.size(); ++d, w += n) {
    const std::uint8_t* p = s + across.first[d];
    float v = 0;
#pragma GCC unroll 16
    for (int j = 0; j < n; ++j) v += static_cast<float>(p[j]) * w[j];
    out[d] = v;
  }
}

void sumAcross(const std::uint8_t* s, const Cells& across, std::vector<float>& out) {
  switch (across.span) {
    case 2: return sumCells<2>(s, across, 2, out);
    case 3: return sumCells<3>(s, across, 3, out);
    case 4: return sumCells<4>(s, across, 4, out);
    case 5: return sumCells<5>(s, across, 5, out);
    case 6: return sumCells<6>(s, across, 6, out);
    case 7: return sumCells<7>(s, across, 7, out);
    case 8: return sumCells<8>(s, across, 8, out);
    case 9: return sumCells<9>(s, across, 9, out);
    case 10: return sumCells<10>(s, across, 10, out);
    case 11: return sumCells<11>(s, across, 11, out);
    case 12: return sumCells<12>(s, across, 12, out);
    default: return sumCells<0>(s, across, across.span, out);
  }
}

}  // namespace

cv::Mat shrinkArea(const cv::Mat& grey, double factor) {
  CV_Assert(factor > 0);
  const cv::Size size(cv::saturate_cast<int>(grey.cols * factor), cv::saturate_cast<int>(grey.rows * factor));
  const double scale = 1.0 / factor;
  const int whole = cv::saturate_cast<int>(scale);
  // Other pixel types, enlarging, whole-number ratios (OpenCV's own fast
  // path), no change of size and degenerate sizes are left to OpenCV.
  if (grey.type() != CV_8UC1 || !(scale > 1.0) || size == grey.size() || std::abs(scale - whole) < DBL_EPSILON || size.width < 1 || size.height < 1) {
    cv::Mat out;
    cv::resize(grey, out, cv::Size(), factor, factor, cv::INTER_AREA);
    return out;
  }
  Cells across = cellsOf(grey.cols, size.width, scale, false);
  const Cells down = cellsOf(grey.rows, size.height, scale, true);
  if (across.span > grey.cols || across.first.front() < 0) {  // a sliver of an image: nothing to gain
    cv::Mat out;
    cv::resize(grey, out, cv::Size(), factor, factor, cv::INTER_AREA);
    return out;
  }
  const auto width = static_cast<std::size_t>(size.width);
  {
    const auto span = static_cast<std::size_t>(across.span);
    auto& lanes = across.lanes;
    lanes.assign((width + 3) / 4 * 4 * span, 0.0f);
    for (std::size_t d = 0; d < width; ++d)
      for (std::size_t j = 0; j < span; ++j) lanes[(d / 4 * span + j) * 4 + d % 4] = across.weight[d * span + j];
  }
  cv::Mat out(size, CV_8UC1);
  // Bands of output rows on OpenCV's threads, as its own resize runs; each
  // output pixel is the same sum whichever band it falls in.
  cv::parallel_for_(cv::Range(0, size.height), [&](const cv::Range& band) {
    std::vector<float> row(width), sum(width);
    int rowOf = -1;  // the source row `row` holds (a row shared by two cells is summed once)
    for (int dy = band.start; dy < band.end; ++dy) {
      const auto y = static_cast<std::size_t>(dy);
      for (int k = 0; k < down.count[y]; ++k) {
        const int sy = down.first[y] + k;
        if (sy != rowOf) {
          sumAcross(grey.ptr<std::uint8_t>(sy), across, row);
          rowOf = sy;
        }
        const float beta = down.weight[y * static_cast<std::size_t>(down.span) + static_cast<std::size_t>(k)];
        if (k == 0)
          for (std::size_t d = 0; d < width; ++d) sum[d] = beta * row[d];
        else
          for (std::size_t d = 0; d < width; ++d) sum[d] += beta * row[d];
      }
      auto* o = out.ptr<std::uint8_t>(dy);
      for (std::size_t d = 0; d < width; ++d) o[d] = cv::saturate_cast<std::uint8_t>(sum[d]);
    }
  }, static_cast<double>(size.area()) / (1 << 16));
  return out;
}

}  // namespace veltrane::paper
