// GIFT in and out. A question is a block of lines up to a blank line:
// "::Title::[html]Text {=right ~wrong ~%50%half}" with \~ \= \# \{ \} \:,
// \\ and \n as escapes, // comment lines ("// [tag:x]" and "// [id:x]" carry
// a tag and an ID to the question after them) and "$CATEGORY: path" lines.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "bank/question_file_parts.h"

namespace veltrane::bank::detail {

namespace {

bool isGiftSpecial(char c) { return c == '~' || c == '=' || c == '#' || c == '{' || c == '}' || c == ':'; }

// The first `what` at or after `from` that no backslash escapes.
std::size_t findUnescaped(const std::string& s, const std::string& what, std::size_t from) {
  for (std::size_t i = from; i < s.size(); ++i) {
    if (s[i] == '\\') {
      ++i;
      continue;
    }
    if (s.compare(i, what.size(), what) == 0) return i;
  }
  return std::string::npos;
}

std::string unescape(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) {
      const char next = s[i + 1];
      // A backslash before % makes it a percent sign opening an answer, not a weight.
      if (isGiftSpecial(next) || next == '\\' || next == '%') {
        out += next;
        ++i;
        continue;
      }
      if (next == 'n') {
        out += '\n';
        ++i;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

std::string escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (isGiftSpecial(c) || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c != '\r') {
      out += c;
    }
  }
  return out;
}

enum class TextFormat { Html, Moodle, Plain };

struct Block {
  std::vector<std::string> lines;
  std::vector<std::size_t> lineNumbers;
  std::vector<std::string> tags;
  std::string id;
};

struct GiftReader {
  const std::string& shown;
  QuestionFile out;
  std::string category;

  [[noreturn]] void fail(std::size_t line, const std::string& what) const {
    throw BankError(shown + ":" + std::to_string(line) + ": " + what);
  }

  std::string toHtml(const std::string& raw, TextFormat format, Question& q, const std::string& label) {
    const std::string text = unescape(trim(raw));
    if (format == TextFormat::Plain) return plainToHtml(text);
    std::string html = text;
    if (format == TextFormat::Moodle) {
      html.clear();
      for (char c : text) html += c == '\n' ? std::string("<br>") : std::string(1, c);
    }
    return cleanHtml(html, nullptr, q, out.missingImages, label);
  }

