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

// A single-precision score: the shortest text that reads back as the same
// float (not its double's binary tail), with ".0" on a whole number as the
// document type writes one; null when not finite.
void appendJsonFloat(std::string& out, float value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char buffer[64];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  out.append(buffer, static_cast<std::size_t>(end - buffer));
  if (std::find_if(buffer, end, [](char c) { return c == '.' || c == 'e' || c == 'n' || c == 'i'; }) == end) out += ".0";
}

// A double as the document type writes it (shortest text that reads back,
// ".0" on a whole number, its exponent rules); null when not finite.
void appendJsonDouble(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char buffer[64];
  const char* end = nlohmann::detail::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, static_cast<std::size_t>(end - buffer));
}

// JSON text built straight into a string, compact, with the commas placed by
// the nesting it tracks; the same bytes as the document type's dump, without
// building the document (a test's header holds thousands of values).
class JsonText {
public:
  explicit JsonText(std::string& out) : out_(out) {}
  // Names are the program's own, plain ASCII that needs no escape.
  JsonText& key(std::string_view name) {
    separate();
    out_ += '"';
    out_ += name;
    out_ += "\":";
    afterKey_ = true;
    return *this;
  }
  void open(char bracket) {
    separate();
    out_ += bracket;
    first_.push_back(true);
  }
  void close(char bracket) {
    out_ += bracket;
    first_.pop_back();
  }
  void number(double v) {
    separate();
    appendJsonDouble(out_, v);
  }
  void number(const std::optional<double>& v) { v ? number(*v) : null(); }
  void integer(long long v) {
    separate();
    out_ += std::to_string(v);
  }
  void boolean(bool v) {
    separate();
    out_ += v ? "true" : "false";
  }
  void text(std::string_view v) {
    separate();
    appendJsonString(out_, v);
  }
  void null() {
    separate();
    out_ += "null";
  }
  template <typename Range>
  void integers(const Range& values) {
    open('[');
    for (const auto v : values) integer(v);
    close(']');
  }

private:
  void separate() {
    if (afterKey_) {
      afterKey_ = false;
      return;
    }
    if (first_.empty()) return;
    if (!first_.back()) out_ += ',';
    first_.back() = false;
  }
  std::string& out_;
  std::vector<bool> first_;
  bool afterKey_ = false;
};

}  // namespace

