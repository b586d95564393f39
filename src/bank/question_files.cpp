// Question files: which format a file is, reading it whole, the helpers the
// readers share, and Aiken (the smallest format, read here).
#include "bank/question_files.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

#include "bank/question_file_parts.h"

namespace veltrane::bank {

namespace fs = std::filesystem;

namespace detail {

namespace {

// An event attribute inside SVG text already lower-cased: " onload=".
bool hasEventAttribute(const std::string& svg) {
  // An "on" counts only after whitespace, '/' or a quote and when followed by letters, optional
  // whitespace and '=': " onload =" and "/onclick=" match, while "icon=" does not, nor does a bare
  // " on=".
  for (std::size_t at = svg.find("on"); at != std::string::npos; at = svg.find("on", at + 2)) {
    if (at == 0) continue;
    const char before = svg[at - 1];
    if (before != ' ' && before != '\t' && before != '\n' && before != '\r' && before != '/' && before != '"' &&
        before != '\'')
      continue;
    std::size_t i = at + 2;
    while (i < svg.size() && std::isalpha(static_cast<unsigned char>(svg[i]))) ++i;
    if (i == at + 2) continue;
    while (i < svg.size() && (svg[i] == ' ' || svg[i] == '\t' || svg[i] == '\n' || svg[i] == '\r')) ++i;
    if (i < svg.size() && svg[i] == '=') return true;
  }
  return false;
}

// The name an image gets in Question::images: the last part of a path, no
// colon, backslash or control character, never empty.
std::string safeImageName(const std::string& name) {
  // Keeps what follows the last '/' or '\', turns control bytes and : " < > & into '_', and falls
  // back to "image" for "", "." or "..": "C:\figs\a:b.png" becomes "a_b.png".
  std::string base = name.substr(name.find_last_of("/\\") == std::string::npos ? 0 : name.find_last_of("/\\") + 1);
  std::string out;
  for (char c : base) {
    const auto u = static_cast<unsigned char>(c);
    out += (u < 0x20 || c == ':' || c == '"' || c == '<' || c == '>' || c == '&') ? '_' : c;
  }
  // The last 100 bytes are kept, so the extension survives the cut.
  if (out.size() > 100) out = out.substr(out.size() - 100);
  if (out.empty() || out == "." || out == "..") out = "image";
  return out;
}

std::string extensionOf(const std::string& bytes) {
  const std::string mime = imageMimeType(bytes);
  if (mime == "image/png") return ".png";
  if (mime == "image/jpeg") return ".jpg";
  if (mime == "image/gif") return ".gif";
  // Anything not PNG, JPEG or GIF is named .svg; cleanHtml's isSafeImage check still rejects bytes
  // that are no image at all.
  return ".svg";
}

// Adds an image to the question and returns its name; a different image
// already under that name gets "-2", "-3", ... before the extension.
std::string addImage(Question& q, const FoundImage& image) {
  // With a different "fig.png" already stored, "fig-2.png" is tried, then "fig-3.png"; a name such
  // as ".png" is all stem and becomes ".png-2".
  const std::string wanted = safeImageName(image.name);
  std::string name = wanted;
  const std::size_t dot = wanted.rfind('.');
  const std::string stem = dot == std::string::npos || dot == 0 ? wanted : wanted.substr(0, dot);
  const std::string ext = dot == std::string::npos || dot == 0 ? "" : wanted.substr(dot);
  for (int n = 2;; ++n) {
    const auto it = q.images.find(name);
    if (it == q.images.end()) {
      q.images.emplace(name, image.bytes);
      return name;
    }
    // The same bytes under the same name reuse that name; the same bytes under a different name
    // are stored a second time.
    if (it->second == image.bytes) return name;
    name = stem + "-" + std::to_string(n) + ext;
  }
}

// "data:image/png;name=fig1.png;base64,...." (the name parameter is what
// writeGift puts there; without it the image is named by its position).
std::optional<FoundImage> fromDataAddress(const std::string& src, const Question& q) {
  // The caller has checked the "data:" prefix; the header between it and the first comma must end
  // in ";base64" in any case.
  const std::size_t comma = src.find(',');
  if (comma == std::string::npos) return std::nullopt;
  const std::string header = lowerAscii(src.substr(5, comma - 5));
  if (header.size() < 7 || header.compare(header.size() - 7, 7, ";base64") != 0) return std::nullopt;
  const std::optional<std::string> bytes = decodeBase64(src.substr(comma + 1));
  if (!bytes) return std::nullopt;
  std::string name;
  const std::string original = src.substr(5, comma - 5);
  // The parameter is found case-insensitively but read from the original text to keep its case;
  // "name=fig%201.png;base64" gives "fig 1.png".
  const std::size_t param = lowerAscii(original).find(";name=");
  if (param != std::string::npos) {
    const std::size_t end = original.find(';', param + 6);
    name = percentDecode(original.substr(param + 6, end == std::string::npos ? std::string::npos : end - param - 6));
  }
  // An unnamed image is numbered one past the question's current count, e.g. "image2.png" when one
  // image is already stored; addImage settles any clash.
  if (name.empty()) name = "image" + std::to_string(q.images.size() + 1) + extensionOf(*bytes);
  return FoundImage{name, *bytes};
}

}  // namespace

// The three binary types are known by their leading signature bytes; SVG needs the first 2048
// bytes, after whitespace and the prefix bytes, to start with '<' and to contain "<svg".
std::string imageMimeType(const std::string& bytes) {
  if (bytes.rfind("\x89PNG\r\n\x1a\n", 0) == 0) return "image/png";
  if (bytes.rfind("\xFF\xD8\xFF", 0) == 0) return "image/jpeg";
  if (bytes.rfind("GIF87a", 0) == 0 || bytes.rfind("GIF89a", 0) == 0) return "image/gif";
  const std::string head = lowerAscii(bytes.substr(0, 2048));
  const std::size_t start = head.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
  if (start != std::string::npos && head[start] == '<' && head.find("<svg") != std::string::npos) return "image/svg+xml";
  return "";
}

// The SVG is lower-cased whole before the substring checks, so "<SCRIPT" and "<foreignObject" are
// caught too.
bool isSafeImage(const std::string& bytes) {
  const std::string mime = imageMimeType(bytes);
  if (mime.empty()) return false;
  if (mime != "image/svg+xml") return true;
  const std::string svg = lowerAscii(bytes);
  for (const char* bad : {"<script", "javascript:", "<foreignobject", "<!entity", "<iframe", "<embed", "<object"}) {
    if (svg.find(bad) != std::string::npos) return false;
  }
  return !hasEventAttribute(svg);
}

std::string cleanHtml(const std::string& html, const ImageLookup& lookup, Question& q, std::vector<std::string>& missing,
                      const std::string& label) {
  // The mapper runs once per <img src>: data: sources are decoded in place, others go to lookup
  // when one is given; a found and accepted image is stored under its name, which becomes the new
  // src, and any other is listed and dropped.
  return trim(sanitizeHtmlMapped(html, [&](const std::string& src) -> std::string {
    std::optional<FoundImage> found;
    if (lowerAscii(src.substr(0, 5)) == "data:") {
      found = fromDataAddress(src, q);
    } else if (lookup) {
      found = lookup(src);
    }
    if (found && isSafeImage(found->bytes)) return addImage(q, *found);
    // Sources over 120 characters are cut so a long data: address does not flood the list.
    missing.push_back(label + ": " + (src.size() > 120 ? src.substr(0, 120) + "..." : src));
    return "";
  }));
}

// Takes the standard (+ /) and URL-safe (- _) digits and skips whitespace; bits leave the
// accumulator eight at a time, so "TWE=" yields 2 bytes from 18 bits with 2 left over and dropped,
// and high bits lost when `buffer` wraps were already written out.
std::optional<std::string> decodeBase64(const std::string& text) {
  std::string out;
  unsigned int buffer = 0;
  int bits = 0;
  bool padding = false;
  for (char c : text) {
    int value = -1;
    if (c >= 'A' && c <= 'Z') value = c - 'A';
    else if (c >= 'a' && c <= 'z') value = c - 'a' + 26;
    else if (c >= '0' && c <= '9') value = c - '0' + 52;
    else if (c == '+' || c == '-') value = 62;
    else if (c == '/' || c == '_') value = 63;
    else if (c == '=') {
      padding = true;
      continue;
    } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      continue;
    } else {
      return std::nullopt;
    }
    if (padding) return std::nullopt;  // data after the padding
    buffer = (buffer << 6) | static_cast<unsigned int>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xFF);
    }
  }
  return out;
}

