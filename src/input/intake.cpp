/*
 * Loads the run's answer files into run.answerLines, which are 1-based: the students in order,
 * then one key line, then the weight line, with each version's key, prefixed by countField of its
 * student count, in run.versionKeys. One file is taken as it stands; several are stacked either
 * unchanged or, through their index files, rewritten into the reference's question order and
 * option letters. While files are stacked run.keyLineIndex holds the last student line written,
 * and it ends as the key line's index. Every stop shows a message box and throws ProgramEnd{1}.
 */
#include "input/intake.h"

#include <string>
#include <vector>

#include "core/text_writer.h"
#include "core/program_end.h"
#include "core/text.h"
#include "input/answer_files.h"
#include "input/index_merge.h"

namespace veltrane {

std::filesystem::path indexFolder(const Context& ctx) {
  // A reference folder set for the run takes the place of the default index folder.
  if (!ctx.run.referenceFolder.empty()) return std::filesystem::path(ctx.run.referenceFolder);
  return ctx.folder.iaindex();
}

namespace {

constexpr const char* kOversizedTitle = "Oversized Answer File";
constexpr const char* kIndexErrorTitle = "Index File Error";

// Declared [[noreturn]], so callers go on after a check as if it passed.
[[noreturn]] void endAfter(Context& ctx, const std::string& title, const std::string& text) {
  ctx.ui.message(title, text, Icon::Critical);
  throw ProgramEnd{1};
}

// Several files: a file over the limit, or files that together pass it,
// stop the run; no more than 200 students ever reach key preparation.
void checkRunStudentLimit(Context& ctx, const AnswerFileContent& content, int& total) {
  // The count runs over all files, so the file that pushes the sum past kStudentLimit stops the
  // run even when it is small by itself.
  total += static_cast<int>(content.students.size());
  if (content.overLimit || total > kStudentLimit) endAfter(ctx, kOversizedTitle, "Current limit is 200.");
}

void takeSpecialLines(AnalysisRun& run, const AnswerFileContent& c) {
  run.line333 = c.line333;
  run.levelLine = c.line444;
  run.line555 = c.line555;
  run.line666 = c.line666;
}

// Trailing blanks don't count, so lastColumn is the key line's last non-blank column.
int trimmedLength(const std::string& line) { return static_cast<int>(trimRight(line).size()); }

// Reads an index file from the index folder; a file that cannot be read or
// that lists 200 questions or more ends the program after its message.
// `answerName` is the answer file the index belongs to, "" for the reference.
IndexFileContent readIndexFile(Context& ctx, const std::string& iaiName, const std::string& answerName) {
  const auto folder = indexFolder(ctx);
  // An index not found in the folder and one that cannot be read end the same way.
  const auto path = findNoCase(folder, iaiName);
  std::vector<std::string> lines;
  if (path.empty() || !readTextLines(path, lines)) {
    const std::string which = answerName.empty() ? "The reference item analysis index (.IAI) file " + iaiName
                                                  : "The item analysis index (.IAI) file " + iaiName +
                                                        " of the answer file " + answerName;
    endAfter(ctx, kIndexErrorTitle,
             which + " cannot be opened in " + folder.string() + ".  The analysis stops.");
  }
  IndexFileContent content = parseIndexLines(lines);
  if (content.overLimit)
    endAfter(ctx, "Over 200 Tests", "Current limit is 200 tests.  Please divide your answer file into to parts.");
  return content;
}

void checkKeyAgainstReference(Context& ctx, const std::string& keyLine, const std::string& referenceKey) {
  // The reference key must stand exactly at the first item column; an empty
  // reference key is "found" at column 1 and so never matches.
  if (keyLine.find(left(referenceKey, 30)) == 10) return;
  endAfter(ctx, "Keys Do Not Match",
           std::string("Answer Key: ") + kCrLf + midToEnd(keyLine, 11) + kCrLf + referenceKey + kCrLf +
               "IAI Key:    " + kCrLf + kCrLf + "Please correct.  Answer, IAI and Test keys must match.");
}

// The reference letter of one mark. Digits 1..9 are read as the letters A..I
// they stand for. A mark outside the question's j options (any other sign
// included) beeps and asks; OK keeps the mark, Cancel ends the program.
char mapMark(Context& ctx, char mark, const std::string& letterMap, const std::string& line, int position,
             int item) {
  // A blank stays blank and is never mapped.
  if (mark == ' ') return ' ';
  char letter = mark;
  if (mark >= '1' && mark <= '9') letter = static_cast<char>('A' + (mark - '1'));
  const int j = static_cast<int>(letterMap.size());
  // With the map "BADC" (j = 4), 'C' and '3' both give 'D'; 'E' is past j and asks; a lowercase
  // 'c' is outside A..Z and asks too. A mark kept with OK stays as written, unmapped.
  if (letter >= 'A' && letter <= 'Z' && letter - 'A' < j) return letterMap[static_cast<std::size_t>(letter - 'A')];
  ctx.ui.beep();
  const Answer a = ctx.ui.message(
      "Marking Error",
      "Mark is outside the number of options (" + std::to_string(j) + ") for the question." + kCrLf + kCrLf +
          left(line, 9) + ",  Answer sheet" + numText(position) + ",  Item" + numText(item) + ",  Marked " +
          std::string(1, mark) + "." + kCrLf + kCrLf +
          "Click Cancel and Double-Click to correct answer file before processing.",
      Icon::None, Buttons::OkCancel, Answer::Ok);
  if (a == Answer::Cancel) throw ProgramEnd{1};
  return mark;
}

}  // namespace

void intakeSingleVersion(Context& ctx) {
  AnalysisRun& run = ctx.run;
  // Slot 0 stays empty so that line i is student i.
  run.answerLines.assign(1, "");
  run.notes.clear();

  const std::string& name = run.answerFiles.at(1);
  const AnswerFileContent c = readAnswerLines(openAnswerFile(ctx, name), true, NotesRule::TakeAll, run.notes);
  if (c.overLimit)
    endAfter(ctx, kOversizedTitle, "Current limit is 200.  Please divide your answer file into two parts.");

  const int n = static_cast<int>(c.students.size());
  for (int i = 1; i <= n; ++i) lineAt(run.answerLines, i) = c.students[static_cast<std::size_t>(i - 1)];
  // Students fill 1..n, the key line n + 1 and the weight line n + 2; keyLineIndex then points at
  // the key line.
  lineAt(run.answerLines, n + 1) = c.keyLine;
  lineAt(run.answerLines, n + 2) = c.weightLine;
  takeSpecialLines(run, c);

  run.versionKeys.assign(1, "");
  lineAt(run.versionKeys, 1) = countField(n) + c.keyLine;
  run.lastColumn = trimmedLength(c.keyLine);
  run.keyLineIndex = n + 1;
}

void intakeVersionsWithoutIndex(Context& ctx) {
  AnalysisRun& run = ctx.run;
  run.answerLines.assign(1, "");
  run.keyLineIndex = 0;
  run.notes.clear();
  run.versionKeys.assign(1, "");

  std::string keyLine;     // a file without a key line keeps the previous file's
  std::string weightLine;  // the first file's
  int total = 0;
  for (int v = 1; v <= run.answerFileCount; ++v) {
    lineAt(run.answerLines, run.keyLineIndex + 1).clear();
    const AnswerFileContent c = readAnswerLines(openAnswerFile(ctx, run.answerFiles.at(static_cast<std::size_t>(v))),
                                                v == 1, NotesRule::TakeUnlessNotesExist, run.notes);
    checkRunStudentLimit(ctx, c, total);
    // A file without its own key line is filed under the last key seen.
    if (!c.keyLine.empty()) keyLine = c.keyLine;

    const int k = static_cast<int>(c.students.size());
    for (int i = 1; i <= k; ++i)
      lineAt(run.answerLines, run.keyLineIndex + i) = c.students[static_cast<std::size_t>(i - 1)];
    // The next file's first student overwrites this key line.
    lineAt(run.answerLines, run.keyLineIndex + k + 1) = keyLine;
    lineAt(run.versionKeys, v) = countField(k) + keyLine;
    // Files of 3 and 2 students: students 1-3 and key at 4, then students 4-5 over it and key at
    // 6; keyLineIndex ends at 5, then 6 after the loop, and the weight line goes to 7.
    run.keyLineIndex += k;
    // The last column, weight line and special lines come from the first file only.
    if (v == 1) {
      run.lastColumn = trimmedLength(keyLine);
      weightLine = c.weightLine;
      takeSpecialLines(run, c);
    }
  }
  run.keyLineIndex += 1;
  lineAt(run.answerLines, run.keyLineIndex + 1) = weightLine;
}

namespace {

// The merge proper; `openFile(v)` gives the lines of answer file v (1-based).
template <typename OpenFile>
void mergeVersionsWithIndex(Context& ctx, OpenFile openFile) {
  AnalysisRun& run = ctx.run;
  run.answerLines.assign(1, "");
  run.keyLineIndex = 0;
  run.notes.clear();
  run.versionKeys.assign(1, "");

  const std::string referenceIai = companionName(run.referenceName, "IAI");
  // The reference index is read once and every version is matched against it.
  const IndexFileContent reference = readIndexFile(ctx, referenceIai, "");

  std::string weightLine;  // the first file's, reordered (not letter-mapped)
  std::string mappedKey;   // the last mapped key line, in reference letters
  int total = 0;
  for (int v = 1; v <= run.answerFileCount; ++v) {
    const std::string& name = run.answerFiles.at(static_cast<std::size_t>(v));
    lineAt(run.answerLines, run.keyLineIndex + 1).clear();
    const AnswerFileContent c = readAnswerLines(openFile(v), v == 1, NotesRule::TakeUnlessNotesExist, run.notes);
    checkRunStudentLimit(ctx, c, total);
    // Only the first file's key is checked against the reference, and only when it has one.
    if (v == 1 && !c.keyLine.empty()) checkKeyAgainstReference(ctx, c.keyLine, reference.key);

    const std::string iai = companionName(name, "IAI");
    const IndexFileContent own = readIndexFile(ctx, iai, name);
    // Equal counts are checked first because pairQuestions pairs the two lists rank by rank.
    if (own.itemLines.size() != reference.itemLines.size())
      endAfter(ctx, kIndexErrorTitle,
               "The item analysis index (.IAI) file " + iai + " lists " + std::to_string(own.itemLines.size()) +
                   " questions; the reference " + referenceIai + " lists " +
                   std::to_string(reference.itemLines.size()) + ".  The versions must hold the same questions.");
    const std::vector<QuestionPair> pairs = pairQuestions(reference.itemLines, own.itemLines);
    // Rank-by-rank pairs must share a source number; otherwise the versions hold different
    // questions.
    for (const auto& p : pairs) {
      if (p.referenceSource != p.fileSource)
        endAfter(ctx, kIndexErrorTitle,
                 "The item analysis index (.IAI) file " + iai + " does not list the same source questions as the " +
                     "reference " + referenceIai + " (question" + numText(p.fileSource) + " against" +
                     numText(p.referenceSource) + ").  The versions must hold the same questions.");
    }

    // Lines 1..k the students, k + 1 the key line when the file has its own;
    // a file without one takes the previous file's mapped key.
    const int k = static_cast<int>(c.students.size());
    const bool ownKey = !c.keyLine.empty();
    const int mappedCount = ownKey ? k + 1 : k;
    // Slot 0 is unused so that n matches the line's place among this file's lines.
    std::vector<std::string> reordered(static_cast<std::size_t>(mappedCount) + 1);
    for (int n = 1; n <= k; ++n)
      reordered[static_cast<std::size_t>(n)] = reorderLine(c.students[static_cast<std::size_t>(n - 1)], pairs);
    if (ownKey) reordered[static_cast<std::size_t>(k + 1)] = reorderLine(c.keyLine, pairs);

    std::vector<std::string> mapped(reordered.size());
    // Each mapped line grows one character per question: the question's mark sits at column item +
    // 10 of the reordered line, and its pair's letter map gives the reference letter. The position
    // shown in a message is the line's place in the merged list.
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      const std::string letterMap = optionLetterMap(pairs[i].referenceCodes, pairs[i].fileCodes);
      const int item = static_cast<int>(i) + 1;
      for (int n = 1; n <= mappedCount; ++n) {
        const std::string& line = reordered[static_cast<std::size_t>(n)];
        mapped[static_cast<std::size_t>(n)] +=
            mapMark(ctx, charAt(line, item + 10), letterMap, line, run.keyLineIndex + n, item);
      }
    }
    // The first 10 characters are kept as they are, ahead of the mapped marks.
    for (int n = 1; n <= mappedCount; ++n)
      lineAt(run.answerLines, run.keyLineIndex + n) =
          left(reordered[static_cast<std::size_t>(n)], 10) + mapped[static_cast<std::size_t>(n)];
    // The mapped key is kept so that a later file without its own key line takes it.
    if (ownKey)
      mappedKey = run.answerLines[static_cast<std::size_t>(run.keyLineIndex + k + 1)];
    else
      lineAt(run.answerLines, run.keyLineIndex + k + 1) = mappedKey;

    run.keyLineIndex += k;
    // versionKeys gets the mapped key, so every version's key is in reference letters.
    lineAt(run.versionKeys, v) = countField(k) + mappedKey;
    if (v == 1) {
      // lastColumn comes from the first file's key line as read, before reordering.
      run.lastColumn = trimmedLength(c.keyLine);
      weightLine = reorderLine(c.weightLine, pairs);
      // The special lines are reordered like the weight line, without letter mapping.
      run.levelLine = reorderLine(c.line444, pairs);
      run.line333 = reorderLine(c.line333, pairs);
      run.line555 = reorderLine(c.line555, pairs);
      run.line666 = reorderLine(c.line666, pairs);
    }
  }
  run.keyLineIndex += 1;
  lineAt(run.answerLines, run.keyLineIndex + 1) = weightLine;
}

}  // namespace

void intakeVersionsWithIndex(Context& ctx) {
  // Files are opened by name as listed in the run.
  mergeVersionsWithIndex(ctx, [&](int v) {
    return openAnswerFile(ctx, ctx.run.answerFiles.at(static_cast<std::size_t>(v)));
  });
}

void intakeVersionsWithIndex(Context& ctx, const std::vector<std::filesystem::path>& answerPaths) {
  AnalysisRun& run = ctx.run;
  // answerFiles is rebuilt from the paths' file names with slot 0 empty, so file v's index file is
  // found by its name.
  run.answerFiles.assign(1, "");
  for (const auto& p : answerPaths) run.answerFiles.push_back(p.filename().string());
  run.answerFileCount = static_cast<int>(answerPaths.size());
  mergeVersionsWithIndex(ctx, [&](int v) {
    std::vector<std::string> lines;
    const auto& path = answerPaths.at(static_cast<std::size_t>(v - 1));
    // Here file v is answerPaths[v - 1]; an unreadable file ends the run.
    if (!readTextLines(path, lines))
      endAfter(ctx, "Answer File not Available", "The answer file " + path.string() + " cannot be read.");
    return lines;
  });
}

}  // namespace veltrane
