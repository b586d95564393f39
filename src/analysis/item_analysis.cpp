/*
 * Builds the item analysis of a test from each student's marks: totals, difficulty and
 * discrimination, option tables, flags, reliability with a confidence interval, and optional
 * topic, grade and stage results. ItemAnalysisInput::addStudent packs every answer row to one
 * fixed width. analyseItems then precomputes the response code and half points per version, scored
 * item and mark class, so its student passes only look values up in tables. Pass 1 makes the
 * totals, pass 2 walks students in rank order to sum option counts by group, and a per-item loop
 * derives every statistic from those sums. flagText and flagWords turn an item's flag bits into
 * text.
 */
#include "analysis/item_analysis.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include <boost/math/distributions/fisher_f.hpp>

#include "analysis/critical_r.h"
#include "analysis/stage_mask.h"
#include "core/text.h"
#include "core/text_writer.h"
#include "core/memory_advice.h"

namespace veltrane {

namespace {

// A column is scored when maskDigitValue gives its mask character a value above 0.
bool isScored(char maskChar) { return maskDigitValue(maskChar) > 0; }

// KR20 from the sum of p x q and SS / N, or alpha from the sum of item
// variances (N - 1) and SS / (N - 1); 0 unless SS > 0 and k > 1.
double reliabilityOf(bool judgment, int k, double sumItemVariance, double ss, int n) {
  // Example: k 10, summed item variance 2 and total variance 4 give 10/9 x (1 - 0.5), about 0.556.
  if (k < 2 || ss <= 0 || n < 2) return 0;
  const double total = judgment ? ss / (n - 1) : ss / n;
  return static_cast<double>(k) / (k - 1) * (1 - sumItemVariance / total);
}

// Per option and item: the sums the option rows are made of.
struct OptionSums {
  // count is every chooser; upper and lower are the choosers in the top and bottom 27 %; sumTotal
  // adds their totals; groups counts them per quintile, 0 lowest.
  int count = 0;
  int upper = 0, lower = 0;
  double sumTotal = 0;
  std::array<int, 5> groups{};
};


std::string sigText(double r, const std::array<double, 6>& criticalR) {
  const SignificanceClass c = classify(static_cast<float>(r), criticalR);
  // A non-significant correlation gives empty text; a negative one gets "N" in front of its class
  // letter.
  if (c == SignificanceClass::None) return "";
  std::string letter(1, classLetter(c));
  return r < 0 ? "N" + letter : letter;
}

}  // namespace

// Each row is cut or space-padded to itemCount, so student i's marks start at i x itemCount;
// itemCount must be set before the first call.
void ItemAnalysisInput::addStudent(std::string id, int version, std::string_view marks) {
  ids.push_back(std::move(id));
  versions.push_back(static_cast<std::uint8_t>(version));
  const std::size_t k = static_cast<std::size_t>(itemCount);
  const std::size_t take = std::min(k, marks.size());
  answers.append(marks.substr(0, take));
  answers.append(k - take, ' ');
}

int optionCount(const ItemAnalysisInput& in) {
  // Counts letters over all columns, scored or not; analyseItems narrows this to the scored
  // columns.
  std::uint32_t seen = lettersIn(in.answers);
  for (const auto& key : in.versionKeys) seen |= lettersIn(key);
  return optionLetterCount(seen);
}

// Names are joined by ';' in bit order: flags 0b101 give "key_beaten;no_variance".
std::string flagText(unsigned flags) {
  static const char* const kNames[] = {"key_beaten", "negative", "no_variance", "too_easy", "too_hard", "weak", "dif_b", "dif_c"};
  std::string text;
  for (unsigned bit = 0; bit < 8; ++bit) {
    if (!(flags & (1u << bit))) continue;
    if (!text.empty()) text += ';';
    text += kNames[bit];
  }
  return text;
}

std::string flagWords(const ItemResult& item) {
  unsigned flags = item.flags;
  const bool everyoneRight = (flags & kNoVariance) && item.right > 0;
  // With no variance, weak and the difficulty flag implied by the extreme add nothing: everyone
  // right drops too_easy, no one right drops too_hard.
  if (flags & kNoVariance) flags &= ~(kWeak | (everyoneRight ? kTooEasy : kTooHard));
  const char* const words[] = {"a wrong option drew stronger students",
                               "weaker students did better on it",
                               everyoneRight ? "everyone right" : "no one right",
                               "very easy (at or above the mastery level)",
                               "harder than guessing",
                               "hardly tells stronger from weaker students"};
  std::string text;
  // Only bits 0..5 have words, so the DIF bits never appear in this text.
  for (unsigned bit = 0; bit < 6; ++bit) {
    if (!(flags & (1u << bit))) continue;
    if (!text.empty()) text += "; ";
    text += words[bit];
  }
  return text;
}

// Input is taken by value so its ids, decisions and drop table can be moved out and its vectors
// freed along the way.
ItemAnalysis analyseItems(ItemAnalysisInput input) {
  ItemAnalysis out;
  out.title = input.title;
  out.optimize = input.optimize;
  out.scoringMode = input.scoringMode;
  out.masteryPercent = input.masteryPercent;
  out.dropTable = std::move(input.dropTable);

  // With judgment a blank earns half a point and item variances are sample variances (alpha);
  // otherwise blanks earn 0 and KR20 uses p x q.
  const bool judgment = input.scoringMode == ScoringMode::KnowledgeAndJudgment;
  const double blankCredit = judgment ? 0.5 : 0.0;
  const int n = input.studentCount();
  const int columns = input.itemCount;
  const std::size_t width = static_cast<std::size_t>(columns);
  std::vector<int> scoredColumns;
  // A column past the end of the scored mask is judged by a ' ' mask character.
  for (int c = 0; c < columns; ++c)
    if (isScored(c < static_cast<int>(input.scored.size()) ? input.scored[static_cast<std::size_t>(c)] : ' '))
      scoredColumns.push_back(c);
  const int k = static_cast<int>(scoredColumns.size());
  out.test.n = n;
  out.test.k = k;

  // With no keys one all-blank key is used, and every key is padded to the column count so lookups
  // by column stay in range.
  if (input.versionKeys.empty()) input.versionKeys.emplace_back(width, ' ');
  for (auto& key : input.versionKeys) key.resize(width, ' ');
  if (input.rule.empty()) input.rule = ScoringRule(input.versionKeys, columns);
  const ScoringRule& rule = input.rule;
  out.decisions = std::move(input.decisions);
  auto markAt = [&](int student, int column) -> char {
    return input.answers[static_cast<std::size_t>(student) * width + static_cast<std::size_t>(column)];
  };
  // 2 right, 1 blank, 0 wrong: the response codes of stage scoring.
  auto codeAt = [&](int student, int column) -> int {
    // Columns are 0-based here; the rule takes 1-based item numbers.
    return rule.code(input.versions[static_cast<std::size_t>(student)], column + 1, markAt(student, column));
  };

  // The points one answer earns: 1 right, the blank credit for a blank, 0 wrong.
  auto itemScoreAt = [&](int student, int column) -> double {
    const int code = codeAt(student, column);
    return code == 2 ? 1.0 : code == 1 ? blankCredit : 0.0;
  };

  // The marks fall into 29 classes: the letters A..Z, blank, NUL (blank to
  // the scoring, "other" to the option table) and any other character. The
  // scoring of a class is fixed per version and item, so the passes below
  // look it up instead of asking the rule for every mark.
  constexpr int kClasses = 29, kBlankClass = 26, kNulClass = 27, kOtherClass = 28, kSeveralClass = kSeveralMarks - 'A';
  std::array<std::uint8_t, 256> classOf{};
  for (int m = 0; m < 256; ++m)
    classOf[static_cast<std::size_t>(m)] = static_cast<std::uint8_t>(
        m >= 'A' && m <= 'Z' ? m - 'A' : m == ' ' ? kBlankClass : m == 0 ? kNulClass : kOtherClass);
  // At least one version, so the tables exist even with no keys.
  const int versionCount = std::max(1, rule.versionCount());
  const std::size_t cellCount = static_cast<std::size_t>(versionCount) * static_cast<std::size_t>(k) * kClasses;
  // Per version, scored item and class: the response code, and the points in
  // half points (right 2, a credited blank 1), so that totals add exactly.
  std::vector<std::uint8_t> codeOf(cellCount), halfPoints(cellCount);
  for (int v = 0; v < versionCount; ++v)
    for (int j = 0; j < k; ++j)
      for (int cls = 0; cls < kClasses; ++cls) {
        // One sample mark per class is enough because every mark of a class scores alike; '#'
        // samples the other class.
        const char mark = cls < 26 ? static_cast<char>('A' + cls) : cls == kBlankClass ? ' ' : cls == kNulClass ? '\0' : '#';
        const int code = rule.code(v, scoredColumns[static_cast<std::size_t>(j)] + 1, mark);
        // Layout is version, then item, then class; flush in pass 2 decodes an index with % and /.
        const std::size_t at = (static_cast<std::size_t>(v) * static_cast<std::size_t>(k) + static_cast<std::size_t>(j)) * kClasses +
                               static_cast<std::size_t>(cls);
        codeOf[at] = static_cast<std::uint8_t>(code);
        halfPoints[at] = static_cast<std::uint8_t>(code == ScoringRule::Right ? 2 : code == ScoringRule::Omitted && judgment ? 1 : 0);
      }
  auto versionOf = [&](int student) {
    const int v = input.versions[static_cast<std::size_t>(student)];
    return v >= 0 && v < versionCount ? v : 0;  // as the rule reads a version beyond the keys
  };

  // Pass 1: totals and per-student counts; the widest letter marked.
  out.students.reserve(static_cast<std::size_t>(n));
  prepareLargeBuffer(out.students.data(), out.students.capacity() * sizeof(StudentResult));
  out.students.resize(static_cast<std::size_t>(n));
  std::vector<double> total(static_cast<std::size_t>(n), 0.0);
  std::uint32_t lettersMarked = 0;  // bit c: letter c marked on a scored item
  for (int i = 0; i < n; ++i) {
    StudentResult& s = out.students[static_cast<std::size_t>(i)];
    s.id = std::move(input.ids[static_cast<std::size_t>(i)]);
    s.version = input.versions[static_cast<std::size_t>(i)];
    const char* marks = &input.answers[static_cast<std::size_t>(i) * width];
    // `points` starts at the student's version block and moves one 29-entry item row per scored
    // item.
    const std::uint8_t* points = &halfPoints[static_cast<std::size_t>(versionOf(i)) * static_cast<std::size_t>(k) * kClasses];
    int half = 0, blanks = 0;
    std::uint32_t seen = 0;
    for (int j = 0; j < k; ++j, points += kClasses) {
      const std::uint8_t cls = classOf[static_cast<unsigned char>(marks[scoredColumns[static_cast<std::size_t>(j)]])];
      half += points[cls];
      blanks += cls == kBlankClass;
      // All classes are recorded; blank, NUL and other sit above bit 25 and are masked off below.
      seen |= 1u << cls;
    }
    lettersMarked |= seen;
    // Example: 7 right and 3 credited blanks give 17 half points, a total of 8.5.
    const double t = half / 2.0;
    total[static_cast<std::size_t>(i)] = t;
    s.raw = static_cast<float>(t);
    s.answered = k - blanks;
  }
  // The ids now live in the results; swapping with an empty vector frees the storage itself.
  std::vector<std::string>().swap(input.ids);
  // Letters marked on scored items, together with the key letters of those items, set how many
  // letter rows every option table has.
  std::uint32_t lettersSeen = lettersMarked & ((1u << 26) - 1);
  for (int c : scoredColumns)
    for (const auto& key : input.versionKeys)
      if (static_cast<std::size_t>(c) < key.size()) lettersSeen |= lettersIn(std::string_view(key).substr(static_cast<std::size_t>(c), 1));
  const int letters = optionLetterCount(lettersSeen);
  out.test.optionCount = letters;

  double sumT = 0;
  for (double t : total) sumT += t;
  const double meanT = n > 0 ? sumT / n : 0;
  double ss = 0;
  for (double t : total) ss += (t - meanT) * (t - meanT);
  out.test.mean = meanT;
  // Sample SD, n - 1; 0 for one student.
  out.test.sd = n > 1 ? std::sqrt(ss / (n - 1)) : 0;

  // Score groups: highest total first, ties in answer-file order. By rank:
  // the upper and lower 27 % and the quintiles 4 (highest) .. 0.
  std::vector<int> order(static_cast<std::size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return total[static_cast<std::size_t>(a)] > total[static_cast<std::size_t>(b)]; });
  // The 1e-9 keeps an exact product such as 0.27 x 100 from being pushed past 27 by floating
  // error. Example: n 30 gives 8.1, so 9 students in each group.
  const int groupSize = static_cast<int>(std::ceil(0.27 * n - 1e-9));
  // bit 0 upper, bit 1 lower, bits 2-4 the quintile
  auto groupAt = [&](int rank) {
    // Quintile is 4 - rank x 5 / n: with n 10, ranks 0-1 are quintile 4 and ranks 8-9 quintile 0.
    // Upper and lower can overlap, as with n 1, where the only student is in both.
    const int quintile = 4 - static_cast<int>(static_cast<long long>(rank) * 5 / n);
    return (rank < groupSize ? 1 : 0) | (rank >= n - groupSize ? 2 : 0) | quintile << 2;
  };
  std::array<int, 5> quintileSize{};
  // Sizes come from the same mapping, so quintile shares divide by each group's true size.
  for (int rank = 0; rank < n; ++rank) ++quintileSize[static_cast<std::size_t>(groupAt(rank) >> 2)];

