/*
 * Holds the checks on a single Question: case folding for comparisons, the letters of its accepted
 * options, and checkQuestion, which tests the option count, that some option is accepted, and that
 * each image the stem and options name is in q.images. imageSources finds those names by scanning
 * the sanitised HTML as text.
 */
#include "bank/question.h"

#include <cctype>

namespace veltrane::bank {

std::string lowerAscii(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string acceptedLetters(const Question& q) {
  std::string letters;
  // Only the first kMaxOptions options get letters, so the tenth is J and correct options beyond
  // it add nothing.
  for (std::size_t i = 0; i < q.options.size() && i < kMaxOptions; ++i) {
    if (q.options[i].correct) letters += static_cast<char>('A' + i);
  }
  return letters;
}

namespace {

// Every src="..." of an <img> in `html` (the sanitiser leaves attributes
// double-quoted and lower-case).
std::vector<std::string> imageSources(const std::string& html) {
  std::vector<std::string> sources;
  std::size_t at = 0;
  while ((at = html.find("<img", at)) != std::string::npos) {
    const std::size_t end = html.find('>', at);
    const std::size_t src = html.find("src=\"", at);
    // A src after the tag's '>' belongs to a later tag, so this <img has none and is passed over.
    if (src == std::string::npos || (end != std::string::npos && src > end)) {
      at += 4;
      continue;
    }
    const std::size_t close = html.find('"', src + 5);
    if (close == std::string::npos) break;
    sources.push_back(html.substr(src + 5, close - src - 5));
    at = close;
  }
  return sources;
}

}  // namespace

std::string checkQuestion(const Question& q) {
  if (q.options.size() < kMinOptions) {
    return "has " + std::to_string(q.options.size()) + (q.options.size() == 1 ? " option" : " options") +
           " (at least 2 are needed)";
  }
  if (q.options.size() > kMaxOptions) {
    return "has " + std::to_string(q.options.size()) + " options (at most 10)";
  }
  if (acceptedLetters(q).empty()) return "has no accepted answer";
  std::vector<std::string> texts{q.stemHtml};
  for (const QuestionOption& o : q.options) texts.push_back(o.html);
  for (const std::string& text : texts) {
    for (const std::string& src : imageSources(text)) {
      if (q.images.count(src) == 0) return "names a missing image: " + src;
    }
  }
  return "";
}

}  // namespace veltrane::bank
