// The text conventions every report follows: number and text masks, the
// helpers numText and wholePart, and a writer for the report files
// (8-bit text, CR LF line ends, a page feed is a line holding only "\f").
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace veltrane {

// Format(value, mask). Mask elements:
//   "@"  a character position; the value's text fills the "@" positions from
//        the right ("!" as the first mask character: from the left); a longer
//        value is shown whole.
//   "0"  a digit position, zero-filled;  "#" a digit position written only
//        when significant;  "." the decimal point: the number is rounded to
//        the digit positions after it, an exact half away from zero.
//   anything else is written unchanged in its place.
// A negative number gets its "-" in front of its first digit (one character
// wider); a value that rounds to zero is written without a sign.
std::string format(double value, std::string_view mask);
std::string format(float value, std::string_view mask);
std::string format(int value, std::string_view mask);
std::string format(long value, std::string_view mask);
std::string format(std::string_view text, std::string_view mask);
inline std::string format(const char* text, std::string_view mask) { return format(std::string_view(text), mask); }
inline std::string format(const std::string& text, std::string_view mask) {
  return format(std::string_view(text), mask);
}
inline std::string format(char c, std::string_view mask) { return format(std::string_view(&c, 1), mask); }

// The shortest decimal text of a number ("5", "0.5", "-12").
std::string shortestText(double value);
std::string shortestText(float value);

// The number as text with one leading blank when it is not negative.
std::string numText(long n);

// The whole part toward minus infinity.
long wholePart(double x);
// Rounded half up: wholePart(x + 0.5).
inline long roundHalfUp(double x) { return wholePart(x + 0.5); }
// The conversion to a 16-bit integer: an exact half goes to the even neighbour.
int roundHalfEven(double x);

// Writes a report file line by line and knows the column of the current line.
class TextWriter {
public:
  enum class Mode { Write, Append };

  TextWriter() = default;
  ~TextWriter() { close(); }
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;

  // Opening for writing empties the file; for appending keeps its content.
  bool open(const std::filesystem::path& path, Mode mode);
  // Writes into memory instead of a file; text() holds what was written.
  void openMemory();
  const std::string& text() const { return memory_; }
  bool isOpen() const { return file_ != nullptr || inMemory_; }
  // Ends nothing: a started line stays unended (as it would in the file).
  void close();
  // False once a write failed since open().
  bool ok() const { return ok_; }

  void write(std::string_view text);
  void writeLine(std::string_view text);
  void endLine();
  // To column n (1-based) of the current line by writing blanks; when the line
  // already reaches column n, it is ended first. n below 1 counts as 1.
  void tab(int n);
  void pageFeed();
  void dashes(int n);

  // Column the next character goes to (1 at the start of a line).
  int column() const { return static_cast<int>(lineLength_) + 1; }

private:
  void put(std::string_view text);
  std::FILE* file_ = nullptr;
  bool inMemory_ = false;
  std::string memory_;
  std::size_t lineLength_ = 0;
  bool ok_ = true;
};

// Reads a text file into lines without their line ends (CR LF, LF or a lone
// CR). A UTF-8 byte-order mark at the start is dropped. False, with no lines
// and errno telling why, when the file cannot be opened or read (a folder).
bool readTextLines(const std::filesystem::path& path, std::vector<std::string>& lines);

// Text split into lines at CR LF, LF or a lone CR; a last line without an
// end counts too.
std::vector<std::string> splitLines(std::string_view text);

// Writes lines, each ended by CR LF, replacing the file. False on failure.
bool writeTextLines(const std::filesystem::path& path, const std::vector<std::string>& lines);

}  // namespace veltrane
