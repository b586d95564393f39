// Text files from teachers' spreadsheets: UTF-8 (with or without a BOM) as it
// is, anything else read as Windows-1252 and converted to UTF-8. Bytes 0x81,
// 0x8D, 0x8F, 0x90 and 0x9D mean nothing in Windows-1252: a file that is not
// valid UTF-8 and holds one of them is neither.
#pragma once

#include <string>
#include <string_view>

namespace veltrane {

struct TextAsUtf8 {
  std::string text;                               // UTF-8; empty when refused
  bool converted = false;                         // read as Windows-1252
  std::size_t badOffset = std::string_view::npos; // first byte that fits neither; npos when none
};

TextAsUtf8 textAsUtf8(std::string_view bytes);

// The same rule for a name or ID, which is shown whatever it holds: a byte
// that fits neither reading becomes "?". Always valid UTF-8.
std::string shownAsUtf8(std::string_view bytes);

}  // namespace veltrane
