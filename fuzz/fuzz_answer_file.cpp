// An answer file's bytes through both of its readers, in memory: the lines
// the Process command takes (readAnswerLines, as a first and as a later
// file, under both notes rules) and the class `veltrane stats` takes
// (readStatsInput). Byte 0 picks the options. Checks: the readers agree on
// the student lines and the key line; nothing is lost from the data part;
// a refusal names the file. The whole run over files is fuzz_process.
#include <cstdint>
#include <string>
#include <vector>

#include "core/text_writer.h"
#include "fuzz_support.h"
#include "input/answer_files.h"
#include "run/stats_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace veltrane;
  if (size < 1) return 0;
  const std::uint8_t config = data[0];
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::vector<std::string> lines = splitLines(text);

  std::size_t dataLines = 0;  // lines before the first blank one
  while (dataLines < lines.size() && classifyLine(lines[dataLines]) != LineKind::Separator) ++dataLines;

  AnswerFileContent first;
  for (bool firstFile : {true, false})
    for (NotesRule rule : {NotesRule::TakeAll, NotesRule::TakeUnlessNotesExist}) {
      // An earlier file's notes matter only where they stand.
      const char* earlier = rule == NotesRule::TakeAll ? "" : "notes of an earlier file\r\n";
      {
        std::string notes = earlier;
        const AnswerFileContent c = readAnswerLines(lines, firstFile, rule, notes);
        if (c.overLimit) {
          if (static_cast<int>(c.students.size()) != kStudentLimit + 1) fuzz::fail("the limit stopped at the wrong line");
          continue;
        }
        // Every data line is a student or a special line; the notes are
        // the rest of the file, unless an earlier file's notes stand.
        std::size_t special = 0;
        for (std::size_t i = 0; i < dataLines; ++i) special += classifyLine(lines[i]) != LineKind::Student;
        if (c.students.size() + special != dataLines) fuzz::fail("a data line was lost");
        if (!firstFile && !c.weightLine.empty()) fuzz::fail("a later file gave a weight line");
        const bool keepsOld = rule == NotesRule::TakeUnlessNotesExist && *earlier;
        if (keepsOld && notes != earlier) fuzz::fail("notes replaced where the earlier file's stand");
        if (firstFile && rule == NotesRule::TakeAll) first = c;
      }
    }

  OptionSettings options = defaultOptionSettings();
  static const char* const kAdv[] = {"KR20", "Co a", "Answ", ""};
  options.advAnaly = kAdv[config & 3];
  try {
    const ItemAnalysisInput in = readStatsInput(std::vector<AnswerText>{{"A.ANS", std::move(text)}}, options);
    if (first.keyLine.empty()) fuzz::fail("stats found a key line the intake did not");
    if (!first.overLimit && static_cast<std::size_t>(in.studentCount()) != first.students.size())
      fuzz::fail("the readers disagree on the number of students");
    if (in.answers.size() != static_cast<std::size_t>(in.studentCount()) * static_cast<std::size_t>(in.itemCount))
      fuzz::fail("the answers are not one row per student");
  } catch (const StatsInputError& e) {
    if (std::string(e.what()).rfind("A.ANS: ", 0) != 0) fuzz::fail(std::string("a refusal that names no file: ") + e.what());
  }
  return 0;
}
