// Small text helpers with the 1-based column arithmetic the file formats use.
#pragma once

#include <string>
#include <string_view>

namespace veltrane {

inline constexpr const char* kCrLf = "\r\n";

// Characters start..start+count-1 of s, columns counted from 1; what lies
// past the end is simply absent (the result may be shorter than count).
std::string mid(std::string_view s, int start, int count);
// Characters from column start to the end.
std::string midToEnd(std::string_view s, int start);
// The character at column `col` (1-based), or '\0' when the line is shorter.
char charAt(std::string_view s, int col);
std::string left(std::string_view s, int count);
std::string right(std::string_view s, int count);

std::string trimRight(std::string_view s);  // blanks only
std::string trimLeft(std::string_view s);
std::string trim(std::string_view s);
// Blanks, tabs and the other ASCII white space at both ends.
std::string trimSpace(std::string_view s);

std::string padRight(std::string_view s, int width);  // blank-filled, never cut
std::string padLeft(std::string_view s, int width);
std::string repeat(char c, int count);

bool startsWith(std::string_view s, std::string_view prefix);
bool endsWith(std::string_view s, std::string_view suffix);
std::string toUpper(std::string_view s);
bool equalsNoCase(std::string_view a, std::string_view b);

// The local time now through strftime's `format` ("%Y-%m-%d" gives
// "2026-12-13"); the result is at most 63 bytes.
std::string localTimeText(const char* format);

// The leading decimal number of s after leading blanks ("12ab" gives 12,
// "  7" gives 7, "x" gives 0), like the value of a text in a BASIC dialect.
double leadingNumber(std::string_view s);

}  // namespace veltrane
