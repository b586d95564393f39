// The three CSV tables: items, options, students.
#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "report/exports.h"

namespace veltrane {

namespace {
// Every row, header included, ends in CR LF.
constexpr const char* kEol = "\r\n";
}

// One row per item, in a.items order: text goes through csvText, numbers through csvNumber, and
// the flag bits become text through flagText.
void writeItemsCsv(const ItemAnalysis& a, std::ostream& out) {
  out << "item,key,n,p,r_it,r_ir,alpha_if_deleted,sig,omit,flags,decision" << kEol;
  for (const auto& it : a.items)
    out << it.item << ',' << csvText(it.key) << ',' << it.n << ',' << csvNumber(it.p) << ',' << csvNumber(it.rIt) << ','
        << csvNumber(it.rIr) << ',' << csvNumber(it.alphaIfDeleted) << ',' << csvText(it.sig) << ','
        << csvNumber(it.omit) << ',' << csvText(flagText(it.flags)) << ',' << csvText(it.decision) << kEol;
}

void writeOptionsCsv(const ItemAnalysis& a, std::ostream& out) {
  out << "item,option,is_key,n,p,p_upper,p_lower,r_pb,g1,g2,g3,g4,g5" << kEol;
  for (const auto& it : a.items)
    for (const auto& o : it.options) {
      // is_key is written as 1 or 0; the g columns that follow are o.groups in order.
      out << it.item << ',' << csvText(o.option) << ',' << (o.isKey ? 1 : 0) << ',' << o.count << ','
          << csvNumber(o.p) << ',' << csvNumber(o.pUpper) << ',' << csvNumber(o.pLower) << ',' << csvNumber(o.rPb);
      for (double g : o.groups) out << ',' << csvNumber(g);
      out << kEol;
    }
}

void writeStudentsCsv(const ItemAnalysis& a, std::ostream& out) {
  // The header gains five stage columns only for six-stage analyses and one "topic:<name>" column
  // for each topic, the same order in which each row appends its values.
  out << "id,version,answered,raw,max,percent,grade";
  if (a.sixStages())
    for (int s = 1; s <= 5; ++s) out << ",percent_s" << s;
  for (const auto& t : a.topics) out << ',' << csvText("topic:" + t.name);
  out << kEol;
  const int k = a.test.k;
  // max is k, the number of scored items, and it is the same for every student.
  const std::string max = std::to_string(k);
  std::vector<std::string> grades;
  // Grade names are escaped once here, and each row then looks up its own by s.grade.
  for (const auto& name : a.gradeNames) grades.push_back(csvText(name));
  // A class can hold 100,000 students: rows are built in one buffer that
  // goes out in large pieces.
  std::string rows;
  // The reserve estimates 96 bytes a student plus 256, capped at 64 KiB: 100 students reserve
  // 9,856 bytes, and 1,000 students reach the cap of 65,536.
  rows.reserve(std::min<std::size_t>(1u << 16, 256 + a.students.size() * 96));
  for (const auto& s : a.students) {
    rows += csvText(s.id);
    rows += ',';
    // Version 0 is written as A, 1 as B, and so on.
    rows += static_cast<char>('A' + s.version);
    rows += ',';
    rows += std::to_string(s.answered);
    rows += ',';
    appendDecimal(rows, s.raw, 6);
    rows += ',';
    rows += max;
    rows += ',';
    // The percent is raw / k × 100, for example 18 of 24 gives 75; with k 0 it is 0 rather than a
    // division by zero.
    appendDecimal(rows, k > 0 ? static_cast<double>(s.raw) / k * 100.0 : 0.0, 6);
    rows += ',';
    rows += grades[s.grade];
    if (a.sixStages())
      for (float p : s.stagePercent) {
        rows += ',';
        appendDecimal(rows, p, 6);  // nothing for NaN
      }
    for (float p : s.topicPercent) {
      rows += ',';
      appendDecimal(rows, p, 6);
    }
    rows += kEol;
    // The buffer is flushed once it is within 512 bytes of 64 KiB (65,024 bytes), so it seldom
    // grows past what was reserved.
    if (rows.size() >= (1u << 16) - 512) {
      out.write(rows.data(), static_cast<std::streamsize>(rows.size()));
      rows.clear();
    }
  }
  // This writes whatever the loop left in the buffer, which may be nothing.
  out.write(rows.data(), static_cast<std::streamsize>(rows.size()));
}

// Items are joined with ';' because ',' separates the fields: items 3, 7 and 12 give "3;7;12". A
// topic with no items gives an empty string.
std::string topicItemsText(const TopicResult& t) {
  std::string items;
  for (int item : t.items) {
    if (!items.empty()) items += ';';
    items += std::to_string(item);
  }
  return items;
}

void writeTopicsCsv(const ItemAnalysis& a, std::ostream& out) {
  out << "topic,items,mean_percent,reliability" << kEol;
  for (const auto& t : a.topics)
    out << csvText(t.name) << ',' << topicItemsText(t) << ',' << csvNumber(t.meanPercent) << ','
        << (t.reliability ? csvNumber(*t.reliability) : std::string()) << kEol;
}

}  // namespace veltrane
