/*
 * Turns a class export into answer files. prepareImport reads the export, and an optional separate
 * key, whole and parses them with readExport. planImport then builds every file's content, the
 * user messages and the roster entries in memory without touching the disk. existingFiles lists
 * the files a plan would replace, and writePlan writes every planned file to a temporary name
 * before renaming them into place. IDs are cleaned, cut to nine columns and kept unique across all
 * versions.
 */
#include "input/import_answer_file.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>
#include <system_error>

#include "core/app_folder.h"
#include "core/text.h"
#include "input/answer_files.h"

namespace veltrane::import {

namespace {

constexpr std::size_t kIdWidth = 9;  // columns 1-9 of an answer line


// The first bytes of `s`, at most `width`, never ending inside a UTF-8 character.
std::string cutAt(const std::string& s, std::size_t width) {
  if (s.size() <= width) return s;
  std::size_t cut = width;
  while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
  return s.substr(0, cut);
}

// `id` cut so that "-<number>" fits behind it in 9 columns.
std::string numbered(const std::string& id, int number) {
  // For "ABCDEFGHIJ" and number 2, the suffix "-2" leaves 7 columns, which gives "ABCDEFG-2".
  const std::string suffix = std::string(1, '-').append(std::to_string(number));
  // trimRight removes a blank left at the cut: "AB CD" cut to 3 gives "AB-2", not "AB -2".
  return trimRight(cutAt(id, kIdWidth - suffix.size())) + suffix;
}

}  // namespace

std::string cutId(std::string_view id) {
  std::string clean;
  // Control bytes become blanks, not gaps; the cut to 9 bytes can leave a trailing blank, which
  // trimRight removes.
  for (char c : trimSpace(id)) clean += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? ' ' : c;
  return trimRight(cutAt(clean, kIdWidth));
}

std::string safeName(std::string_view text, std::size_t longest) {
  std::string out;
  for (const char c : text.substr(0, std::min(longest, text.size()))) {
    const auto u = static_cast<unsigned char>(c);
    // The ASCII limit keeps locale letters above 127 out; every other byte becomes "_", so "Form
    // A.1" gives "Form_A_1".
    out += (u < 128 && std::isalnum(u)) || c == '-' || c == '_' ? c : '_';
  }
  return out;
}

std::string answerStem(const std::filesystem::path& source) {
  std::string stem = safeName(source.stem().string());
  return stem.empty() ? "IMPORT" : stem;
}

ImportPlan planImport(const ImportedClass& imported, const std::string& stem, const std::string& shownName) {
  ImportPlan plan;
  // One set serves all versions, so an ID met again in a later version is renamed there too.
  std::set<std::string> taken;       // IDs written so far, padded to 9 columns
  std::vector<std::pair<std::string, int>> firstLine;  // ID -> the line that has it
  // Returns the first line recorded for the ID, or 0 when it is not recorded.
  auto lineOf = [&](const std::string& id) {
    for (const auto& [i, l] : firstLine)
      if (i == id) return l;
    return 0;
  };
  std::set<std::string> namesUpper;
  for (const auto& v : imported.versions) {
    std::string name = stem;
    if (imported.versions.size() > 1) {
      name += '_';
      name += v.name.empty() ? std::string("primary") : safeName(v.name);
    }
    // Names are compared in upper case: stem QUIZ with versions "A" and "a" gives QUIZ_A, then
    // QUIZ_2.
    for (int n = 2; namesUpper.count(toUpper(name)) != 0; ++n) name = stem + "_" + std::to_string(n);
    namesUpper.insert(toUpper(name));
    name += ".ANS";

    // A key line and a weight line of one "A" per question, with the heads classifyLine reads as
    // key and weight.
    std::string content = "999000111 " + v.key + kCrLf;
    content += "999000222 " + repeat('A', static_cast<int>(v.key.size())) + kCrLf;
    for (const auto& s : v.students) {
      std::string id = cutId(s.id);
      if (id.empty()) refuse(shownName, s.line, "expected a student ID or a name, found neither");
      // The ID is padded and followed by " A" to test it the way the answer line will read;
      // "999000111" would read as a key line.
      if (classifyLine(padRight(id, static_cast<int>(kIdWidth)) + " A") != LineKind::Student)
        refuse(shownName, s.line, "expected a student ID, found \"" + id + "\", which reads as a key or control line");
      if (taken.count(padRight(id, static_cast<int>(kIdWidth))) != 0) {
        std::string renamed;
        // "SMITH" when taken becomes "SMITH-2", then "SMITH-3" if that is taken as well.
        for (int n = 2; renamed.empty() || taken.count(padRight(renamed, static_cast<int>(kIdWidth))) != 0; ++n) renamed = numbered(id, n);
        plan.messages.push_back(shownName + ":" + std::to_string(s.line) + ": ID \"" + id + "\" is taken by line " +
                                std::to_string(lineOf(id)) + "; written as \"" + renamed + "\"");
        id = renamed;
      }
      taken.insert(padRight(id, static_cast<int>(kIdWidth)));
      // A roster entry is made only when some detail is filled in, and it carries the final ID,
      // renamed or not.
      if (const StudentDetails& p = s.person;
          !(p.name + p.firstName + p.lastName + p.email + p.section + p.sisId + p.canvasId).empty())
        // A school ID that became the answer file's ID whole needs no column of its own.
        plan.roster.push_back(RosterEntry{id, p.name, p.firstName, p.lastName, p.email, p.section,
                                          p.sisId == id ? std::string() : p.sisId, p.canvasId});
      firstLine.emplace_back(id, s.line);
      // ID in columns 1-9, a blank head in column 10, and marks from column 11.
      content += padRight(id, static_cast<int>(kIdWidth)) + " " + s.marks + kCrLf;
    }
    plan.answerFiles.push_back(name);
    plan.files.push_back(PlannedFile{name, content});
  }
  if (imported.severalMarks > 0)
    plan.messages.push_back(shownName + ": " + std::to_string(imported.severalMarks) +
                            (imported.severalMarks == 1 ? " answer has several marks and counts"
                                                        : " answers have several marks and count") +
                            " as wrong (written as \"" + std::string(1, kSeveralMarks) + "\")");
  if (!imported.optionTexts.empty()) {
    std::string csv = std::string("question,letter,text") + kCrLf;
    for (const auto& o : imported.optionTexts)
      csv += std::to_string(o.question) + "," + std::string(1, o.letter) + "," + csvField(o.text) + kCrLf;
    plan.files.push_back(PlannedFile{stem + ".options.csv", csv});
    plan.messages.push_back(shownName + ": the answer text of each letter is in " + stem + ".options.csv");
  }
  // The notes from reading come after the plan's own messages.
  plan.messages.insert(plan.messages.end(), imported.notes.begin(), imported.notes.end());
  return plan;
}

std::vector<std::string> existingFiles(const std::filesystem::path& answers, const ImportPlan& plan) {
  std::vector<std::string> found;
  for (const auto& f : plan.files) {
    const auto existing = findNoCase(answers, f.name);
    // The name is reported as it is on disk, so a difference in case shows.
    if (!existing.empty()) found.push_back(existing.filename().string());
  }
  return found;
}

void writePlan(const std::filesystem::path& answers, const ImportPlan& plan) {
  std::error_code ec;
  std::filesystem::create_directories(answers, ec);
  if (ec) refuse(answers.string(), 0, "cannot create the folder: " + ec.message());
  std::vector<std::filesystem::path> temps;
  auto removeTemps = [&] {
    for (const auto& t : temps) std::filesystem::remove(t, ec);
  };
  for (const auto& f : plan.files) {
    // Not "<name>.ANS...": the file lists would show a half-written file.
    const auto temp = answers / ("~import-" + std::to_string(temps.size() + 1) + ".tmp");
    temps.push_back(temp);
    // Binary mode writes the CR LF line ends unchanged.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << f.content;
    out.close();
    if (!out) {
      removeTemps();
      refuse(temp.string(), 0, "cannot be written");
    }
  }
  // Renaming starts only after every temporary file is written, so a failed write leaves the
  // existing answer files untouched.
  for (std::size_t i = 0; i < plan.files.size(); ++i) {
    auto target = answers / plan.files[i].name;
    const auto existing = findNoCase(answers, plan.files[i].name);
    // A file whose name differs only in case, such as "quiz.ans" for "QUIZ.ANS", is removed so the
    // folder does not keep both.
    if (!existing.empty() && existing != target) std::filesystem::remove(existing, ec);
    std::filesystem::rename(temps[i], target, ec);
    if (ec) {
      // Files already renamed stay in place; only the temporaries still present are removed.
      removeTemps();
      refuse(target.string(), 0, "cannot be written: " + ec.message());
    }
  }
}

}  // namespace veltrane::import

