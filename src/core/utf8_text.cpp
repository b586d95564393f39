/*
 * Converts bytes into UTF-8 text. Input that is already valid UTF-8 is copied unchanged; anything
 * else is read byte by byte as Windows-1252. utf8SequenceAt does the validity check one sequence
 * at a time, kCp1252High gives the code points of bytes 0x80..0x9F, and appendUtf8 encodes the
 * result. shownAsUtf8 turns bytes that have no Windows-1252 meaning into "?" and converts again.
 */
#include "core/utf8_text.h"

namespace veltrane {

namespace {

// Length of the valid UTF-8 sequence at `i`, or 0: no overlong forms, no
// surrogates, nothing above U+10FFFF.
std::size_t utf8SequenceAt(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = b(i);
  if (c < 0x80) return 1;
  std::size_t n = 0;
  // Narrow second-byte ranges: E0 from A0 rules out overlong three-byte forms, ED up to 9F rules
  // out surrogates, F0 from 90 rules out overlong four-byte forms, and F4 up to 8F stops at
  // U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
  if (c >= 0xC2 && c <= 0xDF) n = 2;
  else if (c == 0xE0) n = 3, lo = 0xA0;
  else if (c >= 0xE1 && c <= 0xEC) n = 3;
  else if (c == 0xED) n = 3, hi = 0x9F;
  else if (c >= 0xEE && c <= 0xEF) n = 3;
  else if (c == 0xF0) n = 4, lo = 0x90;
  else if (c >= 0xF1 && c <= 0xF3) n = 4;
  else if (c == 0xF4) n = 4, hi = 0x8F;
  else return 0;
  // A sequence cut short by the end of the text counts as invalid.
  if (i + n > s.size()) return 0;
  if (b(i + 1) < lo || b(i + 1) > hi) return 0;
  for (std::size_t k = 2; k < n; ++k)
    if (b(i + k) < 0x80 || b(i + k) > 0xBF) return 0;
  return n;
}

bool isValidUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = utf8SequenceAt(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// Unicode code points of Windows-1252 bytes 0x80..0x9F; 0 where undefined.
constexpr unsigned kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Only code points below 0x10000 arrive here, so three bytes are enough; 0x20AC gives E2 82 AC.
void appendUtf8(std::string& out, unsigned cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

TextAsUtf8 textAsUtf8(std::string_view bytes) {
  TextAsUtf8 result;
  if (isValidUtf8(bytes)) {
    result.text = std::string(bytes);
    return result;
  }
  std::string& out = result.text;
  // An extra eighth leaves room for bytes that grow to two or three bytes.
  out.reserve(bytes.size() + bytes.size() / 8);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0xA0) {
      const unsigned cp = kCp1252High[c - 0x80];
      if (cp == 0) {
        // The partial output is dropped, so a refused text is empty and converted stays false.
        result.text.clear();
        result.badOffset = i;
        return result;
      }
      appendUtf8(out, cp);
    } else {
      // For example, 0xE9 becomes C3 A9.
      appendUtf8(out, c);  // Latin-1 range: code point = byte
    }
  }
  result.converted = true;
  return result;
}

std::string shownAsUtf8(std::string_view bytes) {
  TextAsUtf8 read = textAsUtf8(bytes);
  if (read.badOffset == std::string_view::npos) return std::move(read.text);
  std::string cleaned(bytes);
  for (char& c : cleaned) {
    const auto b = static_cast<unsigned char>(c);
    // Only undefined bytes are replaced, and "?" is ASCII, so the second conversion always
    // succeeds.
    if (b >= 0x80 && b < 0xA0 && kCp1252High[b - 0x80] == 0) c = '?';
  }
  return textAsUtf8(cleaned).text;
}

}  // namespace veltrane
