// Marks judged against the form itself. sampleBubble measures a bubble
// against the paper around it; on forms whose bubbles carry a printed
// letter, digit or ring, an unmarked bubble is then already half dark, so
// each bubble is compared instead with how the same bubble looks unmarked:
//   - from a blank form, when the teacher gives one;
//   - from the batch: most bubbles of one position are unmarked, so a low
//     quantile of that position over the pages is its empty look;
//   - from the page: the bubbles of the same value in the other questions
//     (every "C" of a page is printed alike), for batches too small to tell.
// The usual two thresholds (classifyField) then judge what the pencil adds
// to the empty look: clear marks are read, doubtful ones go to review.
//
// Only numbers are kept (two per bubble), never page images, so a batch of a
// thousand pages is judged at the end without holding any page. Toolkit-free.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "paper/mark_reader.h"
#include "paper/scan_sheets.h"

namespace veltrane::paper {

// How a bubble looks unmarked: BubbleEvidence's darkness and cover.
struct EmptyLook {
  double darkness = 0;
  double cover = 0;
};

class MarkJudge {
 public:
  // The fields of an unmarked form, read as any page is. Its bubbles are
  // trusted as empty looks.
  void setBlank(const std::vector<FieldReading>& fields);
  // The fields of one page (or sheet) of the batch, in reading order.
  void learn(const std::vector<FieldReading>& fields);

  // The empty look of bubble `index` of the field named `field` (as the
  // reading names it: "q3", "id2", "version"), from what was learned.
  // REQUIRES: called after the last learn (looks are found once and kept).
  EmptyLook emptyLook(const std::string& field, std::size_t index, const std::string& value) {
    return emptyLook(field, index, value, nullptr);
  }

  // Re-classifies `f` by what its marks add to the empty looks: each
  // bubble's darkness becomes the share of the empty look's paper that the
  // mark darkens (0 = as unmarked, 1 = black; the evidence a review shows)
  // and its emptyCover the empty look's cover.
  void judge(FieldReading& f, const ReadOptions& options);

  // Learns every sheet of the batch, then judges each of its fields.
  void judgeSheets(std::vector<SheetRead>& sheets, const ReadOptions& options);

  // Pages of the batch at least this many: a position's own samples say
  // how it looks unmarked; fewer, the page's bubbles of the same value do.
  static constexpr std::size_t kOwnSamples = 5;
  // An empty look this dark is a pencil mark, not printing.
  static constexpr double kMarkedLook = 0.45;
  // How much darker one position may print than its value elsewhere.
  static constexpr double kPrintVariation = 0.1;
  // Steps within the page's cluster of unmarked bubbles (share of black);
  // a page needs this many bubbles for the cluster to say anything.
  static constexpr double kDenseStep = 0.02;
  static constexpr std::size_t kClusterBubbles = 40;
  // Cluster tops beyond this are pencil, not printing.
  static constexpr double kCeilingLimit = 0.35;

 private:
  struct Sample {
    float darkness, cover;
  };
  using Samples = std::vector<Sample>;
  void learnField(const FieldReading& f);
  // One page's bubbles by value (groupOf), and the looks found from them.
  struct PageLooks {
    std::map<std::string, Samples> samples;
    std::map<std::string, std::optional<EmptyLook>> looks;
    // How much darker this page prints its values than the batch does, the
    // median over its values (0 when lighter or too few to tell): a page
    // from another scanner, not a value marked on most of its questions.
    double shift = 0;
  };
  void measureShift(PageLooks& page);
  // The page's unmarked bubbles as one cluster: from its median up while
  // the next bubble is within kDenseStep, the darkness where the cluster
  // ends. A bubble of a field with one clear mark, no darker than that and
  // well lighter than the mark, prints as the page's unmarked bubbles do.
  static double unmarkedCeiling(const std::vector<double>& darkness);
  static void settleBesideMark(FieldReading& f, double ceiling, const ReadOptions& options);
  std::optional<EmptyLook> groupLook(const std::string& group);
  // With `page`, the page's own bubbles of the value may stand for the batch's.
  EmptyLook emptyLook(const std::string& field, std::size_t index, const std::string& value, PageLooks* page);
  void judge(FieldReading& f, const ReadOptions& options, PageLooks* page);
  static std::optional<EmptyLook> lowQuantile(Samples& s, double q);
  // Group of bubbles printed alike: the field's kind ("q", "id"), the
  // bubble's place and value.
  static std::string groupOf(const std::string& field, std::size_t index, const std::string& value);
  std::map<std::pair<std::string, std::size_t>, Samples> positions_;
  std::map<std::string, Samples> groups_;
  std::map<std::pair<std::string, std::size_t>, EmptyLook> blank_;
  // Found at the first judge and kept.
  std::map<std::string, std::optional<EmptyLook>> groupLooks_;
  std::map<std::pair<std::string, std::size_t>, std::optional<EmptyLook>> positionLooks_;
};

}  // namespace veltrane::paper
