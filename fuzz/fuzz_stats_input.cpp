// Answer files through `veltrane stats`' reader, the item analysis and the
// CSV and JSON writers, all in memory: any bytes give a StatsInputError
// naming the file, or an analysis whose numbers are finite and whose JSON is
// valid. Two files are split at byte 0x1E; byte 0 picks the options. The
// HTML and XLSX writers, slower, are fuzzed end to end by fuzz_process.
#include <algorithm>
#include <cmath>
#include <sstream>

#include <nlohmann/json.hpp>

#include "fuzz_support.h"
#include "report/exports.h"
#include "run/stats_input.h"

namespace {

void checkFinite(double v, const char* what) {
  if (!std::isfinite(v)) veltrane::fuzz::fail(std::string("not finite: ") + what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace veltrane;
  if (size == 0) return 0;
  const std::uint8_t choice = data[0];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<AnswerText> files;
  const auto split = text.find('\x1e');
  files.push_back({"A.ANS", text.substr(0, split)});
  if (split != std::string::npos) files.push_back({"B.ANS", text.substr(split + 1)});

  OptionSettings options = defaultOptionSettings();
  static const char* const kAdv[] = {"KR20", "Co a", "Answ", ""};
  options.advAnaly = kAdv[choice & 3];
  options.masteryPercent = (choice >> 2) * 2;
  try {
    const ItemAnalysis a = analyseItems(readStatsInput(files, options));
    checkFinite(a.test.mean, "mean");
    checkFinite(a.test.sd, "sd");
    checkFinite(a.test.reliability, "reliability");
    checkFinite(a.test.sem, "sem");
    if (a.test.ciLower) checkFinite(*a.test.ciLower, "ci");
    for (const auto& it : a.items) {
      checkFinite(it.rIt, "r_it");
      checkFinite(it.rIr, "r_ir");
      checkFinite(it.alphaIfDeleted, "alpha_if_deleted");
      if (it.p < 0 || it.p > 1) fuzz::fail("p out of range");
      for (const auto& o : it.options) checkFinite(o.rPb, "r_pb");
    }
    std::ostringstream json, csv;
    writeJson(a, json);
    if (!nlohmann::json::accept(json.str())) fuzz::fail("the JSON does not parse");
    writeItemsCsv(a, csv);
    writeOptionsCsv(a, csv);
    // One row per student after the header.
    std::ostringstream students;
    writeStudentsCsv(a, students);
    const std::string rows = students.str();
    if (static_cast<std::size_t>(std::count(rows.begin(), rows.end(), '\n')) != a.students.size() + 1)
      fuzz::fail("a student row lost or split in the CSV");
  } catch (const StatsInputError& e) {
    // A refusal names the file it is about.
    const std::string what = e.what();
    if (what.rfind("A.ANS", 0) != 0 && what.rfind("B.ANS", 0) != 0 && what != "no answer file")
      fuzz::fail("a refusal that names no file: " + what);
  }
  return 0;
}
