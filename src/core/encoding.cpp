/*
 * Checks bytes for strict UTF-8 and converts anything else from Windows-1252 to UTF-8, one
 * character per byte. isValidUtf8 decides which path both converters take. textAsUtf8 maps
 * 0x80..0x9F through kHighBlock and 0xA0..0xFF to the same code point, with appendUtf8 encoding
 * each result. strictTextAsUtf8 converts only after finding no byte whose table entry is 0.
 */
#include "core/encoding.h"

namespace veltrane {

namespace {

// Windows-1252 0x80..0x9F; 0 where the code page assigns nothing.
constexpr char16_t kHighBlock[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Only values up to U+FFFF reach here (a table entry or a single byte), so three bytes suffice;
// 0xE9 becomes 0xC3 0xA9.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

bool isValidUtf8(std::string_view s) {
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    std::size_t len = 0;
    // The allowed range of the second byte rules out overlong forms,
    // surrogates and code points above U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    // 0xC0 and 0xC1 fall through to the refusal below: they could only start overlong two-byte
    // forms.
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    // This is tested before any continuation byte is read, so a sequence cut off by the end of
    // input is refused rather than read past the end.
    if (i + len > n) return false;
    const auto second = static_cast<unsigned char>(s[i + 1]);
    if (second < lo || second > hi) return false;
    for (std::size_t k = 2; k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
}

std::string textAsUtf8(std::string_view bytes) {
  if (isValidUtf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out += ch;
    } else if (b < 0xA0) {
      const char16_t c = kHighBlock[b - 0x80];
      appendUtf8(out, c != 0 ? c : 0xFFFD);
    } else {
      appendUtf8(out, b);  // 0xA0..0xFF are U+00A0..U+00FF
    }
  }
  return out;
}

StrictUtf8 strictTextAsUtf8(std::string_view bytes) {
  StrictUtf8 result;
  if (isValidUtf8(bytes)) {
    result.text = std::string(bytes);
    return result;
  }
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    // The first such byte decides: text stays empty and converted stays false.
    if (b >= 0x80 && b < 0xA0 && kHighBlock[b - 0x80] == 0) {
      result.badOffset = i;
      return result;
    }
  }
  result.text = textAsUtf8(bytes);
  result.converted = true;
  return result;
}

}  // namespace veltrane
