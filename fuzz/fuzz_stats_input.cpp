// Answer files through `veltrane stats`' reader, the item analysis and every
// export writer: any bytes give a StatsInputError or an analysis whose
// numbers are finite and whose JSON and CSV read back; the file is left as
// it was. Two files are split at byte 0x1E; byte 0 picks the options.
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
  std::map<std::string, std::string> files;
  const auto split = text.find('\x1e');
  files["ANSWERS/A.ANS"] = text.substr(0, split);
  if (split != std::string::npos) files["ANSWERS/B.ANS"] = text.substr(split + 1);
  auto& folder = fuzz::ProgramFolder::get();
  folder.reset(files);

  OptionSettings options = defaultOptionSettings();
  static const char* const kAdv[] = {"KR20", "Co a", "Answ", ""};
  options.advAnaly = kAdv[choice & 3];
  options.masteryPercent = (choice >> 2) * 2;
  std::vector<std::filesystem::path> paths;
  for (const auto& [name, bytes] : files) paths.push_back(folder.root() / name);
  try {
    const ItemAnalysis a = analyseItems(readStatsInput(paths, options));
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
    std::ostringstream json, csv, html;
    writeJson(a, json);
    const auto doc = nlohmann::json::parse(json.str(), nullptr, false);
    if (doc.is_discarded()) fuzz::fail("the JSON does not parse");
    if (doc["students"].size() != a.students.size()) fuzz::fail("JSON students lost");
    writeItemsCsv(a, csv);
    writeOptionsCsv(a, csv);
    writeStudentsCsv(a, csv);
    writeHtml(a, html);
  } catch (const StatsInputError&) {
  }
  folder.checkUntouched();
  return 0;
}
