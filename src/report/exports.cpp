#include "report/exports.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <cmath>
#include <fstream>
#include <unistd.h>

#include "core/text.h"
#include "report/grade_files.h"
#include "report/psychometric_tables.h"

namespace veltrane {

namespace {

struct FileSpec {
  unsigned format;
  const char* suffix;
};
// The order here is the order exportFileNames lists names and removeExports deletes them.
constexpr FileSpec kFiles[] = {
    {kExportCsv, "-items.csv"}, {kExportCsv, "-options.csv"}, {kExportCsv, "-students.csv"}, {kExportCsv, "-topics.csv"},
    {kExportXlsx, ".xlsx"},     {kExportJson, ".json"},        {kExportHtml, ".html"},
    {kExportGrades, "-grades.csv"}, {kExportGrades, "-moodle.csv"}, {kExportGrades, "-canvas.csv"},
};

// Writes `target` through a temporary file in the same folder; `write`
// fills the stream and returns "" or the reason it failed.
template <typename F>
std::string writeThroughTemp(const std::filesystem::path& target, F write) {
  // Appended piece by piece: GCC 12 at -O3 reports a false -Wrestrict on "." + name.
  std::string tempName(1, '.');
  // Example: target "R.json" in a process with id 1234 gives ".R.json.1234.tmp". It lives in the
  // same folder, so the rename stays on one filesystem, and two processes writing the same report
  // never share a temp file.
  tempName += target.filename().string();
  tempName += '.';
  tempName += std::to_string(::getpid());
  tempName += ".tmp";
  const std::filesystem::path temp = target.parent_path() / tempName;
  std::string error = write(temp);
  std::error_code ec;
  if (error.empty()) {
    // The rename replaces an existing target, so an old file is only ever swapped for a complete
    // new one.
    std::filesystem::rename(temp, target, ec);
    if (ec) error = ec.message();
  }
  // On any failure the temp file is removed. A failure to remove it is ignored, so the first error
  // is the one reported.
  if (!error.empty()) std::filesystem::remove(temp, ec);
  return error;
}

template <typename W>
std::string streamTo(const std::filesystem::path& path, W writer) {
  // Binary mode writes line endings exactly as the writers give them, for example the CSV files'
  // CR LF.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return std::string("cannot create the file: ") + std::strerror(errno);
  writer(out);
  // Flushing first catches buffered write failures; checking after close catches failures of the
  // final flush.
  out.flush();
  if (!out) return std::string("write failed: ") + std::strerror(errno);
  out.close();
  if (out.fail()) return std::string("write failed: ") + std::strerror(errno);
  return "";
}

// The IDs a note on students missing from the roster names; the rest are counted.
constexpr std::size_t kMissingShown = 10;

// The number the grade files of `name` get so that none replaces an earlier
// file: "" when no grade file of that name is there, else "-2", "-3", ...
std::string freeGradesNumber(const std::filesystem::path& folder, const std::string& name) {
  // Example: if "G-moodle.csv" exists, "-2" is tried next. If "G-grades-2.csv" exists, "-3" is
  // tried next. exists() with an error code counts an unreadable path as absent.
  std::string number;
  for (int n = 2; n <= 100000; ++n) {
    std::error_code ec;
    bool taken = false;
    // All four names are checked together, so every grade file of a run shares one number even if
    // only one name was taken.
    for (const char* what : {"-grades", "-moodle", "-canvas", "-not-in-roster"})
      taken = taken || std::filesystem::exists(folder / (name + what + number + ".csv"), ec);
    if (!taken) break;
    number = "-" + std::to_string(n);
  }
  return number;
}

}  // namespace

std::optional<unsigned> parseExportFormats(std::string_view text, std::string& error) {
  unsigned formats = 0;
  std::size_t from = 0;
  // The `<=` gives the text after a trailing comma its own empty name, so "csv," or an empty list
  // ends in the empty-format error.
  while (from <= text.size()) {
    std::size_t comma = text.find(',', from);
    if (comma == std::string_view::npos) comma = text.size();
    const std::string name = toUpper(trim(text.substr(from, comma - from)));
    // Names are compared in upper case but the error quotes the trimmed original. Example: "csv,
    // Grades" gives kExportCsv | kExportGrades, 17.
    if (name == "CSV") formats |= kExportCsv;
    else if (name == "XLSX") formats |= kExportXlsx;
    else if (name == "JSON") formats |= kExportJson;
    else if (name == "HTML") formats |= kExportHtml;
    else if (name == "GRADES") formats |= kExportGrades;
    else if (name == "ALL") formats |= kExportAll;
    else {
      error = name.empty() ? "empty format in '" + std::string(text) + "'"
                           : "unknown format '" + trim(text.substr(from, comma - from)) +
                                 "' (csv, xlsx, json, html, grades or all)";
      return std::nullopt;
    }
    from = comma + 1;
  }
  return formats;
}

// Lists the topics CSV whenever csv is asked for, whether or not the analysis has topics.
std::vector<std::string> exportFileNames(const std::string& reportName, unsigned formats) {
  std::vector<std::string> names;
  for (const auto& f : kFiles)
    if (formats & f.format) names.push_back(reportName + f.suffix);
  return names;
}

ExportOutcome writeExports(const ItemAnalysis& analysis, unsigned formats, const std::filesystem::path& folder,
                           const std::string& reportName, const ExportExtras& extras) {
  ExportOutcome outcome;
  auto one = [&](const std::string& suffix, auto write) {
    const std::filesystem::path target = folder / (reportName + suffix);
    const std::string error = writeThroughTemp(target, write);
    if (error.empty())
      outcome.written.push_back(target);
    else
      outcome.errors.push_back(target.string() + ": " + error);
  };
  // Turns a writer taking (analysis, stream) into the temp-path function writeThroughTemp expects.
  // The writer is captured by value and the analysis by reference.
  auto streamed = [&](void (*writer)(const ItemAnalysis&, std::ostream&)) {
    return [&analysis, writer](const std::filesystem::path& temp) {
      return streamTo(temp, [&](std::ostream& out) { writer(analysis, out); });
    };
  };
  if (formats & kExportCsv) {
    one("-items.csv", streamed(writeItemsCsv));
    one("-options.csv", streamed(writeOptionsCsv));
    one("-students.csv", streamed(writeStudentsCsv));
    if (!analysis.topics.empty()) {
      one("-topics.csv", streamed(writeTopicsCsv));
    } else {
      std::error_code ec;  // no topics now: an earlier run's file would contradict the others
      std::filesystem::remove(folder / (reportName + "-topics.csv"), ec);
      if (ec) outcome.errors.push_back((folder / (reportName + "-topics.csv")).string() + ": " + ec.message());
    }
    for (const auto& table : psychometricTables(analysis))
      one(table.fileSuffix, [&table](const std::filesystem::path& temp) {
        return streamTo(temp, [&](std::ostream& out) { writeTableCsv(table, out); });
      });
  }
  if (formats & kExportXlsx)
    one(".xlsx", [&](const std::filesystem::path& temp) { return writeXlsx(analysis, temp); });
  if (formats & kExportJson) one(".json", streamed(writeJson));
  if (formats & kExportHtml)
    one(".html", [&](const std::filesystem::path& temp) {
      return streamTo(temp, [&](std::ostream& out) { writeHtml(analysis, out, extras); });
    });
  if (formats & kExportGrades) {
    const Roster* roster = extras.roster;
    const std::string title = extras.testTitle.empty() ? reportName : extras.testTitle;
    const std::string name = extras.gradesName.empty() ? reportName : extras.gradesName;
    const auto missing = missingFromRoster(analysis, roster);
    // Chosen once, before any grade file is written, so this run's own new files do not push the
    // number up.
    const std::string number = freeGradesNumber(folder, name);
    auto grades = [&](const char* what, auto writer) {
      const std::filesystem::path target = folder / (name + what + number + ".csv");
      const std::string error =
          writeThroughTemp(target, [&](const std::filesystem::path& temp) { return streamTo(temp, writer); });
      if (error.empty())
        outcome.written.push_back(target);
      else
        outcome.errors.push_back(target.string() + ": " + error);
      // Returns the file name so the note on missing students can name the list it was written to.
      return target.filename().string();
    };
    grades("-grades", [&](std::ostream& out) { writeGradesCsv(analysis, roster, out); });
    grades("-moodle", [&](std::ostream& out) { writeMoodleCsv(analysis, roster, title, out); });
    grades("-canvas", [&](std::ostream& out) { writeCanvasCsv(analysis, roster, title, out); });
    // Example: 12 missing IDs give a note naming the first 10 and "and 2 more", with all 12 in the
    // not-in-roster file. With exactly ten, all are named in the note and no file is written.
    if (!missing.empty()) {
      std::string note = std::to_string(missing.size()) + (missing.size() == 1 ? " student" : " students") +
                         " not in " + extras.rosterName + " (written with the ID only):";
      // A long list is cut in the message and written whole beside the grades.
      for (std::size_t i = 0; i < missing.size() && i < kMissingShown; ++i) note += " " + missing[i];
      if (missing.size() > kMissingShown) {
        const std::string file = grades("-not-in-roster", [&](std::ostream& out) {
          out << "id" << kCrLf;
          for (const auto& id : missing) out << csvText(id) << kCrLf;
        });
        note += " and " + std::to_string(missing.size() - kMissingShown) + " more; all of them are in " + file;
      }
      outcome.notes.push_back(std::move(note));
    }
  }
  return outcome;
}

std::vector<std::string> removeExports(const std::filesystem::path& folder, const std::string& reportName,
                                       unsigned keep) {
  std::vector<std::string> problems;
  for (const auto& f : kFiles) {
    // Grade files are always added to `keep`, so they survive even with `keep` 0. A file that is
    // already absent makes no error.
    if ((keep | kExportGrades) & f.format) continue;
    const std::filesystem::path path = folder / (reportName + f.suffix);
    std::error_code ec;
    std::filesystem::remove(path, ec);
    if (ec) problems.push_back(path.string() + ": " + ec.message());
  }
  return problems;
}

// Nothing is appended for a value that is not finite. The 400-byte buffer holds a fixed-notation
// double of any size with up to 17 decimals.
void appendDecimal(std::string& out, double value, int decimals) {
  if (!std::isfinite(value)) return;
  char buffer[400];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  const char* begin = buffer;
  // A value that rounds to zero is written without its sign.
  if (buffer[0] == '-' && std::all_of(buffer + 1, result.ptr, [](char c) { return c == '0' || c == '.'; })) ++begin;
  out.append(begin, static_cast<std::size_t>(result.ptr - begin));
}

std::string decimalText(double value, int decimals) {
  std::string text;
  appendDecimal(text, value, decimals);
  return text;
}

// Example: 0.1234567 becomes "0.123457".
std::string csvNumber(double value) { return decimalText(value, 6); }

std::string htmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Each character is escaped on its own, so an "&" already present is escaped again rather than
  // kept as an entity.
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace veltrane
