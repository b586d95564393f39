#include "paper/mark_judge.h"

#include <algorithm>
#include <cmath>

namespace veltrane::paper {

namespace {

// The share of what was still paper in the empty look that the mark adds:
// 0 where the bubble looks as unmarked, 1 where it is black.
double added(double value, double empty) {
  if (empty >= 0.98) return 0;
  return std::clamp((value - empty) / (1.0 - empty), 0.0, 1.0);
}

}  // namespace

std::string MarkJudge::groupOf(const std::string& field, std::size_t index, const std::string& value) {
  std::size_t letters = 0;
  while (letters < field.size() && !(field[letters] >= '0' && field[letters] <= '9')) ++letters;
  return field.substr(0, letters) + "#" + std::to_string(index) + "=" + value;
}

void MarkJudge::setBlank(const std::vector<FieldReading>& fields) {
  for (const FieldReading& f : fields)
    for (std::size_t i = 0; i < f.bubbles.size(); ++i)
      blank_[{f.field, i}] = EmptyLook{f.bubbles[i].darkness, f.bubbles[i].cover};
}

void MarkJudge::learnField(const FieldReading& f) {
  for (std::size_t i = 0; i < f.bubbles.size(); ++i) {
    const Sample s{static_cast<float>(f.bubbles[i].darkness), static_cast<float>(f.bubbles[i].cover)};
    positions_[{f.field, i}].push_back(s);
    groups_[groupOf(f.field, i, f.bubbles[i].value)].push_back(s);
  }
}

void MarkJudge::learn(const std::vector<FieldReading>& fields) {
  for (const FieldReading& f : fields) learnField(f);
}

// The sample at quantile `q` by darkness (its cover the same quantile of
// the covers), or nothing when that look is as dark as a pencil mark: a
// position or value marked on most pages teaches nothing about its empty
// look. (Printed letters and digits inside bubbles come to 0.2-0.45 even
// blurred at 100 dpi; a pencil fill to 0.5 and more.)
std::optional<EmptyLook> MarkJudge::lowQuantile(Samples& s, double q) {
  if (s.empty()) return std::nullopt;
  const auto at = static_cast<std::ptrdiff_t>(std::floor(q * static_cast<double>(s.size() - 1)));
  std::nth_element(s.begin(), s.begin() + at, s.end(), [](const Sample& a, const Sample& b) { return a.darkness < b.darkness; });
  const double darkness = s[static_cast<std::size_t>(at)].darkness;
  std::nth_element(s.begin(), s.begin() + at, s.end(), [](const Sample& a, const Sample& b) { return a.cover < b.cover; });
  const double cover = s[static_cast<std::size_t>(at)].cover;
  if (darkness >= kMarkedLook) return std::nullopt;
  return EmptyLook{darkness, cover};
}

std::optional<EmptyLook> MarkJudge::groupLook(const std::string& group) {
  const auto known = groupLooks_.find(group);
  if (known != groupLooks_.end()) return known->second;
  const auto samples = groups_.find(group);
  return groupLooks_[group] = samples == groups_.end() ? std::nullopt : lowQuantile(samples->second, 0.2);
}

EmptyLook MarkJudge::emptyLook(const std::string& field, std::size_t index, const std::string& value, PageLooks* page) {
  const std::string group = groupOf(field, index, value);
  // The same value everywhere on the pages (each "C" printed alike): a low
  // quantile, as a question's bubbles are marked one in several.
  std::optional<EmptyLook> look = groupLook(group);
  // The page's own bubbles of that value, when it has enough of them: a
  // page scanned darker or lighter than the rest. Not darker than the
  // value's look over the batch by more than printing varies.
  if (page) {
    auto local = page->looks.find(group);
    if (local == page->looks.end()) {
      const auto samples = page->samples.find(group);
      std::optional<EmptyLook> mine;
      if (samples != page->samples.end() && samples->second.size() >= 2 * kOwnSamples) mine = lowQuantile(samples->second, 0.2);
      if (mine && look && mine->darkness > look->darkness + page->shift + kPrintVariation) mine.reset();
      local = page->looks.emplace(group, mine).first;
    }
    if (local->second) look = local->second;
  }
  // The position's own pages, when there are enough of them: the lower
  // quartile. A position marked on most pages (an easy question) would look
  // darker than its value elsewhere; then the value's look stands.
  const auto own = positionLooks_.find({field, index});
  std::optional<EmptyLook> mine;
  if (own != positionLooks_.end()) {
    mine = own->second;
  } else {
    const auto samples = positions_.find({field, index});
    if (samples != positions_.end() && samples->second.size() >= kOwnSamples) mine = lowQuantile(samples->second, 0.25);
    positionLooks_[{field, index}] = mine;
  }
  // On a page that prints darker than the batch, the position's pages (most
  // of them from the lighter scans) do not say how it looks here.
  const bool shifted = page && page->shift > kPrintVariation / 2;
  if (mine && !shifted && (!look || mine->darkness <= look->darkness + kPrintVariation)) look = mine;
  // A blank form shows the empty look itself; the batch may show it lighter
  // (scanned apart), and the lighter look is the one that misses no mark.
  const auto b = blank_.find({field, index});
  if (b != blank_.end() && b->second.darkness < kMarkedLook)
    look = look ? EmptyLook{std::min(look->darkness, b->second.darkness), std::min(look->cover, b->second.cover)} : b->second;
  return look.value_or(EmptyLook{});
}

void MarkJudge::measureShift(PageLooks& page) {
  std::vector<double> shifts;
  for (auto& [group, samples] : page.samples) {
    if (samples.size() < 2 * kOwnSamples) continue;
    Samples copy = samples;
    const std::optional<EmptyLook> mine = lowQuantile(copy, 0.2);
    const std::optional<EmptyLook> batch = groupLook(group);
    if (mine && batch) shifts.push_back(mine->darkness - batch->darkness);
  }
  // Fewer than three values: a page too small to tell a scanner from marks.
  if (shifts.size() < 3) return;
  const auto middle = shifts.begin() + static_cast<std::ptrdiff_t>(shifts.size() / 2);
  std::nth_element(shifts.begin(), middle, shifts.end());
  page.shift = std::max(0.0, *middle);
}

void MarkJudge::judge(FieldReading& f, const ReadOptions& o, PageLooks* page) {
  // A field of a page that could not be read has no bubbles: it stays as
  // it is, for the teacher to type.
  if (f.bubbles.empty()) return;
  for (std::size_t i = 0; i < f.bubbles.size(); ++i) {
    BubbleEvidence& b = f.bubbles[i];
    const EmptyLook empty = emptyLook(f.field, i, b.value, page);
    b.darkness = added(b.darkness, empty.darkness);
    b.emptyCover = std::min(empty.cover, b.cover);
  }
  classifyField(f, o);
}

void MarkJudge::judge(FieldReading& f, const ReadOptions& o) { judge(f, o, nullptr); }

double MarkJudge::unmarkedCeiling(const std::vector<double>& darkness) {
  if (darkness.size() < kClusterBubbles) return 0;
  std::vector<double> sorted = darkness;
  std::sort(sorted.begin(), sorted.end());
  std::size_t i = sorted.size() / 2;
  while (i + 1 < sorted.size() && sorted[i + 1] - sorted[i] <= kDenseStep) ++i;
  return std::min(sorted[i], kCeilingLimit);
}

void MarkJudge::settleBesideMark(FieldReading& f, double ceiling, const ReadOptions& o) {
  if (f.mark != Mark::Uncertain) return;
  const BubbleEvidence* mark = nullptr;
  for (const BubbleEvidence& b : f.bubbles) {
    if (b.cover < o.filledCover || b.darkness < o.filledDarkness) continue;
    if (mark) return;  // several clear marks: not this case
    mark = &b;
  }
  if (!mark) return;
  for (const BubbleEvidence& b : f.bubbles)
    if (&b != mark && (b.darkness > ceiling || b.darkness > o.runnerUpShare * mark->darkness)) return;
  f.mark = Mark::One;
  f.value = mark->value;
  f.reason.clear();
}

namespace {

// Every field of a sheet: questions, ID columns, numbers, then the version.
template <typename Sheet, typename Visit>
void forEachField(Sheet& s, Visit visit) {
  for (auto& f : s.questions) visit(f);
  for (auto& f : s.idColumns) visit(f);
  for (auto& f : s.numberFields) visit(f);
  if (s.versionField) visit(*s.versionField);
}

}  // namespace

void MarkJudge::judgeSheets(std::vector<SheetRead>& sheets, const ReadOptions& o) {
  for (const SheetRead& s : sheets) forEachField(s, [this](const FieldReading& f) { learnField(f); });
  for (SheetRead& s : sheets) {
    // The sheet's own bubbles by value, taken before any is judged.
    PageLooks page;
    forEachField(s, [&](const FieldReading& f) {
      for (std::size_t i = 0; i < f.bubbles.size(); ++i)
        page.samples[groupOf(f.field, i, f.bubbles[i].value)].push_back(
            Sample{static_cast<float>(f.bubbles[i].darkness), static_cast<float>(f.bubbles[i].cover)});
    });
    measureShift(page);
    forEachField(s, [&](FieldReading& f) { judge(f, o, &page); });
    // The page's cluster of unmarked bubbles is measured on its questions and
    // ID, the fields every page of the form has; the version, one field of
    // few bubbles, keeps its own judgement.
    std::vector<double> darkness;
    for (const auto* fields : {&s.questions, &s.idColumns})
      for (const FieldReading& f : *fields)
        for (const BubbleEvidence& b : f.bubbles) darkness.push_back(b.darkness);
    const double ceiling = unmarkedCeiling(darkness);
    for (auto* fields : {&s.questions, &s.idColumns, &s.numberFields})
      for (FieldReading& f : *fields) settleBesideMark(f, ceiling, o);
  }
}

}  // namespace veltrane::paper