  void readBlock(const Block& block) {
    std::string s;
    std::vector<std::size_t> starts;  // offset of each line in s
    for (const std::string& line : block.lines) {
      starts.push_back(s.size());
      s += line + "\n";
    }
    auto lineOf = [&](std::size_t offset) {
      std::size_t i = 0;
      while (i + 1 < starts.size() && starts[i + 1] <= offset) ++i;
      return block.lineNumbers[i];
    };
    std::size_t pos = s.find_first_not_of(" \t\n");
    Question q;
    if (s.compare(pos, 2, "::") == 0) {
      const std::size_t end = findUnescaped(s, "::", pos + 2);
      if (end == std::string::npos) fail(lineOf(pos), "the title has no closing ::");
      q.title = trim(unescape(s.substr(pos + 2, end - pos - 2)));
      pos = end + 2;
    }
    const std::size_t open = findUnescaped(s, "{", pos);
    const std::string label = "question " + std::to_string(out.questions.size() + 1);
    if (open == std::string::npos) {
      q.stemHtml = plainToHtml(unescape(trim(s.substr(pos))));
      out.skipped.push_back("description: " + shortName(q));
      return;
    }
    const std::size_t close = findUnescaped(s, "}", open + 1);
    if (close == std::string::npos) fail(lineOf(open), "the answers' { has no closing }");
    if (findUnescaped(s.substr(0, close), "{", open + 1) != std::string::npos)
      fail(lineOf(open), "a { inside the answers (write \\{ for the character)");
    std::string before = s.substr(pos, open - pos);
    const std::string after = trim(s.substr(close + 1));
    if (findUnescaped(after, "{", 0) != std::string::npos) fail(lineOf(close), "a second answer block in one question");
    TextFormat format = TextFormat::Moodle;
    before = trim(before);
    if (!before.empty() && before[0] == '[') {
      const std::size_t end = before.find(']');
      const std::string name = end == std::string::npos ? "" : before.substr(1, end - 1);
      if (name == "html") format = TextFormat::Html;
      else if (name == "plain" || name == "markdown") format = TextFormat::Plain;
      else if (name != "moodle") fail(lineOf(pos), "unknown text format [" + name + "]");
      before = before.substr(end + 1);
    }
    std::string stem = before;
    if (!after.empty()) stem += " _____ " + after;  // a missing-word question
    q.sourceId = block.id;
    addTopic(q, category);
    for (const std::string& t : block.tags) addTopic(q, t);

    const std::string answers = trim(s.substr(open + 1, close - open - 1));
    const std::string upper = [&] {
      std::string head = trim(answers.substr(0, findUnescaped(answers, "#", 0)));
      for (char& c : head) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      return head;
    }();
    auto skip = [&](const std::string& type) {
      Question shownQ;
      shownQ.title = q.title;
      shownQ.stemHtml = plainToHtml(unescape(trim(stem)));
      out.skipped.push_back(type + ": " + shortName(shownQ));
    };
    if (answers.empty()) return skip("essay");
    if (answers[0] == '#') return skip("numerical");
    if (upper == "T" || upper == "TRUE" || upper == "F" || upper == "FALSE") {
      q.stemHtml = toHtml(stem, format, q, label);
      const bool isTrue = upper[0] == 'T';
      q.options.push_back(QuestionOption{"True", isTrue, false});
      q.options.push_back(QuestionOption{"False", !isTrue, false});
      out.questions.push_back(std::move(q));
      return;
    }
    struct Answer {
      char marker;
      std::string text;
      std::size_t offset;
    };
    std::vector<Answer> list;
    std::size_t at = 0;
    const std::size_t answersStart = s.find_first_not_of(" \t\n", open + 1);
    std::size_t eq = findUnescaped(answers, "=", 0);
    std::size_t tilde = findUnescaped(answers, "~", 0);
    while (true) {
      // Each search starts where the last one stopped (escapes are pairs, so
      // a found position is never the second half of one).
      if (eq != std::string::npos && eq < at) eq = findUnescaped(answers, "=", at);
      if (tilde != std::string::npos && tilde < at) tilde = findUnescaped(answers, "~", at);
      const std::size_t next = std::min(eq, tilde);
      if (list.empty()) {
        if (next == std::string::npos || !trim(answers.substr(0, next)).empty())
          fail(lineOf(answersStart), "answers must start with = or ~");
      } else {
        list.back().text = answers.substr(list.back().offset + 1, (next == std::string::npos ? answers.size() : next) - list.back().offset - 1);
      }
      if (next == std::string::npos) break;
      list.push_back(Answer{answers[next], "", next});
      at = next + 1;
    }
    bool anyWrong = false;
    bool arrows = false;
    for (const Answer& a : list) {
      anyWrong = anyWrong || a.marker == '~';
      arrows = arrows || a.text.find("->") != std::string::npos;
    }
    if (!anyWrong) return skip(arrows ? "matching" : "shortanswer");
    q.stemHtml = toHtml(stem, format, q, label);
    for (const Answer& a : list) {
      std::string text = trim(a.text);
      double weight = a.marker == '=' ? 100.0 : 0.0;
      if (!text.empty() && text[0] == '%') {
        const std::size_t end = text.find('%', 1);
        const std::string number = end == std::string::npos ? "" : text.substr(1, end - 1);
        char* stop = nullptr;
        weight = std::strtod(number.c_str(), &stop);
        if (number.empty() || stop != number.c_str() + number.size())
          fail(lineOf(answersStart + a.offset), "the weight \"" + text.substr(0, 12) + "\" is not %number%");
        text = text.substr(end + 1);
      }
      const std::size_t feedback = findUnescaped(text, "#", 0);
      if (feedback != std::string::npos) text.resize(feedback);
      q.options.push_back(QuestionOption{toHtml(text, format, q, label), weight > 0, false});
    }
    if (q.options.size() > kMaxOptions) {
      out.skipped.push_back("multichoice with " + std::to_string(q.options.size()) + " options (at most 10): " + shortName(q));
      return;
    }
    if (q.options.size() < kMinOptions) fail(lineOf(open), "a multiple-choice question needs 2 answers at least");
    if (acceptedLetters(q).empty()) fail(lineOf(open), "no answer is marked right (= or ~%50%)");
    out.questions.push_back(std::move(q));
  }
};

// The "[key:value]" fields of a comment line ("// [tag:a] [id:b]"), read left
// to right. In a value \] and \\ stand for ] and \; an unescaped ] ends the
// value when a blank, a [ or the line's end follows it.
std::vector<std::pair<std::string, std::string>> commentFields(const std::string& comment) {
  std::vector<std::pair<std::string, std::string>> fields;
  std::size_t at = comment.find('[');
  while (at != std::string::npos) {
    std::size_t colon = at + 1;
    while (colon < comment.size() && std::isalpha(static_cast<unsigned char>(comment[colon]))) ++colon;
    if (colon == at + 1 || colon >= comment.size() || comment[colon] != ':') {
      at = comment.find('[', at + 1);
      continue;
    }
    std::string value;
    std::size_t i = colon + 1;
    bool closed = false;
    for (; i < comment.size(); ++i) {
      const char c = comment[i];
      if (c == '\\' && i + 1 < comment.size() && (comment[i + 1] == ']' || comment[i + 1] == '\\')) {
        value += comment[++i];
      } else if (c == ']' && (i + 1 == comment.size() || comment[i + 1] == ' ' || comment[i + 1] == '\t' || comment[i + 1] == '[')) {
        closed = true;
        break;
      } else {
        value += c;
      }
    }
    if (!closed) break;
    value = trim(value);
    if (!value.empty()) fields.emplace_back(comment.substr(at + 1, colon - at - 1), value);
    at = comment.find('[', i + 1);
  }
  return fields;
}

// A comment field's value as written: ] and \ escaped, control characters
// blank (the field must stay on its line).
std::string commentValue(const std::string& value) {
  std::string out;
  for (const char c : value) {
    if (c == ']' || c == '\\') out += '\\';
    out += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? ' ' : c;
  }
  return out;
}

std::string weightText(std::size_t accepted) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.5f", 100.0 / static_cast<double>(accepted));
  std::string text = buffer;
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

}  // namespace

QuestionFile readGift(const std::string& text, const std::string& shown) {
  GiftReader reader{shown, {}, {}};
  reader.out.format = QuestionFormat::Gift;
  Block block;
  std::size_t lineNo = 0;
  std::size_t start = 0;
  auto finish = [&] {
    if (!block.lines.empty()) {
      if (trim(block.lines[0]).rfind("$CATEGORY:", 0) == 0) {
        reader.category = topicOfCategory(trim(trim(block.lines[0]).substr(10)));
        block.lines.erase(block.lines.begin());
        block.lineNumbers.erase(block.lineNumbers.begin());
      }
      if (!block.lines.empty()) reader.readBlock(block);
    }
    block = Block{};
  };
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    start = end + 1;
    ++lineNo;
    const std::string t = trim(line);
    if (t.rfind("//", 0) == 0) {
      for (const auto& [key, value] : commentFields(t)) {
        if (key == "tag") block.tags.push_back(value);
        else if (key == "id") block.id = value;
      }
      continue;
    }
    if (t.empty()) {
      // Tags and an ID before a blank line still belong to the next question.
      if (!block.lines.empty()) finish();
      continue;
    }
    block.lines.push_back(line);
    block.lineNumbers.push_back(lineNo);
  }
  finish();
  return reader.out;
}

}  // namespace veltrane::bank::detail

