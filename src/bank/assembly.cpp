/*
 * Plans the printed versions of an assembled test and renders what merging them needs.
 * planVersions validates the letters, the sections and every question before drawing anything. It
 * then seeds one engine and, for each non-reference version in letter order, shuffles each
 * section's questions and then each question's movable options. The same test, letters and seed
 * therefore give the same plans. keyLine and indexFileText render one plan, and questionLabel
 * names questions in the error messages.
 */
#include "bank/assembly.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>

#include "bank/question_files.h"

namespace veltrane::bank {

namespace {

// Draws from [0, bound) without the bias of a plain modulo. The engine's
// sequence is fixed by the standard, so a seed gives the same versions on
// every build (std::shuffle's use of it is not).
std::size_t draw(std::mt19937_64& engine, std::size_t bound) {
  const std::uint64_t b = bound;
  // Values at or above `limit` are redrawn, so every remainder mod b comes from equally many raw
  // values. Callers pass bound >= 2, so the modulo never divides by zero.
  const std::uint64_t limit = UINT64_MAX - UINT64_MAX % b;
  std::uint64_t v = engine();
  while (v >= limit) v = engine();
  return static_cast<std::size_t>(v % b);
}

template <typename T>
void shuffle(std::vector<T>& items, std::mt19937_64& engine) {
  // Fisher-Yates from the back: position i-1 swaps with a position drawn from [0, i), using the
  // portable draw above.
  for (std::size_t i = items.size(); i > 1; --i) std::swap(items[i - 1], items[draw(engine, i)]);
}

std::string questionName(const AssembledTest& test, std::size_t index) {
  // A question is named by its bank ID when the test has them, else by its 1-based position.
  return questionLabel(index < test.bankIds.size() ? std::to_string(test.bankIds[index]) : std::to_string(index + 1),
                       test.questions[index]);
}

// The printed order of one question's options: those that keep their place
// stay, the rest are shuffled among the remaining positions.
std::vector<std::size_t> optionOrder(const Question& q, bool shuffleOptions, std::mt19937_64& engine) {
  std::vector<std::size_t> order(q.options.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Unshuffled versions and questions that keep their option order get the identity order.
  if (!shuffleOptions || q.keepOptionOrder) return order;
  std::vector<std::size_t> moving;
  for (std::size_t i = 0; i < order.size(); ++i)
    if (!q.options[i].keepPlace) moving.push_back(i);
  std::vector<std::size_t> shuffled = moving;
  shuffle(shuffled, engine);
  // Example: 4 options with option 3 keeping its place gives moving {0,1,2}. If shuffled becomes
  // {2,0,1}, the order is [2,0,1,3], and option 3 still prints last.
  for (std::size_t k = 0; k < moving.size(); ++k) order[moving[k]] = shuffled[k];
  return order;
}

std::string pad(std::size_t n, int width) {
  std::string s = std::to_string(n);
  // Left-pads with spaces to `width`; longer numbers come back unchanged. Example: pad(7, 3) is "
  // 7".
  return std::string(s.size() < static_cast<std::size_t>(width) ? static_cast<std::size_t>(width) - s.size() : 0, ' ') + s;
}

}  // namespace

std::vector<VersionPlan> planVersions(const AssembledTest& test, const std::string& letters, std::uint64_t seed) {
  // Letters must be uppercase A-Z and distinct, because each version is named by one letter.
  if (letters.empty()) throw BankError("no version letters");
  std::set<char> seen;
  for (char c : letters) {
    if (c < 'A' || c > 'Z') throw BankError(std::string("a version letter must be A-Z, not '") + c + "'");
    if (!seen.insert(c).second) throw BankError(std::string("version ") + c + " is named twice");
  }
  const std::size_t n = test.questions.size();
  if (n == 0) throw BankError("the test has no questions");
  if (n > kMaxIndexedQuestions) {
    throw BankError("the test has " + std::to_string(n) + " questions; index files describe at most 199");
  }
  // -1 means "in no section yet", which lets the loops below catch questions listed twice or
  // never.
  std::vector<int> sectionOf(n, -1);
  for (std::size_t s = 0; s < test.sections.size(); ++s) {
    for (std::size_t q : test.sections[s].questions) {
      if (q >= n) throw BankError("section " + std::to_string(s + 1) + " names a question the test does not have");
      if (sectionOf[q] >= 0) throw BankError(questionName(test, q) + " is in two sections");
      sectionOf[q] = static_cast<int>(s);
    }
  }
  const bool several = letters.size() > 1;
  for (std::size_t q = 0; q < n; ++q) {
    if (sectionOf[q] < 0) throw BankError(questionName(test, q) + " is in no section");
    const Question& question = test.questions[q];
    const std::string problem = checkQuestion(question);
    if (!problem.empty()) throw BankError(questionName(test, q) + " " + problem);
    // A printed key holds one letter per question, so a question must accept exactly one letter.
    if (acceptedLetters(question).size() != 1) {
      throw BankError(questionName(test, q) + " accepts several answers; a printed key has one letter per question");
    }
    // The five-option limit is enforced only with several versions, because only then are index
    // files needed for merging.
    if (several && question.options.size() > kMaxIndexedOptions) {
      throw BankError(questionName(test, q) + " has " + std::to_string(question.options.size()) +
                      " options; versions can be merged back only with at most five");
    }
  }

  // One engine serves every version in letter order. Earlier versions' draws never depend on later
  // ones, so appending a letter leaves the existing versions unchanged.
  std::mt19937_64 engine(seed);
  std::vector<VersionPlan> plans;
  for (std::size_t v = 0; v < letters.size(); ++v) {
    // The first version is never shuffled: both its question order and its option order are the
    // assembled ones.
    const bool reference = v == 0;
    VersionPlan plan;
    plan.letter = letters[v];
    for (const TestSection& section : test.sections) {
      // Records the printed index of each section's first question, before that section's
      // questions are appended.
      plan.sectionStarts.push_back(plan.questions.size());
      std::vector<std::size_t> order = section.questions;
      if (!reference) shuffle(order, engine);
      for (std::size_t q : order) {
        PrintedQuestion printed;
        printed.source = q;
        printed.options = optionOrder(test.questions[q], !reference, engine);
        // The key is the printed position whose source option is marked correct.
        for (std::size_t pos = 0; pos < printed.options.size(); ++pos) {
          if (test.questions[q].options[printed.options[pos]].correct) printed.key = static_cast<char>('A' + pos);
        }
        plan.questions.push_back(std::move(printed));
      }
    }
    plans.push_back(std::move(plan));
  }
  return plans;
}

std::string keyLine(const VersionPlan& version) {
  // The fixed prefix is followed by one key letter per printed question, in printed order.
  std::string line = "999000111 ";
  for (const PrintedQuestion& q : version.questions) line += q.key;
  return line;
}

std::string indexFileText(const AssembledTest& test, const VersionPlan& version, std::size_t versionCount) {
  const std::string crlf = "\r\n";
  std::string title = test.title;
  // Line breaks in the title become spaces, so the header stays at nine lines.
  std::replace(title.begin(), title.end(), '\n', ' ');
  std::replace(title.begin(), title.end(), '\r', ' ');
  std::string text;
  text += "ITEM ANALYSIS INDEX" + crlf;
  text += "Test: " + title + crlf;
  text += std::string("Version ") + version.letter + " of " + std::to_string(versionCount) + crlf;
  text += "Questions: " + std::to_string(version.questions.size()) + crlf;
  text += "Made by veltrane assemble" + crlf;
  text += "Item lines: position, source question, source option at A..E" + crlf;
  text += "Option codes: 1-5 number the options in the source question" + crlf;
  text += "Key lines: position, right answer" + crlf;
  text += "POS SRC  OPTIONS" + crlf;
  for (std::size_t p = 0; p < version.questions.size(); ++p) {
    const PrintedQuestion& q = version.questions[p];
    std::string codes;
    // Each printed option becomes its 1-based source option digit, for at most five options.
    // Example: order [2,0,1,3] gives "3124".
    for (std::size_t k = 0; k < q.options.size() && k < kMaxIndexedOptions; ++k) codes += static_cast<char>('1' + q.options[k]);
    // Position and source are 1-based and right-aligned to 3 characters.
    text += pad(p + 1, 3) + " " + pad(q.source + 1, 3) + "  " + codes + crlf;
  }
  text += crlf;
  text += std::string("ANSWER KEY, VERSION ") + version.letter + crlf;
  text += "POS KEY" + crlf;
  for (std::size_t p = 0; p < version.questions.size(); ++p) {
    text += pad(p + 1, 3) + " " + version.questions[p].key + crlf;
  }
  return text;
}

std::string questionLabel(const std::string& number, const Question& q) {
  std::string words = plainText(q.stemHtml);
  // Cuts the plain stem text to 40 bytes and adds "..." so that messages stay short.
  if (words.size() > 40) {
    words.resize(40);
    words += "...";
  }
  return "question " + number + (words.empty() ? "" : " (" + words + ")");
}

}  // namespace veltrane::bank
