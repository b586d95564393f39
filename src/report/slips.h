// Feedback slips: one per student, what they got right and wrong, their topic
// percents, and where they stand. The model is plain data built from the item
// analysis (run with keepResponses) and the roster; renderers (HTML here, the
// PDF in the Qt layer) draw it and compute nothing.
//
// Order: students the roster knows, by section, then name, then ID; then the
// students it lacks, in answer-file order. A slip holds that student's data
// and the class mean, nothing of another student.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "analysis/item_analysis.h"
#include "input/roster.h"

namespace veltrane {

struct SlipQuestion {
  int item = 0;       // question number as the analysis shows it
  char answer = ' ';  // the student's mark; ' ' omitted
  std::string key;    // the accepted letters for the student's version
  char code = '0';    // the scoring's response code: '2' right, '1' blank, '0' wrong
  bool right() const { return code == '2'; }
};

struct SlipTopic {
  std::string name;
  std::optional<double> percent;  // none for a topic without scored items
};

struct Slip {
  std::string id, name, email, section;
  bool inRoster = false;
  double raw = 0;
  int max = 0;
  double percent = 0;
  std::string grade;
  double classMeanPercent = 0;
  std::vector<SlipTopic> topics;
  std::vector<SlipQuestion> questions;  // every scored question, in order
  bool wrongOnly = false;               // questions lists only those not right
};

struct SlipOptions {
  bool wrongOnly = false;  // list only the questions not answered right
};

// A student's answer as a slip writes it: "-" for a blank, "several marks"
// for kSeveralMarks (Z), else the mark itself.
std::string slipAnswerText(char answer);

// Requires an analysis made with keepResponses (else the questions are empty).
std::vector<Slip> buildSlips(const ItemAnalysis& a, const Roster* roster, const SlipOptions& options = {});

// One self-contained HTML page (inline CSS, no script, no link), every text escaped.
std::string slipHtml(const Slip& slip, const std::string& testTitle);
// A file name for the student's page: the ID with every character outside
// A-Z a-z 0-9 - _ replaced by "_", then ".html"; numbered when taken.
std::string slipFileName(const std::string& id, std::vector<std::string>& taken);

struct SlipHtmlOutcome {
  std::vector<std::filesystem::path> written;  // the pages, then mail-merge.csv
  std::vector<std::string> errors;             // "<file>: <reason>"
};
// Writes one page per slip into `folder` (created) and `folder/mail-merge.csv`
// (email,name,subject,file), each through a working name.
SlipHtmlOutcome writeSlipsHtml(const std::vector<Slip>& slips, const std::string& testTitle,
                               const std::filesystem::path& folder);

}  // namespace veltrane
