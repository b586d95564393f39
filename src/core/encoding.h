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

}  // namespace veltrane