namespace veltrane::bank {

std::string writeGift(const std::vector<Question>& questions) {
  std::string out;
  std::optional<std::string> category;
  for (const Question& q : questions) {
    const std::string topic = detail::categoryTopic(q);
    if (!category || *category != topic) {
      out += "$CATEGORY: $course$/top" + (topic.empty() ? "" : "/" + topic) + "\n\n";
      category = topic;
    }
    if (!q.sourceId.empty()) out += "// [id:" + detail::commentValue(q.sourceId) + "]\n";
    for (std::size_t i = topic.empty() ? 0 : 1; i < q.topics.size(); ++i) out += "// [tag:" + detail::commentValue(q.topics[i]) + "]\n";
    // Images travel inside the text as data: addresses that keep their name.
    auto withImages = [&](const std::string& html) {
      return detail::sanitizeHtmlMapped(html, [&](const std::string& src) -> std::string {
        const auto it = q.images.find(src);
        if (it == q.images.end()) return src;
        std::string mime = detail::imageMimeType(it->second);
        if (mime.empty()) mime = "application/octet-stream";
        return "data:" + mime + ";name=" + detail::percentEncode(src) + ";base64," + detail::encodeBase64(it->second);
      });
    };
    if (!q.title.empty()) out += "::" + detail::escape(q.title) + "::";
    out += "[html]" + detail::escape(withImages(q.stemHtml)) + " {\n";
    const std::size_t accepted = acceptedLetters(q).size();
    for (const QuestionOption& o : q.options) {
      if (accepted <= 1) out += o.correct ? "\t=" : "\t~";
      else out += o.correct ? "\t~%" + detail::weightText(accepted) + "%" : "\t~";
      std::string text = detail::escape(withImages(o.html));
      // A text that opens with % would be read as the answer's weight.
      const std::size_t first = text.find_first_not_of(" \t");
      if (first != std::string::npos && text[first] == '%') text.insert(first, "\\");
      out += text + "\n";
    }
    out += "}\n\n";
  }
  return out;
}

}  // namespace veltrane::bank