// Full 3-byte groups become 4 digits; one trailing byte gives 2 digits and "==", two give 3 digits
// and "=", so 5 bytes encode as 8 characters.
std::string encodeBase64(const std::string& bytes) {
  static const char* const kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned int v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                           static_cast<unsigned char>(bytes[i + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) out += kDigits[(v >> shift) & 63];
  }
  if (i + 1 == bytes.size()) {
    const unsigned int v = static_cast<unsigned char>(bytes[i]) << 16;
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == bytes.size()) {
    const unsigned int v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    out += kDigits[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

// A '%' needs two hex digits after it or it is kept as it is: "a%20b" gives "a b", while "50%" and
// "%zz" pass through unchanged.
std::string percentDecode(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Each byte outside the kept set becomes '%' and two upper-case hex digits, so a space is "%20".
std::string percentEncode(const std::string& text) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += c;
    } else {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 15];
    }
  }
  return out;
}

std::string shortName(const Question& q) { return q.title.empty() ? firstWords(q.stemHtml) : q.title; }

// Splits on '/', trims and drops empty parts, drops one leading $...$ part and then a "top" part
// in any case, and skips "Default for " parts anywhere: "$course$/top/Default for X/Algebra" gives
// "Algebra".
std::string topicOfCategory(const std::string& category) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= category.size()) {
    std::size_t slash = category.find('/', start);
    if (slash == std::string::npos) slash = category.size();
    const std::string part = trim(category.substr(start, slash - start));
    if (!part.empty()) parts.push_back(part);
    start = slash + 1;
  }
  std::size_t first = 0;
  // The $ part must be longer than one character, so a lone "$" stays a topic part.
  if (first < parts.size() && parts[first].size() > 1 && parts[first].front() == '$' && parts[first].back() == '$') ++first;
  if (first < parts.size() && lowerAscii(parts[first]) == "top") ++first;
  std::string topic;
  for (std::size_t i = first; i < parts.size(); ++i) {
    // Moodle's own "Default for <course>" folders say nothing about the content.
    if (parts[i].rfind("Default for ", 0) == 0) continue;
    topic += (topic.empty() ? "" : "/") + parts[i];
  }
  return topic;
}

