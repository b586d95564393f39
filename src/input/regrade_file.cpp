/*
 * Reads and writes the plain-text regrade decisions kept beside one answer file. readDecisions
 * turns each line into a RegradeDecision and throws DecisionsFileError naming the file and line of
 * the first bad one. decisionsText writes decisions back in the same word order, so its output can
 * be read again. regradeFileName gives the file's name, and todayText gives the date stamp for new
 * decisions.
 */
#include "input/regrade_file.h"

#include <cctype>
#include <fstream>
#include <sstream>

#include "core/text.h"

namespace veltrane {

namespace {

// Checks only the shape and the ranges month 1–12 and day 1–31, so a day 31 passes in any month.
bool isDate(const std::string& s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  // stoi cannot throw here, because every one of these characters was checked to be a digit.
  const int month = std::stoi(s.substr(5, 2)), day = std::stoi(s.substr(8, 2));
  return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

// Every dot becomes an underscore, so "A.B.ANS" gives "A_B_ANS.regrade.txt".
std::string regradeFileName(const std::string& answerName) {
  std::string base = answerName;
  for (char& c : base)
    if (c == '.') c = '_';
  return base + ".regrade.txt";
}

std::vector<RegradeDecision> readDecisions(const std::filesystem::path& file) {
  std::vector<RegradeDecision> decisions;
  std::error_code ec;
  // A missing file, or one whose existence cannot be checked, means no decisions rather than an
  // error.
  if (!std::filesystem::exists(file, ec)) return decisions;
  const std::string where = file.filename().string();
  std::ifstream in(file, std::ios::binary);
  if (!in) throw DecisionsFileError(where + ": cannot be read");
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // Drops the CR of a CRLF line end so that the last word of the line is still read correctly.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::string text = trim(line);
    if (text.empty() || text[0] == '#') continue;
    auto fail = [&](const std::string& why) -> DecisionsFileError {
      return DecisionsFileError(where + ":" + std::to_string(number) + ": " + why);
    };
    std::istringstream words(text);
    std::string questionWord, kindWord;
    words >> questionWord >> kindWord;
    RegradeDecision d;
    d.line = number;
    // At most four digits keeps stoi within range; "0" is accepted.
    if (questionWord.empty() || questionWord.size() > 4 ||
        questionWord.find_first_not_of("0123456789") != std::string::npos)
      throw fail("\"" + questionWord + "\" is no question number");
    d.question = std::stoi(questionWord);
    const std::string kind = lower(kindWord);
    if (kind == "accept") d.kind = RegradeDecision::Kind::Accept;
    else if (kind == "credit") d.kind = RegradeDecision::Kind::Credit;
    else if (kind == "drop") d.kind = RegradeDecision::Kind::Drop;
    else if (kind == "key") d.kind = RegradeDecision::Kind::Key;
    else throw fail("\"" + kindWord + "\" is no decision (accept, credit, drop or key)");
    // Only accept and key take letters; for credit or drop the next word is read as the date.
    if (d.kind == RegradeDecision::Kind::Accept || d.kind == RegradeDecision::Kind::Key) {
      words >> d.letters;
      d.letters = toUpper(d.letters);
      if (d.letters.empty() || d.letters.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos)
        throw fail(std::string(kind == "key" ? "key" : "accept") + " needs letters A to Z, not \"" + d.letters + "\"");
      if (d.kind == RegradeDecision::Kind::Key && d.letters.size() != 1)
        throw fail("key names one letter, not \"" + d.letters + "\"");
    }
    // When the line has run out, date stays empty and isDate rejects it.
    words >> d.date;
    if (!isDate(d.date)) throw fail("\"" + d.date + "\" is no date (YYYY-MM-DD)");
    std::getline(words, d.reason);
    d.reason = trim(d.reason);
    decisions.push_back(std::move(d));
  }
  // End of file ends the loop normally; only a real read failure sets bad().
  if (in.bad()) throw DecisionsFileError(where + ": read error");
  return decisions;
}

std::string decisionsText(const std::vector<RegradeDecision>& decisions, const std::string& answerName) {
  // The heading starts with "#", so readDecisions skips it when the file is read again.
  std::string text = "# Regrade decisions for " + answerName +
                     ": QUESTION accept LETTERS|credit|drop|key LETTER, DATE (YYYY-MM-DD), reason\n";
  for (const RegradeDecision& d : decisions) {
    text += std::to_string(d.question) + " " + decisionWord(d.kind);
    if (!d.letters.empty()) text += " " + d.letters;
    text += " " + d.date;
    if (!d.reason.empty()) text += " " + d.reason;
    text += "\n";
  }
  return text;
}

std::string todayText() { return localTimeText("%Y-%m-%d"); }

}  // namespace veltrane
