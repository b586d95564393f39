// A question of the item bank as it is written and printed: a stem and 2-10
// options in a safe HTML subset (paragraphs, bold, italics, sub/superscript,
// lists, tables, images named by their file in `images`), the accepted
// option(s), topics, notes and author. Statistics are not here: they belong
// to a revision of a question as it was given (the store's business).
//
// Invariants of a question the bank accepts (checkQuestion): 2 to 10
// options, at least one marked correct; the HTML has been through
// sanitizeHtml; every <img src> names an entry of `images`.
#pragma once

#include <cstddef>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace veltrane::bank {

inline constexpr std::size_t kMinOptions = 2;
inline constexpr std::size_t kMaxOptions = 10;

// Bad input to the bank (a file, a question, a database); the text names
// where ("file:line: what", "question 12: what").
struct BankError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct QuestionOption {
  std::string html;         // sanitised HTML
  bool correct = false;     // an accepted answer
  bool keepPlace = false;   // stays where it is when versions shuffle ("All of the above")
};

struct Question {
  std::string sourceId;     // the ID or name the source file gave it ("" = none)
  std::string title;        // a short name ("" = none)
  std::string stemHtml;     // sanitised HTML
  std::vector<QuestionOption> options;
  bool keepOptionOrder = false;   // versions never shuffle its options
  std::vector<std::string> topics;  // topics, categories or standards
  std::string notes;
  std::string author;
  // Images the HTML refers to: file name -> bytes (PNG, JPEG, GIF, SVG).
  std::map<std::string, std::string> images;
};

// `text` with A-Z as a-z (bytes beyond ASCII kept): how names, tags and
// topics are compared without regard to case.
std::string lowerAscii(std::string text);

// The accepted letters, A for the first option ("BD" for two).
std::string acceptedLetters(const Question& q);

// Empty when the question can be stored; otherwise why not ("has 1 option",
// "has no accepted answer", "names a missing image: fig1.png").
std::string checkQuestion(const Question& q);

}  // namespace veltrane::bank