std::string trim(const std::string& s) {
  const std::size_t a = s.find_first_not_of(" \t\r\n\f\v");
  if (a == std::string::npos) return "";
  const std::size_t b = s.find_last_not_of(" \t\r\n\f\v");
  return s.substr(a, b - a + 1);
}

std::size_t lineAt(const std::string& text, std::size_t offset) {
  offset = std::min(offset, text.size());
  return 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

void addTopic(Question& q, const std::string& raw) {
  // One spelling per topic, the one every reader gives back after an export:
  // control characters become blanks (XML cannot carry most of them), and a
  // path's parts are trimmed, empty ones dropped ("a / /b " is "a/b").
  std::string cleaned = raw;
  for (char& c : cleaned)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  std::string topic;
  for (std::size_t start = 0; start <= cleaned.size();) {
    std::size_t slash = cleaned.find('/', start);
    if (slash == std::string::npos) slash = cleaned.size();
    const std::string part = trim(cleaned.substr(start, slash - start));
    if (!part.empty()) topic += (topic.empty() ? "" : "/") + part;
    start = slash + 1;
  }
  // Only exact duplicates are dropped; topics differing in case are both kept.
  if (!topic.empty() && std::find(q.topics.begin(), q.topics.end(), topic) == q.topics.end()) q.topics.push_back(topic);
}

std::string categoryTopic(const Question& q) {
  if (q.topics.empty()) return "";
  // A topic the category path would change ("top/x", "Default for ...") goes
  // out as a tag instead.
  return topicOfCategory("$course$/top/" + q.topics[0]) == q.topics[0] ? q.topics[0] : "";
}

// Aiken: a question's lines, then "A. text" or "A) text" options in order,
// then "ANSWER: X"; blank lines between questions.
QuestionFile readAiken(const std::string& text, const std::string& shown) {
  // Builds one question at a time from the stem lines and options seen since the last ANSWER:;
  // questionLine marks the stem's first line for the error at the end of the text.
  QuestionFile out;
  out.format = QuestionFormat::Aiken;
  std::vector<std::string> stem;
  std::vector<std::string> options;
  std::size_t questionLine = 0;
  std::size_t lineNo = 0;
  auto fail = [&](std::size_t line, const std::string& what) {
    throw BankError(shown + ":" + std::to_string(line) + ": " + what);
  };
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = trim(text.substr(start, end - start));
    start = end + 1;
    ++lineNo;
    if (line.empty()) continue;
    // Only the next letter in sequence starts an option, so "B." before any "A." is stem text.
    const char expected = static_cast<char>('A' + options.size());
    // A letter must be followed by '.' or ')' and then the line's end or a blank, so "A.5 cm" is
    // not an option; at 26 options no further letter is expected.
    const bool isOption = options.size() < 26 && line.size() >= 2 && line[0] == expected &&
                          (line[1] == '.' || line[1] == ')') &&
                          (line.size() == 2 || line[2] == ' ' || line[2] == '\t');
    // ANSWER: is matched in any case here, whereas looksLikeAiken needs it upper-case.
    if (lowerAscii(line.substr(0, 7)) == "answer:") {
      if (stem.empty()) fail(lineNo, "ANSWER: without a question before it");
      if (options.size() < kMinOptions) fail(lineNo, "the question has " + std::to_string(options.size()) + " option(s); A. and B. at least");
      const std::string letter = trim(line.substr(7));
      // Only a single letter is taken; "AB" or an empty answer becomes '?', which lies below 'A'
      // and fails the range check.
      const char l = letter.size() == 1 ? static_cast<char>(std::toupper(static_cast<unsigned char>(letter[0]))) : '?';
      if (l < 'A' || static_cast<std::size_t>(l - 'A') >= options.size())
        fail(lineNo, "ANSWER: \"" + letter + "\" names none of the options A-" + std::string(1, static_cast<char>('A' + options.size() - 1)));
      Question q;
      std::string joined;
      for (const std::string& s : stem) joined += (joined.empty() ? "" : "\n") + s;
      q.stemHtml = plainToHtml(joined);
      for (std::size_t i = 0; i < options.size(); ++i) {
        q.options.push_back(QuestionOption{plainToHtml(options[i]), i == static_cast<std::size_t>(l - 'A'), false});
      }
      // Up to 26 options can be read, so more than kMaxOptions is skipped with a note rather than
      // an error.
      if (q.options.size() > kMaxOptions) {
        out.skipped.push_back("multichoice with " + std::to_string(q.options.size()) + " options (at most 10): " + shortName(q));
      } else {
        out.questions.push_back(std::move(q));
      }
      stem.clear();
      options.clear();
      continue;
    }
    if (isOption) {
      if (stem.empty()) fail(lineNo, "option " + std::string(1, expected) + " before any question text");
      options.push_back(trim(line.substr(2)));
      continue;
    }
    // Once options have begun, any other line is an error, so option text cannot run onto a second
    // line.
    if (!options.empty()) {
      fail(lineNo, "expected option " + std::string(1, expected) + ". or ANSWER:, found \"" + line.substr(0, 40) + "\"");
    }
    if (stem.empty()) questionLine = lineNo;
    stem.push_back(line);
  }
  // Text left after the last ANSWER: (a stem, maybe with options) is reported at the stem's first
  // line.
  if (!stem.empty()) fail(questionLine, "the question has no ANSWER: line");
  return out;
}

