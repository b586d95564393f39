// The three CSV tables: items, options, students.
#include <cmath>
#include <ostream>

#include "report/exports.h"

namespace veltrane {

namespace {
constexpr const char* kEol = "\r\n";
}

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
      out << it.item << ',' << csvText(o.option) << ',' << (o.isKey ? 1 : 0) << ',' << o.count << ','
          << csvNumber(o.p) << ',' << csvNumber(o.pUpper) << ',' << csvNumber(o.pLower) << ',' << csvNumber(o.rPb);
      for (double g : o.groups) out << ',' << csvNumber(g);
      out << kEol;
    }
}

void writeStudentsCsv(const ItemAnalysis& a, std::ostream& out) {
  out << "id,version,answered,raw,max,percent,grade";
  if (a.sixStages())
    for (int s = 1; s <= 5; ++s) out << ",percent_s" << s;
  for (const auto& t : a.topics) out << ',' << csvText("topic:" + t.name);
  out << kEol;
  const int k = a.test.k;
  for (const auto& s : a.students) {
    out << csvText(s.id) << ',' << static_cast<char>('A' + s.version) << ',' << s.answered << ','
        << csvNumber(s.raw) << ',' << k << ',' << csvNumber(k > 0 ? static_cast<double>(s.raw) / k * 100.0 : 0.0) << ','
        << csvText(a.gradeNames[s.grade]);
    if (a.sixStages())
      for (float p : s.stagePercent) out << ',' << (std::isnan(p) ? std::string() : csvNumber(p));
    for (float p : s.topicPercent) out << ',' << (std::isnan(p) ? std::string() : csvNumber(p));
    out << kEol;
  }
}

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
