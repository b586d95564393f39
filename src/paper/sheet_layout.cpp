/*
 * Builds the printed geometry of answer sheets from a SheetDesign and turns it into QR text, a
 * layout name and a JSON export. buildLayout frames each page with corner markers, the QR square
 * and the name box, adds the ID and version grid to page 1, then calls addQuestions, which returns
 * the next question number, so pages continue until every question is placed. qrText writes the
 * design and page into words that parseQrText reads back; parseQrText accepts only a design that
 * passes designProblem and a page count equal to a rebuilt layout's. All values are millimetres
 * from the page's top-left corner.
 */
#include "paper/sheet_layout.h"

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cmath>
#include <sstream>

#include <nlohmann/json.hpp>

#include "input/import_answer_file.h"

namespace veltrane::paper {

namespace {

// Everything printed stays inside these margins (the markers sit in them).
constexpr double kSide = 22.0;
constexpr double kBottom = 22.0;
constexpr double kContentTop = 48.0;
constexpr double kColumnPitch = 6.5;   // bubble centres across
constexpr double kRowPitch = 6.0;      // bubble centres down
constexpr double kGroupGap = 2.0;      // after every 5 question rows
constexpr double kNumberWidth = 9.0;   // question number left of its bubbles
constexpr double kBlockGap = 6.0;
constexpr double kHeader = 6.0;        // the letters above a block
constexpr double kIdBlock = 78.0;      // height of the ID grid with its label and digit boxes
constexpr double kQrSize = 20.0;
constexpr double kLabel = 3.0;         // label font height
constexpr double kMaxSpreadGap = 24.0; // form 2: widest gap between question blocks

// Letter is 8.5 by 11 inches, which is 215.9 by 279.4 mm.
double pageWidth(Paper p) { return p == Paper::A4 ? 210.0 : 215.9; }
double pageHeight(Paper p) { return p == Paper::A4 ? 297.0 : 279.4; }

double blockWidth(int choices) { return kNumberWidth + choices * kColumnPitch; }

// n blocks fit when n widths plus n-1 gaps stay within the usable width, which gives n = (usable +
// gap) / (width + gap). On A4 with 5 choices, (166 + 6) / (41.5 + 6) = 3.62 gives 3 blocks; with
// 10 choices, 172 / 80 gives 2. At least one block is kept even when none would fit.
int blocksAcross(const SheetDesign& s) {
  const double usable = pageWidth(s.paper) - 2 * kSide;
  return std::max(1, static_cast<int>((usable + kBlockGap) / (blockWidth(s.choices) + kBlockGap)));
}

// Centre of question row `r` of a block whose header starts at `top`.
double rowY(double top, int r) {
  // For row 7, one group lies above, so its centre is top + 6 + 3 + 42 + 2 = top + 53.
  const int groupsAbove = r / 5;  // whole groups of five rows, each followed by a gap
  return top + kHeader + kRowPitch / 2 + r * kRowPitch + groupsAbove * kGroupGap;
}

// Counts the rows whose bubble's lower edge stays above the bottom margin. On A4 from the content
// top (48) that is 34 rows; on a first page below the ID block (top 126) it is 22.
int rowsFrom(const SheetDesign& s, double top) {
  int rows = 0;
  while (rowY(top, rows) + kBubbleSize / 2 <= pageHeight(s.paper) - kBottom) ++rows;
  return rows;
}

double questionTop(const SheetDesign& s, int page) {
  // Page 1 starts its questions below the ID block only when it has ID digits or version letters;
  // otherwise it starts at the same height as every later page.
  return page == 1 && (s.idDigits > 0 || !s.versions.empty()) ? kContentTop + kIdBlock : kContentTop;
}

Page framePage(const SheetDesign& s, int number) {
  Page p;
  p.number = number;
  p.width = pageWidth(s.paper);
  p.height = pageHeight(s.paper);
  const double far = p.width - kMarkerInset - kMarkerSize;
  const double low = p.height - kMarkerInset - kMarkerSize;
  // Listed in the order Page.markers documents: top-left, top-right, bottom-left, bottom-right.
  p.markers = {{kMarkerInset, kMarkerInset, kMarkerSize, kMarkerSize},
               {far, kMarkerInset, kMarkerSize, kMarkerSize},
               {kMarkerInset, low, kMarkerSize, kMarkerSize},
               {far, low, kMarkerSize, kMarkerSize}};
  p.qr = {p.width - 24.0 - kQrSize, 21.0, kQrSize, kQrSize};
  p.texts.push_back({kSide, 35.5, kLabel, false, false, "Name"});
  // The name box starts 13 mm right of the "Name" label and ends 50 mm from the right edge, left
  // of the QR square.
  p.frames.push_back({kSide + 13, 31.0, p.width - 50.0 - (kSide + 13), 7.0});
  if (s.form >= 2 && number == 1) p.texts.push_back({kSide, 44.0, 2.6, false, false, kStudentInstruction});
  return p;
}

// Each ID column has its digit box above ten bubbles, digits 0 to 9 downward at the question row
// pitch, with field "id1" for the leftmost column. The version column sits 10 mm right of the last
// ID column and shares the same rows, which designProblem's limit of 10 versions keeps within
// those ten rows.
void addIdGrid(const SheetDesign& s, Page& p) {
  const double top = kContentTop;
  const double x0 = kSide + 8.0;  // centre of the first column
  if (s.idDigits > 0) {
    p.texts.push_back({kSide, top + 3.0, kLabel, false, true, "Student ID"});
    for (int r = 0; r < 10; ++r)
      p.texts.push_back({kSide + 2.5, top + 16.0 + r * kRowPitch + 1.1, kLabel, true, false, std::to_string(r)});
    for (int c = 0; c < s.idDigits; ++c) {
      const double x = x0 + c * kColumnPitch;
      p.frames.push_back({x - 2.75, top + 6.0, 5.5, 6.0});
      for (int r = 0; r < 10; ++r)
        p.bubbles.push_back({fieldName("id", static_cast<std::size_t>(c + 1)), std::to_string(r), x, top + 16.0 + r * kRowPitch,
                             kBubbleSize, kBubbleSize});
    }
  }
  if (!s.versions.empty()) {
    // With 9 ID digits the version column's centre is at 30 + 58.5 + 10 = 98.5 mm.
    const double vx = x0 + std::max(s.idDigits, 0) * kColumnPitch + 10.0;
    p.texts.push_back({vx - 4.0, top + 3.0, kLabel, false, true, "Version"});
    for (std::size_t i = 0; i < s.versions.size(); ++i) {
      const double y = top + 16.0 + static_cast<double>(i) * kRowPitch;
      p.texts.push_back({vx - 4.0, y + 1.1, kLabel, true, false, std::string(1, s.versions[i])});
      p.bubbles.push_back({"version", std::string(1, s.versions[i]), vx, y, kBubbleSize, kBubbleSize});
    }
  }
}

// Adds questions first..last (1-based, inclusive) to the page, block by block.
// Form 1 fills each block to the page's foot before the next; form 2 shares
// the page's questions evenly among the blocks and spaces the blocks over the
// width (gaps up to kMaxSpreadGap, the group centred).
int addQuestions(const SheetDesign& s, Page& p, int first) {
  // Returns the number after the last question placed, which buildLayout passes as `first` for the
  // next page.
  const double top = questionTop(s, p.number);
  const int across = blocksAcross(s);
  int rows = rowsFrom(s, top);
  double gap = kBlockGap, left = kSide;
  if (s.form >= 2) {
    // Form 2 example: 40 questions, 3 blocks of 22 rows: here = 40, rows = 14, used = 3, gap =
    // min(24, (166 - 124.5) / 2) = 20.75, left = 22. With 4 questions, rows = 2 and used = 2, the
    // gap caps at 24 and the pair is centred at left = 51.5.
    const int here = std::min(s.questions - first + 1, rows * across);
    rows = (here + across - 1) / across;
    const int used = (here + rows - 1) / rows;
    const double usable = pageWidth(s.paper) - 2 * kSide;
    // A single used block keeps kBlockGap and is only centred by the next line.
    if (used > 1) gap = std::min(kMaxSpreadGap, (usable - used * blockWidth(s.choices)) / (used - 1));
    left = kSide + (usable - used * blockWidth(s.choices) - (used - 1) * gap) / 2;
  }
  int q = first;
  // The choice letters are printed once above each block that receives at least one question.
  for (int b = 0; b < across && q <= s.questions; ++b) {
    const double bx = left + b * (blockWidth(s.choices) + gap);
    for (int k = 0; k < s.choices; ++k)
      p.texts.push_back({bx + kNumberWidth + (k + 0.5) * kColumnPitch, top + 4.0, kLabel, true, true,
                         std::string(1, static_cast<char>('A' + k))});
    for (int r = 0; r < rows && q <= s.questions; ++r, ++q) {
      const double y = rowY(top, r);
      p.texts.push_back({bx + kNumberWidth - 2.0 - 3.5, y + 1.1, kLabel, true, false, std::to_string(q)});
      for (int k = 0; k < s.choices; ++k)
        p.bubbles.push_back({fieldName("q", static_cast<std::size_t>(q)), std::string(1, static_cast<char>('A' + k)),
                             bx + kNumberWidth + (k + 0.5) * kColumnPitch, y, kBubbleSize, kBubbleSize});
    }
  }
  return q;
}

// Accepts only a whole string that is an int; an empty or partly numeric string gives nullopt.
std::optional<int> number(std::string_view s) {
  int v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace

std::string codeTitle(const std::string& title) { return import::safeName(title, import::kCodeTitleLength); }

// Reports only the first problem found, in the order of the checks below.
std::string designProblem(const SheetDesign& s) {
  if (s.form != 1 && s.form != 2) return "expected sheet form 1 or 2, got " + std::to_string(s.form);
  if (s.questions < 1 || s.questions > 200) return "expected 1 to 200 questions, got " + std::to_string(s.questions);
  if (s.choices < 2 || s.choices > 10) return "expected 2 to 10 choices, got " + std::to_string(s.choices);
  if (s.idDigits < 0 || s.idDigits > 9) return "expected 0 to 9 ID digits, got " + std::to_string(s.idDigits);
  if (s.versions.size() > 10) return "expected at most 10 versions, got " + std::to_string(s.versions.size());
  for (std::size_t i = 0; i < s.versions.size(); ++i) {
    const char c = s.versions[i];
    if (c < 'A' || c > 'Y') return std::string("expected version letters A to Y, got '") + c + "'";
    // find returns the first position of the letter, so for "ABA" the second 'A' at index 2 finds
    // index 0 and is reported as given twice.
    if (s.versions.find(c) != i) return std::string("version '") + c + "' is given twice";
  }
  return "";
}

SheetLayout buildLayout(const SheetDesign& design) {
  SheetLayout layout{design, {}};
  int next = 1;
  // The `number == 1` clause makes page 1 even when there are no questions to place.
  for (int number = 1; next <= design.questions || number == 1; ++number) {
    Page page = framePage(design, number);
    if (number == 1) addIdGrid(design, page);
    next = addQuestions(design, page, next);
    layout.pages.push_back(std::move(page));
  }
  return layout;
}

// The default design gives "Q40 C5 D9 V- A4"; form 2 adds " F2".
std::string layoutName(const SheetDesign& s) {
  // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on "Q" + ... chains.
  std::string name = "Q";
  name += std::to_string(s.questions);
  name += " C";
  name += std::to_string(s.choices);
  name += " D";
  name += std::to_string(s.idDigits);
  name += " V";
  name += s.versions.empty() ? std::string("-") : s.versions;
  name += s.paper == Paper::A4 ? " A4" : " LETTER";
  if (s.form >= 2) name += " F" + std::to_string(s.form);
  return name;
}

std::string fieldName(std::string_view prefix, std::size_t number) {
  std::string name(prefix);  // appended, not "q" + ...: a false -Wrestrict of GCC 12 at -O3
  name += std::to_string(number);
  return name;
}

std::string qrText(const SheetDesign& design, int page, int pageCount) {
  SheetDesign named = design;
  // Keeping the form out of the layout name keeps the word count fixed, so parseQrText reads the
  // form from the second word alone.
  named.form = 1;  // the form is the code's version, not a word of it
  std::string text = "VELTRANE-SHEET " + std::to_string(design.form) + " " + layoutName(named) + " P" +
                     std::to_string(page) + "/" + std::to_string(pageCount);
  // Form 2 with the title "Quiz_3" ends "... A4 P1/2 Quiz_3"; a title whose code form is empty
  // adds no word.
  if (design.form >= 2 && !codeTitle(design.title).empty()) text += " " + codeTitle(design.title);
  return text;
}

std::optional<QrInfo> parseQrText(std::string_view text) {
  std::istringstream in{std::string(text)};
  std::string magic, version, q, c, d, v, paper, p, title, extra;
  // Reads the eight words every code has; each word read by >> is non-empty, so the
  // first-character checks below are in range.
  if (!(in >> magic >> version >> q >> c >> d >> v >> paper >> p)) return std::nullopt;
  if (magic != "VELTRANE-SHEET" || (version != "1" && version != "2")) return std::nullopt;
  // Form 1 has nothing after the page; form 2 may name its title.
  if (in >> title && (version == "1" || (in >> extra) || codeTitle(title) != title)) return std::nullopt;
  if (q[0] != 'Q' || c[0] != 'C' || d[0] != 'D' || v[0] != 'V' || p[0] != 'P') return std::nullopt;
  QrInfo info;
  const auto nq = number(std::string_view(q).substr(1));
  const auto nc = number(std::string_view(c).substr(1));
  const auto nd = number(std::string_view(d).substr(1));
  const auto slash = p.find('/');
  if (!nq || !nc || !nd || slash == std::string::npos) return std::nullopt;
  // For "P1/2" the slash is at 2 and the page digits are the one character at 1; "P/2" gives an
  // empty string and nullopt.
  const auto page = number(std::string_view(p).substr(1, slash - 1));
  const auto count = number(std::string_view(p).substr(slash + 1));
  if (!page || !count) return std::nullopt;
  info.design.questions = *nq;
  info.design.choices = *nc;
  info.design.idDigits = *nd;
  // "VAB" gives versions "AB"; "V-" gives none.
  info.design.versions = v == "V-" ? "" : v.substr(1);
  info.design.form = version == "2" ? 2 : 1;
  info.design.title = title;
  if (paper == "A4") info.design.paper = Paper::A4;
  else if (paper == "LETTER") info.design.paper = Paper::Letter;
  else return std::nullopt;
  if (!designProblem(info.design).empty()) return std::nullopt;
  info.page = *page;
  info.pageCount = *count;
  // Rebuilding the layout checks that the stated page count matches what this design really needs,
  // so a code naming a different count is refused.
  if (info.page < 1 || info.page > info.pageCount ||
      info.pageCount != static_cast<int>(buildLayout(info.design).pages.size()))
    return std::nullopt;
  return info;
}

// Exports only the bubbles of each page, with its size and QR text; markers, frames and labels are
// left out. ordered_json keeps the keys in insertion order, and dump(1) indents by one space.
std::string layoutJson(const SheetLayout& layout) {
  nlohmann::ordered_json pages = nlohmann::ordered_json::array();
  for (const Page& p : layout.pages) {
    nlohmann::ordered_json bubbles = nlohmann::ordered_json::array();
    for (const Bubble& b : p.bubbles)
      bubbles.push_back({{"field", b.field}, {"value", b.value}, {"x_mm", b.x}, {"y_mm", b.y}, {"w_mm", b.w}, {"h_mm", b.h}});
    pages.push_back({{"number", p.number},
                     {"width_mm", p.width},
                     {"height_mm", p.height},
                     {"qr_text", qrText(layout.design, p.number, static_cast<int>(layout.pages.size()))},
                     {"bubbles", bubbles}});
  }
  nlohmann::ordered_json root;
  root["layout"] = layoutName(layout.design);
  root["pages"] = pages;
  return root.dump(1) + "\n";
}

}  // namespace veltrane::paper
