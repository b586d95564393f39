// The geometry of our answer sheets, in millimetres from each page's top-left
// corner, decided once here and used by the PDF writer, the test renderer and
// the reader. Toolkit-free: no Qt, no OpenCV.
//
// A sheet is fully described by its SheetDesign; every page carries a QR code
// whose text (qrText) names the design and the page, so a reader rebuilds the
// layout from the code alone. The title is printed but is no part of the
// geometry.
//
// Two forms, both read for good: form 1 (code "VELTRANE-SHEET 1") fills the
// question blocks from the left; form 2 (code "VELTRANE-SHEET 2", what
// `sheet` prints now) spreads the questions evenly over the blocks across the
// page, prints the students' instruction, and carries the title in its code,
// so that a scan can offer it as the answer file's name.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane::paper {

enum class Paper { A4, Letter };

struct SheetDesign {
  int questions = 40;      // 1..200
  int choices = 5;         // 2..10, lettered from A
  int idDigits = 9;        // 0..9 columns of digits 0-9
  std::string versions;    // version letters ("" = no version bubbles), A..Y
  Paper paper = Paper::A4;
  int form = 1;            // 1 or 2, as above
  // Form 2: the title as its code carries it (codeTitle()); no part of the
  // geometry or of layoutName.
  std::string title{};
};

// The title as a code carries it: letters, digits, '-' and '_' (any other
// character becomes '_', as answer file names are made), at most 20.
std::string codeTitle(const std::string& title);

// What form 2 prints for the students under the name box.
inline constexpr const char* kStudentInstruction =
    "Use a dark pencil.  Fill the circle completely.  To change an answer, erase cleanly.";

// Why a design cannot be printed, or "" when it can.
std::string designProblem(const SheetDesign& design);

struct Bubble {
  std::string field;   // "q<N>", "id<D>" (1 = leftmost column), "version"
  std::string value;   // "A".., "0".."9", the version letter
  double x = 0, y = 0; // centre
  double w = 0, h = 0;
};

struct Text {
  double x = 0, y = 0;  // baseline start (align left) or baseline centre
  double size = 0;      // font height in mm
  bool centred = false;
  bool bold = false;
  std::string text;
};

struct Box {
  double x = 0, y = 0, w = 0, h = 0;  // top-left corner and size
};

struct Page {
  int number = 1;  // from 1
  double width = 0, height = 0;
  std::vector<Box> markers;    // filled squares: top-left, top-right, bottom-left, bottom-right
  Box qr;                      // the square the QR symbol fills (no quiet zone inside)
  std::vector<Box> frames;     // outlines: the name box, ID digit boxes
  std::vector<Text> texts;     // labels; the title is added by the writer
  std::vector<Bubble> bubbles;
};

struct SheetLayout {
  SheetDesign design;
  std::vector<Page> pages;
};

// Bubble size and the ring of paper kept around it, in mm.
inline constexpr double kBubbleSize = 4.6;
inline constexpr double kMarkerSize = 6.0;
inline constexpr double kMarkerInset = 11.0;  // from each edge to the marker's outer side
inline constexpr double kTitleY = 26.0;       // baseline of the title

// REQUIRES: designProblem(design) is "".
SheetLayout buildLayout(const SheetDesign& design);

// "VELTRANE-SHEET 1 Q40 C5 D9 V- A4 P1/2": what the page's QR code says.
std::string qrText(const SheetDesign& design, int page, int pageCount);
struct QrInfo {
  SheetDesign design;
  int page = 0;
  int pageCount = 0;
};
// The sheet and page a QR text names; nullopt for any other text.
std::optional<QrInfo> parseQrText(std::string_view text);
// The layout's name without the page: equal for every page of one sheet kind.
std::string layoutName(const SheetDesign& design);
// A field's name from its prefix and number: "q12", "id3".
std::string fieldName(std::string_view prefix, std::size_t number);

// The --layout file: pages with width_mm, height_mm and every bubble.
std::string layoutJson(const SheetLayout& layout);

}  // namespace veltrane::paper
