/*
 * Builds one CSV text field, adding the formula apostrophe first and then quoting the result when
 * needed.
 */
#include "core/csv_text.h"

namespace veltrane {

bool looksLikeFormula(std::string_view text) {
  if (text.empty()) return false;
  const char c = text.front();
  return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r';
}

std::string csvText(std::string_view text) {
  std::string value;
  if (looksLikeFormula(text)) value += '\'';
  value += text;
  // The apostrophe is already in place here, so "=1,2" becomes "'=1,2" and is then quoted, and a"b
  // comes out as "a""b".
  if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
  std::string quoted = "\"";
  for (char c : value) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace veltrane
