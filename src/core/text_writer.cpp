/*
 * Formats numbers and text through masks, and writes CRLF-ended lines to a file or to memory. A
 * mask holding '@' takes text; one with only '0' or '#' digit places goes through formatNumber,
 * which rounds the decimal expansion as a string. TextWriter counts bytes since the last line end
 * for tab(), and its ok_ flag stays false once set false, until the next open.
 */
#include "core/text_writer.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>

namespace veltrane {

namespace {

bool isDigitPlace(char c) { return c == '0' || c == '#'; }

bool isNumericMask(std::string_view mask) {
  for (char c : mask)
    if (c == '@') return false;
  for (char c : mask)
    if (isDigitPlace(c)) return true;
  return false;
}

// |value| rounded to `decimals` places, an exact half away from zero, as
// integer digits and fraction digits (both plain, no sign).
void roundDecimal(double value, int decimals, std::string& intDigits, std::string& fracDigits) {
  // glibc prints the exact binary value when asked for enough places; 80 is
  // more than any float-derived value in the reports carries.
  char buf[512];
  // 2.675 is stored as 2.67499999..., so at 2 decimals the digit after the kept places is 4 and
  // the result is 2.67, not 2.68.
  std::snprintf(buf, sizeof buf, "%.80f", std::fabs(value));
  std::string s(buf);
  auto point = s.find('.');
  std::string ip = s.substr(0, point);
  std::string fp = s.substr(point + 1);
  std::string kept = ip + fp.substr(0, static_cast<std::size_t>(decimals));
  const bool roundUp = fp.size() > static_cast<std::size_t>(decimals) && fp[static_cast<std::size_t>(decimals)] >= '5';
  // Half-up on the magnitude, with carry. 0.96 at one place keeps "09", which becomes "10" (1.0).
  // 9.96 carries out of every digit and gains a leading 1 (10.0).
  if (roundUp) {
    int i = static_cast<int>(kept.size()) - 1;
    while (i >= 0) {
      if (kept[static_cast<std::size_t>(i)] == '9') {
        kept[static_cast<std::size_t>(i)] = '0';
        --i;
      } else {
        ++kept[static_cast<std::size_t>(i)];
        break;
      }
    }
    if (i < 0) kept.insert(kept.begin(), '1');
  }
  intDigits = kept.substr(0, kept.size() - static_cast<std::size_t>(decimals));
  fracDigits = kept.substr(kept.size() - static_cast<std::size_t>(decimals));
  auto nz = intDigits.find_first_not_of('0');
  intDigits = nz == std::string::npos ? std::string() : intDigits.substr(nz);
}

std::string formatNumber(double value, std::string_view mask) {
  std::size_t first = mask.size(), last = 0;
  for (std::size_t i = 0; i < mask.size(); ++i) {
    if (isDigitPlace(mask[i]) || mask[i] == '.') {
      if (first == mask.size()) first = i;
      last = i;
    }
  }
  // The prefix and suffix are the literal text before the first and after the last digit place or
  // point, such as "%" in "##0.0%".
  const std::string_view prefix = mask.substr(0, first);
  const std::string_view body = mask.substr(first, last - first + 1);
  const std::string_view suffix = mask.substr(last + 1);

  const auto point = body.find('.');
  const std::string_view intMask = body.substr(0, point);
  const std::string_view fracMask = point == std::string_view::npos ? std::string_view() : body.substr(point + 1);
  int decimals = 0, minFrac = 0, minInt = 0;
  for (char c : fracMask) {
    // '0' fraction places always show; '#' places drop trailing zeros: 2.5 under "0.##" rounds to
    // "50" and prints "2.5".
    if (c == '0') ++minFrac;
    if (isDigitPlace(c)) ++decimals;
  }
  for (char c : intMask)
    if (c == '0') ++minInt;

  std::string intDigits, fracDigits;
  roundDecimal(value, decimals, intDigits, fracDigits);
  while (static_cast<int>(fracDigits.size()) > minFrac && fracDigits.back() == '0') fracDigits.pop_back();
  // A value that rounds to zero loses its sign: -0.04 under "0.0" prints "0.0", not "-0.0".
  const bool zero = intDigits.empty() && fracDigits.find_first_not_of('0') == std::string::npos;
  if (static_cast<int>(intDigits.size()) < minInt)
    intDigits.insert(0, static_cast<std::size_t>(minInt) - intDigits.size(), '0');

  std::string out(prefix);
  if (value < 0 && !zero) out += '-';
  out += intDigits;
  if (point != std::string_view::npos) {
    out += '.';
    out += fracDigits;
  }
  out += suffix;
  return out;
}

}  // namespace

std::string shortestText(double value) {
  // Zero, -0.0 included, prints as "0"; otherwise to_chars gives the shortest text that reads back
  // to the same value.
  if (value == 0) return "0";
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, res.ptr);
}

std::string shortestText(float value) {
  if (value == 0) return "0";
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, res.ptr);
}