  // Pass 2, in rank order so that a student's score group changes only a few
  // times: per version, item and class the choosers (counted per group run)
  // and the sum of their totals in half points. Option rows, right, wrong
  // and blank sums all follow from these.
  const int slots = letters + 3;  // letters, omit, several marks, other
  // Slots 0..letters-1 hold letters, followed by omit, several marks and other.
  const int omitSlot = letters, severalSlot = letters + 1, otherSlot = letters + 2;
  std::vector<double> itemVariance(static_cast<std::size_t>(k));
  double sumItemVariance = 0;
  out.items.resize(static_cast<std::size_t>(k));
  std::vector<OptionSums> allSums(static_cast<std::size_t>(k) * static_cast<std::size_t>(slots));
  std::vector<int> rightCount(static_cast<std::size_t>(k), 0);
  std::vector<double> rightTotal(static_cast<std::size_t>(k), 0.0);
  // Blanks that are not right (all of them unless everyone is credited).
  std::vector<int> omittedCount(static_cast<std::size_t>(k), 0);
  std::vector<double> omittedTotal(static_cast<std::size_t>(k), 0.0);
  std::vector<double> restSs(static_cast<std::size_t>(k));
  {
    // runCount holds only the current group run and is emptied by flush; halfTotal needs no group,
    // so it gathers over all students and is folded in once at the end.
    std::vector<std::uint32_t> runCount(cellCount, 0);
    std::vector<std::int64_t> halfTotal(cellCount, 0);
    // A letter beyond the options (K..Y) is "other", as a mark that is no letter.
    auto slotOf = [&](int cls) {
      // Letter classes at or past `letters`, NUL and other go to the other slot; the several-marks
      // class reaches its own slot only when its letter lies outside the counted options.
      return cls < letters ? cls : cls == kSeveralClass ? severalSlot : cls == kBlankClass ? omitSlot : otherSlot;
    };
    // Adds the choosers counted since the last flush, all of group g.
    auto flush = [&](int g) {
      // Scans every cell, but it runs only when the rank walk crosses into another group, which
      // happens a handful of times.
      for (std::size_t at = 0; at < cellCount; ++at) {
        const std::uint32_t count = runCount[at];
        if (count == 0) continue;
        runCount[at] = 0;
        const int cls = static_cast<int>(at % kClasses);
        // Class is at % 29 and item at / 29 % k; the version is dropped, so all versions merge
        // into one table per item.
        const std::size_t j = at / kClasses % static_cast<std::size_t>(k);
        OptionSums& o = allSums[j * static_cast<std::size_t>(slots) + static_cast<std::size_t>(slotOf(cls))];
        const int c = static_cast<int>(count);
        o.count += c;
        if (g & 1) o.upper += c;
        if (g & 2) o.lower += c;
        o.groups[static_cast<std::size_t>(g >> 2)] += c;
        // The cell's own code decides: the same letter can be right on one version and wrong on
        // another.
        if (codeOf[at] == ScoringRule::Right) rightCount[j] += c;
        else if (codeOf[at] == ScoringRule::Omitted) omittedCount[j] += c;
      }
    };
    // Students in rank order fall into runs of one group, so counts need grouping only at each
    // change.
    int runGroup = n > 0 ? groupAt(0) : 0;
    for (int rank = 0; rank < n; ++rank) {
      const int g = groupAt(rank);
      if (g != runGroup) {
        flush(runGroup);
        runGroup = g;
      }
      const int i = order[static_cast<std::size_t>(rank)];
      // Totals are multiples of 0.5, so doubling gives an exact integer.
      const std::int64_t half = static_cast<std::int64_t>(total[static_cast<std::size_t>(i)] * 2);
      const char* marks = &input.answers[static_cast<std::size_t>(i) * width];
      const std::size_t base = static_cast<std::size_t>(versionOf(i)) * static_cast<std::size_t>(k) * kClasses;
      std::uint32_t* counts = runCount.data() + base;
      std::int64_t* sums = halfTotal.data() + base;
      for (int j = 0; j < k; ++j, counts += kClasses, sums += kClasses) {
        const std::uint8_t cls = classOf[static_cast<unsigned char>(marks[scoredColumns[static_cast<std::size_t>(j)]])];
        ++counts[cls];
        sums[cls] += half;
      }
    }
    if (n > 0) flush(runGroup);
    for (std::size_t at = 0; at < cellCount; ++at) {
      // Cells whose half-point total is 0 add nothing and are skipped.
      if (halfTotal[at] == 0) continue;
      const double sum = static_cast<double>(halfTotal[at]) / 2;
      const std::size_t j = at / kClasses % static_cast<std::size_t>(k);
      allSums[j * static_cast<std::size_t>(slots) + static_cast<std::size_t>(slotOf(static_cast<int>(at % kClasses)))].sumTotal += sum;
      if (codeOf[at] == ScoringRule::Right) rightTotal[j] += sum;
      else if (codeOf[at] == ScoringRule::Omitted) omittedTotal[j] += sum;
    }
  }
  std::vector<int>().swap(order);
  for (int j = 0; j < k; ++j) {
    const int c = scoredColumns[static_cast<std::size_t>(j)];
    const OptionSums* sums = &allSums[static_cast<std::size_t>(j) * static_cast<std::size_t>(slots)];
    const int right = rightCount[static_cast<std::size_t>(j)];
    const int blank = omittedCount[static_cast<std::size_t>(j)];
    const double sumRight = rightTotal[static_cast<std::size_t>(j)];
    const double sumBlank = omittedTotal[static_cast<std::size_t>(j)];
    // Knowledge only: a blank is wrong for the PBR; with judgment it is in neither group.
    const int wrong = n - right - (judgment ? blank : 0);
    const double sumWrong = sumT - sumRight - (judgment ? sumBlank : 0);
    // An item score x is 1, blankCredit or 0, so the sums of x, x squared and x times total all
    // follow from counts and group sums.
    const double sumX = right + blankCredit * blank;
    const double sumX2 = right + blankCredit * blankCredit * blank;
    const double sumXT = sumRight + blankCredit * sumBlank;

    ItemResult& item = out.items[static_cast<std::size_t>(j)];
    item.item = c + 1;
    item.credited = rule.credited(c + 1);
    item.n = n;
    item.right = right;
    const double p = n > 0 ? static_cast<double>(right) / n : 0;
    item.p = p;
    item.omit = n > 0 ? static_cast<double>(sums[omitSlot].count) / n : 0;
    const double pq = p * (1 - p);
    // The item's sum of squares about its mean; the sample variance is 0 when there is no spread
    // or only one student.
    const double itemSs = n > 0 ? sumX2 - sumX * sumX / n : 0;
    const double variance = itemSs > 0 && n > 1 ? itemSs / (n - 1) : 0;
    // KR20 sums p x q, alpha sums the item variances.
    itemVariance[static_cast<std::size_t>(j)] = judgment ? variance : pq;
    sumItemVariance += itemVariance[static_cast<std::size_t>(j)];
    const double spread = judgment ? variance : pq;
    // SS of the total minus this item: SS - 2 Cov + SS of the item.
    const double covXT = sumXT - (n > 0 ? sumX * sumT / n : 0);
    // SS(T - X) = SS(T) - 2 cross-product + SS(X); tiny results are set to 0 so rounding cannot
    // leave a false spread.
    double rest = ss - 2 * covXT + std::max(0.0, itemSs);
    if (rest < 1e-9 * (ss + 1)) rest = 0;  // no spread left but rounding
    restSs[static_cast<std::size_t>(j)] = rest;
    if (right > 0 && wrong > 0 && pq > 0 && ss > 0 && variance > 0) {
      const double meanRight = sumRight / right, meanWrong = sumWrong / wrong;
      // Point-biserial from group means: (mean right - mean wrong) x sqrt(n x spread) / sqrt(SS).
      // rIr takes 1 off the right mean because a right student's rest score loses the item's
      // point; either value is left unset when its guard fails.
      item.rIt = (meanRight - meanWrong) / std::sqrt(ss) * std::sqrt(n * spread);
      if (rest > 0) item.rIr = (meanRight - 1 - meanWrong) / std::sqrt(rest) * std::sqrt(n * spread);
    }
    item.sig = sigText(item.rIt, input.criticalR);

    // Key letters of the versions at this item: the accepted letters, or
    // the key in force of a question everyone is credited for.
    std::string keyLetters;
    for (int v = 0; v < rule.versionCount(); ++v) {
      // A credited question shows its key letter; otherwise its accepted letters joined by '+', or
      // the key letter when none are accepted.
      const std::string accepted =
          rule.credited(c + 1) ? std::string(1, rule.keyLetter(v, c + 1)) : rule.acceptedLetters(v, c + 1);
      std::string shown;
      for (char ch : accepted) {
        if (!shown.empty()) shown += '+';
        shown += ch;
        if (keyLetters.find(ch) == std::string::npos) keyLetters += ch;
      }
      if (shown.empty()) shown = std::string(1, rule.keyLetter(v, c + 1));
      // A slash-bounded search skips text already listed, so two versions with the same key show
      // "A/B" and not "A/A/B".
      if (("/" + item.key + "/").find("/" + shown + "/") != std::string::npos) continue;
      if (!item.key.empty()) item.key += '/';
      item.key += shown;
    }
    for (const RegradeDecision& d : out.decisions) {
      if (d.question != c + 1) continue;
      if (!item.decision.empty()) item.decision += "; ";
      item.decision += decisionText(d);
    }

    // Population SD, which goes with the population covariance below.
    const double sdPop = n > 0 ? std::sqrt(ss / n) : 0;
    for (int slot = 0; slot < slots; ++slot) {
      const OptionSums& o = sums[static_cast<std::size_t>(slot)];
      // Letter and omit rows always exist, so options[s] is letter s in the flag loop;
      // several-marks and other rows appear only when someone chose them.
      if ((slot == severalSlot || slot == otherSlot) && o.count == 0) continue;
      OptionResult r;
      r.option = slot < letters       ? std::string(1, static_cast<char>('A' + slot))
                 : slot == omitSlot    ? "omit"
                 : slot == severalSlot ? "several marks"
                                       : "other";
      r.isKey = slot < letters && keyLetters.find(static_cast<char>('A' + slot)) != std::string::npos;
      r.count = o.count;
      r.p = n > 0 ? static_cast<double>(o.count) / n : 0;
      r.pUpper = groupSize > 0 ? static_cast<double>(o.upper) / groupSize : 0;
      r.pLower = groupSize > 0 ? static_cast<double>(o.lower) / groupSize : 0;
      if (o.count > 0 && o.count < n && sdPop > 0) {
        // Covariance of the chooser indicator with the total, mean(indicator x total) - p x mean;
        // rPb divides it by sqrt(pq) x sdPop.
        const double cov = o.sumTotal / n - r.p * meanT;
        r.rPb = cov / (std::sqrt(r.p * (1 - r.p)) * sdPop);
      }
      // Share of each quintile that chose this option; an empty quintile gives 0.
      for (int g = 0; g < 5; ++g)
        r.groups[static_cast<std::size_t>(g)] =
            quintileSize[static_cast<std::size_t>(g)] > 0
                ? static_cast<double>(o.groups[static_cast<std::size_t>(g)]) / quintileSize[static_cast<std::size_t>(g)]
                : 0;
      item.options.push_back(std::move(r));
    }

    // Flags.
    double keyRpb = -std::numeric_limits<double>::infinity();
    int keyUpper = -1;
    bool anyKey = false;
    for (int slot = 0; slot < letters; ++slot) {
      const OptionResult& r = item.options[static_cast<std::size_t>(slot)];
      if (!r.isKey) continue;
      anyKey = true;
      keyRpb = std::max(keyRpb, r.rPb);
      keyUpper = std::max(keyUpper, sums[static_cast<std::size_t>(slot)].upper);
    }
    if (anyKey) {
      for (int slot = 0; slot < letters; ++slot) {
        const OptionResult& r = item.options[static_cast<std::size_t>(slot)];
        if (r.isKey || r.count == 0) continue;
        if (r.rPb > keyRpb || sums[static_cast<std::size_t>(slot)].upper > keyUpper) item.flags |= kKeyBeaten;
      }
    }
    if (item.rIt < 0) item.flags |= kNegative;
    if (right == 0 || right == n) item.flags |= kNoVariance;
    if (p * 100 >= input.masteryPercent) item.flags |= kTooEasy;
    // Below chance: with 4 letters, p under 0.25.
    if (letters > 0 && p < 1.0 / letters) item.flags |= kTooHard;
    if (item.rIr < 0.10) item.flags |= kWeak;
  }
  // Test reliability, item deletion, confidence interval and SEM.
  out.test.reliability = reliabilityOf(judgment, k, sumItemVariance, ss, n);
  for (int j = 0; j < k; ++j)
    out.items[static_cast<std::size_t>(j)].alphaIfDeleted =
        reliabilityOf(judgment, k - 1, sumItemVariance - itemVariance[static_cast<std::size_t>(j)],
                      restSs[static_cast<std::size_t>(j)], n);
  const double r = out.test.reliability;
  // SEM = sqrt(1 - r) x population SD; a reliability above 1 is clamped so the root stays real.
  out.test.sem = n > 0 ? std::sqrt(std::max(0.0, 1 - r)) * std::sqrt(ss / n) : 0;
  if (n >= 2 && k >= 2) {
    // An F interval with n - 1 and (n - 1)(k - 1) degrees of freedom: the upper F quantile gives
    // the lower bound.
    const double df1 = n - 1, df2 = static_cast<double>(n - 1) * (k - 1);
    const boost::math::fisher_f_distribution<double> f(df1, df2);
    out.test.ciLower = 1 - (1 - r) * boost::math::quantile(f, 0.975);
    out.test.ciUpper = 1 - (1 - r) * boost::math::quantile(f, 0.025);
  }

