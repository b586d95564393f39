/*
 * Builds one feedback slip per student from the item analysis and the roster, renders each slip as
 * its own HTML page, and writes the pages plus a mail-merge CSV into one folder. buildSlips pairs
 * each grade row with the response record at the same index, so the analysis must keep its
 * responses in the students' order. slipHtml and slipFileName each work on one slip at a time.
 * writeSlipsHtml passes one shared list of taken names to every slipFileName call, so that the
 * pages get distinct names.
 */
#include "report/slips.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <unordered_map>

#include "core/csv_text.h"
#include "core/replace_file.h"
#include "core/text.h"
#include "report/exports.h"
#include "report/grade_files.h"

namespace veltrane {

std::vector<Slip> buildSlips(const ItemAnalysis& a, const Roster* roster, const SlipOptions& options) {
  const std::vector<GradeRow> rows = gradeRows(a, roster);
  const auto missing = missingFromRoster(a, roster);
  // Class mean as a percent of the item count: a mean raw score of 15 with k = 20 gives 75. A test
  // with no items gives 0 instead of dividing by zero.
  const double mean = a.test.k > 0 ? a.test.mean / a.test.k * 100.0 : 0.0;
  std::vector<Slip> slips;
  slips.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const GradeRow& g = rows[i];
    const StudentResult& s = *g.student;
    Slip slip;
    slip.id = g.id;
    slip.name = g.name;
    slip.email = g.email;
    slip.section = g.section;
    // A student counts as in the roster unless its ID appears in the list that missingFromRoster
    // returned.
    slip.inRoster = std::find(missing.begin(), missing.end(), g.id) == missing.end();
    slip.raw = s.raw;
    slip.max = a.test.k;
    slip.percent = a.test.k > 0 ? static_cast<double>(s.raw) / a.test.k * 100.0 : 0.0;
    slip.grade = a.gradeNames[s.grade];
    slip.classMeanPercent = mean;
    slip.wrongOnly = options.wrongOnly;
    for (std::size_t t = 0; t < a.topics.size(); ++t) {
      SlipTopic topic{a.topics[t].name, std::nullopt};
      // A NaN percent, or a topic beyond the end of the student's percent list, leaves the topic
      // at none. The page shows that as an empty cell and a zero-width bar.
      if (t < s.topicPercent.size() && !std::isnan(s.topicPercent[t])) topic.percent = s.topicPercent[t];
      slip.topics.push_back(std::move(topic));
    }
    // gradeRows gives one row per student, in the students' order.
    static const StudentResponses kNone;
    // A student with no response record gets the empty kNone, so its slip lists no questions.
    const StudentResponses& answers = i < a.responses.size() ? a.responses[i] : kNone;
    for (std::size_t j = 0; j < a.items.size() && j < answers.codes.size(); ++j) {
      SlipQuestion q{a.items[j].item, answers.marks[j], answers.keys[j], answers.codes[j]};
      if (options.wrongOnly && q.right()) continue;
      slip.questions.push_back(std::move(q));
    }
    slips.push_back(std::move(slip));
  }
  // Roster students by section, name, ID; the others after them in file order.
  std::stable_sort(slips.begin(), slips.end(), [](const Slip& x, const Slip& y) {
    // Roster students sort first. Two students outside the roster compare equal, so the stable
    // sort leaves them in their gradeRows order.
    if (x.inRoster != y.inRoster) return x.inRoster;
    if (!x.inRoster) return false;
    if (x.section != y.section) return x.section < y.section;
    if (x.name != y.name) return x.name < y.name;
    return x.id < y.id;
  });
  return slips;
}

std::string slipAnswerText(char answer) {
  if (answer == ' ' || answer == '\0') return "-";
  if (answer == kSeveralMarks) return "several marks";
  return std::string(1, answer);
}

