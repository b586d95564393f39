/*
 * Implements the column-based string helpers, each taking a string_view and returning a new string
 * or value. Columns and counts out of range give short or empty results instead of errors. The
 * trimming helpers differ only in which characters they strip.
 */
#include "core/text.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>

namespace veltrane {

std::string mid(std::string_view s, int start, int count) {
  if (count <= 0) return {};
  // Columns before 1 still use up count: mid("abcdef", -1, 4) covers columns -1..2, so count
  // becomes 2 and the result is "ab".
  if (start < 1) {
    count += start - 1;
    start = 1;
    if (count <= 0) return {};
  }
  const auto from = static_cast<std::size_t>(start - 1);
  if (from >= s.size()) return {};
  return std::string(s.substr(from, static_cast<std::size_t>(count)));
}

std::string midToEnd(std::string_view s, int start) {
  // Unlike mid, a start before 1 simply begins at column 1, with nothing taken off.
  if (start < 1) start = 1;
  const auto from = static_cast<std::size_t>(start - 1);
  if (from >= s.size()) return {};
  return std::string(s.substr(from));
}

char charAt(std::string_view s, int col) {
  if (col < 1 || static_cast<std::size_t>(col) > s.size()) return '\0';
  return s[static_cast<std::size_t>(col - 1)];
}

std::string left(std::string_view s, int count) {
  if (count <= 0) return {};
  return std::string(s.substr(0, static_cast<std::size_t>(count)));
}

std::string right(std::string_view s, int count) {
  if (count <= 0) return {};
  const auto n = static_cast<std::size_t>(count);
  // A count at or past the length returns the whole string.
  if (n >= s.size()) return std::string(s);
  return std::string(s.substr(s.size() - n));
}

std::string trimRight(std::string_view s) {
  // Only blanks count here; tabs and line ends stay, unlike in trimSpace.
  auto end = s.find_last_not_of(' ');
  if (end == std::string_view::npos) return {};
  return std::string(s.substr(0, end + 1));
}

std::string trimLeft(std::string_view s) {
  auto begin = s.find_first_not_of(' ');
  if (begin == std::string_view::npos) return {};
  return std::string(s.substr(begin));
}

std::string trim(std::string_view s) { return trimLeft(trimRight(s)); }

std::string trimSpace(std::string_view s) {
  const char* ws = " \t\r\n\f\v";
  auto begin = s.find_first_not_of(ws);
  if (begin == std::string_view::npos) return {};
  auto end = s.find_last_not_of(ws);
  return std::string(s.substr(begin, end - begin + 1));
}

std::string padRight(std::string_view s, int width) {
  std::string out(s);
  if (static_cast<int>(out.size()) < width) out.append(static_cast<std::size_t>(width) - out.size(), ' ');
  return out;
}

std::string padLeft(std::string_view s, int width) {
  std::string out(s);
  if (static_cast<int>(out.size()) < width)
    out.insert(0, static_cast<std::size_t>(width) - out.size(), ' ');
  return out;
}

std::string repeat(char c, int count) {
  return count > 0 ? std::string(static_cast<std::size_t>(count), c) : std::string();
}

bool startsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

bool endsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string toUpper(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char keeps bytes above 0x7F from reaching toupper as negative values;
  // case folding follows the current C locale.
  for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool equalsNoCase(std::string_view a, std::string_view b) { return toUpper(a) == toUpper(b); }

double leadingNumber(std::string_view s) {
  std::string t = trimLeft(s);
  // Accept sign, digits, one point; stop at anything else.
  std::size_t i = 0;
  // Only a sign, digits and one point are taken, so "-3.5.2" gives -3.5 and "1e5" gives 1.
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
  bool point = false;
  bool digits = false;
  while (i < t.size()) {
    if (std::isdigit(static_cast<unsigned char>(t[i]))) {
      digits = true;
    } else if (t[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
    ++i;
  }
  // Without a digit the value is 0 even when a sign or point was read, as in "+", "." or "-.".
  if (!digits) return 0.0;
  return std::strtod(t.substr(0, i).c_str(), nullptr);
}

std::string localTimeText(const char* format) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r fills the local tm instead of shared static storage.
  localtime_r(&now, &local);
  char text[64];
  // strftime returns 0 when the text does not fit in 64 bytes or comes out empty; both cases give
  // "".
  return std::strftime(text, sizeof text, format, &local) > 0 ? std::string(text) : std::string();
}

}  // namespace veltrane
