// The template reader of `veltrane scan --template`: any bytes as a
// template.json. It must refuse with a message that names the file, or give
// a template whose every bubble lies on its page; a page read against it
// must be read or refused. Never a crash, a hang or unbounded memory.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <opencv2/imgproc.hpp>

#include "paper/page_images.h"
#include "paper/template_sheet.h"

namespace {

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace veltrane::paper;
  const std::string text(reinterpret_cast<const char*>(data), size);
  SheetTemplate t;
  try {
    t = parseTemplate(text, "template.json");
  } catch (const PaperError& e) {
    if (std::string(e.what()).rfind("template.json: ", 0) != 0) fail(std::string("a refusal that does not name the file: ") + e.what());
    return 0;
  }
  if (t.questions.empty() || t.design.questions != static_cast<int>(t.questions.size())) fail("a template without its questions");
  for (const TemplateField& f : t.fields)
    for (const TemplateBubble& b : f.bubbles)
      if (b.x < 0 || b.y < 0 || b.x + f.w > t.width || b.y + f.h > t.height) fail("a bubble off the page: " + f.label);
  // A small page with a corner marker in each corner, read against it (a
  // stand-in marker image: the fuzzer gives no files).
  static const cv::Mat page = [] {
    cv::Mat m(280, 200, CV_8UC1, cv::Scalar(255));
    for (const cv::Point p : {cv::Point(10, 10), cv::Point(175, 10), cv::Point(10, 255), cv::Point(175, 255)})
      cv::rectangle(m, cv::Rect(p, cv::Size(15, 15)), cv::Scalar(0), cv::FILLED);
    return m;
  }();
  static const cv::Mat marker = [] {
    cv::Mat m(20, 20, CV_8UC1, cv::Scalar(255));
    cv::rectangle(m, cv::Rect(3, 3, 14, 14), cv::Scalar(0), cv::FILLED);
    return m;
  }();
  t.marker = marker;
  const PageReading r = readTemplatePage(page, t);
  if (!r.sheet && r.problem.empty()) fail("a page neither read nor refused");
  std::size_t fields = t.questions.size() + t.idColumns.size();
  for (const SheetTemplate::Number& n : t.numbers) fields += n.fields.size();
  if (r.sheet && r.fields.size() != fields) fail("a reading without all its fields");
  return 0;
}
