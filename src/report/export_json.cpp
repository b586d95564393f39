// The JSON document: the whole analysis, students streamed one by one so a
// large class never exists twice in memory.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/encoding.h"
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

// A JSON string as the document's serializer writes it; text that is not
// valid UTF-8 goes through the serializer itself (which replaces bad bytes).
void appendJsonString(std::string& out, std::string_view text) {
  if (!isValidUtf8(text)) {
    out += Json(std::string(text)).dump(-1, ' ', false, Json::error_handler_t::replace);
    return;
  }
  static const char* const kHex = "0123456789abcdef";
  out += '"';
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (u < 0x20) {
          out += "\\u00";
          out += kHex[u >> 4];
          out += kHex[u & 15];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

// The shortest text that reads back as the same number (of the type given),
// with ".0" on a whole number as the serializer writes it; null when not finite.
template <typename T>
void appendJsonNumber(std::string& out, T value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char buffer[64];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  out.append(buffer, static_cast<std::size_t>(end - buffer));
  if (std::find_if(buffer, end, [](char c) { return c == '.' || c == 'e' || c == 'n' || c == 'i'; }) == end) out += ".0";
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
  std::vector<std::string> grades;
  for (const auto& name : a.gradeNames) {
    grades.emplace_back();
    appendJsonString(grades.back(), name);
  }
  const std::string max = std::to_string(a.test.k);
  // Written by hand rather than through the document type: a class can hold
  // 100,000 students. Rows are built in one buffer that goes out in large pieces.
  std::string rows;
  rows.reserve(1u << 16);
  auto percents = [&rows](const char* name, auto list) {
    rows += ",\"";
    rows += name;
    rows += "\":[";
    bool first = true;
    for (float p : list) {
      if (!first) rows += ',';
      first = false;
      // Single-precision percents, written without their binary tail.
      appendJsonNumber(rows, std::round(static_cast<double>(p) * 1e6) / 1e6);
    }
    rows += ']';
  };
  for (std::size_t i = 0; i < a.students.size(); ++i) {
    const StudentResult& s = a.students[i];
    if (i) rows += ',';
    rows += "{\"id\":";
    appendJsonString(rows, s.id);
    rows += ",\"version\":\"";
    rows += static_cast<char>('A' + s.version);
    rows += "\",\"answered\":";
    rows += std::to_string(s.answered);
    rows += ",\"raw\":";
    appendJsonNumber(rows, s.raw);
    rows += ",\"max\":";
    rows += max;
    rows += ",\"percent\":";
    appendJsonNumber(rows, a.test.k > 0 ? static_cast<double>(s.raw) / a.test.k * 100.0 : 0.0);
    rows += ",\"grade\":";
    rows += grades[s.grade];
    if (staged) percents("stage_percent", s.stagePercent);
    if (!a.topics.empty()) percents("topic_percent", s.topicPercent);
    rows += '}';
    if (rows.size() >= (1u << 16) - 1024) {
      out.write(rows.data(), static_cast<std::streamsize>(rows.size()));
      rows.clear();
    }
  }
  out.write(rows.data(), static_cast<std::streamsize>(rows.size()));
  out << "]}\n";
}

}  // namespace veltrane
