// The reading rule for names, IDs and exports from teachers' files: bytes
// that are valid UTF-8 (as the importers write them) stay as they are;
// anything else is Windows-1252 (as older systems type it) and is converted,
// each byte one character (the five bytes Windows-1252 leaves unassigned
// become U+FFFD). The result is always valid UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace veltrane {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF, no cut sequence.
bool isValidUtf8(std::string_view s);

std::string textAsUtf8(std::string_view bytes);

// The same rule for a whole file that must be refused rather than patched
// (the roster): a byte Windows-1252 leaves unassigned (0x81, 0x8D, 0x8F,
// 0x90, 0x9D) in text that is not valid UTF-8 makes it neither encoding.
struct StrictUtf8 {
  std::string text;                               // UTF-8; empty when refused
  bool converted = false;                         // read as Windows-1252
  std::size_t badOffset = std::string_view::npos; // first byte that fits neither; npos when none
};
StrictUtf8 strictTextAsUtf8(std::string_view bytes);

}  // namespace veltrane