std::string format(std::string_view text, std::string_view mask) {
  bool leftAlign = !mask.empty() && mask.front() == '!';
  std::string_view m = leftAlign ? mask.substr(1) : mask;
  int places = 0;
  for (char c : m)
    if (c == '@') ++places;
  // A mask without '@' is returned as it is, and the text is not shown.
  if (places == 0) return std::string(m);
  std::string value(text);
  // format("7", "(@@@)") gives "(  7)"; with a leading '!' it gives "(7  )".
  if (static_cast<int>(value.size()) < places) {
    const auto fill = static_cast<std::size_t>(places) - value.size();
    if (leftAlign)
      value.append(fill, ' ');
    else
      value.insert(0, fill, ' ');
  }
  // A longer value is shown whole: its extra characters go to the first "@".
  const std::size_t extra = value.size() - static_cast<std::size_t>(places);
  std::string out;
  std::size_t next = 0;
  bool firstPlace = true;
  for (char c : m) {
    if (c != '@') {
      out += c;
      continue;
    }
    // format("abcd", "@-@") has two places and two extra characters, so the first '@' takes "abc"
    // and the second "d", giving "abc-d".
    std::size_t take = firstPlace ? extra + 1 : 1;
    out.append(value, next, take);
    next += take;
    firstPlace = false;
  }
  return out;
}

std::string format(double value, std::string_view mask) {
  if (isNumericMask(mask)) return formatNumber(value, mask);
  return format(std::string_view(shortestText(value)), mask);
}

std::string format(float value, std::string_view mask) {
  if (isNumericMask(mask)) return formatNumber(static_cast<double>(value), mask);
  return format(std::string_view(shortestText(value)), mask);
}

std::string format(long value, std::string_view mask) {
  if (isNumericMask(mask)) return formatNumber(static_cast<double>(value), mask);
  return format(std::string_view(std::to_string(value)), mask);
}

std::string format(int value, std::string_view mask) { return format(static_cast<long>(value), mask); }

std::string numText(long n) {
  std::string text = std::to_string(n);
  // A number that is not negative gets a leading blank where a minus would stand: 5 gives " 5", -5
  // gives "-5".
  if (n >= 0) text.insert(text.begin(), ' ');
  return text;
}

long wholePart(double x) { return static_cast<long>(std::floor(x)); }

// nearbyint follows the current rounding mode; under the default, ties go to even, so 2.5 gives 2
// and 3.5 gives 4.
int roundHalfEven(double x) { return static_cast<int>(std::nearbyint(x)); }

bool TextWriter::open(const std::filesystem::path& path, Mode mode) {
  close();
  memory_.clear();
  file_ = std::fopen(path.c_str(), mode == Mode::Write ? "wb" : "ab");
  // The column restarts at 0 even in append mode, so tab() counts only from what this writer
  // writes.
  lineLength_ = 0;
  ok_ = file_ != nullptr;
  return ok_;
}

void TextWriter::openMemory() {
  close();
  inMemory_ = true;
  memory_.clear();
  lineLength_ = 0;
  ok_ = true;
}

void TextWriter::close() {
  inMemory_ = false;
  if (file_) {
    // fclose reports a failed flush of buffered output, so a write error may first show here.
    if (std::fclose(file_) != 0) ok_ = false;
    file_ = nullptr;
  }
}

void TextWriter::put(std::string_view text) {
  if (inMemory_) {
    memory_ += text;
    return;
  }
  if (!file_) {
    ok_ = false;
    return;
  }
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), file_) != text.size()) ok_ = false;
}

void TextWriter::write(std::string_view text) {
  put(text);
  lineLength_ += text.size();
}

void TextWriter::writeLine(std::string_view text) {
  write(text);
  endLine();
}

void TextWriter::endLine() {
  put("\r\n");
  lineLength_ = 0;
}

void TextWriter::tab(int n) {
  if (n < 1) n = 1;
  const auto target = static_cast<std::size_t>(n - 1);
  // When the line is already past the column, a new line starts and then padding follows: at
  // column 12, tab(10) ends the line and writes 9 blanks.
  if (lineLength_ > target) endLine();
  if (lineLength_ < target) write(std::string(target - lineLength_, ' '));
}

void TextWriter::pageFeed() { writeLine("\f"); }

void TextWriter::dashes(int n) { writeLine(std::string(n > 0 ? static_cast<std::size_t>(n) : 0, '-')); }

bool readTextLines(const std::filesystem::path& path, std::vector<std::string>& lines) {
  lines.clear();
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) return false;
  std::string data;
  char buf[65536];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) data.append(buf, n);
  const bool failed = std::ferror(in) != 0;  // a folder opens but cannot be read
  const int readErrno = errno;
  std::fclose(in);
  if (failed) {
    errno = readErrno;
    return false;
  }
  std::string_view text = data;
  // A UTF-8 byte-order mark at the start is dropped so it does not join the first line.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  lines = splitLines(text);
  return true;
}

std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::string current;
  bool pending = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(std::move(current));
      current.clear();
      pending = false;
      // CR, LF and CRLF each end one line, so "a\r\n\r\nb" gives "a", "" and "b".
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      current += c;
      pending = true;
    }
  }
  // A last line with no line end is kept; a text ending in a line end adds no empty line, and
  // empty text gives no lines.
  if (pending) lines.push_back(std::move(current));
  return lines;
}

bool writeTextLines(const std::filesystem::path& path, const std::vector<std::string>& lines) {
  TextWriter w;
  if (!w.open(path, TextWriter::Mode::Write)) return false;
  for (const auto& line : lines) w.writeLine(line);
  // ok() is checked both before and after close(), since the flush at close can still fail.
  const bool ok = w.ok();
  w.close();
  return ok && w.ok();
}

}  // namespace veltrane
