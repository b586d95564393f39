// Reads one page image of our sheets: page pixels in, a reading of every
// field (question, ID column, version) with its evidence out. The reader
// never opens files and never guesses: a mark it cannot call is Uncertain
// with a reason, and the caller puts it in front of the teacher.
//
// Steps: the QR code names the layout and page and gives a first estimate of
// where the page lies; the four corner markers, found near their expected
// places, fix the homography from the layout (mm) to the image; each
// bubble's inner area is compared with the paper around it.
#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "paper/sheet_layout.h"

namespace veltrane::paper {

// Thresholds on a bubble's inner area. A pixel is inked when it is at least
// `inkLevel` darker than the local paper (0 = paper, 1 = black).
struct ReadOptions {
  double inkLevel = 0.22;
  // Filled: most of the inner area inked and dark enough on average; a full
  // fill of light pencil (40 % grey) passes, half a fill does not.
  double filledCover = 0.70;
  double filledDarkness = 0.25;
  // Blank: almost nothing inked. Between blank and filled is uncertain.
  double blankCover = 0.20;
  double blankDarkness = 0.12;
  // Two filled bubbles of which the lighter is below this share of the
  // darker are a mark beside an erasure, not several marks.
  double runnerUpShare = 0.6;
};

struct BubbleEvidence {
  std::string value;
  double darkness = 0;  // mean inner darkness relative to the local paper, 0..1
  double cover = 0;     // share of inner pixels inked, 0..1
  cv::Point2d centre;   // in the image, pixels
  // The cover of this bubble unmarked (a letter or digit printed inside it
  // is inked too); only cover beyond it may make the bubble doubtful.
  double emptyCover = 0;
};

enum class Mark { Blank, One, Several, Uncertain };

struct FieldReading {
  std::string field;   // "q<N>", "id<D>", "version"
  Mark mark = Mark::Blank;
  std::string value;   // the letter or digit when mark is One
  std::string reason;  // why it is Uncertain
  std::vector<BubbleEvidence> bubbles;
};

struct PageReading {
  // False when the page is not one of our sheets or cannot be aligned;
  // `problem` then says why and nothing else is filled.
  bool sheet = false;
  std::string problem;
  QrInfo info;                 // the layout and page the QR code names
  // Millimetres of the layout's page to image pixels (the four markers).
  cv::Matx33d toImage = cv::Matx33d::eye();
  std::vector<FieldReading> fields;  // in layout order
};

// REQUIRES: `grey` is 8-bit single-channel (CV_8UC1).
PageReading readPage(const cv::Mat& grey, const ReadOptions& options = {});

// Darkness and cover of the bubble of radius `r` pixels centred at `c`,
// against the paper around it: a high percentile of the square of half-side
// `paperReach` radii. REQUIRES: `grey` is CV_8UC1.
BubbleEvidence sampleBubble(const cv::Mat& grey, cv::Point2d c, double r, const ReadOptions& options, double paperReach = 1.5);

// Classifies one field's bubbles (exposed for tests of the rule alone).
void classifyField(FieldReading& field, const ReadOptions& options);

}  // namespace veltrane::paper
