// The grade key (GradeKey of PXOpt.INI), in memory: parsed and labelled, then
// used to grade a fixed class of every score from 0 to 100 %. Byte 0 picks
// the scoring mode; the rest is the key's text. Checks: every label is 19
// characters; a key that parses grades every student, with a grade the
// analysis names, and never a lower grade for a higher score. The whole run
// over files is fuzz_process.
#include <cstdint>
#include <string>

#include "analysis/critical_r.h"
#include "analysis/grades.h"
#include "analysis/item_analysis.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace veltrane;
  if (size < 1) return 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  GradeKey key;
  if (parseGradeKey(text, key)) return 0;  // refused, with its reason
  for (int row = 0; row < kGradeLineCount; ++row)
    if (gradeLabel(key, row).size() != 19) fuzz::fail("a grade label is not 19 characters");

  // Eleven students of a ten-question test, 0 to 10 right (with a blank
  // in place of a wrong answer for the odd ones).
  ItemAnalysisInput in;
  in.scoringMode = data[0] & 1 ? ScoringMode::KnowledgeAndJudgment : ScoringMode::KnowledgeOnly;
  in.itemCount = 10;
  in.scored = std::string(10, '1');
  in.versionKeys = {"ABCDABCDAB"};
  for (int right = 0; right <= 10; ++right) {
    std::string marks = std::string("ABCDABCDAB").substr(0, static_cast<std::size_t>(right));
    marks += std::string(static_cast<std::size_t>(10 - right), right % 2 ? ' ' : 'E');
    in.addStudent("S" + std::to_string(right), 0, marks);
  }
  in.gradeKey = key;
  in.criticalR = CriticalRTable::instance().valuesFor(in.studentCount());
  const ItemAnalysis a = analyseItems(in);
  for (const StudentResult& s : a.students)
    if (s.grade >= a.gradeNames.size()) fuzz::fail("a grade the analysis does not name");
  for (const StudentResult& higher : a.students)
    for (const StudentResult& lower : a.students)
      if (higher.raw > lower.raw && higher.grade > lower.grade) fuzz::fail("a higher score with a lower grade");
  return 0;
}
