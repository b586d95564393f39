// The JSON document: the whole analysis, students streamed one by one so a
// large class never exists twice in memory.
#include <cmath>
#include <ostream>

#include <nlohmann/json.hpp>

#include "report/exports.h"
#include "report/psychometric_tables.h"

namespace veltrane {

namespace {

using Json = nlohmann::ordered_json;

Json optionalNumber(const std::optional<double>& v) { return v ? Json(*v) : Json(nullptr); }

Json flagList(unsigned flags) {
  Json list = Json::array();
  const std::string text = flagText(flags);
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t end = text.find(';', from);
    if (end == std::string::npos) end = text.size();
    list.push_back(text.substr(from, end - from));
    from = end + 1;
  }
  return list;
}

}  // namespace

void writeJson(const ItemAnalysis& a, std::ostream& out) {
  Json doc;
  doc["title"] = a.title;
  doc["optimize"] = a.optimize.empty() ? Json(nullptr) : Json(a.optimize);
  doc["scoring"] = a.scoringMode == ScoringMode::KnowledgeAndJudgment ? "knowledge_and_judgment" : "knowledge_only";
  doc["reliability_name"] = a.reliabilityName();
  Json test;
  test["n"] = a.test.n;
  test["k"] = a.test.k;
  test["mean"] = a.test.mean;
  test["sd"] = a.test.sd;
  test["reliability"] = a.test.reliability;
  test["ci95_lower"] = optionalNumber(a.test.ciLower);
  test["ci95_upper"] = optionalNumber(a.test.ciUpper);
  test["sem"] = a.test.sem;
  test["option_count"] = a.test.optionCount;
  test["mastery_percent"] = a.masteryPercent;
  doc["test"] = test;
  doc["score_histogram"] = a.scoreHistogram;

  Json items = Json::array();
  for (const auto& it : a.items) {
    Json item;
    item["item"] = it.item;
    item["key"] = it.key;
    item["n"] = it.n;
    item["p"] = it.p;
    item["r_it"] = it.rIt;
    item["r_ir"] = it.rIr;
    item["alpha_if_deleted"] = it.alphaIfDeleted;
    item["sig"] = it.sig;
    item["omit"] = it.omit;
    item["flags"] = flagList(it.flags);
    item["decision"] = it.decision;
    Json options = Json::array();
    for (const auto& o : it.options) {
      Json option;
      option["option"] = o.option;
      option["is_key"] = o.isKey;
      option["n"] = o.count;
      option["p"] = o.p;
      option["p_upper"] = o.pUpper;
      option["p_lower"] = o.pLower;
      option["r_pb"] = o.rPb;
      option["groups"] = o.groups;
      options.push_back(std::move(option));
    }
    item["options"] = std::move(options);
    items.push_back(std::move(item));
  }
  doc["items"] = std::move(items);

  Json stages = Json::array();
  for (const auto& st : a.stages) {
    Json stage;
    stage["stage"] = st.stage;
    stage["empty"] = st.empty;
    stage["items"] = st.items;
    stage["mean"] = st.empty ? Json(nullptr) : Json(st.mean);
    stage["sd"] = st.empty ? Json(nullptr) : Json(st.sd);
    stage["reliability"] = st.empty ? Json(nullptr) : Json(st.reliability);
    stages.push_back(std::move(stage));
  }
  doc["stages"] = std::move(stages);
  Json decisions = Json::array();
  for (const auto& d : a.decisions) {
    Json row;
    row["question"] = d.question;
    row["decision"] = decisionWord(d.kind);
    row["letters"] = d.letters;
    row["date"] = d.date;
    row["reason"] = d.reason;
    decisions.push_back(std::move(row));
  }
  doc["decisions"] = std::move(decisions);
  Json drops = Json::array();
  for (const auto& d : a.dropTable) {
    Json row;
    row["removed"] = d.removed;
    row["item"] = d.item == 0 ? Json(nullptr) : Json(d.item);
    row["reliability"] = optionalNumber(d.reliability);
    row["percent"] = d.item == 0 ? Json(nullptr) : Json(d.percent);
    drops.push_back(std::move(row));
  }
  doc["drop_table"] = std::move(drops);
  Json topics = Json::array();
  for (const auto& t : a.topics) {
    Json topic;
    topic["topic"] = t.name;
    topic["items"] = t.items;
    topic["mean_percent"] = t.meanPercent;
    topic["reliability"] = optionalNumber(t.reliability);
    topics.push_back(std::move(topic));
  }
  doc["topics"] = std::move(topics);
  for (const auto& table : psychometricTables(a)) {
    Json rows = Json::array();
    for (const auto& cells : table.rows) {
      Json row;
      for (std::size_t c = 0; c < cells.size(); ++c) {
        const TableCell& cell = cells[c];
        if (!cell.text.empty()) row[table.header[c]] = cell.text;
        else if (!cell.number) row[table.header[c]] = nullptr;
        else if (cell.decimals == 0) row[table.header[c]] = static_cast<long long>(*cell.number);
        else row[table.header[c]] = *cell.number;
      }
      rows.push_back(std::move(row));
    }
    doc[table.jsonKey] = std::move(rows);
  }
  doc["students"] = Json::array();

  // Everything but the students, then the students one by one.
  std::string head = doc.dump(-1, ' ', false, Json::error_handler_t::replace);
  const std::string emptyStudents = "\"students\":[]}";
  head.resize(head.size() - emptyStudents.size());
  out << head << "\"students\":[";
  const bool staged = a.sixStages();
  for (std::size_t i = 0; i < a.students.size(); ++i) {
    const StudentResult& s = a.students[i];
    Json student;
    student["id"] = s.id;
    student["version"] = std::string(1, static_cast<char>('A' + s.version));
    student["answered"] = s.answered;
    student["raw"] = s.raw;
    student["max"] = a.test.k;
    student["percent"] = a.test.k > 0 ? static_cast<double>(s.raw) / a.test.k * 100.0 : 0.0;
    student["grade"] = a.gradeNames[s.grade];
    if (staged) {
      Json percents = Json::array();
      // Single-precision percents, written without their binary tail.
      for (float p : s.stagePercent)
        percents.push_back(std::isnan(p) ? Json(nullptr) : Json(std::round(static_cast<double>(p) * 1e6) / 1e6));
      student["stage_percent"] = std::move(percents);
    }
    if (!a.topics.empty()) {
      Json percents = Json::array();
      for (float p : s.topicPercent)
        percents.push_back(std::isnan(p) ? Json(nullptr) : Json(std::round(static_cast<double>(p) * 1e6) / 1e6));
      student["topic_percent"] = std::move(percents);
    }
    if (i) out << ',';
    out << student.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  out << "]}\n";
}

}  // namespace veltrane
