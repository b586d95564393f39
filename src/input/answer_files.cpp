/*
 * Reads answer files and item-analysis index files. classifyLine sorts a line by its first nine
 * characters. readAnswerLines uses it to split a file into a data part and notes at the first
 * blank line. openAnswerFile keeps retrying the read until it succeeds or the user cancels.
 * parseIndexLines takes item lines and key characters from fixed positions.
 */
#include "input/answer_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/text_writer.h"
#include "core/program_end.h"
#include "core/text.h"

namespace veltrane {

LineKind classifyLine(std::string_view line) {
  // Called for every line of files of 100,000 students: no copies.
  if (line.find_first_not_of(' ') == std::string_view::npos) return LineKind::Separator;
  // On a line shorter than nine characters, substr returns the whole line, so a short line such as
  // "999" matches no head and counts as a student.
  const std::string_view head = line.substr(0, 9);
  if (head == "999000111" || head == "999001111") return LineKind::Key;
  // The size test keeps substr(6) from throwing on shorter heads; "999123222" and "999000222" are
  // both weight lines.
  if (head.substr(0, 3) == "999" && head.size() > 6 && head.substr(6) == "222") return LineKind::Weight;
  if (head == "999000333") return LineKind::Line333;
  if (head == "999000444") return LineKind::Line444;
  if (head == "999000555") return LineKind::Line555;
  if (head == "999000666") return LineKind::Line666;
  return LineKind::Student;
}

AnswerFileContent readAnswerLines(const std::vector<std::string>& lines, bool firstFile, NotesRule rule,
                                  std::string& notes) {
  AnswerFileContent c;
  std::size_t i = 0;
  for (; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const LineKind kind = classifyLine(line);
    if (kind == LineKind::Separator) break;
    switch (kind) {
      case LineKind::Key: c.keyLine = line; break;
      case LineKind::Weight: if (firstFile) c.weightLine = line; break;
      case LineKind::Line333: if (firstFile) c.line333 = line; break;
      case LineKind::Line444: if (firstFile) c.line444 = line; break;
      case LineKind::Line555: if (firstFile) c.line555 = line; break;
      case LineKind::Line666: if (firstFile) c.line666 = line; break;
      case LineKind::Student:
        c.students.push_back(line);
        // The line over the limit is kept, and the rest of the file, notes included, is not read.
        if (static_cast<int>(c.students.size()) > kStudentLimit) {
          c.overLimit = true;
          return c;
        }
        break;
      case LineKind::Separator: break;
    }
  }
  // A file with no blank line has no notes.
  if (i >= lines.size()) return c;
  // lines[i] is the first blank line: the rest of the file is notes.
  if (rule == NotesRule::TakeUnlessNotesExist && !notes.empty()) return c;
  // The separating blank line itself is skipped, but any later blank lines go into the notes.
  for (++i; i < lines.size(); ++i) notes += lines[i] + kCrLf;
  return c;
}

std::string answerOpenErrorText(int error) {
  if (error == EACCES || error == EPERM)
    return std::string("Permission Denied: Close the word processor using this file so Veltrane can use it.  ") +
           "Then click OK to continue.  Click Cancel to exit Veltrane.";
  return "Error: " + numText(error) + "  " + std::strerror(error);
}

namespace {

// Reads the whole file; 0 on success, else the errno of the failed open.
int tryReadLines(const std::filesystem::path& path, std::vector<std::string>& lines) {
  if (path.empty()) return ENOENT;
  errno = 0;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  // If fopen fails without setting errno, EIO is used so that a failure never reads as 0.
  if (f == nullptr) return errno != 0 ? errno : EIO;
  // The open only probes for an errno; readTextLines opens the file again.
  std::fclose(f);
  // fopen can succeed on a folder, so folders are caught separately.
  if (std::filesystem::is_directory(path)) return EISDIR;
  return readTextLines(path, lines) ? 0 : EIO;
}

}  // namespace

std::vector<std::string> openAnswerFile(Context& ctx, const std::string& name) {
  std::vector<std::string> lines;
  for (;;) {
    const int error = tryReadLines(findNoCase(ctx.folder.answers(), name), lines);
    if (error == 0) return lines;
    const Answer a = ctx.ui.message("Answer File not Avaiable", answerOpenErrorText(error), Icon::Critical,
                                    Buttons::OkCancel, Answer::Cancel);
    if (a != Answer::Ok) throw ProgramEnd{1};
  }
}

std::string countField(int count) { return padRight(std::to_string(count), 4); }

IndexFileContent parseIndexLines(const std::vector<std::string>& lines) {
  IndexFileContent c;
  const std::size_t n = lines.size();
  // Reading starts at the tenth line; with fewer than ten lines, nothing is read.
  std::size_t i = 9;  // lines 1-9: header
  for (; i < n; ++i) {
    std::string item = trimRight(lines[i]);
    if (item.empty()) break;
    // The test runs before the push, so 199 items are kept and the 200th sets overLimit.
    if (static_cast<int>(c.itemLines.size()) >= kIndexItemLimit) {
      c.overLimit = true;
      return c;
    }
    c.itemLines.push_back(std::move(item));
  }
  // lines[i] is the empty line; the next 2 lines are not read.
  for (i += 3; i < n; ++i) {
    if (trimRight(lines[i]).empty()) break;
    const char answer = charAt(lines[i], 5);
    // A '\0' from charAt adds nothing to the key.
    if (answer != '\0') c.key += answer;
  }
  return c;
}

}  // namespace veltrane