namespace {

// Case-sensitive: true when one line starts with "ANSWER:" and one with "A." or "A)", anywhere in
// the text.
bool looksLikeAiken(const std::string& text) {
  bool answer = false;
  bool option = false;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = trim(text.substr(start, end - start));
    start = end + 1;
    if (line.rfind("ANSWER:", 0) == 0) answer = true;
    if (line.size() >= 2 && line[0] == 'A' && (line[1] == '.' || line[1] == ')')) option = true;
  }
  return answer && option;
}

// A backslash skips the character after it, so "\{" does not count; failing any bare '{',
// "$CATEGORY:" anywhere marks GIFT.
bool looksLikeGift(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
      continue;
    }
    if (text[i] == '{') return true;
  }
  return text.find("$CATEGORY:") != std::string::npos;
}

// The size is checked before reading, and the limit is shown rounded down to megabytes.
std::string readBytes(const fs::path& file, const std::string& shown, std::size_t limit) {
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  if (ec) throw BankError(shown + ": cannot be read (" + ec.message() + ")");
  if (size > limit) throw BankError(shown + ": is larger than " + std::to_string(limit >> 20) + " MB");
  std::ifstream in(file, std::ios::binary);
  if (!in) throw BankError(shown + ": cannot be opened");
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string withoutBom(const std::string& bytes) { return bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? bytes.substr(3) : bytes; }

// Text starting with '<' is judged by its first 4096 bytes only: QTI tags win over <quiz, and
// other XML is unknown. Plain text is Aiken when it has Aiken markers and no '{', else GIFT if it
// looks like it, with Aiken last.
std::optional<QuestionFormat> formatOfText(const std::string& raw) {
  const std::string text = withoutBom(raw);
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first != std::string::npos && text[first] == '<') {
    const std::string head = text.substr(0, 4096);
    if (head.find("<questestinterop") != std::string::npos || head.find("<manifest") != std::string::npos)
      return QuestionFormat::Qti;
    if (head.find("<quiz") != std::string::npos) return QuestionFormat::MoodleXml;
    return std::nullopt;
  }
  const bool aiken = looksLikeAiken(text);
  if (aiken && text.find('{') == std::string::npos) return QuestionFormat::Aiken;
  if (looksLikeGift(text)) return QuestionFormat::Gift;
  if (aiken) return QuestionFormat::Aiken;
  return std::nullopt;
}