void writeJson(const ItemAnalysis& a, std::ostream& out) {
  std::string head;
  head.reserve(1024 + a.items.size() * 768);
  JsonText j(head);
  j.open('{');
  j.key("title").text(a.title);
  if (a.optimize.empty()) j.key("optimize").null();
  else j.key("optimize").text(a.optimize);
  j.key("scoring").text(a.scoringMode == ScoringMode::KnowledgeAndJudgment ? "knowledge_and_judgment" : "knowledge_only");
  j.key("reliability_name").text(a.reliabilityName());
  j.key("test").open('{');
  j.key("n").integer(a.test.n);
  j.key("k").integer(a.test.k);
  j.key("mean").number(a.test.mean);
  j.key("sd").number(a.test.sd);
  j.key("reliability").number(a.test.reliability);
  j.key("ci95_lower").number(a.test.ciLower);
  j.key("ci95_upper").number(a.test.ciUpper);
  j.key("sem").number(a.test.sem);
  j.key("option_count").integer(a.test.optionCount);
  j.key("mastery_percent").integer(a.masteryPercent);
  j.close('}');
  j.key("score_histogram").integers(a.scoreHistogram);

  j.key("items").open('[');
  for (const auto& it : a.items) {
    j.open('{');
    j.key("item").integer(it.item);
    j.key("key").text(it.key);
    j.key("n").integer(it.n);
    j.key("p").number(it.p);
    j.key("r_it").number(it.rIt);
    j.key("r_ir").number(it.rIr);
    j.key("alpha_if_deleted").number(it.alphaIfDeleted);
    j.key("sig").text(it.sig);
    j.key("omit").number(it.omit);
    j.key("flags").open('[');
    const std::string flags = flagText(it.flags);
    for (std::size_t from = 0; from < flags.size();) {
      const std::size_t end = std::min(flags.find(';', from), flags.size());
      j.text(std::string_view(flags).substr(from, end - from));
      from = end + 1;
    }
    j.close(']');
    j.key("decision").text(it.decision);
    j.key("options").open('[');
    for (const auto& o : it.options) {
      j.open('{');
      j.key("option").text(o.option);
      j.key("is_key").boolean(o.isKey);
      j.key("n").integer(o.count);
      j.key("p").number(o.p);
      j.key("p_upper").number(o.pUpper);
      j.key("p_lower").number(o.pLower);
      j.key("r_pb").number(o.rPb);
      j.key("groups").open('[');
      for (double g : o.groups) j.number(g);
      j.close(']');
      j.close('}');
    }
    j.close(']');
    j.close('}');
  }
  j.close(']');

  j.key("stages").open('[');
  for (const auto& st : a.stages) {
    j.open('{');
    j.key("stage").integer(st.stage);
    j.key("empty").boolean(st.empty);
    j.key("items").integers(st.items);
    const auto unlessEmpty = [&st](double v) { return st.empty ? std::nullopt : std::optional<double>(v); };
    j.key("mean").number(unlessEmpty(st.mean));
    j.key("sd").number(unlessEmpty(st.sd));
    j.key("reliability").number(unlessEmpty(st.reliability));
    j.close('}');
  }
  j.close(']');
  j.key("decisions").open('[');
  for (const auto& d : a.decisions) {
    j.open('{');
    j.key("question").integer(d.question);
    j.key("decision").text(decisionWord(d.kind));
    j.key("letters").text(d.letters);
    j.key("date").text(d.date);
    j.key("reason").text(d.reason);
    j.close('}');
  }
  j.close(']');
  j.key("drop_table").open('[');
  for (const auto& d : a.dropTable) {
    j.open('{');
    j.key("removed").integer(d.removed);
    if (d.item == 0) j.key("item").null();
    else j.key("item").integer(d.item);
    j.key("reliability").number(d.reliability);
    if (d.item == 0) j.key("percent").null();
    else j.key("percent").integer(d.percent);
    j.close('}');
  }
  j.close(']');
  j.key("topics").open('[');
  for (const auto& t : a.topics) {
    j.open('{');
    j.key("topic").text(t.name);
    j.key("items").integers(t.items);
    j.key("mean_percent").number(t.meanPercent);
    j.key("reliability").number(t.reliability);
    j.close('}');
  }
  j.close(']');
  for (const auto& table : psychometricTables(a)) {
    j.key(table.jsonKey).open('[');
    for (const auto& cells : table.rows) {
      if (cells.empty()) {
        j.null();
        continue;
      }
      j.open('{');
      for (std::size_t c = 0; c < cells.size(); ++c) {
        const TableCell& cell = cells[c];
        j.key(table.header[c]);
        if (!cell.text.empty()) j.text(cell.text);
        else if (!cell.number) j.null();
        else if (cell.decimals == 0) j.integer(static_cast<long long>(*cell.number));
        else j.number(*cell.number);
      }
      j.close('}');
    }
    j.close(']');
  }
  j.key("students");
  out << head << '[';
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
  rows.reserve(std::min<std::size_t>(1u << 16, 256 + a.students.size() * 128));
  auto percents = [&rows](const char* name, auto list) {
    rows += ",\"";
    rows += name;
    rows += "\":[";
    bool first = true;
    for (float p : list) {
      if (!first) rows += ',';
      first = false;
      // Single-precision percents, written without their binary tail.
      appendJsonDouble(rows, std::round(static_cast<double>(p) * 1e6) / 1e6);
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
    appendJsonFloat(rows, s.raw);
    rows += ",\"max\":";
    rows += max;
    rows += ",\"percent\":";
    appendJsonDouble(rows, a.test.k > 0 ? static_cast<double>(s.raw) / a.test.k * 100.0 : 0.0);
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
