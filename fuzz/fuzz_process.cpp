// The Process command end to end, over files in a program folder: intake,
// key preparation, the six stages, the report and the checks that hold after
// every run (fuzz_support.h); and `veltrane stats` over the same answer files
// with every export (HTML and XLSX included), written into RESULTS. Slower
// than the in-memory targets, it is the one that sees the folder: nothing
// outside RESULTS may change.
// Byte 0 chooses the options (fuzz_support.h); byte 1 the run:
//   0  one answer file, A.ANS
//   1  two versions without index files: A.ANS and B.ANS
//   2  two versions merged through index files: A.ANS, B.ANS, A.IAI, B.IAI
//      (the reference is A.IAI)
//   3  one answer file of a fixed class graded by the grade key given
// The rest is split at record separators (ASCII 30) into those files (for
// run 3: the grade key).
#include "fuzz_support.h"
#include "report/exports.h"
#include "run/stats_input.h"

namespace {

// Twelve students of a ten-question test, every score from 0 to 100%.
const char* const kClass =
    "S01       ABCDABCDAB\r\nS02       ABCDABCDAA\r\nS03       ABCDABCDCC\r\nS04       ABCDABCBBB\r\n"
    "S05       ABCDABAAAA\r\nS06       ABCDA DDDDD\r\nS07       ABCDDDDDDD\r\nS08       ABCCCCCCCC\r\n"
    "S09       ABBBBBBBBB\r\nS10       AAAAAAAAAA\r\nS11       DDDDDDDDDD\r\nS12       CCDD  BBAA\r\n"
    "999000111 ABCDABCDAB\r\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace veltrane;
  if (size < 2) return 0;
  OptionSettings options = fuzz::optionsFromByte(data[0]);
  const int run = data[1] & 3;
  const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
  std::map<std::string, std::string> files;
  ProcessRequest request;
  if (run == 0) {
    files["ANSWERS/A.ANS"] = text;
    request.answerFiles = {"A.ANS"};
  } else if (run == 1) {
    auto parts = fuzz::splitParts(text, 2);
    parts.resize(2);
    files["ANSWERS/A.ANS"] = parts[0];
    files["ANSWERS/B.ANS"] = parts[1];
    request.answerFiles = {"A.ANS", "B.ANS"};
  } else if (run == 2) {
    auto parts = fuzz::splitParts(text, 4);
    parts.resize(4);
    files = {{"ANSWERS/A.ANS", parts[0]}, {"ANSWERS/B.ANS", parts[1]}, {"IAINDEX/A.IAI", parts[2]}, {"IAINDEX/B.IAI", parts[3]}};
    request = ProcessRequest{{"A.ANS", "B.ANS"}, "A.IAI"};
  } else {
    files["ANSWERS/G.ANS"] = kClass;
    options.gradeKey = text;
    request.answerFiles = {"G.ANS"};
  }
  fuzz::ProgramFolder& folder = fuzz::ProgramFolder::get();
  folder.reset(files);
  fuzz::runProcess(options, request);

  std::vector<std::filesystem::path> paths;
  for (const auto& name : request.answerFiles) paths.push_back(folder.root() / "ANSWERS" / name);
  try {
    const ItemAnalysis a = analyseItems(readStatsInput(paths, options));
    const ExportOutcome outcome = writeExports(a, kExportAll, folder.root() / "RESULTS", "stats");
    if (!outcome.ok()) fuzz::fail("an export failed: " + outcome.errors.front());
  } catch (const StatsInputError&) {
  }
  folder.checkUntouched();
  return 0;
}