// The 64 MiB cap on any file readBytes reads, zips included when their signature is checked.
constexpr std::size_t kTextFileLimit = std::size_t{64} << 20;

}  // namespace

}  // namespace detail

// A folder counts only with an imsmanifest.xml file in it; a file is read whole and a leading zip
// signature means QTI before any text test.
QuestionFormat detectQuestionFormat(const fs::path& file) {
  const std::string shown = file.string();
  if (fs::is_directory(file)) {
    if (fs::is_regular_file(file / "imsmanifest.xml")) return QuestionFormat::Qti;
    throw BankError(shown + ": a folder without imsmanifest.xml is not a QTI package");
  }
  const std::string bytes = detail::readBytes(file, shown, detail::kTextFileLimit);
  if (bytes.rfind("PK\x03\x04", 0) == 0 || bytes.rfind("PK\x05\x06", 0) == 0) return QuestionFormat::Qti;
  if (const auto format = detail::formatOfText(bytes)) return *format;
  throw BankError(shown + ": is none of Moodle XML, GIFT, Aiken or QTI");
}

// The error_code form keeps a missing path from throwing here, so readBytes reports it as a
// BankError.
QuestionFile readQuestionFile(const fs::path& file, const std::string& shown, const PackageLimits& limits) {
  std::error_code ec;
  if (fs::is_directory(file, ec)) return detail::readQtiPackage(file, shown, limits);
  const std::string bytes = detail::readBytes(file, shown, detail::kTextFileLimit);
  if (bytes.rfind("PK\x03\x04", 0) == 0 || bytes.rfind("PK\x05\x06", 0) == 0) return detail::readQtiPackage(file, shown, limits);
  const auto format = detail::formatOfText(bytes);
  if (!format) throw BankError(shown + ": is none of Moodle XML, GIFT, Aiken or QTI");
  // The manifest of an unpacked package stands for its folder.
  if (*format == QuestionFormat::Qti && bytes.find("<manifest") != std::string::npos &&
      bytes.find("<questestinterop") == std::string::npos)
    return detail::readQtiPackage(file.parent_path().empty() ? fs::path(".") : file.parent_path(), shown, limits);
  // A file holding <questestinterop> is read as a lone assessment with no lookup, so only data:
  // images can be kept.
  return parseQuestionText(bytes, *format, shown);
}

// The prefix is stripped here for each format, since formatOfText removed it only from its own
// copy.
QuestionFile parseQuestionText(const std::string& bytes, QuestionFormat format, const std::string& shown) {
  const std::string text = detail::withoutBom(bytes);
  switch (format) {
    case QuestionFormat::Aiken:
      return detail::readAiken(text, shown);
    case QuestionFormat::Gift:
      return detail::readGift(text, shown);
    case QuestionFormat::MoodleXml:
      return detail::readMoodleXml(text, shown);
    case QuestionFormat::Qti: {
      QuestionFile out;
      out.format = QuestionFormat::Qti;
      // With a null lookup, cleanHtml keeps data: images only and lists every other source as
      // missing.
      detail::readQtiAssessment(text, shown, nullptr, out);
      return out;
    }
  }
  // Reached only for a value outside the enumerators the switch names.
  throw BankError(shown + ": unknown question format");
}

}  // namespace veltrane::bank