std::string slipHtml(const Slip& slip, const std::string& testTitle) {
  const std::string who = slip.name.empty() ? slip.id : slip.name;
  std::string h;
  h += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + htmlEscape(testTitle) + ": " +
       htmlEscape(who) + "</title>\n<style>body{font-family:sans-serif;max-width:40em;margin:1em auto}"
       "table{border-collapse:collapse}td,th{border:1px solid #999;padding:2px 6px;text-align:left}"
       ".bar{display:inline-block;height:.8em;background:#4a7ab5}.wrong{color:#a00}</style></head><body>\n";
  h += "<h1>" + htmlEscape(testTitle) + "</h1>\n<p><b>" + htmlEscape(who) + "</b> (ID " + htmlEscape(slip.id) + ")";
  if (!slip.section.empty()) h += ", section " + htmlEscape(slip.section);
  h += "</p>\n<p>Score: " + scoreText(slip.raw) + " of " + std::to_string(slip.max) + " (" +
       decimalText(slip.percent, 1) + " %)";
  if (!slip.grade.empty()) h += ", grade " + htmlEscape(slip.grade);
  h += ". Class mean: " + decimalText(slip.classMeanPercent, 1) + " %.</p>\n";
  if (!slip.topics.empty()) {
    h += "<h2>Topics</h2>\n<table><tr><th>topic</th><th>%</th><th></th></tr>\n";
    for (const auto& t : slip.topics) {
      // The bar is 1.5 px per percent, so 100 % draws 150 px and 40 % draws 60 px. A topic without
      // a percent gets an empty cell and a 0 px bar.
      h += "<tr><td>" + htmlEscape(t.name) + "</td><td>" + (t.percent ? decimalText(*t.percent, 0) : "") +
           "</td><td><span class=\"bar\" style=\"width:" + decimalText(t.percent.value_or(0) * 1.5, 0) +
           "px\"></span></td></tr>\n";
    }
    h += "</table>\n";
  }
  h += "<h2>Questions</h2>\n<table><tr><th>question</th><th>your answer</th><th>key</th><th></th></tr>\n";
  for (const auto& q : slip.questions) {
    const std::string answer = htmlEscape(slipAnswerText(q.answer));
    // A row that is not right gets the red "wrong" class. Its status reads "blank" for code '1'
    // and "wrong" for any other code.
    h += std::string("<tr") + (q.right() ? "" : " class=\"wrong\"") + "><td>" + std::to_string(q.item) + "</td><td>" +
         answer + "</td><td>" + htmlEscape(q.key) + "</td><td>" + (q.right() ? "right" : q.code == '1' ? "blank" : "wrong") +
         "</td></tr>\n";
  }
  h += "</table>\n</body></html>\n";
  return h;
}

std::string slipFileName(const std::string& id, std::vector<std::string>& taken) {
  std::string base;
  for (char c : id)
    base += (std::isalnum(static_cast<unsigned char>(c)) && static_cast<unsigned char>(c) < 0x80) || c == '-' || c == '_' ? c : '_';
  if (base.empty()) base = "student";
  std::string name = base + ".html";
  // Names are compared in upper case, so IDs "a-1" and then "A-1" give "a-1.html" and
  // "A-1-2.html".
  for (int n = 2; std::find(taken.begin(), taken.end(), toUpper(name)) != taken.end(); ++n)
    name = base + "-" + std::to_string(n) + ".html";
  // The upper-case form is recorded, so later calls that share the same vector see this name as
  // taken.
  taken.push_back(toUpper(name));
  return name;
}

SlipHtmlOutcome writeSlipsHtml(const std::vector<Slip>& slips, const std::string& testTitle,
                               const std::filesystem::path& folder) {
  SlipHtmlOutcome outcome;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // When the folder cannot be made, nothing is written and the folder's error is the only entry.
  if (ec) {
    outcome.errors.push_back(folder.string() + ": " + ec.message());
    return outcome;
  }
  auto write = [&](const std::filesystem::path& target, const std::string& bytes) {
    // A failed page is recorded and the loop goes on, so one file that cannot be written does not
    // stop the others.
    if (replaceFile(target, bytes, workingNameFor(target)))
      outcome.written.push_back(target);
    else
      outcome.errors.push_back(target.string() + ": cannot be written");
  };
  std::vector<std::string> taken;
  std::string merge = std::string("email,name,subject,file") + kCrLf;
  for (const auto& slip : slips) {
    const std::string file = slipFileName(slip.id, taken);
    write(folder / file, slipHtml(slip, testTitle));
    // The merge row is added whether or not its page was written. Every field goes through
    // csvText, and each row ends in CR LF.
    merge += csvText(slip.email) + "," + csvText(slip.name) + "," + csvText(testTitle + ": your results") + "," +
             csvText(file) + kCrLf;
  }
  // The merge file is written after all the pages, so when it succeeds it is the last entry of
  // written.
  write(folder / "mail-merge.csv", merge);
  return outcome;
}

}  // namespace veltrane
