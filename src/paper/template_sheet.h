// Sheets we did not print: a form described by a template.json of the open
// sheet reader's format (pageDimensions, bubbleDimensions, fieldBlocks,
// customLabels, preProcessors), read into the same PageReading as our own
// sheets, so that review, keys and the answer file work alike.
//
// Template coordinates are pixels of the page after the pre-processors,
// resized to pageDimensions; with CropOnMarkers the page is the quadrangle
// of the four marker centres (the top-left marker's centre is (0, 0), the
// bottom-right one's is pageDimensions). Each bubble is read as our own
// sheets are (its inner area against the paper around it, two thresholds,
// the runner-up compared with the darkest), never with one threshold for
// the whole page. Toolkit-free.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "paper/mark_reader.h"
#include "paper/sheet_layout.h"

namespace veltrane::paper {

struct TemplateBubble {
  std::string value;  // as the template names it ("A", "7", "E"...)
  double x = 0, y = 0;  // top-left corner, template pixels
};

struct TemplateField {
  std::string label;  // "q12", "roll3"
  double w = 0, h = 0;  // bubble size, template pixels
  std::vector<TemplateBubble> bubbles;
  std::size_t block = 0;  // index of its field block, in template order
};

struct MarkerSearch {
  std::string relativePath;   // the marker image, relative to the template
  double sheetToMarkerWidthRatio = 0;  // page width / marker width; 0 = the image's own size
  double rescaleLow = 35, rescaleHigh = 100;  // marker sizes tried, per cent of the expected
  int rescaleSteps = 10;
  double minMatch = 0.3;      // a corner whose best match is lower has no marker
  double maxVariation = 0.41; // the four corners' best matches may differ this much at most
  bool erodeSubtract = true;  // accepted; normalised matching needs no edge image
};

struct PreProcessor {
  enum class Kind { CropPage, CropOnMarkers, GaussianBlur, MedianBlur, Levels };
  Kind kind = Kind::GaussianBlur;
  int kernelW = 3, kernelH = 3;  // blur and morphKernel sizes, pixels
  double sigma = 0;              // GaussianBlur sigmaX; 0 = from the kernel
  double low = 0, high = 1, gamma = 1;  // Levels, fractions of white
  MarkerSearch markers;
};

struct SheetTemplate {
  double width = 0, height = 0;  // pageDimensions
  std::vector<TemplateField> fields;  // every field, in template order
  std::vector<PreProcessor> preProcessors;  // in order
  // What the reader reports: fields indices of the questions (q<N> in
  // number order) and of the ID's columns (in the custom label's order).
  std::vector<std::size_t> questions, idColumns;
  // Custom labels q<N> that join digit fields into a number (a numeric
  // answer): read for the readings file only, as a multiple-choice answer
  // file cannot hold them. Fields read as "n<K>.<J>" (number K, its J-th field).
  struct Number {
    std::string label;
    std::vector<std::size_t> fields;
  };
  std::vector<Number> numbers;
  SheetDesign design;  // questions, choices and ID columns, for the collector
  std::vector<std::string> notes;  // what the teacher should know (fields not read)
  cv::Mat marker;  // grey marker image when CropOnMarkers is used (loadTemplate fills it)
};

// Parses template.json text. `idLabel` names the ID's custom label or field
// ("" = the custom label Roll, ID or StudentID in any case; none = sheets
// are numbered). Throws PaperError naming `shown` for text that is no
// template: an unknown key, field type or pre-processor (named), a label in
// two blocks or two custom labels, a bubble outside the page, and so on.
// The marker image is not loaded.
SheetTemplate parseTemplate(const std::string& text, const std::string& shown, const std::string& idLabel = "");

// Reads and parses `file` and loads its marker image beside it. Throws
// PaperError naming the file (or the marker image) when either cannot be used.
SheetTemplate loadTemplate(const std::filesystem::path& file, const std::string& idLabel = "");

// Reads one page image against the template. A page whose markers or edges
// are not found is no sheet (`problem` says why, info.page is 0); otherwise
// fields are "q1".."qN" (choices as letters A..), "id1".."idD" and the
// numbers' digits "n1.1"...
// REQUIRES: `grey` is CV_8UC1; t.marker is set when t uses CropOnMarkers.
PageReading readTemplatePage(const cv::Mat& grey, const SheetTemplate& t, const ReadOptions& options = {});

}  // namespace veltrane::paper
