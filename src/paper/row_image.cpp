#include "paper/row_image.h"

#include <algorithm>
#include <optional>

#include <opencv2/imgproc.hpp>

namespace veltrane::paper {

namespace {

// Room around the bubbles, in mm: the question number and the ID digits
// stand left of them.
constexpr double kLeftRoom = 9.0;
constexpr double kRoom = 2.5;

}  // namespace

bool inFieldPicture(const std::string& name, const std::string& field) {
  if (name == "page") return false;
  if (name == "id") return field.size() > 2 && field.rfind("id", 0) == 0;
  return field == name;
}

cv::Mat fieldPicture(const cv::Mat& grey, const PageReading& page, const std::string& name, double scale) {
  if (!page.sheet || page.info.page < 1) return {};
  const SheetLayout layout = buildLayout(page.info.design);
  if (static_cast<std::size_t>(page.info.page) > layout.pages.size()) return {};
  const Page& p = layout.pages[static_cast<std::size_t>(page.info.page - 1)];
  std::optional<cv::Rect2d> box;  // the field's bubbles, mm
  for (const Bubble& b : p.bubbles) {
    if (!inFieldPicture(name, b.field)) continue;
    const cv::Rect2d r(b.x - b.w / 2, b.y - b.h / 2, b.w, b.h);
    box = box ? (*box | r) : r;
  }
  if (name == "page") box = cv::Rect2d(kRoom, kRoom, p.width - 2 * kRoom, p.height - 2 * kRoom);
  if (!box) return {};
  double leftRoom = kLeftRoom;
  if (name == "id") {
    // Whose sheet it is: the name box and the written digits above the
    // grid belong to the ID's picture, with the label "Name" left of them.
    for (const Box& f : p.frames)
      if (f.y < box->y) box = *box | cv::Rect2d(f.x, f.y, f.w, f.h);
    leftRoom = 15.0;
  }
  const double left = std::max(0.0, box->x - leftRoom), top = std::max(0.0, box->y - kRoom);
  const double right = std::min(p.width, box->br().x + kRoom), bottom = std::min(p.height, box->br().y + kRoom);
  // Picture pixels -> mm of the page -> scan pixels.
  const cv::Matx33d toMm(1.0 / scale, 0, left, 0, 1.0 / scale, top, 0, 0, 1);
  const cv::Matx33d pictureToScan = page.toImage * toMm;
  const cv::Size size(static_cast<int>(std::lround((right - left) * scale)),
                      static_cast<int>(std::lround((bottom - top) * scale)));
  cv::Mat out;
  cv::warpPerspective(grey, out, pictureToScan, size, cv::INTER_AREA | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT,
                      cv::Scalar(255));
  return out;
}

}  // namespace veltrane::paper
