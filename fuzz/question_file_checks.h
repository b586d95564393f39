// Shared by the question-file fuzz targets: what holds for every file a
// reader accepts (each question one the bank can store, its HTML stable
// under sanitizing, both exports reading back as the same questions) and
// for every file it refuses (the message starts with the file's name).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bank/question_files.h"

namespace veltrane::fuzz {

[[noreturn]] inline void questionCheckFailed(const std::string& what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
  std::abort();
}

inline void checkRefusal(const bank::BankError& e, const std::string& shown) {
  if (std::string(e.what()).rfind(shown + ":", 0) != 0) questionCheckFailed("an error without the file's name: " + std::string(e.what()));
}

inline void checkSame(const std::vector<bank::Question>& a, const std::vector<bank::Question>& b, const char* writer) {
  if (a.size() != b.size()) questionCheckFailed(std::string(writer) + ": questions lost or added");
  for (std::size_t i = 0; i < a.size(); ++i) {
    std::vector<std::string> oa, ob;
    for (const auto& o : a[i].options) oa.push_back(o.html);
    for (const auto& o : b[i].options) ob.push_back(o.html);
    if (a[i].stemHtml != b[i].stemHtml) questionCheckFailed(std::string(writer) + ": stem changed: " + a[i].stemHtml + " -> " + b[i].stemHtml);
    if (oa != ob) questionCheckFailed(std::string(writer) + ": options changed");
    if (bank::acceptedLetters(a[i]) != bank::acceptedLetters(b[i])) questionCheckFailed(std::string(writer) + ": key changed");
    if (a[i].topics != b[i].topics) questionCheckFailed(std::string(writer) + ": topics changed");
    if (a[i].images != b[i].images) questionCheckFailed(std::string(writer) + ": images changed");
  }
}

inline void checkAccepted(const bank::QuestionFile& f) {
  for (const bank::Question& q : f.questions) {
    const std::string why = bank::checkQuestion(q);
    if (!why.empty()) questionCheckFailed("a question the bank refuses: " + why);
    if (bank::sanitizeHtml(q.stemHtml) != q.stemHtml) questionCheckFailed("stem not stable under sanitizing: " + q.stemHtml);
    for (const auto& o : q.options) {
      if (bank::sanitizeHtml(o.html) != o.html) questionCheckFailed("option not stable under sanitizing: " + o.html);
    }
  }
  try {
    checkSame(f.questions, bank::parseQuestionText(bank::writeGift(f.questions), bank::QuestionFormat::Gift, "export").questions,
              "GIFT");
    checkSame(f.questions,
              bank::parseQuestionText(bank::writeMoodleXml(f.questions), bank::QuestionFormat::MoodleXml, "export").questions,
              "Moodle XML");
  } catch (const bank::BankError& e) {
    questionCheckFailed(std::string("an export does not read back: ") + e.what());
  }
}

// Reads `bytes` as `format`; either refused with the file's name or accepted
// as above.
inline void checkText(const std::string& bytes, bank::QuestionFormat format, const std::string& shown) {
  bank::QuestionFile f;
  try {
    f = bank::parseQuestionText(bytes, format, shown);
  } catch (const bank::BankError& e) {
    checkRefusal(e, shown);
    return;
  }
  checkAccepted(f);
}

}  // namespace veltrane::fuzz
