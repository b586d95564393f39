// Versions of an assembled test: each version's order of questions (shuffled
// within its sections) and of each question's options (options that keep
// their place stay, questions that keep their order are left as they are),
// reproducible from a seed; and what Process needs to merge the versions
// back: each version's key line and its index file.
//
// The first version is the reference: it prints the test as assembled, so
// merging through the index files analyses the class in the test's own
// order, and each index file's source numbers are positions in that order.
//
// Index files describe at most 199 questions and five options per question;
// planVersions refuses a test they cannot describe before anything is
// written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bank/question.h"

namespace veltrane::bank {

inline constexpr std::size_t kMaxIndexedQuestions = 199;
inline constexpr std::size_t kMaxIndexedOptions = 5;

struct TestSection {
  std::string heading;          // "" = no heading printed
  std::vector<std::size_t> questions;  // indices into AssembledTest::questions, in order
};

struct AssembledTest {
  std::string title;
  std::vector<Question> questions;     // in the test's own (reference) order
  std::vector<TestSection> sections;   // cover every question once, in order
  // The bank's numbers of the questions, which messages name them by; empty:
  // messages give their positions in the test.
  std::vector<std::int64_t> bankIds;
};

struct PrintedQuestion {
  std::size_t source = 0;             // index into AssembledTest::questions
  std::vector<std::size_t> options;   // printed position -> source option index
  char key = 'A';                     // the accepted letter as printed
};

struct VersionPlan {
  char letter = 'A';
  // Printed order, section by section; sectionStarts[s] is the printed index
  // of section s's first question.
  std::vector<PrintedQuestion> questions;
  std::vector<std::size_t> sectionStarts;
};

// Plans every version. `letters` are the version letters (A-Z, no repeats;
// "A" alone for one version). Throws BankError naming the question (its
// position and first words) for one that cannot be printed or indexed: fewer
// than 2 options, no or several accepted answers, more than five options
// when there are several versions; and for more than 199 questions, a
// question in no section or in two.
std::vector<VersionPlan> planVersions(const AssembledTest& test, const std::string& letters, std::uint64_t seed);

// How messages name a question: "question 12 (its first 40 characters...)".
std::string questionLabel(const std::string& number, const Question& q);

// The answer file's key line of a version: "999000111 " and the key letters.
std::string keyLine(const VersionPlan& version);

// The index file of a version (CR LF lines): nine header lines, one item
// line per printed question (position, source number = 1-based position in
// the test, the source option codes 1-5 shown at A..E), an empty line, two
// lines, and the key block (position, key letter at column 5).
std::string indexFileText(const AssembledTest& test, const VersionPlan& version, std::size_t versionCount);

}  // namespace veltrane::bank