namespace veltrane::import {

namespace {

// Exports are small; anything larger is not one.
constexpr std::uintmax_t kMaxExportBytes = 64u << 20;

std::string readWhole(const std::filesystem::path& path) {
  const std::string shown = path.filename().string();
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) refuse(shown, 0, "expected a file, found a folder");
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) refuse(shown, 0, "cannot be read: " + ec.message());
  // size >> 20 gives whole megabytes rounded down: 70,000,000 bytes shows as 66.
  if (size > kMaxExportBytes) refuse(shown, 0, "expected an export of at most 64 MB, found " + std::to_string(size >> 20) + " MB");
  std::ifstream in(path, std::ios::binary);
  if (!in) refuse(shown, 0, "cannot be read");
  // In binary mode the stream iterators take every byte unchanged.
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) refuse(shown, 0, "cannot be read");
  return text;
}

}  // namespace

ImportPlan prepareImport(const ImportRequest& request) {
  std::optional<SeparateKey> key;
  // The key file is read and parsed before the export, so a bad key is reported first.
  if (request.key) key = readSeparateKey(readWhole(*request.key), request.key->filename().string());
  const std::string shown = request.source.filename().string();
  const ImportedClass imported = readExport(readWhole(request.source), shown, request.format, key);
  return planImport(imported, answerStem(request.source), shown);
}

}  // namespace veltrane::import