  if (input.keepResponses) {
    out.responses.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
      StudentResponses& st = out.responses[static_cast<std::size_t>(i)];
      // Per scored column: the mark, the key shown to the student (accepted letters joined by '+',
      // or the key letter), and the code digit 0, 1 or 2.
      for (int c : scoredColumns) {
        st.marks += markAt(i, c);
        const int version = input.versions[static_cast<std::size_t>(i)];
        std::string letters;
        for (char ch : rule.credited(c + 1) ? std::string() : rule.acceptedLetters(version, c + 1)) {
          if (!letters.empty()) letters += '+';
          letters += ch;
        }
        st.keys.push_back(letters.empty() ? std::string(1, rule.keyLetter(version, c + 1)) : letters);
        st.codes += static_cast<char>('0' + codeAt(i, c));
      }
    }
  }

  // Topics: each scored like the test, over its own items.
  if (!input.topics.empty()) {
    // Topic items that are unscored or out of range are dropped and duplicates merged, so m counts
    // distinct scored items.
    std::vector<int> scoredIndex(width, -1);  // column -> index into scoredColumns
    for (int j = 0; j < k; ++j) scoredIndex[static_cast<std::size_t>(scoredColumns[static_cast<std::size_t>(j)])] = j;
    // NaN stays for every student of a topic with no scored item.
    for (auto& s : out.students) s.topicPercent.assign(input.topics.size(), std::numeric_limits<float>::quiet_NaN());
    std::vector<double> topicTotal(static_cast<std::size_t>(n));
    for (std::size_t t = 0; t < input.topics.size(); ++t) {
      TopicResult topic;
      topic.name = input.topics[t].name;
      std::vector<int> picked;
      for (int item : input.topics[t].items)
        if (item >= 1 && item <= columns && scoredIndex[static_cast<std::size_t>(item - 1)] >= 0) picked.push_back(item - 1);
      std::sort(picked.begin(), picked.end());
      picked.erase(std::unique(picked.begin(), picked.end()), picked.end());
      const int m = static_cast<int>(picked.size());
      double sumVariance = 0;
      for (int c : picked) {
        topic.items.push_back(c + 1);
        sumVariance += itemVariance[static_cast<std::size_t>(scoredIndex[static_cast<std::size_t>(c)])];
      }
      double sum = 0;
      for (int i = 0; i < n; ++i) {
        double score = 0;
        // Scores come from codeAt per mark and not from the class tables, on the same 1, blank
        // credit, 0 scale.
        for (int c : picked) score += itemScoreAt(i, c);
        topicTotal[static_cast<std::size_t>(i)] = score;
        sum += score;
        if (m > 0) out.students[static_cast<std::size_t>(i)].topicPercent[t] = static_cast<float>(score / m * 100.0);
      }
      if (m > 0 && n > 0) {
        const double mean = sum / n;
        topic.meanPercent = mean / m * 100.0;
        double topicSs = 0;
        for (double score : topicTotal) topicSs += (score - mean) * (score - mean);
        // Reliability needs two items, two students and some spread; otherwise it is left unset.
        if (m >= 2 && n >= 2 && topicSs > 0) topic.reliability = reliabilityOf(judgment, m, sumVariance, topicSs, n);
      }
      out.topics.push_back(std::move(topic));
    }
  }

  // Histogram of whole raw scores.
  out.scoreHistogram.assign(static_cast<std::size_t>(k) + 1, 0);
  for (double t : total) {
    // Half-point totals count toward the whole score below them: 8.5 falls in bin 8.
    const int bin = std::clamp(static_cast<int>(std::floor(t)), 0, k);
    ++out.scoreHistogram[static_cast<std::size_t>(bin)];
  }

  // Grades, judged as the report judges them: percent = score x percentPerPoint
  // in single precision, truncated against an exact cut-off, else rounded half up.
  out.gradeNames.emplace_back();
  // Entry 0 of gradeNames is the empty name added just above, so the real rows are indexed from 1.
  if (input.gradeKey && k > 0) {
    const GradeKey& key = *input.gradeKey;
    // percentPerPoint is computed in float with the same small nudge the report uses, so these
    // grades match the report's own.
    const float percentPerPoint = static_cast<float>(100.0 / k + 0.0000003);
    std::vector<int> nameIndex;
    for (int row = 0; row < kGradeLineCount; ++row) {
      // The grade name is the label past its 14-character range, trimmed.
      out.gradeNames.push_back(trim(gradeLabel(key, row).substr(14)));
      nameIndex.push_back(static_cast<int>(out.gradeNames.size()) - 1);
    }
    for (auto& s : out.students) {
      const float percent = s.raw * percentPerPoint;
      int row = key.firstRow();
      // The same walk as gradeStage: move down while the percent, truncated or rounded per row,
      // stays below that row's cut-off; the last row takes everyone left.
      while (row < kGradeLineCount - 1) {
        const long whole = key.at(row).exact ? wholePart(percent) : wholePart(percent + 0.5);
        if (whole >= key.at(row).cutOff) break;
        ++row;
      }
      s.grade = static_cast<std::uint8_t>(nameIndex[static_cast<std::size_t>(row)]);
    }
  }

  // Stages of a six-stage run: stage 0 is the full test.
  if (!input.stageMasks.empty()) {
    std::vector<std::optional<std::string>> masks;
    // Stage 0 uses the scored mask itself; masks after stage 5 are ignored.
    masks.emplace_back(input.scored);
    for (auto& m : input.stageMasks) masks.push_back(m);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (auto& s : out.students) s.stagePercent.fill(nan);
    std::vector<double> stageTotal(static_cast<std::size_t>(n));
    for (int stage = 0; stage < static_cast<int>(masks.size()) && stage <= 5; ++stage) {
      StageResult st;
      st.stage = stage;
      const auto& mask = masks[static_cast<std::size_t>(stage)];
      std::vector<int> cols;
      if (mask)
        for (int c = 0; c < columns; ++c)
          if (static_cast<std::size_t>(c) < mask->size() && isScored((*mask)[static_cast<std::size_t>(c)]))
            cols.push_back(c);
      // A stage with no mask or no scored column is recorded as empty and leaves students'
      // percents at NaN.
      if (cols.empty()) {
        st.empty = true;
        out.stages.push_back(std::move(st));
        continue;
      }
      for (int c : cols) st.items.push_back(c + 1);
      std::fill(stageTotal.begin(), stageTotal.end(), 0.0);
      double sumVar = 0;
      for (int c : cols) {
        int right = 0;
        double sx = 0, sx2 = 0;
        for (int i = 0; i < n; ++i) {
          const int code = codeAt(i, c);
          const double x = code == 2 ? 1 : code == 1 ? blankCredit : 0;
          if (code == 2) ++right;
          sx += x;
          sx2 += x * x;
          stageTotal[static_cast<std::size_t>(i)] += x;
        }
        const double p = n > 0 ? static_cast<double>(right) / n : 0;
        const double itemSs = n > 0 ? sx2 - sx * sx / n : 0;
        // Summed item variance, as in the main pass: sample variance with judgment, p x q without.
        sumVar += judgment ? (itemSs > 0 && n > 1 ? itemSs / (n - 1) : 0) : p * (1 - p);
      }
      double sum = 0;
      for (double t : stageTotal) sum += t;
      st.mean = n > 0 ? sum / n : 0;
      double stageSs = 0;
      for (double t : stageTotal) stageSs += (t - st.mean) * (t - st.mean);
      st.sd = n > 1 ? std::sqrt(stageSs / (n - 1)) : 0;
      st.reliability = reliabilityOf(judgment, static_cast<int>(cols.size()), sumVar, stageSs, n);
      // Stage 0 has no percent slot, so stage s writes slot s - 1. Example: 3 right out of 4
      // columns gives 75.
      if (stage >= 1)
        for (int i = 0; i < n; ++i)
          out.students[static_cast<std::size_t>(i)].stagePercent[static_cast<std::size_t>(stage - 1)] =
              static_cast<float>(stageTotal[static_cast<std::size_t>(i)] / static_cast<double>(cols.size()) * 100);
      out.stages.push_back(std::move(st));
    }
  }
  return out;
}

}  // namespace veltrane
